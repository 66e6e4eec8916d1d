#pragma once
// For tests: the spellings of treatments the labels of real files have,
// as the files hold them (code page 437), and what each names. Every
// command's tests read their labels from this one table.
#include <string>
#include <vector>

#include "susdata/treatment.h"

namespace susdata::testing {

struct LabelForm {
    std::string label;  // CP437 bytes, at most the 8 of a state field
    Step step;
    std::string name;  // stepName(step)
};

inline const std::vector<LabelForm>& labelForms() {
    static const std::vector<LabelForm> forms{
        {"NRM", {Step::nrm, 0}, "NRM"},
        {"nrm", {Step::nrm, 0}, "NRM"},
        {"T200", {Step::thermal, 200}, "T200"},
        {"TH300", {Step::thermal, 300}, "T300"},
        {"300C", {Step::thermal, 300}, "T300"},
        {"300 C", {Step::thermal, 300}, "T300"},
        {"300degC", {Step::thermal, 300}, "T300"},
        {"300\xF8" "C", {Step::thermal, 300}, "T300"},
        {"T300C", {Step::thermal, 300}, "T300"},
        {"t450.5", {Step::thermal, 450.5}, "T450.5"},
        {"AF20", {Step::af, 20}, "AF20"},
        {"AF 20", {Step::af, 20}, "AF20"},
        {"AF20mT", {Step::af, 20}, "AF20"},
        {"20mT", {Step::af, 20}, "AF20"},
        {"20 mT", {Step::af, 20}, "AF20"},
        {"af2.5", {Step::af, 2.5}, "AF2.5"},
    };
    return forms;
}

// Labels that name no treatment: each is warned about and kept as typed.
inline const std::vector<std::string>& unreadLabels() {
    static const std::vector<std::string> labels{"300", "heated", "AF", "T", "AF20T", "1.2.3C", "NRM2", "-20mT"};
    return labels;
}

}  // namespace susdata::testing
