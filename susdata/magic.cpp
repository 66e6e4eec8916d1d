/*
 * Turns measurement records into tab-separated MagIC tables, one measurements row at a time and
 * then the summary tables that hang on them. Each accepted record passes through measurement(),
 * which writes its row at once and keeps only packed names, experiment links, treatment bits and
 * the first volume and mass of its specimen. The specimens, samples, sites and locations are then
 * written from that kept state, so they cover just the records taken so far. Names and specimens
 * sit in tables reached by a numeric position, and their values are copied out, changed and set
 * back.
 */
#include "susdata/magic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "susdata/numbers.h"
#include "susdata/series.h"
#include "susdata/text.h"

namespace susdata {
namespace {

// The order is that of the cells measurement() appends; a column added or moved here needs the
// same change there, since nothing checks one against the other.
const char* const measurementColumns[] = {"measurement",  "experiment",     "specimen",        "sequence",
                                          "standard",     "quality",        "method_codes",    "citations",
                                          "treat_temp",   "treat_ac_field", "susc_chi_volume", "susc_chi_mass",
                                          "description"};

// Matches the cells of writeSpecimens(), where the experiments, method codes and so on are
// appended by position.
const char* const specimenColumns[] = {"specimen",  "sample",         "experiments", "method_codes",
                                       "citations", "result_quality", "volume",      "weight"};

const char* const sampleColumns[] = {"sample", "site", "specimens", "method_codes", "citations", "result_quality"};

// The columns MagIC asks of every site and location that no data file
// knows: empty, for the researcher.
const char* const siteColumns[] = {"site",        "location",         "samples",         "method_codes",
                                   "citations",   "result_quality",   "geologic_classes", "geologic_types",
                                   "lithologies", "lat",              "lon",             "age",
                                   "age_unit"};

const char* const locationColumns[] = {"location",       "location_type",    "sites",       "method_codes",
                                       "citations",      "result_quality",   "geologic_classes", "lithologies",
                                       "lat_s",          "lat_n",            "lon_w",       "lon_e",
                                       "age",            "age_unit"};

// The rest of a site's and a location's row: the codes, the citation, the
// quality, the columns left empty.
const std::string siteTail = "LP-X\tThis study\tg" + std::string(std::size(siteColumns) - 6, '\t') + "\n";
// Six columns come before the empty ones: three written by the caller and the three named here.
// Each of the others gets one tab, so 14 columns give 14 - 6 = 8 tabs. The text has no leading
// tab, because field() puts it in.
const std::string locationTail = "LP-X\tThis study\tg" + std::string(std::size(locationColumns) - 6, '\t') + "\n";

// The array is taken by reference so that its length is deduced; the column line then follows the
// array without a separate count.
template <std::size_t N>
std::string header(const char* table, const char* const (&columns)[N]) {
    std::string text = std::string("tab\t") + table + "\n";
    for (std::size_t i = 0; i < N; ++i) text += (i > 0 ? "\t" : "") + std::string(columns[i]);
    return text + '\n';
}

// A part of a name: as a cell shows it, blanks as underscores.
std::string namePart(std::string_view text) {
    std::string s = cellText(text);
    for (char& c : s)
        if (c == ' ') c = '_';
    return s;
}

// The tab goes before the text, so the first cell of a row is appended directly and the last needs
// only the line end.
void field(std::string& line, std::string_view text) {
    line += '\t';
    line.append(text);
}

// Lines gathered into large writes.
class Lines {
public:
    explicit Lines(Sink& out) : out_(out) {}
    // Whatever is below the threshold of done() goes out here, so the sink must outlive this
    // object and the text is complete only once it is destroyed.
    ~Lines() { out_.write(text); }
    std::string text;
    void done() {
        if (text.size() >= (1 << 16)) {
            out_.write(text);
            text.clear();
        }
    }

private:
    Sink& out_;
};

// Ends a chain of experiments. Zero cannot serve, as it is the index of the first element of
// more_.
constexpr std::uint32_t none = 0xFFFFFFFF;
// Bits of Specimen::codes: the first three record which treatments were seen, the last two that a
// differing volume or mass has already been reported.
constexpr std::uint8_t noTreatment = 1, af = 2, thermal = 4, volumeTold = 8, weightTold = 16;

}  // namespace

// What is kept of a specimen, beside its name.
struct MagicTables::Specimen {
    // Held in the entry itself, so that more_ is needed only from a specimen's second series on;
    // its `next` starts the chain there.
    Experiment first;  // n 0 until it has one
    float volume, weight;  // cm³, g; NaN when no file gives one
    std::uint8_t codes;
};

// Sorts a state label into temperature, field and method codes. A thermal step of 200 gives 200 +
// 273 = 473 K, an AF step of 20 gives 20 / 1000 = 0.02 T, and an untreated specimen gets 273 K. An
// unknown label leaves both cells empty and keeps only the general code.
Treatment treatmentOf(std::string_view state) {
    const std::size_t first = state.find_first_not_of(' ');
    const std::size_t last = state.find_last_not_of(' ');
    // A label that is empty or all blanks has no first character, and substr() would throw on
    // npos, so it becomes an empty view.
    const std::string_view label = first == std::string_view::npos ? std::string_view{} : state.substr(first, last - first + 1);
    const Step step = stepOf(label);
    Treatment t;
    switch (step.kind) {
        case Step::nrm:
            t.temperature = "273";
            t.methodCodes = "LP-X:LT-NO";
            break;
        case Step::thermal:
            t.temperature = decimalText(step.value + 273.0);
            t.methodCodes = "LP-X:LT-T-Z";
            break;
        case Step::af:
            t.acField = decimalText(step.value / 1000.0);
            t.methodCodes = "LP-X:LT-AF-Z";
            break;
        case Step::unknown:
            t.methodCodes = "LP-X";
            break;
    }
    t.description = std::string(label);
    return t;
}

std::string magicHeader() { return header("measurements", measurementColumns); }

// Only the last extension is dropped: data/A.B.TXT gives A.B.
std::string fileStem(const std::string& file) { return std::filesystem::path(file).stem().string(); }

namespace {

// The value beside each name in names_. `measurements` is 0 while the name is known only as an
// experiment's base, and otherwise the last number tried successfully for it; `experiments` counts
// the experiments made on it as a base.
struct Uses {
    std::uint32_t measurements, experiments;
};

}  // namespace

// Both tables are told the size of the value stored with each name, which is why Uses and Specimen
// must be complete types at this point.
MagicTables::MagicTables(Grouping grouping)
    : grouping_(std::move(grouping)), names_(sizeof(Uses)), specimens_(sizeof(Specimen)) {}

void MagicTables::reserve(std::size_t records, std::size_t stem) {
    // Names of a stem, a specimen (at most 14 characters, some of two
    // bytes) and a step; room that is not written takes no memory.
    names_.reserve(records, records * (stem + 40));
    // 28 bytes are 14 characters of two bytes each.
    specimens_.reserve(records, records * 28);
}

// Returns the position in names_ of a name not yet given to a measurement. Three measurements of
// DEMAG1-P1-AF20 become DEMAG1-P1-AF20, DEMAG1-P1-AF20-2 and DEMAG1-P1-AF20-3.
std::uint32_t MagicTables::measurementName(std::string_view base) {
    const std::uint32_t at = names_.tryEmplace(base).first;
    Uses u = names_.get<Uses>(at);
    // A zero count also covers a name that experimentOf() entered as a base, so a .SUS row can
    // still take the bare base as its own name.
    if (u.measurements == 0) {
        u.measurements = 1;
        names_.set(at, u);
        return at;
    }
    // A name already given in this run: the next free number after it.
    const std::string b(base);
    for (std::uint32_t n = u.measurements + 1;; ++n) {
        scratch_ = b + "-" + std::to_string(n);
        const std::uint32_t other = names_.tryEmplace(scratch_).first;
        Uses o = names_.get<Uses>(other);
        // The numbered name may already belong to a measurement whose own step or specimen reads
        // that way; the search then goes on to the next number.
        if (o.measurements != 0) continue;
        o.measurements = 1;
        names_.set(other, o);
        const std::uint32_t again = names_.tryEmplace(b).first;
        Uses bu = names_.get<Uses>(again);
        // The number is stored with the base, so the next repeat starts at n + 1 instead of trying
        // the used ones again.
        bu.measurements = n;
        names_.set(again, bu);
        return other;
    }
}

void MagicTables::startFile(const std::string& file) {
    // Consecutive records of one file share an index. The index test lets the very first file
    // start even if its name is empty. A file that comes back after another gets a new index, and
    // so new experiments.
    if (file == file_ && fileIndex_ > 0) return;
    file_ = file;
    ++fileIndex_;
    stem_ = namePart(fileStem(file));
}

void MagicTables::appendExperiment(std::string& out, const Experiment& e) const {
    out.append(names_.text(e.base));
    out += "-LP-X";
    // The first experiment carries no number: base DEMAG1-P1 gives DEMAG1-P1-LP-X, and the second
    // on that base DEMAG1-P1-LP-X-2.
    if (e.n > 1) {
        out += '-';
        out += std::to_string(e.n);
    }
}

// `name_` holds the base: the file's stem and the specimen. Names of the
// form BASE-LP-X or BASE-LP-X-N are told apart by their base and N alone.
MagicTables::Experiment MagicTables::experimentOf(std::uint32_t specimen, bool mass) {
    // File and quantity packed in one number: file 3 gives 6 for volume and 7 for mass. A specimen
    // measured both ways in one file thus has two experiments.
    const std::uint32_t series = fileIndex_ << 1 | (mass ? 1 : 0);
    Specimen s = specimens_.get<Specimen>(specimen);
    if (s.first.n != 0 && s.first.series == series) return s.first;
    std::uint32_t last = none;  // the last of the further experiments
    for (std::uint32_t e = s.first.next; e != none; e = more_[e].next) {
        if (more_[e].series == series) return more_[e];
        last = e;
    }
    // The number n is counted per base and not per specimen, so two files with the same stem in
    // different folders get -LP-X and -LP-X-2 for the same specimen.
    const std::uint32_t base = names_.tryEmplace(name_).first;
    Uses u = names_.get<Uses>(base);
    const Experiment made{base, ++u.experiments, series, none};
    names_.set(base, u);
    if (s.first.n == 0) {
        s.first = made;
        specimens_.set(specimen, s);
        return made;
    }
    // Links are indices, which stay valid when the vector grows. The new experiment goes to the
    // end of the chain, keeping the order in which writeSpecimens() lists them.
    const auto at = static_cast<std::uint32_t>(more_.size());
    more_.push_back(made);
    if (last != none) {
        more_[last].next = at;
    } else {
        s.first.next = at;
        specimens_.set(specimen, s);
    }
    return made;
}

void MagicTables::given(std::uint32_t specimen, bool volume, float value, const std::string& file, const Row& row,
                        std::ostream& err) {
    // `kept` refers into this local copy, so a change lasts only through the set() at the end.
    // With volumes 10, 11 and 12 in turn, 10 is kept, 11 is reported and 12 passes silently; mass
    // has its own flag.
    Specimen s = specimens_.get<Specimen>(specimen);
    float& kept = volume ? s.volume : s.weight;
    // The first given counts; another is told once per specimen.
    if (std::isnan(kept)) {
        kept = value;
    } else if (kept != value && !(s.codes & (volume ? volumeTold : weightTold))) {
        s.codes |= volume ? volumeTold : weightTold;
        err << "susdata: " << file << ", record " << row.record << ": " << specimens_.text(specimen) << "'s "
            << (volume ? "volume " : "mass ") << decimalText(value) << (volume ? " cm3" : " g") << " is not the "
            << decimalText(kept) << (volume ? " cm3" : " g") << " given before; the first is kept\n";
    } else {
        return;
    }
    specimens_.set(specimen, s);
}

// Both rejections come before any name, experiment or sequence number is made, so a record left
// out leaves no trace in the tables. The cells are then appended in the order of
// measurementColumns.
bool MagicTables::measurement(const std::string& file, Kind kind, const Row& row, std::ostream& err, std::string& out) {
    if (row.specimen.empty()) {
        err << "susdata: " << file << ", record " << row.record
            << ": no specimen name, which a MagIC table must have; skipped\n";
        ++skipped_;
        return false;
    }
    if (kind == Kind::sus && !row.bulk && !row.massSusceptibility) {
        // Records of one file that follow each other share an entry. Only ten record numbers are
        // stored, while the count goes on, which bounds the memory and the length of the message.
        if (noValue_.empty() || noValue_.back().file != file) noValue_.push_back({file, {}, 0});
        NoValue& n = noValue_.back();
        if (n.records.size() < 10) n.records.push_back(row.record);
        ++n.count;
        return false;
    }
    startFile(file);
    const std::string specimenText = cellText(row.specimen);
    // The specimen is looked up by its cell text, but names use this form with underscores. Two
    // specimens that differ only in a blank and an underscore share a base, and the counts in
    // names_ keep their names apart.
    const std::string part = namePart(row.specimen);
    const auto [specimen, fresh] = specimens_.tryEmplace(specimenText);
    // `next` must start as `none`: a zero would link the specimen to the first element of more_.
    if (fresh) specimens_.set(specimen, Specimen{{0, 0, 0, none}, NAN, NAN, 0});

    Treatment t;
    name_ = stem_;
    name_ += '-';
    name_ += part;
    // A .SUS record may hold both quantities in one row and counts as one series; for the other
    // kinds the quantity decides the series.
    const bool mass = kind != Kind::sus && !row.bulkQuantity;
    std::string stepPart;
    if (kind == Kind::sus) {
        t.methodCodes = "LP-X";
    } else {
        t = treatmentOf(row.state);
        const Step step = stepOf(row.state);
        // A label that names no treatment enters the name as it was typed, with blanks replaced,
        // so that different unknown labels still give different names.
        stepPart = step.kind == Step::unknown ? namePart(t.description) : stepName(step);
        unread_.note(file, row.state, row.record);
        Specimen s = specimens_.get<Specimen>(specimen);
        s.codes |= step.kind == Step::nrm ? noTreatment : step.kind == Step::af ? af : step.kind == Step::thermal ? thermal : 0;
        specimens_.set(specimen, s);
    }
    const Experiment experiment = experimentOf(specimen, mass);  // before name_ gets the step
    // A .SUS record has no step, so its measurement name is the base itself unless that is already
    // taken.
    if (!stepPart.empty()) {
        name_ += '-';
        name_ += stepPart;
    }
    out.append(names_.text(measurementName(name_)));
    out += '\t';
    appendExperiment(out, experiment);
    field(out, specimenText);
    out += '\t';
    char seq[24];
    // to_chars writes no terminating zero, so the end pointer it returns bounds the text; 24
    // characters hold any 64-bit number. Counting here numbers the written rows without gaps.
    out.append(seq, std::to_chars(seq, seq + sizeof seq, ++sequence_).ptr);
    field(out, "u\tg");
    field(out, t.methodCodes);
    field(out, "This study");
    field(out, t.temperature);
    field(out, t.acField);
    // cm³ and g in the files, m³ and kg in the tables.
    out += '\t';
    // Both susceptibility cells are written even when empty, which keeps the description in its
    // column. The second argument of decimalText is a power of ten.
    if (kind == Kind::sus) {
        if (row.bulk) out += decimalText(*row.bulk, -6);
        out += '\t';
        if (row.massSusceptibility) out += decimalText(*row.massSusceptibility, -9);
        if (row.volume) given(specimen, true, *row.volume, file, row, err);
        if (row.mass) given(specimen, false, *row.mass, file, row, err);
    } else {
        if (!mass) out += decimalText(row.susc[0], -6);
        out += '\t';
        if (mass) out += decimalText(row.susc[0], -9);
        // The one field of the row holds the mass in a mass series and the volume otherwise, hence
        // the negated flag.
        given(specimen, !mass, row.volumeOrMass, file, row, err);
    }
    field(out, cellText(t.description));
    out += '\n';
    return true;
}

void MagicTables::tell(std::ostream& err) {
    unread_.tell(err, "written as LP-X with the label as its description");
    for (const NoValue& n : noValue_) {
        err << "susdata: " << n.file << ": no bulk or mass susceptibility in record" << (n.count == 1 ? " " : "s ");
        for (std::size_t i = 0; i < n.records.size(); ++i) err << (i > 0 ? ", " : "") << n.records[i];
        // For 13 records the message lists ten and ends in "and 3 more".
        if (n.count > static_cast<std::int64_t>(n.records.size()))
            err << " and " << n.count - static_cast<std::int64_t>(n.records.size()) << " more";
        err << "; no measurement row for " << (n.count == 1 ? "it" : "them") << "\n";
    }
    grouping_.tellUngrouped(err);
}

void MagicTables::writeSpecimens(Sink& sink) const {
    Lines out(sink);
    out.text = header("specimens", specimenColumns);
    // Walks the entries in the order in which the specimens first came; positions are not
    // consecutive, so next() leads from one to the following.
    for (std::uint32_t at = 0; at != specimens_.end(); at = specimens_.next(at)) {
        const Specimen s = specimens_.get<Specimen>(at);
        const std::string_view name = specimens_.text(at);
        out.text.append(name);
        field(out.text, grouping_.sample(name));
        out.text += '\t';
        if (s.first.n != 0) appendExperiment(out.text, s.first);
        // The first experiment lives in the entry, the rest in more_; together they form one cell
        // with colons between the names.
        for (std::uint32_t e = s.first.next; e != none; e = more_[e].next) {
            out.text += ':';
            appendExperiment(out.text, more_[e]);
        }
        field(out.text, "LP-X");
        // The codes are collected over all records of the specimen and come out in this fixed
        // order, whatever order the steps had: LP-X:LT-NO:LT-T-Z for a thermal run with an
        // untreated start.
        if (s.codes & noTreatment) out.text += ":LT-NO";
        if (s.codes & af) out.text += ":LT-AF-Z";
        if (s.codes & thermal) out.text += ":LT-T-Z";
        // The trailing tab already opens the volume cell, so the volume is appended without
        // field().
        field(out.text, "This study\tg\t");
        if (!std::isnan(s.volume)) out.text += decimalText(s.volume, -6);
        out.text += '\t';
        if (!std::isnan(s.weight)) out.text += decimalText(s.weight, -3);
        out.text += '\n';
        out.done();
    }
}

namespace {

// Groups in the order they first come, with their members: the members
// of group i are members[first[i]] up to members[first[i + 1]].
struct Groups {
    NameTable names{sizeof(std::uint32_t)};  // each with its number
    // `first` has one element more than there are groups, so that the end of the last group can be
    // read like the others.
    std::vector<std::uint32_t> first, members;

