// susdata on large files, each run as the built program in a child of its
// own (its peak memory from wait4): `susdata csv` against awk splitting the
// same fixed-width fields with substr and against a minimal from_chars /
// to_chars loop (this program with --minimal), on generated .SUS files of
// 100,000 to 1,000,000 records, alternating until the ratios hold to their
// first decimal; `susdata xlsx` over 10 to 1,500 files beside the same
// book written by libxlsxwriter alone (this program with --bare-xlsx) and
// susdata under a fixed mmap threshold; plots of 1,000 specimens in 20
// states and of a .SUS file of 1,000,000 specimens.
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brolix/sus_file.h"
#include "tevrak/platform/test_devices.h"
#include "tivan/data_file.h"

namespace {

// Seconds from the steady clock, which adjustments to the system time don't move. Its zero point
// is arbitrary, so only the difference of two calls means anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The fields as brolix stores them: masses, volumes, totals and results
// of every length, now and then a value not yet given.
void writeSus(const std::string& path, int records) {
    std::ofstream out(path, std::ios::binary);
    // The titles fill 62 columns, which leaves columns 63 and 64 for the nominal volume, where
    // both awkScript and minimalCsv look for it.
    out << brolix::SusHeaderRecord::make("Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. ", 10).toBytes();
    std::string buf;
    // The header counts as one of the records, so the loop starts at 1: 100,000 records are a
    // header and 99,999 specimens. A caller that wants a round number of specimens passes one
    // more.
    for (int i = 1; i < records; ++i) {
        brolix::SusSpecimenRecord r = brolix::SusSpecimenRecord::fresh("SP" + std::to_string(i));
        // Masses run from 10 up to about 36.9 (996 / 37 + 10) and start over every 997 specimens.
        r.mass = brolix::numberField(10.0f + static_cast<float>(i % 997) / 37.0f);
        r.volume = brolix::numberField(9.87f);
        // Starts below zero and climbs: specimen 7 gets 7 / 7 - 50 = -49, specimen 350 gets 0, and
        // the largest is near 14,236. The readers thus meet signs as well as numbers of different
        // lengths.
        r.total = brolix::numberField(static_cast<float>(i % 100003) / 7.0f - 50.0f);
        // Every tenth specimen keeps what fresh() put in its two result fields, so the readers'
        // branch for a missing value is exercised too.
        if (i % 10 != 0) {
            r.bulk = brolix::numberField(static_cast<float>(i % 9973) * 0.0123f);
            r.massSusceptibility = brolix::numberField(static_cast<float>(i % 7919) / 3.0f);
        }
        buf += r.toBytes();
        // Written out at each MiB, so this program stays small whatever the record count. Its size
        // matters to the figures: a child starts as a copy of it, and resource usage is preserved
        // across execve.
        if (buf.size() > (1 << 20)) {
            out << buf;
            buf.clear();
        }
    }
    out << buf;
}

// Writes a title record and then specimens x states records, state by state: all specimens at NRM,
// then all at AF5, AF10 and so on. bareXlsx repeats these names, states and values for 10
// specimens and 10 states, so a change here has to be made there as well.
void writeSu1(const std::string& path, int specimens, int states) {
    std::ofstream out(path, std::ios::binary);
    out << tivan::SpecimenRecord1{"Specimen  ", "T ", "V/M       ", "State   ", "Susc     "}.bytes();
    for (int st = 0; st < states; ++st)
        for (int sp = 0; sp < specimens; ++sp) {
            // A base of 100 to 499, repeating every 400 specimens, loses 3 % of itself with each
            // state: specimen 5 in state 2 gives 105 x 0.94 = 98.7. The factor stays positive up
            // to state 33; the callers use at most 20 states.
            const float k = (100.0f + static_cast<float>(sp % 400)) * (1.0f - 0.03f * static_cast<float>(st));
            out << tivan::SpecimenRecord1{"S" + std::to_string(sp), "B", " 10", st == 0 ? "NRM" : "AF" + std::to_string(5 * st),
                                          tivan::susceptibilityText(k)}
                       .bytes();
        }
}

// The same order of records as writeSu1, with a mean and three readings in each and heating steps
// T25, T50 and on in place of AF. The text is gathered in a buffer because the largest file has
// 1,000,000 records.
void writeSu3(const std::string& path, int specimens, int states) {
    std::ofstream out(path, std::ios::binary);
    out << tivan::SpecimenRecord3{"Specimen  ", "T ", "V/M       ", "State   ", "Mean      ", "Susc1     ", "Susc2     ", "Susc3     "}
               .bytes();
    std::string buf;
    for (int st = 0; st < states; ++st) {
        for (int sp = 0; sp < specimens; ++sp) {
            const float k = (100.0f + static_cast<float>(sp % 400)) * (1.0f - 0.03f * static_cast<float>(st));
            // The readings lie 2 % below, at and 2 % above k, so their mean is k again: 98, 100
            // and 102 for 100.
            buf += tivan::SpecimenRecord3{"S" + std::to_string(sp),
                                          "B",
                                          " 10",
                                          st == 0 ? "NRM" : "T" + std::to_string(25 * st),
                                          tivan::susceptibilityText(k),
                                          tivan::susceptibilityText(k * 0.98f),
                                          tivan::susceptibilityText(k),
                                          tivan::susceptibilityText(k * 1.02f)}
                       .bytes();
            if (buf.size() > (1 << 20)) {
                out << buf;
                buf.clear();
            }
        }
    }
    out << buf;
}

// What one child cost, as runProgram fills it in. The peak belongs to that child's run alone, so
// callers take the maximum over their rounds themselves.
struct Run {
    double seconds = -1;
    double cpu = 0;  // user and system
    double peakMb = 0;
    // The exit code, or -1 when the child did not exit by itself, as after a signal; 127 means
    // that the program could not be started.
    int status = -1;
};

// Runs argv with its standard output to /dev/null; `files` a limit of open
// files for it, `env` a NAME=VALUE for its environment.
Run runProgram(const std::vector<std::string>& args, rlim_t files = 0, const char* env = nullptr) {
    Run r;
    // Taken before the fork, so the wall time includes starting the program as well as running it.
    const double t0 = now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (files > 0) {
            // The usual soft limit, under the hard one the system gives.
            rlimit limit{};
            // Read first so that the hard limit is passed back unchanged. Only the soft one moves,
            // which lets the child raise it again, as bareXlsx does.
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = files;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Done after the fork, so the variable reaches this child only. putenv keeps the pointer
        // itself, which holds here because the string lives until execvp replaces the process.
        if (env) putenv(const_cast<char*>(env));
        const int null = open("/dev/null", O_WRONLY);
        // Only standard output is redirected; what the program writes to standard error still
        // shows on the terminal.
        dup2(null, 1);
        std::vector<char*> argv;
        // The pointers lead into the strings of `args`, which is neither changed nor destroyed
        // before execvp. The list has to end with a null pointer.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // A name without a slash, such as "awk", is looked up on PATH; one with a slash is taken
        // as a path. execvp returns only when it fails.
        execvp(argv[0], argv.data());
        // _exit leaves alone the copy of the stdio buffers that came with the fork; a plain exit
        // would flush it, and lines the parent has yet to print would appear twice.
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far, and a small run after a large one would show the large
    // one's memory.
    wait4(pid, &status, 0, &ru);
    r.seconds = now() - t0;
    // Linux counts ru_maxrss in KiB, so 1024 makes it MiB.
    r.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Sorts its own copy, so the caller's rounds keep their order. With an even count it takes the
// upper of the middle two: 3 for {1, 2, 3, 4}. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// awk counts columns from 1, so its substr($0, 15, 10) is the field that minimalCsv reads at
// offset 14. The first line yields only the nominal volume; adding 0 turns a padded field into a
// number.
const char* const awkScript =
    "BEGIN { OFS = \",\"; ORS = \"\\r\\n\";"
    " print \"file,specimen,mass_g,volume_cm3,total_e6,bulk_e6_si,mass_e9_m3_per_kg,nominal_volume_cm3\" }\n"
    "NR == 1 { nominal = substr($0, 63, 2) + 0; next }\n"
    "{ name = substr($0, 1, 14); sub(/ +$/, \"\", name);"
    " print FILENAME, name, substr($0, 15, 10) + 0, substr($0, 25, 10) + 0, substr($0, 35, 10) + 0,"
    " substr($0, 45, 10) + 0, substr($0, 55, 10) + 0, nominal }\n";

// The least a CSV of a .SUS file takes: its fields cut out, each number
// read with from_chars and written with to_chars, nothing checked.
int minimalCsv(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return 2;
    // 14 bytes of name and five fields of 10 make 64, and two more end the record.
    constexpr std::size_t length = 66;
    // A whole number of records (270,336 bytes), so a completely filled buffer is used up without
    // a remainder.
    std::vector<char> buf(length * 4096);
    std::string out = "file,specimen,mass_g,volume_cm3,total_e6,bulk_e6_si,mass_e9_m3_per_kg,nominal_volume_cm3\r\n";
    std::size_t have = 0;
    bool header = true;
    std::string nominal;
    for (;;) {
        // Reads in behind the piece of a record kept from the last pass. That piece is shorter
        // than 66 bytes, so there is always room, and a result of 0 can only mean the end of the
        // file.
        const ssize_t n = read(fd, buf.data() + have, buf.size() - have);
        if (n < 0) return 2;
        have += static_cast<std::size_t>(n);
        std::size_t at = 0;
        // Takes whole records only: with 200 bytes at hand it handles those at 0, 66 and 132 and
        // stops at 198, leaving 2 bytes for the next pass.
        for (; at + length <= have; at += length) {
            const char* r = buf.data() + at;
            if (header) {
                header = false;
                nominal.assign(r + 62, 2);
                // Drops leading blanks, so " 5" becomes "5". If both columns are blank the search
                // returns npos and the erase empties the string.
                nominal.erase(0, nominal.find_first_not_of(' '));
                continue;
            }
            out += path;
            out += ',';
            // Names are padded on the right to 14 columns; the blanks are cut from the end, so
            // blanks within a name stay.
            std::size_t name = 14;
            while (name > 0 && r[name - 1] == ' ') --name;
            out.append(r, name);
            for (int f = 0; f < 5; ++f) {
                out += ',';
                // The fields start at 14, 24, 34, 44 and 54, in the order of the titles.
                const char* p = r + 14 + 10 * f;
                const char* end = p + 10;
                // Looks at the very first column, before the blanks are skipped: a 0 that follows
                // blanks is a number and is written, while a 0 in the first column leaves the cell
                // empty. The comma is already out, so the columns stay aligned.
                if (*p == '0') continue;  // not given
                while (p < end && *p == ' ') ++p;
                // from_chars does not skip blanks, hence the loop above. It stops at the first
                // character that is no part of a number, and leaves v at 0 when it finds none.
                float v = 0;
                std::from_chars(p, end, v);
                char text[32];
                // Without a precision, to_chars gives the shortest text that reads back as the
                // same float, for which 32 characters are ample.
                out.append(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, v).ptr - text));
            }
            out += ',';
            out += nominal;
            out += "\r\n";
            if (out.size() > (1 << 16)) {
                if (write(1, out.data(), out.size()) < 0) return 2;
                out.clear();
            }
        }
        // Moves the unfinished record to the front, where the next read completes it. Source and
        // target may overlap, which memmove allows and memcpy does not.
        std::memmove(buf.data(), buf.data() + at, have - at);
        have -= at;
        if (n == 0) break;
    }
    // Whatever is below the 64 KiB mark is still waiting here. For a file without specimens that
    // is the title row alone.
    if (write(1, out.data(), out.size()) < 0) return 2;
    close(fd);
    return 0;
}

// The book `susdata xlsx` makes of the bench's .SU1 files (folder/F0.SU1
// on), written by libxlsxwriter alone in the same constant-memory mode, the
// same sheets, formats and cells, nothing read: the library's own memory.
int bareXlsx(int sheets, const char* folder, const char* path) {
    // A temporary file a sheet, as susdata allows itself.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // A process may raise its soft limit as far as the hard one without privileges. Under the 1024
    // the bench sets, 1,500 sheets with a temporary file each would not fit.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    lxw_workbook_options options{};
    // In this mode the library keeps only the current row and writes it out when a later one
    // begins, so rows must be written in ascending order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path, &options);
    if (!book) return 2;
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    // A number format a column, right and indented, as susdata gives them.
    const auto numbers = [&](const char* shown) {
        // The format belongs to the workbook, which frees it on closing; the few made here are
        // shared by all sheets.
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, shown);
        format_set_align(f, LXW_ALIGN_RIGHT);
        format_set_indent(f, 1);
        return f;
    };
    lxw_format* const whole = numbers("0");
    lxw_format* const decimals = numbers("0.00");
    const char* const columns[] = {"file",         "specimen",       "quantity",       "volume_or_mass", "state",
                                   "treatment_kind", "treatment_mT", "treatment_degC", "susceptibility", "unit"};
    constexpr lxw_col_t count = sizeof columns / sizeof columns[0];
    for (int f = 0; f < sheets; ++f) {
        const std::string name = "F" + std::to_string(f) + ".SU1";
        const std::string file = std::string(folder) + "/" + name;
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
        if (!sheet) return 2;
        for (lxw_col_t c = 0; c < count; ++c) worksheet_set_column(sheet, c, c, 12, nullptr);
        worksheet_set_paper(sheet, 9);
        worksheet_set_landscape(sheet);
        // One page wide and, with 0, as many pages long as the rows need; the title row is then
        // repeated on each of them.
        worksheet_fit_to_pages(sheet, 1, 0);
        worksheet_repeat_rows(sheet, 0, 0);
        for (lxw_col_t c = 0; c < count; ++c) worksheet_write_string(sheet, 0, c, columns[c], bold);
        worksheet_freeze_panes(sheet, 1, 0);
        // Row 0 holds the titles. r runs on through both loops, so the 100 records take rows 1 to
        // 100.
        lxw_row_t r = 1;
        for (int st = 0; st < 10; ++st)
            for (int sp = 0; sp < 10; ++sp, ++r) {
                const std::string specimen = "S" + std::to_string(sp);
                const std::string state = st == 0 ? "NRM" : "AF" + std::to_string(5 * st);
                worksheet_write_string(sheet, r, 0, file.c_str(), nullptr);
                worksheet_write_string(sheet, r, 1, specimen.c_str(), nullptr);
                worksheet_write_string(sheet, r, 2, "bulk", nullptr);
                worksheet_write_number(sheet, r, 3, 10, whole);
                worksheet_write_string(sheet, r, 4, state.c_str(), nullptr);
                worksheet_write_string(sheet, r, 5, st == 0 ? "NRM" : "AF", nullptr);
                // The NRM rows have no treatment step, so their cell stays unwritten. Column 7,
                // the temperature, is skipped in every row because writeSu1 makes AF steps only.
                if (st > 0) worksheet_write_number(sheet, r, 6, 5 * st, whole);
                // The formula of writeSu1; its repeat after 400 specimens does not come into play
                // with 10.
                worksheet_write_number(sheet, r, 8, (100.0 + sp) * (1.0 - 0.03 * st), decimals);
                worksheet_write_string(sheet, r, 9, "E-6 SI", nullptr);
            }
    }
    // Closing puts the sheets together into the file and frees the book, so the greater part of
    // the output appears only now.
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 2;
}

