# Checks of an installed tree, shared by the install tests. Source it.
#
#   check_tree PREFIX DATA_DIR   PREFIX holds the programs (stripped),
#                                their manual pages, the two sample files,
#                                the docs with every relative link of theirs
#                                resolving, the copyright and the changelog,
#                                and nothing else; the pages name DATA_DIR
#                                for the samples and the docs beside it
#                                (DATA_DIR/../doc/tevrak)
#   check_programs_start BIN DATA_DIR [DRIVE_C]
#                                the programs of BIN start from there with
#                                the samples of DATA_DIR in the folder of
#                                their drive C: (default: the harness's)
#
# Environment (from CTest): TEVRAK_SOURCE, TEVRAK_PROGRAMS (names, blank
# separated).
set -u
. "$TEVRAK_SOURCE/tests/e2e/harness.sh"

read -r -a programs <<<"${TEVRAK_PROGRAMS:?}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected_files() {
    local p
    for p in "${programs[@]}"; do
        echo "bin/$p"
        echo "share/man/man1/$p.1.gz"
    done
    echo share/tevrak/dorel.SAV
    echo share/tevrak/tivan.sav
    echo share/doc/tevrak/copyright
    echo share/doc/tevrak/changelog.Debian.gz
    documents
}

# The README, BENCHMARKS.md and docs/, as the source tree has them (the
# ZIP's README.txt with its version filled in).
documents() {
    echo share/doc/tevrak/README.md
    echo share/doc/tevrak/BENCHMARKS.md
    (cd "$TEVRAK_SOURCE" && find docs ! -type d) | sed 's|^|share/doc/tevrak/|'
}

# Every relative link and picture of the installed documents leads to an
# installed file.
check_links() {
    local doc_dir=$1 doc target
    while IFS= read -r doc; do
        while IFS= read -r target; do
            target=${target%%#*}
            case "$target" in '' | http://* | https://* | mailto:*) continue ;; esac
            [ -e "$(dirname "$doc")/$target" ] || fail "${doc#"$doc_dir"/} links $target, which is not installed"
        done < <(grep -oE '\]\([^) ]+|<img [^>]*src="[^"]+' "$doc" | sed -E 's/^\]\(//; s/.*src="//')
    done < <(find "$doc_dir" -name '*.md')
}

# The variables the device layer reads, as the sources spell them
# ("TEVRAK_DRIVE_" is followed by the drive letter).
device_variables() {
    find "$TEVRAK_SOURCE/tevrak/platform" -name '*.cpp' ! -name '*_test.cpp' -exec cat {} + |
        grep -oE '"TEVRAK_[A-Z0-9_]*' | tr -d '"' | sort -u
}

check_page() {
    local page=$1 data_dir=$2 name text section
    name=$(basename "$page" .1.gz)
    text=$(zcat "$page") || fail "$page is not gzip"
    for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS"; do
        grep -qx "\.SH \"\?$section\"\?" <<<"$text" || fail "$page has no section $section"
    done
    ! grep -q '@[A-Z_]*@' <<<"$text" || fail "$page keeps a placeholder: $(grep -o '@[A-Z_]*@' <<<"$text" | head -1)"
    # susdata reads only the data files.
    [ "$name" = susdata ] || grep -qF "$data_dir/dorel.SAV" <<<"$text" || fail "$page does not name $data_dir/dorel.SAV"
    if [ "$name" != bridgesim ]; then
        # The journal's format, where the docs were installed.
        grep -qF "$(dirname "$data_dir")/doc/tevrak/docs/journal.md" <<<"$text" ||
            fail "$page does not name the installed journal.md"
    fi
    if [ "$name" = brolix ] || [ "$name" = tivan ]; then
        local var
        for var in $(device_variables); do
            grep -qF "$var" <<<"$text" || fail "$page does not tell $var"
        done
    fi
    if command -v groff >/dev/null; then
        local warnings
        warnings=$(groff -man -Tutf8 -ww -z <<<"$text" 2>&1)
        [ -z "$warnings" ] || fail "$page: $warnings"
    else
        echo "groff not found: $page is not checked for roff warnings"
    fi
}

check_tree() {
    local prefix=$1 data_dir=$2 found p
    found=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
    [ "$found" = "$(expected_files | sort)" ] ||
        fail "installed files differ from what is wanted:$(diff <(expected_files | sort) - <<<"$found" | grep '^[<>]' | sed 's/^/ /' | tr '\n' ' ')"
    for p in "${programs[@]}"; do
        [ -x "$prefix/bin/$p" ] || fail "$prefix/bin/$p is not executable"
        # Stripped: neither symbols nor debugging sections.
        ! readelf -S "$prefix/bin/$p" | grep -qE '\.(symtab|debug_)' || fail "$prefix/bin/$p is not stripped"
        check_page "$prefix/share/man/man1/$p.1.gz" "$data_dir"
    done
    local d
    for d in $(documents); do
        if [ "$d" = share/doc/tevrak/docs/windows/README.txt ]; then
            ! grep -q '@[A-Z_]*@' "$prefix/$d" || fail "$d keeps a placeholder"
        else
            cmp -s "$prefix/$d" "$TEVRAK_SOURCE/${d#share/doc/tevrak/}" || fail "$d differs from the source tree's"
        fi
    done
    check_links "$prefix/share/doc/tevrak"
    cmp -s "$prefix/share/doc/tevrak/copyright" "$TEVRAK_SOURCE/packaging/copyright" || fail "copyright differs from packaging/"
    [ "$(zcat "$prefix/share/doc/tevrak/changelog.Debian.gz" | head -1)" = "tevrak (${TEVRAK_VERSION:?}) unstable; urgency=medium" ] ||
        fail "changelog.Debian.gz does not begin with version $TEVRAK_VERSION"
    cmp -s "$prefix/share/tevrak/dorel.SAV" "$TEVRAK_SOURCE/data/dorel.SAV" || fail "dorel.SAV differs from data/"
    cmp -s "$prefix/share/tevrak/tivan.sav" "$TEVRAK_SOURCE/data/tivan.sav" || fail "tivan.sav differs from data/"
}

# Like e2e_wait_for, but a program that ended at once fails at once.
await_screen() {
    local text=$1 deadline=$((SECONDS + E2E_TIMEOUT))
    while [ $SECONDS -le $deadline ]; do
        if e2e_screen 2>/dev/null | grep -qF -- "$text"; then return 0; fi
        [ ! -s "$E2E_STATUS" ] || fail "the program ended with status $(cat "$E2E_STATUS") before showing: $text"
        sleep 0.1
    done
    e2e_fail "screen never showed: $text"
}

check_programs_start() {
    local bin=$1 data_dir=$2 drive_c=${3:-$E2E_WORK} status
    "$bin/bridgesim" --help | grep -q -- '--model MODEL' || fail "$bin/bridgesim --help"
    "$bin/susdata" --help | grep -q -- 'Exit status' || fail "$bin/susdata --help"
    if ! command -v tmux >/dev/null; then
        echo "SKIP: tmux not found: the installed brolix and tivan are not started"
        exit 77
    fi
    cp "$data_dir/dorel.SAV" "$data_dir/tivan.sav" "$drive_c/"
    TEVRAK_BIN=$bin
    e2e_start brolix
    await_screen "MAIN MENU"
    e2e_type 7
    status=$(e2e_wait_exit)
    [ "$status" = 0 ] || e2e_fail "installed brolix ended with status $status"
    e2e_tmux kill-server
    # tivan reads its options from the tivan.sav it was given.
    e2e_start tivan
    await_screen "Holder Correction"
    e2e_tmux kill-server
}
