#pragma once
// The records of the programs' data files: .SUS (brolix), .SU1 and .SU3
// (tivan). Each layout is described once; brolix, tivan and susdata read
// and write through it.
#include <string>
#include <string_view>

#include "tevrak/records/record_layout.h"

namespace tevrak::records {

// ---- .SUS: 66-byte records, a header, then one record per specimen ----

// The text of a number field that holds no value.
inline const std::string notGivenMarker = "0";
// True for a field whose first character is "0". A stored value always
// begins with a blank or a minus sign, zero included.
inline bool isNotGiven(std::string_view field) { return !field.empty() && field.front() == '0'; }

struct SusHeaderRecord {
    std::string text;    // the column captions
    std::string volume;  // the nominal volume in ccm, two characters

    // The captions and the volume's number text without its sign place.
    static SusHeaderRecord make(const std::string& headerText, float nominalVolume);
    static SusHeaderRecord fromBytes(std::string_view bytes);
    std::string toBytes() const;
    float nominalVolume() const;  // 0 when the two characters are no number
};

struct SusSpecimenRecord {
    std::string name;
    std::string mass;                // g
    std::string volume;              // ccm
    std::string total;               // E-6, referred to the nominal volume
    std::string bulk;                // E-6 SI
    std::string massSusceptibility;  // E-9 m3/kg

    // A new specimen: the name cut or padded, every number not given.
    static SusSpecimenRecord fresh(std::string_view name);
    static SusSpecimenRecord fromBytes(std::string_view bytes);
    std::string toBytes() const;
};

inline constexpr RecordLayout<SusHeaderRecord, 2> susHeaderLayout{{{
    {"Captions", 62, &SusHeaderRecord::text},
    {"Nominal volume", 2, &SusHeaderRecord::volume},
}}};

inline constexpr RecordLayout<SusSpecimenRecord, 6> susSpecimenLayout{{{
    {"Specimen", 14, &SusSpecimenRecord::name},
    {"Mass", 10, &SusSpecimenRecord::mass},
    {"Volume", 10, &SusSpecimenRecord::volume},
    {"Total s.", 10, &SusSpecimenRecord::total},
    {"Bulk s.", 10, &SusSpecimenRecord::bulk},
    {"Mass s.", 10, &SusSpecimenRecord::massSusceptibility},
}}};

static_assert(susHeaderLayout.complete() && susSpecimenLayout.complete());

// The header's captions: the specimen fields' names over their columns, as
// far as the nominal volume leaves room.
inline std::string susCaptions() {
    return susSpecimenLayout.text(susSpecimenLayout.captions()).substr(0, susHeaderLayout.width(&SusHeaderRecord::text));
}

inline constexpr int susRecordLength = static_cast<int>(susSpecimenLayout.length());
static_assert(susHeaderLayout.length() == susSpecimenLayout.length());

// ---- .SU1 (one direction, 46 bytes) and .SU3 (three, 76 bytes) ----

struct SpecimenRecord1 {
    std::string specimen;
    std::string t;      // B bulk or M mass
    std::string vm;     // volume in ccm or mass in g
    std::string state;  // magnetic state
    std::string susc;

    static SpecimenRecord1 fromBytes(std::string_view bytes);
    std::string text() const;  // the field bytes
    std::string bytes() const;  // and CR LF
};

struct SpecimenRecord3 {
    std::string specimen;
    std::string t;
    std::string vm;
    std::string state;
    std::string mean;
    std::string susc1;
    std::string susc2;
    std::string susc3;

    static SpecimenRecord3 fromBytes(std::string_view bytes);
    std::string text() const;
    std::string bytes() const;
};

inline constexpr RecordLayout<SpecimenRecord1, 5> su1Layout{{{
    {"Specimen", 14, &SpecimenRecord1::specimen},
    {"T", 2, &SpecimenRecord1::t},
    {"V/M", 10, &SpecimenRecord1::vm},
    {"State", 8, &SpecimenRecord1::state},
    {"Susc", 10, &SpecimenRecord1::susc},
}}};

inline constexpr RecordLayout<SpecimenRecord3, 8> su3Layout{{{
    {"Specimen", 14, &SpecimenRecord3::specimen},
    {"T", 2, &SpecimenRecord3::t},
    {"V/M", 10, &SpecimenRecord3::vm},
    {"State", 8, &SpecimenRecord3::state},
    {"Mean", 10, &SpecimenRecord3::mean},
    {"Susc1", 10, &SpecimenRecord3::susc1},
    {"Susc2", 10, &SpecimenRecord3::susc2},
    {"Susc3", 10, &SpecimenRecord3::susc3},
}}};

static_assert(su1Layout.complete() && su3Layout.complete());

inline constexpr int su1RecordLength = static_cast<int>(su1Layout.length());
inline constexpr int su3RecordLength = static_cast<int>(su3Layout.length());

}  // namespace tevrak::records