    // `of(m)` names the group of member m of `count`.
    template <typename GroupOf>
    Groups(std::size_t count, GroupOf of) {
        std::vector<std::uint32_t> group(count);
        std::vector<std::uint32_t> size;
        for (std::size_t m = 0; m < count; ++m) {
            const auto [at, fresh] = names.tryEmplace(of(m));
            if (fresh) {
                // Numbers are given in order of first appearance, the order in which the names are
                // later walked; the writers rely on this when they count g along with the
                // position.
                names.set(at, static_cast<std::uint32_t>(size.size()));
                size.push_back(0);
            }
            group[m] = names.get<std::uint32_t>(at);
            ++size[group[m]];
        }
        // A counting sort: sizes become start offsets, then each member goes to the next free
        // place of its group. Members of groups A, B, A give sizes 2 and 1, first 0, 2, 3 and
        // members 0, 2, 1. Without members, first is just 0.
        first.assign(size.size() + 1, 0);
        for (std::size_t g = 0; g < size.size(); ++g) first[g + 1] = first[g] + size[g];
        members.resize(count);
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t m = 0; m < count; ++m) members[next[group[m]]++] = static_cast<std::uint32_t>(m);
    }
};

// The specimens' names, in the order they came.
std::vector<std::uint32_t> entries(const NameTable& t) {
    std::vector<std::uint32_t> at;
    at.reserve(t.size());
    for (std::uint32_t a = 0; a != t.end(); a = t.next(a)) at.push_back(a);
    return at;
}

// The specimens' samples and the samples' sites, a sample's site being
// that of its first specimen.
struct Hierarchy {
    // The order of declaration matters: members are initialized in it, and each of the later ones
    // is built from those above it.
    std::vector<std::uint32_t> specimens;
    Groups samples;
    std::vector<std::uint32_t> sampleNames;
    Groups sites;