// One decimal: 3.14 becomes 3.1. Two ratios that round to the same tenth come out as the identical
// double, so main may compare them with ==.
double rounded(double x) { return std::round(x * 10) / 10; }

// The measurements and specimens tables of a .SUS file as a laboratory's
// awk script would make them: names made unique in an array, the
// specimens kept in arrays for the table at the end.
const char* const awkMagicScript =
    "BEGIN { OFS = \"\\t\"; print \"tab\\tmeasurements\";"
    " print \"measurement\\texperiment\\tspecimen\\tsequence\\tstandard\\tquality\\tmethod_codes\\tcitations\\t"
    "treat_temp\\ttreat_ac_field\\tsusc_chi_volume\\tsusc_chi_mass\\tdescription\" }\n"
    "FNR == 1 { stem = FILENAME; sub(/.*\\//, \"\", stem); sub(/\\.[^.]*$/, \"\", stem); next }\n"
    "{ sp = substr($0, 1, 14); sub(/ +$/, \"\", sp);"
    " b = substr($0, 45, 10); m = substr($0, 55, 10);"
    " b = substr(b, 1, 1) == \"0\" ? \"\" : b * 1e-6; m = substr(m, 1, 1) == \"0\" ? \"\" : m * 1e-9;"
    " if (b == \"\" && m == \"\") next;"
    " name = stem \"-\" sp; if (name in used) { n = ++used[name]; while ((name \"-\" n) in used) n++; name = name \"-\" n }"
    " used[name] = 1;"
    " if (!(sp in ex)) { ex[sp] = stem \"-\" sp \"-LP-X\"; order[++ns] = sp;"
    " vol[sp] = substr($0, 25, 10) * 1e-6; wt[sp] = substr($0, 15, 10) * 1e-3 }"
    " print name, ex[sp], sp, ++seq, \"u\", \"g\", \"LP-X\", \"This study\", \"\", \"\", b, m, \"\" }\n"
    "END { print \"tab\\tspecimens\" > out;"
    " print \"specimen\\tsample\\texperiments\\tmethod_codes\\tcitations\\tresult_quality\\tvolume\\tweight\" > out;"
    " for (i = 1; i <= ns; i++) { sp = order[i]; print sp, sp, ex[sp], \"LP-X\", \"This study\", \"g\", vol[sp], wt[sp] > out } }\n";

