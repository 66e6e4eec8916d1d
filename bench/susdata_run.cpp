// susdata on large files, each run as the built program in a child of its
// own (its peak memory from wait4): `susdata csv` against awk splitting the
// same fixed-width fields with substr, on generated .SUS files of 100,000
// to 1,000,000 records; and plots of 1,000 specimens in 20 states.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brolix/sus_file.h"
#include "tevrak/platform/test_devices.h"
#include "tivan/data_file.h"

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The fields as brolix stores them: masses, volumes, totals and results
// of every length, now and then a value not yet given.
void writeSus(const std::string& path, int records) {
    std::ofstream out(path, std::ios::binary);
    out << brolix::SusHeaderRecord::make("Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. ", 10).toBytes();
    std::string buf;
    for (int i = 1; i < records; ++i) {
        brolix::SusSpecimenRecord r = brolix::SusSpecimenRecord::fresh("SP" + std::to_string(i));
        r.mass = brolix::numberField(10.0f + static_cast<float>(i % 997) / 37.0f);
        r.volume = brolix::numberField(9.87f);
        r.total = brolix::numberField(static_cast<float>(i % 100003) / 7.0f - 50.0f);
        if (i % 10 != 0) {
            r.bulk = brolix::numberField(static_cast<float>(i % 9973) * 0.0123f);
            r.massSusceptibility = brolix::numberField(static_cast<float>(i % 7919) / 3.0f);
        }
        buf += r.toBytes();
        if (buf.size() > (1 << 20)) {
            out << buf;
            buf.clear();
        }
    }
    out << buf;
}

void writeSu1(const std::string& path, int specimens, int states) {
    std::ofstream out(path, std::ios::binary);
    out << tivan::SpecimenRecord1{"Specimen  ", "T ", "V/M       ", "State   ", "Susc     "}.bytes();
    for (int st = 0; st < states; ++st)
        for (int sp = 0; sp < specimens; ++sp) {
            const float k = (100.0f + static_cast<float>(sp % 400)) * (1.0f - 0.03f * static_cast<float>(st));
            out << tivan::SpecimenRecord1{"S" + std::to_string(sp), "B", " 10", st == 0 ? "NRM" : "AF" + std::to_string(5 * st),
                                          tivan::susceptibilityText(k)}
                       .bytes();
        }
}

struct Run {
    double seconds = -1;
    double peakMb = 0;
    int status = -1;
};

// Runs argv with its standard output to /dev/null.
Run runProgram(const std::vector<std::string>& args) {
    Run r;
    const double t0 = now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.seconds = now() - t0;
    r.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* const awkScript =
    "BEGIN { OFS = \",\"; ORS = \"\\r\\n\";"
    " print \"file,specimen,mass_g,volume_cm3,total_e6,bulk_e6_si,mass_e9_m3_per_kg,nominal_volume_cm3\" }\n"
    "NR == 1 { nominal = substr($0, 63, 2) + 0; next }\n"
    "{ name = substr($0, 1, 14); sub(/ +$/, \"\", name);"
    " print FILENAME, name, substr($0, 15, 10) + 0, substr($0, 25, 10) + 0, substr($0, 35, 10) + 0,"
    " substr($0, 45, 10) + 0, substr($0, 55, 10) + 0, nominal }\n";

}  // namespace

int main(int argc, char** argv) {
    std::string susdata = argc > 1 ? argv[1] : "";
    if (susdata.empty()) {
        const std::string self = argv[0];
        susdata = self.substr(0, self.rfind('/') + 1) + "susdata";
    }
    tevrak::TempFolder dir;
    const std::string script = (dir.path() / "fields.awk").string();
    std::ofstream(script) << awkScript;
    std::error_code ec;
    const std::string awk = std::filesystem::canonical("/usr/bin/awk", ec).string();

    std::printf("susdata csv against %s, standard output to /dev/null; each the median of 3 alternating runs\n",
                awk.empty() ? "awk" : awk.c_str());
    std::printf("%9s %12s %12s %8s %14s %12s\n", "records", "susdata s", "awk s", "awk/sus", "susdata MB", "awk MB");
    for (int records : {100000, 300000, 1000000}) {
        const std::string file = (dir.path() / ("BENCH" + std::to_string(records) + ".SUS")).string();
        writeSus(file, records);
        std::vector<double> ours, theirs;
        double ourPeak = 0, theirPeak = 0;
        for (int i = 0; i < 3; ++i) {
            const Run s = runProgram({susdata, "csv", file});
            const Run a = runProgram({"awk", "-f", script, file});
            if (s.status != 0 || a.status != 0) {
                std::printf("a run failed (susdata %d, awk %d)\n", s.status, a.status);
                return 1;
            }
            ours.push_back(s.seconds);
            theirs.push_back(a.seconds);
            ourPeak = std::max(ourPeak, s.peakMb);
            theirPeak = std::max(theirPeak, a.peakMb);
        }
        std::printf("%9d %12.3f %12.3f %8.2f %14.1f %12.1f\n", records, median(ours), median(theirs),
                    median(theirs) / median(ours), ourPeak, theirPeak);
        std::filesystem::remove(file);
    }
    std::printf("(goals: awk/sus at least 1.0; susdata's peak under 20 MB and flat with size)\n\n");

    const std::string su1 = (dir.path() / "DEMAG.SU1").string();
    writeSu1(su1, 1000, 20);
    std::printf("susdata plot of 1,000 specimens x 20 states (20,000 records), median of 3\n");
    for (const char* name : {"plot.png", "plot.pdf", "plot.svg"}) {
        std::vector<double> t;
        double peak = 0;
        for (int i = 0; i < 3; ++i) {
            const Run r = runProgram({susdata, "plot", su1, "-o", (dir.path() / name).string()});
            if (r.status != 0) {
                std::printf("the plot failed (%d)\n", r.status);
                return 1;
            }
            t.push_back(r.seconds);
            peak = std::max(peak, r.peakMb);
        }
        std::printf("%-10s %8.3f s %8.1f MB\n", name, median(t), peak);
    }
    std::printf("(goal: under 2 s)\n");
    return 0;
}
