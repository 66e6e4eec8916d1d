#pragma once
// For tests: data files made with the programs' own record writers, and
// susdata run in-process.
#include <sstream>
#include <string>
#include <vector>

#include "brolix/sus_file.h"
#include "susdata/app.h"
#include "tevrak/platform/test_devices.h"
#include "tivan/data_file.h"

namespace susdata::testing {

struct Ran {
    int status;
    std::string out;
    std::string err;
};

inline Ran runSusdata(std::vector<std::string> args) {
    args.insert(args.begin(), "susdata");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    StringSink out;
    std::ostringstream err;
    const int status = run(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.text(), err.str()};
}

inline std::string susHeader(float nominalVolume = 10) {
    return brolix::SusHeaderRecord::make("Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. ", nominalVolume)
        .toBytes();
}

// A .SUS record from field texts; "0" is the not-given marker.
inline std::string susRecord(const std::string& name, const std::string& mass, const std::string& volume,
                             const std::string& total, const std::string& bulk, const std::string& massSusc) {
    brolix::SusSpecimenRecord r{name, mass, volume, total, bulk, massSusc};
    return r.toBytes();
}

inline const std::string su1Title = "Specimen      T V/M       State   Susc      \r\n";
inline const std::string su3Title = "Specimen      T V/M       State   Mean      Susc1     Susc2     Susc3     \r\n";

inline std::string su1Record(const std::string& name, const std::string& t, float vm, const std::string& state,
                             float susc) {
    return tivan::SpecimenRecord1{name, t, brolix::numberField(vm), state, tivan::susceptibilityText(susc)}.bytes();
}

inline std::string su3Record(const std::string& name, const std::string& t, float vm, const std::string& state,
                             float s1, float s2, float s3) {
    const float mean = (s1 + s2 + s3) / 3;
    return tivan::SpecimenRecord3{name,
                                  t,
                                  brolix::numberField(vm),
                                  state,
                                  tivan::susceptibilityText(mean),
                                  tivan::susceptibilityText(s1),
                                  tivan::susceptibilityText(s2),
                                  tivan::susceptibilityText(s3)}
        .bytes();
}

}  // namespace susdata::testing