// susdata magic of .SUS files against the awk script, in rounds, each
// first in its turn; summary of .SU3 files of ever more specimens.
int benchTables(const std::string& susdata, const tevrak::TempFolder& dir) {
    const std::string script = (dir.path() / "magic.awk").string();
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // on disk before awk opens it.
    std::ofstream(script) << awkMagicScript;
    const std::string tables = (dir.path() / "specimens.txt").string();
    std::printf("susdata magic of a .SUS file (measurements to /dev/null, specimens, samples, sites and locations to\n"
                "files) against awk (measurements to /dev/null, specimens to a file); median of 5 rounds\n");
    std::printf("%9s %10s %10s %8s %11s %8s\n", "specimens", "susdata s", "awk s", "sus/awk", "susdata MB", "awk MB");
    for (int records : {100000, 1000000}) {
        const std::string file = (dir.path() / ("BENCH" + std::to_string(records) + ".SUS")).string();
        // One more for the header, which writeSus counts, so the file has exactly `records`
        // specimens.
        writeSus(file, records + 1);
        std::vector<double> ours, theirs;
        double ourPeak = 0, theirPeak = 0;
        for (int round = 0; round < 5; ++round)
            for (int k = 0; k < 2; ++k) {
                // Even rounds start with susdata, odd ones with awk, so neither always finds the
                // file already cached by the other.
                const bool us = (round + k) % 2 == 0;
                // Both programs write their specimens table to the same path, each over the
                // other's, and their measurements to the standard output that runProgram discards.
                const Run r = us ? runProgram({susdata, "magic", file, "-o", "-", "-s", tables})
                                 : runProgram({"awk", "-v", "out=" + tables, "-f", script, file});
                if (r.status != 0) {
                    std::printf("a run failed (%s: %d)\n", us ? "susdata" : "awk", r.status);
                    return 1;
                }
                (us ? ours : theirs).push_back(r.seconds);
                double& peak = us ? ourPeak : theirPeak;
                peak = std::max(peak, r.peakMb);
            }
        std::printf("%9d %10.3f %10.3f %8.2f %11.1f %8.1f\n", records, median(ours), median(theirs),
                    median(ours) / median(theirs), ourPeak, theirPeak);
        std::filesystem::remove(file);
    }
    std::printf("(goals: sus/awk at most 1.5, time linear in the specimens, under 100 MB at 1,000,000)\n\n");

    std::printf("susdata summary of a .SU3 file of N specimens x 20 states, median of 3\n%9s %9s %10s %10s\n", "specimens",
                "records", "s", "peak MB");
    for (int specimens : {5000, 15000, 50000}) {
        const std::string file = (dir.path() / "SUMMARY.SU3").string();
        // 50,000 specimens in 20 states give the 1,000,000 records of the goal below.
        writeSu3(file, specimens, 20);
        std::vector<double> t;
        double peak = 0;
        for (int i = 0; i < 3; ++i) {
            const Run r = runProgram({susdata, "summary", file});
            if (r.status != 0) {
                std::printf("the summary failed (%d)\n", r.status);
                return 1;
            }
            t.push_back(r.seconds);
            peak = std::max(peak, r.peakMb);
        }
        std::printf("%9d %9d %10.3f %10.1f\n", specimens, specimens * 20, median(t), peak);
        std::filesystem::remove(file);
    }
    std::printf("(goals: linear in the specimens, under 50 MB at 1,000,000 records)\n\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The two modes this program starts itself in through runProgram, so that the loop and the
    // library are measured in a process of their own. They come first and return before any
    // temporary folder is made.
    if (argc == 3 && std::string(argv[1]) == "--minimal") return minimalCsv(argv[2]);
    if (argc == 5 && std::string(argv[1]) == "--bare-xlsx") return bareXlsx(std::atoi(argv[2]), argv[3], argv[4]);
    // Only the MagIC and summary runs: susdata_bench --tables [SUSDATA]
    if (argc >= 2 && std::string(argv[1]) == "--tables") {
        tevrak::TempFolder dir;
        const std::string self = argv[0];
        // The susdata next to this program: "build/susdata_bench" gives "build/susdata". Without a
        // slash rfind returns npos, npos + 1 wraps to 0, and the plain name is left for PATH to
        // resolve.
        return benchTables(argc > 2 ? argv[2] : self.substr(0, self.rfind('/') + 1) + "susdata", dir);
    }
    std::string susdata = argc > 1 ? argv[1] : "";
    if (susdata.empty()) {
        const std::string self = argv[0];
        susdata = self.substr(0, self.rfind('/') + 1) + "susdata";
    }
    tevrak::TempFolder dir;
    const std::string script = (dir.path() / "fields.awk").string();
    std::ofstream(script) << awkScript;
    std::error_code ec;
    // Serves the heading only: following the links shows which awk is installed. With `ec` a
    // missing file gives an empty path instead of an exception; the runs themselves find awk on
    // PATH.
    const std::string awk = std::filesystem::canonical("/usr/bin/awk", ec).string();

    std::printf("susdata csv against %s and a minimal from_chars/to_chars loop, standard output to /dev/null;\n"
                "rounds of the three in turn (at least 6) until both median ratios of wall time hold to their first\n"
                "decimal over 4 rounds; the same ratios of CPU time (user and system) after them\n",
                awk.empty() ? "awk" : awk.c_str());
    std::printf("%9s %7s %10s %10s %10s %8s %8s %8s %8s %11s %8s %10s\n", "records", "rounds", "susdata s", "awk s",
                "minimal s", "awk/sus", "sus/min", "cpu a/s", "cpu s/m", "susdata MB", "awk MB", "minimal MB");
    // The path of the running program whatever argv[0] says, so it can be started again for
    // --minimal and --bare-xlsx.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    for (int records : {100000, 300000, 1000000}) {
        const std::string file = (dir.path() / ("BENCH" + std::to_string(records) + ".SUS")).string();
        writeSus(file, records);
        std::vector<double> ours, theirs, least, ourCpu, theirCpu, leastCpu;
        double ourPeak = 0, theirPeak = 0, leastPeak = 0;
        std::vector<std::pair<double, double>> history;
        int round = 0;
        // At most 60 rounds, in case the ratios never settle.
        for (; round < 60; ++round) {
            // Each program first in its turn, so that none gains from the others' cache.
            for (int k = 0; k < 3; ++k) {
                // Round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1.
                const int which = (round + k) % 3;
                const Run r = which == 0   ? runProgram({susdata, "csv", file})
                              : which == 1 ? runProgram({"awk", "-f", script, file})
                                           : runProgram({self, "--minimal", file});
                if (r.status != 0) {
                    std::printf("a run failed (%s: %d)\n", which == 0 ? "susdata" : which == 1 ? "awk" : "minimal", r.status);
                    return 1;
                }
                (which == 0 ? ours : which == 1 ? theirs : least).push_back(r.seconds);
                (which == 0 ? ourCpu : which == 1 ? theirCpu : leastCpu).push_back(r.cpu);
                double& peak = which == 0 ? ourPeak : which == 1 ? theirPeak : leastPeak;
                peak = std::max(peak, r.peakMb);
            }
            // The medians cover all rounds so far, not just this one, so a single slow run moves
            // them less and less.
            history.emplace_back(rounded(median(theirs) / median(ours)), rounded(median(ours) / median(least)));
            const std::size_t h = history.size();
            // Stops once the last four pairs are equal. The minimum of six also keeps the indexes
            // within the history.
            if (h >= 6 && history[h - 1] == history[h - 2] && history[h - 2] == history[h - 3] &&
                history[h - 3] == history[h - 4])
                break;
        }
        // The size of the history is the number of rounds run; after the break `round` is one
        // less, 5 when six were run.
        std::printf("%9d %7zu %10.3f %10.3f %10.3f %8.2f %8.2f %8.2f %8.2f %11.1f %8.1f %10.1f\n", records,
                    history.size(), median(ours), median(theirs), median(least), median(theirs) / median(ours),
                    median(ours) / median(least), median(theirCpu) / median(ourCpu), median(ourCpu) / median(leastCpu),
                    ourPeak, theirPeak, leastPeak);
        if (records == 1000000) {
            // The plot of a file too large for bars: its distribution.
            const Run p = runProgram({susdata, "plot", file, "-o", (dir.path() / "big.png").string()});
            std::printf("susdata plot of the 1,000,000 specimens (PNG, single column): %.3f s, %.1f MB, status %d\n",
                        p.seconds, p.peakMb, p.status);
        }
        std::filesystem::remove(file);
    }
    std::printf("(goals: awk/sus at least 3, sus/min at most 2; susdata's peak under 20 MB and flat with size)\n\n");
    if (benchTables(susdata, dir) != 0) return 1;

    // The workbook of many files, beside the library alone and beside
    // susdata with glibc's mmap threshold held at its default (128 KiB).
    std::printf("susdata xlsx of N .SU1 files of 100 records each, under the usual soft limit of 1024 open files,\n"
                "beside the same book by libxlsxwriter alone and susdata under MALLOC_MMAP_THRESHOLD_=131072\n"
                "%7s %10s %10s %12s %10s %12s %14s\n",
                "files", "s", "peak MB", "threshold MB", "bare s", "bare MB", "susdata-bare");
    const std::string sheets = (dir.path() / "sheets").string();
    std::filesystem::create_directory(sheets);
    std::vector<std::string> su1s;
    for (int i = 0; i < 1500; ++i) {
        // bareXlsx builds the names F0.SU1, F1.SU1 and on from the index alone, so these have to
        // match them.
        su1s.push_back(sheets + "/F" + std::to_string(i) + ".SU1");
        writeSu1(su1s.back(), 10, 10);
    }
    const std::string book = (dir.path() / "book.xlsx").string();
    for (int files : {10, 100, 1000, 1500}) {
        std::vector<std::string> args{susdata, "xlsx"};
        // The first `files` of them, the same that bareXlsx names for that count.
        args.insert(args.end(), su1s.begin(), su1s.begin() + files);
        args.insert(args.end(), {"-o", book});
        std::vector<double> t, bareT;
        double peak = 0, fixedPeak = 0, barePeak = 0;
        for (int round = 0; round < 3; ++round) {
            const Run r = runProgram(args, 1024);
            // Setting the threshold at all turns off glibc's habit of raising it as large blocks
            // are freed, so blocks from 128 KiB up keep going back to the system. Only the peak of
            // this run is used, not its time.
            const Run fixed = runProgram(args, 1024, "MALLOC_MMAP_THRESHOLD_=131072");
            const Run bare = runProgram({self, "--bare-xlsx", std::to_string(files), sheets, book}, 1024);
            if (r.status != 0 || fixed.status != 0 || bare.status != 0) {
                std::printf("%7d failed (%d, %d, %d)\n", files, r.status, fixed.status, bare.status);
                // Ends the rounds of this size only. Rounds finished before still give a row; with
                // none, the check below skips it, since median needs at least one value.
                break;
            }
            t.push_back(r.seconds);
            bareT.push_back(bare.seconds);
            peak = std::max(peak, r.peakMb);
            fixedPeak = std::max(fixedPeak, fixed.peakMb);
            barePeak = std::max(barePeak, bare.peakMb);
        }
        if (t.empty()) continue;
        std::printf("%7d %10.3f %10.1f %12.1f %10.3f %12.1f %14.1f\n", files, median(t), peak, fixedPeak, median(bareT),
                    barePeak, peak - barePeak);
    }
    std::filesystem::remove_all(sheets);
    std::printf("(goal: under 60 MB at 1,500 files, and susdata-bare flat in the number of files: the growth is\n"
                " the library's, which keeps a temporary file and its buffers for each sheet until the book is closed)\n\n");

    // Linear in the specimens: the lines of each, or their groups' means.
    std::printf("susdata plot of N specimens x 20 states, single column, median of 3\n%9s %-10s %-8s %8s %8s\n", "specimens",
                "picture", "groups", "s", "peak MB");
    for (int specimens : {300, 1000, 3000}) {
        const std::string su1 = (dir.path() / "DEMAG.SU1").string();
        writeSu1(su1, specimens, 20);
        for (const char* name : {"plot.png", "plot.pdf", "plot.svg"})
            for (bool groups : {false, true}) {
                // All three picture formats are timed at 1,000 specimens and PNG alone at 300 and
                // 3,000, which with and without groups makes ten rows.
                if (specimens != 1000 && std::string(name) != "plot.png") continue;
                std::vector<std::string> args{susdata, "plot", su1, "-o", (dir.path() / name).string()};
                if (groups) args.insert(args.end(), {"--group", "3"});
                std::vector<double> t;
                double peak = 0;
                for (int i = 0; i < 3; ++i) {
                    const Run r = runProgram(args);
                    if (r.status != 0) {
                        std::printf("the plot failed (%d)\n", r.status);
                        return 1;
                    }
                    t.push_back(r.seconds);
                    peak = std::max(peak, r.peakMb);
                }
                std::printf("%9d %-10s %-8s %8.3f %8.1f\n", specimens, name, groups ? "--group" : "", median(t), peak);
            }
    }
    std::printf("(goal: under 2 s)\n");
    return 0;
}
