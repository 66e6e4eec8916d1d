#pragma once
// What a bridge measures when it is given no values: after each opening
// of the port the empty holder, then a tray of seven specimens of one site
// in turn, each opening (the operator's series) one step further through a
// heating (flat at first, a rise as new magnetite forms, a fall past its
// Curie point). A tray that comes round again within an opening reads its
// specimens again at the same step.
//
// The bridge sees only the line, so what the operator's series is comes
// from drive C:, read at each opening: tivan.sav tells whether the holder
// is measured and whether each specimen is read in three directions (the
// three then differ by the specimen's own anisotropy, a few per cent), and
// the programs' journal tells whether the holder (brolix: the vessel) is
// read once more (the program's last line since the opening is a holder or
// vessel reading not kept).
// With a step file, the step is kept there from one run to the next and
// shared by every bridge given the same file.
#include <cstdint>
#include <map>
#include <string>

namespace tevrak::sim {

struct DemoSources {
    std::string stepFile;
    std::string tivanOptions;   // tivan.sav; none: the holder, then one direction
    std::string journalFolder;  // none: the holder or vessel is read once
};

class DemoSeries {
public:
    explicit DemoSeries(DemoSources sources = {}) : sources_(std::move(sources)) {}
    explicit DemoSeries(std::string stepFile) : DemoSeries(DemoSources{std::move(stepFile), {}, {}}) {}

    static constexpr int traySize = 7;
    static constexpr int directions = 3;
    static constexpr double holder = 1.8;  // E-6, the empty holder or vessel

    // The total susceptibility (E-6) of the next measurement. `opening`
    // counts the program's opens of the port: a new count starts a new
    // series, one step on if the last one read a specimen.
    double next(int opening);

    // Tray specimen `specimen` (0 to 6) after `step` steps (0: untreated),
    // the mean of its directions.
    static double specimenAt(int specimen, int step);
    // The same in direction `direction` (0 to 2).
    static double specimenAt(int specimen, int step, int direction);

private:
    void startSeries(int opening);
    bool holderAgain() const;

    DemoSources sources_;
    bool started_ = false;
    int opening_ = 0;
    int step_ = 0;              // of this series
    int specimenReadings_ = 0;  // in this series
    int readings_ = 0;          // in this series, the holder's included
    bool holderMeasured_ = true;
    int seriesDirections_ = 1;
    // The journal's files as they were at the opening: lines past these
    // sizes are the series'.
    std::map<std::string, std::uintmax_t> journalSizes_;
};

}  // namespace tevrak::sim
