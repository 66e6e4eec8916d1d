#pragma once
// The bridges of the Zentrograph family, one row each: every fact of a
// model that the link, both programs, the simulator and susdata use.
// The numberings the old programs fixed (brolix's menu items, tivan's
// codes and letters) are columns here, not conditions spread in the code.
#include <array>
#include <string_view>

namespace tevrak {

enum class Instrument { qmb5r, qmb5, qmb4, qmb4w, qmf5 };

// Models that speak alike on the line and share one reading step.
enum class BridgeFamily { qmb5, qmb4, qmf5 };

// What the operator types off line for a specimen.
enum class OfflineEntry {
    rangeAndReading,  // the range number and the reading, as the QMB-4 shows them
    susceptibility,   // the total susceptibility
};

struct BridgeModel {
    Instrument instrument;
    std::string_view name;  // as the journal, bridgesim and susdata name it
    BridgeFamily family;
    std::string_view lineSettings;  // the device text after the port name
    float nominalVolume;            // cm3 that the readings refer to
    OfflineEntry offlineEntry;
    int brolixMenuItem;  // item of brolix's instrument menus
    int tivanCode;       // tivan's instrument code
    char tivanLetter;    // its letter in tivan's options form and tivan.sav
};

inline constexpr std::array<BridgeModel, 5> bridgeModels{{
    {Instrument::qmb5r, "QMB-5R", BridgeFamily::qmb5, "  4800, N, 8, 1, RB4096,CS,DS,", 10.0f,
     OfflineEntry::susceptibility, 1, 1, 'R'},
    {Instrument::qmb5, "QMB-5", BridgeFamily::qmb5, "  4800, N, 8, 1, RB4096,CS,DS,", 10.0f,
     OfflineEntry::susceptibility, 2, 1, '5'},
    {Instrument::qmb4, "QMB-4", BridgeFamily::qmb4, "300,E,7,1,cs,ds", 10.0f, OfflineEntry::rangeAndReading, 3, 2,
     '4'},
    {Instrument::qmb4w, "QMB-4W", BridgeFamily::qmb4, "300,E,7,1,cs,ds", 65.0f, OfflineEntry::rangeAndReading, 4, 3,
     'W'},
    {Instrument::qmf5, "QMF-5", BridgeFamily::qmf5, "1200,N,8,1", 10.0f, OfflineEntry::susceptibility, 5, 4, 'M'},
}};

constexpr const BridgeModel& bridgeModel(Instrument instrument) {
    for (const BridgeModel& m : bridgeModels)
        if (m.instrument == instrument) return m;
    return bridgeModels.back();
}

// nullptr when no model has that name, item or letter.
constexpr const BridgeModel* bridgeModelNamed(std::string_view name) {
    for (const BridgeModel& m : bridgeModels)
        if (m.name == name) return &m;
    return nullptr;
}
constexpr const BridgeModel* bridgeModelOfMenuItem(int item) {
    for (const BridgeModel& m : bridgeModels)
        if (m.brolixMenuItem == item) return &m;
    return nullptr;
}
constexpr const BridgeModel* bridgeModelOfTivanLetter(char letter) {
    for (const BridgeModel& m : bridgeModels)
        if (m.tivanLetter == letter) return &m;
    return nullptr;
}

// "QMB-5R or QMB-5": the names of a family's models, in the table's order.
std::string familyNames(BridgeFamily family);

}  // namespace tevrak
