/*
 * Gives the record types their conversions by handing each to its layout, so that no width or
 * offset is repeated here. The two makers, `make` and `fresh`, pass their values through the
 * layout's text and back, which leaves a new record with fields of full width, like one read from
 * a file.
 */
#include "tevrak/records/data_records.h"

#include "tevrak/console/number_text.h"

namespace tevrak::records {

SusHeaderRecord SusHeaderRecord::make(const std::string& headerText, float nominalVolume) {
    SusHeaderRecord h;
    h.text = headerText;
    // A volume of 10 has the number text " 10" and is kept as "10"; 5 becomes "5 " when the layout
    // fills the field.
    h.volume = numberText(nominalVolume).substr(1);
    return susHeaderLayout.read(susHeaderLayout.text(h));
}
float SusHeaderRecord::nominalVolume() const { return fieldNumber(volume); }

SusHeaderRecord SusHeaderRecord::fromBytes(std::string_view bytes) { return susHeaderLayout.read(bytes); }
std::string SusHeaderRecord::toBytes() const { return susHeaderLayout.bytes(*this); }

SusSpecimenRecord SusSpecimenRecord::fresh(std::string_view name) {
    SusSpecimenRecord r;
    r.name = std::string(name);
    r.mass = r.volume = r.total = r.bulk = r.massSusceptibility = notGivenMarker;
    // Each marker comes back as "0" and nine blanks, which isNotGiven still knows by its first
    // character.
    return susSpecimenLayout.read(susSpecimenLayout.text(r));
}
SusSpecimenRecord SusSpecimenRecord::fromBytes(std::string_view bytes) { return susSpecimenLayout.read(bytes); }
std::string SusSpecimenRecord::toBytes() const { return susSpecimenLayout.bytes(*this); }

SpecimenRecord1 SpecimenRecord1::fromBytes(std::string_view bytes) { return su1Layout.read(bytes); }
std::string SpecimenRecord1::text() const { return su1Layout.text(*this); }
std::string SpecimenRecord1::bytes() const { return su1Layout.bytes(*this); }

SpecimenRecord3 SpecimenRecord3::fromBytes(std::string_view bytes) { return su3Layout.read(bytes); }
std::string SpecimenRecord3::text() const { return su3Layout.text(*this); }
std::string SpecimenRecord3::bytes() const { return su3Layout.bytes(*this); }

}  // namespace tevrak::records
