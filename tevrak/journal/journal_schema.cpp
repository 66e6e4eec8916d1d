/*
 * Turns a journal line into JSON and back, both ways driven by the one table lineFields. Writing
 * folds over the table and lets the overloads of put choose the form by member type; reading folds
 * over it with the overloads of take. Reading takes two passes: the fold fills the plain members
 * and checks that "typed" and "raw" have the right shape, then journalLineOf finds the bridge
 * model and reads those two, because the form of "raw" depends on the model's family. The first
 * problem found ends the reading with BadJournalLine.
 */
#include "tevrak/journal/journal_schema.h"

#include <cfloat>
#include <cmath>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/models/bridge_models.h"

namespace tevrak::journal {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Goes through floatValue because a float handed straight to the JSON would be widened and printed
// with the double's digits. The detour over double is there because floatValue returns the sorted
// json type, not ordered_json.
ordered_json number(float x) { return ordered_json(floatValue(x).get<double>()); }
template <class T>
ordered_json orNull(const std::optional<T>& v) {
    // An empty value still yields a JSON null, so the key is written all the same; the reader
    // refuses a line where it is missing.
    return v ? ordered_json(*v) : ordered_json();
}
ordered_json floatOrNull(const std::optional<float>& v) { return v ? number(*v) : ordered_json(); }

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// named.
[[noreturn]] void bad(const std::string& why) { throw BadJournalLine(why); }

// ---- what a value may be ----

bool isFloat(const json& v) {
    if (!v.is_number()) return false;
    // A number of a float field that no float holds is damage, not a value.
    const double d = v.get<double>();
    // Compared as a double, before anything is narrowed: 1e300 is finite here, yet no float can
    // hold it.
    return std::isfinite(d) && std::fabs(d) <= static_cast<double>(FLT_MAX);
}

bool isWord(const json& v) {
    // The parser stores non-negative integers as unsigned, and they must be compared as such:
    // 18446744073709551615 read as a signed 64-bit number would become -1 and pass for a word.
    // Numbers with a fraction or exponent, even 1.0, fail the integer test below.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 32767;
    if (!v.is_number_integer()) return false;
    const std::int64_t w = v.get<std::int64_t>();
    return w >= -32768 && w <= 32767;
}

bool isTypedKey(const std::string& key) {
    for (const char* k : typedKeys)
        if (key == k) return true;
    return false;
}

bool isNumber(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// The member `key` of `object`, which must be there.
const json& member(const json& object, const char* key, const std::string& where) {
    // Looked up with find, since operator[] on a const object requires the key to exist. The
    // reference returned points into `object` and lives no longer than it does.
    const auto it = object.find(key);
    if (it == object.end()) bad(where + "\"" + key + "\" is missing");
    return *it;
}
std::string text(const json& o, const char* key, const std::string& where = {}) {
    const json& v = member(o, key, where);
    if (!v.is_string()) bad(where + "\"" + key + "\" is not a text");
    return v.get<std::string>();
}
std::optional<std::string> textOrNull(const json& o, const char* key, const std::string& where = {}) {
    const json& v = member(o, key, where);
    // Null and missing differ: null is a legitimate empty value, while a missing key has already
    // thrown in member.
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) bad(where + "\"" + key + "\" is not a text or null");
    return v.get<std::string>();
}
std::optional<double> numberOrNull(const json& o, const char* key, const std::string& where = {}) {
    const json& v = member(o, key, where);
    if (v.is_null()) return std::nullopt;
    if (!isNumber(v)) bad(where + "\"" + key + "\" is not a number or null");
    return v.get<double>();
}
// The reading counterpart of the one-argument floatOrNull above, which writes.
std::optional<float> floatOrNull(const json& o, const char* key, const std::string& where = {}) {
    const json& v = member(o, key, where);
    if (v.is_null()) return std::nullopt;
    if (!isFloat(v)) bad(where + "\"" + key + "\" is not a single-precision number or null");
    return floatOf(v);
}
const json& objectOrNull(const json& o, const char* key, const std::string& where = {}) {
    const json& v = member(o, key, where);
    if (!v.is_object() && !v.is_null()) bad(where + "\"" + key + "\" is not an object or null");
    return v;
}

BlockRaw blockOf(const json& raw) {
    BlockRaw b;
    const json& words = member(raw, "words", "raw: ");
    if (!words.is_array()) bad("raw: \"words\" is not an array");
    b.words.reserve(words.size());
    for (const json& w : words) {
        // The offending value is dumped with non-ASCII characters escaped, so cutting it at 40
        // bytes cannot split a UTF-8 sequence. A text keeps its quotes, which tells "8192" from
        // 8192 in the message.
        if (!isWord(w)) bad("raw: \"words\" holds " + w.dump(-1, ' ', true).substr(0, 40) + ", not a 16-bit word");
        b.words.push_back(static_cast<std::int16_t>(w.get<std::int64_t>()));
    }
    const json& marker = member(raw, "endMarker", "raw: ");
    if (!marker.is_boolean()) bad("raw: \"endMarker\" is not true or false");
    b.endMarker = marker.get<bool>();
    const std::optional<double> range = numberOrNull(raw, "range", "raw: ");
    b.calibration = floatOrNull(raw, "calibration", "raw: ");
    b.resultFactor = floatOrNull(raw, "resultFactor", "raw: ");
    const json& fit = objectOrNull(raw, "fit", "raw: ");
    b.susceptibility = floatOrNull(raw, "susceptibility", "raw: ");
    if (range) {
        // The key is known to exist, as numberOrNull found it above, so operator[] is allowed
        // here. The JSON value is tested rather than the double, so 5.0 is refused although it
        // equals 5. This check comes after the other members' checks, so a missing "calibration"
        // is reported before a range of 70000.
        if (!isWord(raw["range"])) bad("raw: \"range\" is not a 16-bit word");
        b.range = static_cast<std::int16_t>(*range);
    }
    // A null fit leaves b.fit empty; the susceptibility has been read by now and is kept.
    if (fit.is_null()) return b;
    BlockFitRecord f;
    f.model = text(fit, "model", "raw: fit: ");
    f.step = floatOrNull(fit, "step", "raw: fit: ");
    f.drift = floatOrNull(fit, "drift", "raw: fit: ");
    f.standardError = floatOrNull(fit, "standardError", "raw: fit: ");
    // Checked last, so a missing "step" is reported before an unknown model.
    if (f.model != "two-block" && f.model != "three-block") bad("raw: fit: \"model\" is neither two-block nor three-block");
    b.fit = std::move(f);
    return b;
}

PairsRaw pairsOf(const json& raw) {
    const json& pairs = member(raw, "pairs", "raw: ");
    if (!pairs.is_array()) bad("raw: \"pairs\" is not an array");
    PairsRaw p;
    for (const json& pair : pairs) {
        if (!pair.is_object()) bad("raw: \"pairs\" holds something other than an object");
        ReadingPair r;
        // Both items must be texts: a bare 15 is refused where "15" is taken.
        r.reading = text(pair, "reading", "raw: pairs: ");
        r.range = text(pair, "range", "raw: pairs: ");
        p.pairs.push_back(std::move(r));
    }
    return p;
}

}  // namespace

