#!/usr/bin/env bash
# The Debian package of `cpack -G DEB`: its control fields and contents;
# then dpkg installs it into a root that holds only the packages it depends
# on (copied from this machine: no Debian archive is reached from here),
# and brolix and tivan start there.
. "$(dirname "$0")/installed.sh"

for tool in cpack dpkg dpkg-deb dpkg-query tar readelf; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool not found: no Debian package is made here"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tevrak-deb.XXXXXX")
trap 'e2e_cleanup; rm -rf "$work"' EXIT

cpack --config "${TEVRAK_BUILD:?}/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
deb="$work/pkg/tevrak_${TEVRAK_VERSION:?}_$arch.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/pkg")"

field() { dpkg-deb --field "$deb" "$1"; }
for expected in "Package=tevrak" "Version=$TEVRAK_VERSION" "Architecture=$arch" \
    "Section=science" "Priority=optional"; do
    [ "$(field "${expected%%=*}")" = "${expected#*=}" ] ||
        fail "${expected%%=*} is \"$(field "${expected%%=*}")\", not \"${expected#*=}\""
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description: $(field Description)"

# Depends names the package of every library the programs link.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep .)
patterns=()
# (the libraries each program names itself: theirs come with their packages)
linked() {
    local bin=$1 n
    for n in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        ldd "$bin" | awk -v n="$n" '$1 == n && $3 ~ /^\// { print $3 }'
    done
}
for lib in $(for p in "${programs[@]}"; do linked "$TEVRAK_BUILD/bin/$p"; done | sort -u); do
    real=$(readlink -f "$lib")
    patterns+=("*/$(basename "$(dirname "$real")")/$(basename "$real")")
done
owners=$(dpkg-query -S "${patterns[@]}") || fail "a library the programs link belongs to no package"
for owner in $(cut -d: -f1 <<<"$owners" | sort -u); do
    grep -qxF "$owner" <<<"$depends" || fail "Depends ($(field Depends)) lacks $owner"
done

# Owned by root, programs executable, the rest readable, all below /usr.
contents=$(dpkg-deb --contents "$deb")
while read -r mode owner _ _ _ path; do
    [ "$owner" = root/root ] || fail "$path belongs to $owner"
    case "$path" in ./usr/*) ;; *) fail "$path lies outside /usr" ;; esac
    case "$path" in
        */) want=drwxr-xr-x ;;
        ./usr/bin/*) want=-rwxr-xr-x ;;
        *) want=-rw-r--r-- ;;
    esac
    [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
done <<<"$contents"

x="$work/x"
dpkg-deb -x "$deb" "$x"
check_tree "$x/usr" /usr/share/tevrak

# The root: the files of the packages Depends names and of theirs in turn,
# with this machine's top-level links (a merged /usr), and their dpkg
# status, which is what dpkg checks the dependencies against.
# ncurses-base is on every Debian system and holds the terminal types.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(unshare --map-root-user)
"${as_root[@]}" true 2>/dev/null || { echo "SKIP: not root and no user namespace: no root is made for the package"; exit 77; }
needed=()
todo=($depends ncurses-base)
while [ ${#todo[@]} -gt 0 ]; do
    p=${todo[0]}
    todo=("${todo[@]:1}")
    case " ${needed[*]} " in *" $p "*) continue ;; esac
    # An alternative that is not installed here is not needed.
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || continue
    needed+=("$p")
    todo+=($(dpkg-query -W -f='${Pre-Depends},${Depends}' "$p" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | grep .))
done
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/c"
unmerged=()
for d in /*; do
    [ -L "$d" ] || continue
    ln -s "$(readlink "$d")" "$root$d"
    unmerged+=(-e "s|^$d/|/$(readlink "$d")/|")
done
dpkg-query -L "${needed[@]}" | grep '^/' | sed "${unmerged[@]}" -e 's|^/||' | grep -vx '\.' | sort -u >"$work/files"
tar -C / --no-recursion --ignore-failed-read -cf - -T "$work/files" 2>/dev/null | tar -C "$root" -xf -
dpkg-query -s "${needed[@]}" >"$root/var/lib/dpkg/status"
"${as_root[@]}" dpkg --root="$root" --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { grep -v 'files list file for package' "$work/dpkg.log" >&2; fail "dpkg -i into a root of ${needed[*]}"; }

# The programs run in that root, drive C: its folder /c.
mkdir -p "$work/enter"
for p in "${programs[@]}"; do
    loader=$(ldd "$TEVRAK_BUILD/bin/$p" | awk '$1 ~ /^\// { print $1 }')
    "${as_root[@]}" chroot "$root" "$loader" --list "/usr/bin/$p" >/dev/null 2>"$work/loader.log" ||
        fail "$p does not load in a root of ${needed[*]}: $(cat "$work/loader.log")"
    printf '#!/bin/sh\nTEVRAK_DRIVE_C=/c TEVRAK_PRN=/c/PRN.TXT exec %s chroot %q /usr/bin/%s "$@"\n' \
        "${as_root[*]}" "$root" "$p" >"$work/enter/$p"
    chmod +x "$work/enter/$p"
done
check_programs_start "$work/enter" "$root/usr/share/tevrak" "$root/c"
echo "ok"
