#pragma once
// What a bridge measures when it is given no values: after each opening
// of the port the empty holder, then a tray of seven specimens of one site
// in turn, each opening one step further through a heating (flat at
// first, a rise as new magnetite forms, a fall past its Curie point).
// One step further also when the tray comes round again within an opening.
// With a step file, the step is kept there from one run to the next and
// shared by every bridge given the same file.
#include <string>

namespace tevrak::sim {

class DemoSeries {
public:
    explicit DemoSeries(std::string stepFile = {}) : stepFile_(std::move(stepFile)) {}

    static constexpr int traySize = 7;
    static constexpr double holder = 1.8;  // E-6, the empty holder or vessel

    // The total susceptibility (E-6) of the next measurement. `opening`
    // counts the program's opens of the port: a new count starts a new
    // round with the holder, one step on if the last round read a specimen.
    double next(int opening);

    // Tray specimen `specimen` (0 to 6) after `step` steps (0: untreated).
    static double specimenAt(int specimen, int step);

private:
    std::string stepFile_;
    bool started_ = false;
    int opening_ = 0;
    int step_ = 0;       // of this round's first pass over the tray
    int lastStep_ = -1;  // the last step a specimen was read at
    int readings_ = 0;   // in this round, the holder's included
};

}  // namespace tevrak::sim