void setTyped(std::vector<std::pair<std::string, std::string>>& typed, const std::string& key, std::string value) {
    // Replacing in place keeps the order: with volume 10 and mass 5, setting volume to 11 leaves
    // volume first.
    for (auto& [k, v] : typed)
        if (k == key) {
            v = std::move(value);
            return;
        }
    typed.emplace_back(key, std::move(value));
}

void to_json(ordered_json& j, const Raw& raw) {
    if (const auto* b = std::get_if<BlockRaw>(&raw)) {
        j = ordered_json::object();
        // ordered_json keeps keys in the order they are first assigned, so the sequence of these
        // statements is the order in the file.
        j["words"] = b->words;
        j["range"] = orNull(b->range);
        j["endMarker"] = b->endMarker;
        j["calibration"] = floatOrNull(b->calibration);
        j["resultFactor"] = floatOrNull(b->resultFactor);
        if (b->fit) {
            ordered_json f = ordered_json::object();
            f["model"] = b->fit->model;
            f["step"] = floatOrNull(b->fit->step);
            f["drift"] = floatOrNull(b->fit->drift);
            f["standardError"] = floatOrNull(b->fit->standardError);
            j["fit"] = std::move(f);
        } else {
            j["fit"] = nullptr;
        }
        j["susceptibility"] = floatOrNull(b->susceptibility);
    } else if (const auto* p = std::get_if<PairsRaw>(&raw)) {
        j = ordered_json::object();
        // Set before the loop so that a reading without pairs is written as [], which pairsOf
        // accepts.
        j["pairs"] = ordered_json::array();
        for (const ReadingPair& r : p->pairs) j["pairs"].push_back({{"reading", r.reading}, {"range", r.range}});
    } else if (const auto* i = std::get_if<ItemRaw>(&raw)) {
        j = ordered_json{{"item", i->item}};
    } else {
        j = nullptr;
    }
}

