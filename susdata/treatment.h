#pragma once
// The treatment a magnetic state label names, read one way for every
// command: a state is its treatment, whatever its spelling.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace susdata {

struct Step {
    enum Kind { nrm, af, thermal, unknown } kind = unknown;
    double value = 0;  // mT for af, °C for thermal
    friend bool operator==(const Step&, const Step&) = default;
};

// NRM; T300, TH300, 300C, 300 C, 300degC, 300°C, T300C (°C); AF20, AF 20,
// AF20mT, 20mT, 20 mT (mT); any letter case, blanks anywhere. The degree
// sign may be UTF-8 (as the readers give labels) or code page 437's byte
// F8 (as the files hold them). A bare number names no treatment.
Step stepOf(std::string_view label);

// The step's short name: NRM, AF20, T300; empty for `unknown`.
std::string stepName(const Step& step);

// What `treatment_kind` cells say: NRM, AF, thermal; empty for `unknown`.
const char* kindName(Step::Kind kind);

// The state a label stands for: the step's short name, so that AF 20 and
// AF20mT are one state; for a label naming no treatment, the label itself
// without its outer blanks, marked so that it meets no step's name.
std::string stateKey(std::string_view label);

// The order of treatment: NRM, AF steps by field, thermal steps by
// temperature, then the labels naming no treatment (which keep the order
// they came in: this compares them as equal).
bool treatedBefore(const Step& a, const Step& b);

// The labels of a run that name no treatment, each told once per file with
// the records that have it.
class UnreadLabels {
public:
    // Notes `label` when it names no treatment; whether it does.
    bool note(const std::string& file, std::string_view label, std::int64_t record);
    // One line per file and label: `consequence` says what was done.
    void tell(std::ostream& err, std::string_view consequence) const;
    bool empty() const { return unread_.empty(); }

private:
    struct Unread {
        std::string file, label;
        std::vector<std::int64_t> records;  // the first few
        std::int64_t count = 0;
    };
    std::unordered_map<std::string, std::size_t> index_;  // file NUL label
    std::vector<Unread> unread_;
};

}  // namespace susdata