    Hierarchy(const NameTable& names, const Grouping& grouping)
        : specimens(entries(names)),
          samples(specimens.size(), [&](std::size_t m) { return grouping.sample(names.text(specimens[m])); }),
          sampleNames(entries(samples.names)),
          sites(sampleNames.size(), [&](std::size_t g) {
              // The grouping is asked with a specimen's name, so the sample's first specimen
              // stands in for it. A group exists only because a member named it, so the first
              // member is there.
              return grouping.site(names.text(specimens[samples.members[samples.first[g]]]));
          }) {}
};

}  // namespace

void MagicTables::writeSamples(Sink& sink) const {
    Lines out(sink);
    out.text = header("samples", sampleColumns);
    // When each specimen is its own sample and site, one name fills the three cells and the
    // grouping tables need not be built.
    if (grouping_.eachItsOwn()) {
        for (std::uint32_t at = 0; at != specimens_.end(); at = specimens_.next(at)) {
            const std::string_view name = specimens_.text(at);
            out.text.append(name);
            field(out.text, name);
            field(out.text, name);
            field(out.text, "LP-X\tThis study\tg\n");
            out.done();
        }
        return;
    }
    const Hierarchy h(specimens_, grouping_);
    const Groups& samples = h.samples;
    const std::vector<std::uint32_t>& specimens = h.specimens;
    // `at` is the position of the sample's name and g its number; they must advance together,
    // since `first` is indexed by number.
    for (std::uint32_t at = 0, g = 0; at != samples.names.end(); at = samples.names.next(at), ++g) {
        out.text.append(samples.names.text(at));
        field(out.text, grouping_.site(specimens_.text(specimens[samples.members[samples.first[g]]])));
        out.text += '\t';
        for (std::uint32_t i = samples.first[g]; i < samples.first[g + 1]; ++i) {
            if (i > samples.first[g]) out.text += ':';
            out.text.append(specimens_.text(specimens[samples.members[i]]));
        }
        field(out.text, "LP-X\tThis study\tg\n");
        out.done();
    }
}