namespace {

// ---- a field's value, by the member's type ----

void put(ordered_json& v, const std::string& text) { v = text; }
void put(ordered_json& v, const std::optional<std::string>& text) { v = orNull(text); }
void put(ordered_json& v, const std::optional<long>& n) { v = orNull(n); }
void put(ordered_json& v, const std::optional<int>& n) { v = orNull(n); }
void put(ordered_json& v, const std::optional<float>& x) { v = floatOrNull(x); }
void put(ordered_json& v, Measured m) { v = nameOf(m); }
void put(ordered_json& v, Outcome o) { v = nameOf(o); }
void put(ordered_json& v, const std::vector<std::pair<std::string, std::string>>& typed) {
    // Made an object first, so nothing typed is written as {} and not null, which take would
    // refuse.
    v = ordered_json::object();
    for (const auto& [key, value] : typed) v[key] = value;
}
void put(ordered_json& v, const Raw& raw) { to_json(v, raw); }

template <class E, std::size_t N>
E named(const json& j, const char* key, const char* const (&names)[N], const char* said) {
    const std::string name = text(j, key);
    // The position in `names` is the enum's value, so both must keep the same order: "holder" is
    // found at 1, which is Measured::holder.
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<E>(i);
    bad(std::string("\"") + key + "\" is not " + said);
}

void take(const json& j, const char* key, std::string& out) { out = text(j, key); }
void take(const json& j, const char* key, std::optional<std::string>& out) { out = textOrNull(j, key); }
void take(const json& j, const char* key, std::optional<long>& out) {
    if (const auto n = numberOrNull(j, key)) out = static_cast<long>(*n);
}
void take(const json& j, const char* key, std::optional<int>& out) {
    if (const auto n = numberOrNull(j, key)) out = static_cast<int>(*n);
}
void take(const json& j, const char* key, std::optional<float>& out) { out = floatOrNull(j, key); }
void take(const json& j, const char* key, Measured& out) {
    out = named<Measured>(j, key, measuredNames, "vessel, holder or specimen");
}
void take(const json& j, const char* key, Outcome& out) {
    out = named<Outcome>(j, key, outcomeNames, "one of the outcomes");
}
// `typed` and `raw` are only checked for their shape here; what they hold
// is read once the line's bridge is known.
void take(const json& j, const char* key, std::vector<std::pair<std::string, std::string>>&) {
    if (!member(j, key, "").is_object()) bad(std::string("\"") + key + "\" is not an object");
}
void take(const json& j, const char* key, Raw&) { objectOrNull(j, key); }

}  // namespace

void to_json(ordered_json& j, const JournalLine& line) {
    j = ordered_json::object();
    // A fold over the comma runs left to right, so j[field.key] creates the keys in the table's
    // order, "time" first and "raw" last.
    std::apply([&](const auto&... field) { (put(j[field.key], line.*field.member), ...); }, lineFields);
}

JournalLine journalLineOf(const json& j) {
    if (!j.is_object()) bad("not an object");
    JournalLine l;
    // Also left to right, so of several damaged keys the first in the table's order is reported.
    // The takes for "typed" and "raw" leave their members untouched; they establish that both keys
    // exist, which the at() calls below rely on.
    std::apply([&](const auto&... field) { (take(j, field.key, l.*field.member), ...); }, lineFields);
    const json& typed = j.at("typed");
    const json& raw = j.at("raw");
    const BridgeModel* model = bridgeModelNamed(l.instrument);
    // Reached after every key has passed its own check, so a line with an unknown bridge and no
    // "raw" is reported for the missing key.
    if (!model) bad("\"instrument\" is not one of the bridges");
    for (const auto& [key, value] : typed.items()) {
        if (value.is_string()) {
            l.typed.emplace_back(key, value.get<std::string>());
        } else if (isFloat(value)) {
            // A number is kept as its JSON text, 1.5 as "1.5", because the member holds texts
            // only; written again, it goes out as a text.
            l.typed.emplace_back(key, value.dump());
        } else if (isTypedKey(key)) {
            // Only a value that is neither text nor float gets this far: null under "mass" is
            // refused, null under an unknown key is dropped. A text or number under an unknown key
            // has already been kept above.
            bad("typed: \"" + key + "\" is not a text or a number");
        }  // a key the programs do not write is passed over
    }
    if (raw.is_null()) return l;
    // `raw` is an object here, null having returned above. The instrument alone decides how it is
    // read: pairs on a line that names a QMB-5 fail with "words" missing.
    switch (model->family) {
        case BridgeFamily::qmb5: l.raw = blockOf(raw); break;
        case BridgeFamily::qmb4: l.raw = pairsOf(raw); break;
        case BridgeFamily::qmf5: l.raw = ItemRaw{text(raw, "item", "raw: ")}; break;
    }
    return l;
}

}  // namespace tevrak::journal
