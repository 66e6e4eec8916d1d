#pragma once
// The bridges of the Zentrograph family, one row each: every fact of a
// model that the link, both programs, the simulator and susdata use.
// The numberings the old programs fixed (brolix's menu items, tivan's
// codes and letters) are columns here, not conditions spread in the code.
#include <array>
#include <string_view>

namespace tevrak {

// `count` is no model: it sizes the table, so that a model without its
// row does not compile.
enum class Instrument { qmb5r, qmb5, qmb4, qmb4w, qmf5, count };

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
    int brolixMenuItem;               // item of brolix's instrument menus
    std::string_view brolixMenuText;  // its text there
    int tivanCode;                    // tivan's instrument code
    char tivanLetter;                 // its letter in tivan's options form and tivan.sav
    int tivanLetterColumn;            // where that letter stands bright on the form's row
};

inline constexpr std::size_t instrumentCount = static_cast<std::size_t>(Instrument::count);

// Row i is the model whose Instrument is i.
inline constexpr std::array<BridgeModel, instrumentCount> bridgeModels{{
    {Instrument::qmb5r, "QMB-5R", BridgeFamily::qmb5, "  4800, N, 8, 1, RB4096,CS,DS,", 10.0f,
     OfflineEntry::susceptibility, 1, " using the QMB-5R Zentrograph (spinner)", 1, 'R', 21},
    {Instrument::qmb5, "QMB-5", BridgeFamily::qmb5, "  4800, N, 8, 1, RB4096,CS,DS,", 10.0f,
     OfflineEntry::susceptibility, 2, " using the QMB-5  Zentrograph (static)", 1, '5', 14},
    {Instrument::qmb4, "QMB-4", BridgeFamily::qmb4, "300,E,7,1,cs,ds", 10.0f, OfflineEntry::rangeAndReading, 3,
     " using the QMB-4  Zentrograph (standard coils)", 2, '4', 27},
    {Instrument::qmb4w, "QMB-4W", BridgeFamily::qmb4, "300,E,7,1,cs,ds", 65.0f, OfflineEntry::rangeAndReading, 4,
     " using the QMB-4  Zentrograph (large coils)", 3, 'W', 34},
    {Instrument::qmf5, "QMF-5", BridgeFamily::qmf5, "1200,N,8,1", 10.0f, OfflineEntry::susceptibility, 5,
     " using the QMF-5  mini-Zento", 4, 'M', 41},
}};

namespace detail {
// A row left out, out of order or with a column not filled in is a build
// error, not a model that silently reads as another.
constexpr bool bridgeModelsComplete() {
    for (std::size_t i = 0; i < bridgeModels.size(); ++i) {
        const BridgeModel& m = bridgeModels[i];
        if (static_cast<std::size_t>(m.instrument) != i) return false;
        if (m.name.empty() || m.lineSettings.empty() || m.brolixMenuText.empty()) return false;
        if (m.nominalVolume <= 0 || m.brolixMenuItem <= 0 || m.tivanCode <= 0) return false;
        if (m.tivanLetter == 0 || m.tivanLetterColumn <= 0) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::bridgeModelsComplete(), "every Instrument needs its full row, in the enum's order");

constexpr const BridgeModel& bridgeModel(Instrument instrument) {
    return bridgeModels[static_cast<std::size_t>(instrument)];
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