void MagicTables::writeSites(Sink& sink, const std::string& location) const {
    Lines out(sink);
    out.text = header("sites", siteColumns);
    const std::string locationName = cellText(location);
    if (grouping_.eachItsOwn()) {
        for (std::uint32_t at = 0; at != specimens_.end(); at = specimens_.next(at)) {
            const std::string_view name = specimens_.text(at);
            out.text.append(name);
            field(out.text, locationName);
            field(out.text, name);
            field(out.text, siteTail);
            out.done();
        }
        return;
    }
    const Hierarchy h(specimens_, grouping_);
    const Groups& sites = h.sites;
    for (std::uint32_t at = 0, g = 0; at != sites.names.end(); at = sites.names.next(at), ++g) {
        out.text.append(sites.names.text(at));
        field(out.text, locationName);
        out.text += '\t';
        for (std::uint32_t i = sites.first[g]; i < sites.first[g + 1]; ++i) {
            if (i > sites.first[g]) out.text += ':';
            // Members of a site are sample numbers, which sampleNames turns into positions in the
            // samples' name table.
            out.text.append(h.samples.names.text(h.sampleNames[sites.members[i]]));
        }
        field(out.text, siteTail);
        out.done();
    }
}

// Writes a single row, even when there are no specimens; its list of sites is then empty.
void MagicTables::writeLocations(Sink& sink, const std::string& location) const {
    Lines out(sink);
    out.text = header("locations", locationColumns);
    out.text += cellText(location);
    // Two tabs leave the location type empty and open the cell of the sites.
    out.text += "\t\t";
    if (grouping_.eachItsOwn()) {
        for (std::uint32_t at = 0; at != specimens_.end(); at = specimens_.next(at)) {
            // The walk starts at position 0, so a position above it means that a name has already
            // been written.
            if (at > 0) out.text += ':';
            out.text.append(specimens_.text(at));
            out.done();
        }
        field(out.text, locationTail);
        return;
    }
    const Hierarchy h(specimens_, grouping_);
    const Groups& sites = h.sites;
    bool any = false;
    for (std::uint32_t at = 0; at != sites.names.end(); at = sites.names.next(at)) {
        if (any) out.text += ':';
        any = true;
        out.text.append(sites.names.text(at));
        // Called within the row, as the one cell can name very many sites; the sink receives the
        // row in pieces and the tail closes it.
        out.done();
    }
    field(out.text, locationTail);
}

}  // namespace susdata
