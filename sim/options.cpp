/*
 * Turns bridgesim's arguments into a checked SimOptions, or throws OptionError with a message
 * naming what was wrong. parseOptions hangs callbacks on a CLI11 app and parseLine runs them in
 * the order of the line, so values land straight in one SimOptions and a later one replaces an
 * earlier one, while replies, delays and silent commands add up. Whatever depends on several
 * options waits until the line is read: that a model was given, whether the options fit its
 * family, the journal to replay, the demonstration series. The settings file comes last, and
 * factors typed on the line then overwrite what it gave.
 */
#include "sim/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "sim/demo_series.h"
#include "sim/replay.h"
#include "tevrak/link/settings_file.h"

namespace tevrak::sim {

namespace {

// std::stod stops quietly at the first character it cannot use, so the count of characters used
// must equal the length: "12abc" uses 2 of 5 and is refused. It also reads "inf" and "nan", which
// isfinite turns away. Text without a number and values too large for a double make it throw; the
// empty catch lets those fall through to the same OptionError.
double number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        double v = std::stod(text, &used);
        if (used == text.size() && std::isfinite(v)) return v;
    } catch (const std::exception&) {
    }
    throw OptionError(option + ": not a number: " + text);
}

// The bounds a decimal option can ask of limited(); with none, any finite number passes.
enum class Limit { none, notNegative, aboveZero, notZero };

// number() has already refused NaN, which would slip through all three comparisons below because
// each is false for it.
double limited(const std::string& option, const std::string& text, Limit limit) {
    const double v = number(option, text);
    if (limit == Limit::notNegative && v < 0) throw OptionError(option + ": must not be negative");
    if (limit == Limit::aboveZero && v <= 0) throw OptionError(option + ": must be above 0");
    if (limit == Limit::notZero && v == 0) throw OptionError(option + ": must not be 0");
    return v;
}

// Stricter than number(): from_chars takes neither leading blanks nor a plus sign, and the end
// check refuses "5.0" or "5x". The bounds lo and hi are both allowed values.
int wholeNumber(const std::string& option, const std::string& text, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The error code has to be tested as well as the end. For "99999999999" from_chars reads all
    // the digits but leaves v at 0, so with lo at 0 the other tests alone would accept it as 0.
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        throw OptionError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ": " + text);
    return v;
}

// The two sets share no name, so a command belongs to one family at most. They serve twice: to
// refuse a name no bridge knows while the line is read, and to check the family in checkFitsModel.
// Case counts: "R" and "h" are commands, "r" and "H" are not.
const std::set<std::string> qmb5Commands{"R0", "R", "i", "h", "t", "Z", "B"};
const std::set<std::string> qmb4Commands{"G", "E"};

// Asks only whether some family has the command, because --model may still follow further along
// the line.
bool isCommandName(const std::string& name) { return qmb5Commands.count(name) || qmb4Commands.count(name); }

// "counts:range", both numbers; kept as typed so that a test can send any text.
StaticReading staticReading(const std::string& item) {
    // The first colon splits the item, so in "1:2:3" the range becomes "2:3" and wholeNumber
    // refuses it.
    std::size_t colon = item.find(':');
    if (colon == std::string::npos) throw OptionError("--readings: expected COUNTS:RANGE: " + item);
    StaticReading r{item.substr(0, colon), item.substr(colon + 1)};
    // The number is worked out only to check it; the typed text is what is kept, so "0020" stays
    // four characters long.
    number("--readings", r.counts);
    // Wider than the 1 to 11 of --range, so that a test can send a range the switch does not have,
    // such as "2500:12".
    wholeNumber("--readings", r.range, 0, 99);
    return r;
}

// The callers here treat a model for which both of these are false as a QMF-5.
bool qmb4Family(Model m) { return bridgeModel(m).family == BridgeFamily::qmb4; }
bool qmb5Family(Model m) { return bridgeModel(m).family == BridgeFamily::qmb5; }

// Options that only one kind of bridge can act on; a bridge that follows
// the line is each of them in turn.
void checkFitsModel(const SimOptions& o) {
    if (o.autoModel) return;  // each family takes what is its own
    const bool qmb5 = qmb5Family(o.model);
    // A QMF-5 gets the empty set, so any --reply, --delay or --silent is refused for it. As one
    // branch is a temporary, the whole expression yields a copy, which the const reference keeps
    // alive until the function returns.
    const std::set<std::string>& own = qmb5 ? qmb5Commands : qmb4Family(o.model) ? qmb4Commands : std::set<std::string>{};
    auto check = [&](const std::string& option, const std::string& command) {
        if (!own.count(command))
            throw OptionError(option + ": the bridge of this model takes no command " + command);
    };
    // This runs on the finished options, so "--reply B=x --model QMB-4" fails just as it does with
    // the model first. Maps and set are walked in key order, and of several misfits the first in
    // that order is reported, not the first typed.
    for (const auto& [command, text] : o.replies) check("--reply", command);
    for (const auto& [command, seconds] : o.delays) check("--delay", command);
    for (const auto& command : o.silent) check("--silent", command);
    if (!o.readings.empty() && !qmb4Family(o.model)) throw OptionError("--readings: only for the QMB-4 and QMB-4W");
    // The default is 0, so "--garbage 0" passes for every model.
    if (o.garbageBytes > 0 && !qmb5) throw OptionError("--garbage: only for the QMB-5 and QMB-5R");
}

std::pair<std::string, std::string> commandAssignment(const std::string& option, const std::string& text) {
    // Only the first equals sign splits, so a reply may hold more of them: "R0=b=c" gives "R0" and
    // "b=c". "B=" is a valid assignment of an empty text; --reply keeps it as an empty line, while
    // --delay refuses it when it looks for a number.
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) throw OptionError(option + ": expected COMMAND=VALUE: " + text);
    std::string command = text.substr(0, eq);
    if (!isCommandName(command)) throw OptionError(option + ": unknown command " + command);
    return {command, text.substr(eq + 1)};
}

Model modelNamed(const std::string& name) {
    // The table lookup gives a null pointer for a name it does not know, which becomes the error
    // below.
    if (const tevrak::BridgeModel* m = tevrak::bridgeModelNamed(name)) return m->instrument;
    throw OptionError("--model: unknown model " + name);
}

// "auto" or "auto:QMB-5,QMB-4W": the models named stand for their families.
void takeAutoModels(const std::string& value, SimOptions& o) {
    o.autoModel = true;
    // Both families go back to their defaults first, so that an earlier --model leaves nothing
    // behind: after "auto:QMB-4W" a later "auto" means the QMB-4 again. It also fills in a family
    // the list does not name.
    o.autoQmb5 = Model::qmb5r;
    o.autoQmb4 = Model::qmb4;
    if (value == "auto") return;
    bool qmb5 = false, qmb4 = false, qmf5 = false;
    // Skips the five characters of "auto:". The caller must have checked that the value is "auto"
    // or begins with that prefix.
    std::stringstream ss(value.substr(5));
    std::string name;
    int named = 0;
    while (std::getline(ss, name, ',')) {
        // getline gives an empty piece between two commas, as in "QMB-5,,QMB-4", but none after a
        // trailing comma; that case is caught after the loop.
        if (name.empty()) throw OptionError("--model: empty model name in " + value);
        const Model m = modelNamed(name);
        // A reference to the flag of the model's family, so that one test and one assignment serve
        // all three. "QMB-5,QMB-5R" fails at its second name, and so does the same name given
        // twice. A QMF-5 may be named and counts as such, but there is no choice to store for it.
        bool& seen = qmb5Family(m) ? qmb5 : qmb4Family(m) ? qmb4 : qmf5;
        if (seen) throw OptionError("--model: two models of one family in " + value);
        seen = true;
        if (qmb5Family(m)) o.autoQmb5 = m;
        if (qmb4Family(m)) o.autoQmb4 = m;
        ++named;
    }
    // "auto:" gives no piece at all and leaves named at 0; "auto:QMB-5," is known by its last
    // character.
    if (named == 0 || value.back() == ',') throw OptionError("--model: no model named in " + value);
}

// CLI11 takes "--link=" for "--link" and would then eat the next argument as
// the value; bridgesim has always read it as an empty value.
void parseLine(CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> reversed;  // CLI11 takes the arguments last first
    for (auto a = args.rbegin(); a != args.rend(); ++a) {
        // Matches only when the first equals sign is the last character. "--link=" is split in
        // two, but "--reply=B=" has its first one earlier and stays whole, so that its value is
        // still "B=". The size test leaves a bare "--=" alone.
        if (a->size() > 3 && a->rfind("--", 0) == 0 && a->find('=') == a->size() - 1) {
            // The empty value goes in before its option because the list is read from its end.
            reversed.emplace_back();
            reversed.push_back(a->substr(0, a->size() - 1));
        } else {
            reversed.push_back(*a);
        }
    }
    // CLI11's parse errors become OptionError, so callers have one type to catch. An OptionError
    // thrown by a callback is no CLI::ParseError and passes through with its own message.
    // ArgumentMismatch derives from ParseError and must be caught first.
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // An option's value is taken whatever it looks like, so only the last argument can lack one.
        const std::string last = args.empty() ? std::string() : args.back();
        // Turns a line ending in "--kappa" into "--kappa: value missing"; other mismatches keep
        // CLI11's wording.
        if (last.rfind("--", 0) == 0 && last.find('=') == std::string::npos) throw OptionError(last + ": value missing");
        throw OptionError(e.what());
    } catch (const CLI::ParseError& e) {
        throw OptionError(e.what());
    }
    // Callbacks have run by now, so a wrong value is reported ahead of an unknown option wherever
    // the two stand. Only the first leftover is named, without its value: "--frobnicate=3" is
    // reported as "--frobnicate". A stray word counts as an unknown option too.
    if (!app.remaining().empty()) {
        std::string name = app.remaining().front();
        if (name.rfind("--", 0) == 0) name = name.substr(0, name.find('='));
        throw OptionError("unknown option " + name);
    }
}

}  // namespace

SimOptions parseOptions(const std::vector<std::string>& args, const Warn& warn) {
    SimOptions o;
    // Needed because o.model starts with a usable default, which cannot show whether --model was
    // given.
    bool modelGiven = false;
    // These four are held back until the line is read: the journal needs the final model, and a
    // typed factor must win over the settings file on whichever side of --settings it stands.
    std::optional<std::string> settingsFile, replayFile;
    std::optional<double> calibration, resultFactor;

    CLI::App app;
    // The help is bridgesim's own text, and --help beside an unknown option is still an error.
    app.set_help_flag();
    // Unknown arguments are collected and named once the line is read, in bridgesim's words.
    app.allow_extras();
    // Each value is checked as it is read, so that of two wrong values the first is reported.
    auto option = [&app](const std::string& name, std::function<void(const std::string&)> take) {
        // The callback runs again each time the option is repeated, so those that simply assign
        // keep the last value.
        app.add_option_function<std::string>(name, std::move(take))->trigger_on_parse();
    };
    auto flag = [&app](const std::string& names, std::function<void()> set) {
        app.add_flag_callback(names, std::move(set))->trigger_on_parse();
    };

    // Numbers, each checked against what the bridge can use.
    auto decimal = [&](const std::string& name, auto& into, Limit limit) {
        // The callback runs later, inside parseLine. By then the name parameter, a reference to a
        // temporary string, is gone, so it is captured by copy; the target is a local of
        // parseOptions or a field of one and can be held by reference.
        option(name, [&into, name, limit](const std::string& v) { into = limited(name, v, limit); });
    };
    // The target may be an int, an optional or the unsigned seed. The seed's lower bound of 0
    // keeps a negative number from wrapping round when it is assigned.
    auto whole = [&](const std::string& name, auto& into, int lo, int hi) {
        option(name, [&into, name, lo, hi](const std::string& v) { into = wholeNumber(name, v, lo, hi); });
    };
    auto list = [&](const std::string& name, auto& into, auto item) {
        option(name, [&into, name, item](const std::string& v) {
            // Replaces rather than extends: the first --kappa drops the default 1000, and "--kappa
            // 1,2 --kappa 7" leaves 7 alone. A trailing comma adds nothing, so "1,2," is two
            // values, whereas the gap in "1,,2" reaches the item function as empty text and is
            // refused there.
            into.clear();
            std::stringstream ss(v);
            for (std::string text; std::getline(ss, text, ',');) into.push_back(item(text));
            if (into.empty()) throw OptionError(name + ": empty list");
        });
    };

    flag("-h,--help", [&] { o.help = true; });
    option("--model", [&](const std::string& v) {
        // The colon is part of the test, so "automatic" goes to modelNamed and is reported as an
        // unknown model.
        if (v == "auto" || v.rfind("auto:", 0) == 0) {
            takeAutoModels(v, o);
            // Keeps o.model in step with the choice just made; the checks further down look at
            // autoModel before they rely on it.
            o.model = o.autoQmb5;
        } else {
            o.model = modelNamed(v);
            // Lets a later fixed model undo an earlier "auto".
            o.autoModel = false;
        }
        modelGiven = true;
    });
    option("--link", [&](const std::string& v) {
        // An empty string in linkPath stands for "no link", so an empty value typed by mistake
        // would otherwise pass as the option not given. The same holds for the step file,
        // tivan.sav and journal paths below.
        if (v.empty()) throw OptionError("--link: empty path");
        o.linkPath = v;
    });
    list("--kappa", o.kappa, [](const std::string& text) { return number("--kappa", text); });
    option("--step-file", [&](const std::string& v) {
        if (v.empty()) throw OptionError("--step-file: empty path");
        o.stepFile = v;
    });
    option("--tivan-options", [&](const std::string& v) {
        if (v.empty()) throw OptionError("--tivan-options: empty path");
        o.tivanOptions = v;
    });
    option("--journal", [&](const std::string& v) {
        if (v.empty()) throw OptionError("--journal: empty path");
        o.journalFolder = v;
    });
    // readSettingsFile holds the factors of a file to the same two limits; change them together.
    decimal("--calibration", calibration, Limit::aboveZero);
    decimal("--result-factor", resultFactor, Limit::notZero);
    option("--settings", [&](const std::string& v) { settingsFile = v; });
    decimal("--noise", o.noise, Limit::notNegative);
    decimal("--drift", o.drift, Limit::none);
    decimal("--offset", o.offset, Limit::none);
    // The top is the largest 32-bit int, because wholeNumber reads into an int although the field
    // is wider.
    whole("--seed", o.seed, 0, 2147483647);
    decimal("--zero-delay", o.zeroingSeconds, Limit::notNegative);
    decimal("--measure-delay", o.measureSeconds, Limit::notNegative);
    whole("--baud", o.baud, 1, 1000000);
    flag("--no-pace", [&] { o.pace = false; });
    flag("--exit-with-parent", [&] { o.exitWithParent = true; });
    whole("--stdio", o.stdioBaud, 1, 1000000);
    option("--zeroing-error", [&](const std::string& v) {
        if (v == "never") o.zeroingError = ZeroingError::never;
        else if (v == "once") o.zeroingError = ZeroingError::once;
        else if (v == "always") o.zeroingError = ZeroingError::always;
        else throw OptionError("--zeroing-error: expected never, once or always: " + v);
    });
    option("--reply", [&](const std::string& v) {
        auto [command, text] = commandAssignment("--reply", v);
        // Adds a command or replaces its earlier text: "R0=a", then "B=", then "R0=b=c" leaves two
        // entries, with "b=c" for "R0".
        o.replies[command] = text;
    });
    option("--delay", [&](const std::string& v) {
        auto [command, text] = commandAssignment("--delay", v);
        o.delays[command] = limited("--delay", text, Limit::notNegative);
    });
    option("--silent", [&](const std::string& v) {
        if (!isCommandName(v)) throw OptionError("--silent: unknown command " + v);
        o.silent.insert(v);
    });
    // 0 is a real choice here, a marker before any data word. The state "not given" is the field's
    // default of -1, which the lower bound keeps from being typed; --cut-block works the same way.
    whole("--end-marker", o.endMarkerWords, 0, 399);
    option("--block-error", [&](const std::string& v) {
        if (v == "without-range") o.blockError = BlockError::withoutRange;
        else if (v == "position-error") o.blockError = BlockError::positionError;
        else if (v == "none") o.blockError = BlockError::none;
        else throw OptionError("--block-error: expected without-range, position-error or none: " + v);
    });
    whole("--block-error-at", o.blockErrorAt, 1, 400);
    whole("--cut-block", o.cutBlockWords, 0, 400);
    // Counted from 1, since 0 in the field means that the faults apply to every measurement.
    whole("--fault-on", o.faultMeasurement, 1, 1000000);
    whole("--garbage", o.garbageBytes, 0, 100000);
    whole("--wait-answers", o.waitAnswers, 0, 100000);
    whole("--range", o.startRange, 1, 11);
    list("--readings", o.readings, staticReading);
    decimal("--interval", o.intervalSeconds, Limit::aboveZero);
    // Read once the model is known: only its family's lines are taken.
    option("--replay", [&](const std::string& v) {
        if (v.empty()) throw OptionError("--replay: empty path");
        replayFile = v;
    });
    flag("-v,--verbose", [&] { o.verbose = true; });

    // Up to here options were only declared; this call runs the callbacks and fills o.
    parseLine(app, args);
    // Comes before the check for a model so that "--help" alone is enough. The options returned
    // have not been checked against a model, and neither journal nor settings file has been read.
    if (o.help) return o;
    if (!modelGiven) throw OptionError("--model is required");
    checkFitsModel(o);
    if (replayFile) {
        const Warn toStderr = [](const std::string& w) { std::fprintf(stderr, "bridgesim: %s\n", w.c_str()); };
        std::vector<Model> models{o.model};
        // One model for each family, so that the journal's lines of all three are taken. A fixed
        // model passes only itself.
        if (o.autoModel) models = {o.autoQmb5, o.autoQmb4, Model::qmf5};
        o.replay = readReplay(*replayFile, models, warn ? warn : toStderr);
    }
    // kappa is never empty, so CLI11 is asked whether the option was given: "--kappa 1000" equals
    // the default and still turns the series off. The readings start out empty and can be tested
    // directly.
    o.demoSeries = o.autoModel && app.count("--kappa") == 0 && o.readings.empty() && !replayFile;
    // The file sets both factors and the typed ones are applied after it. With --settings and
    // --calibration together, the result factor still comes from the file.
    if (settingsFile) readSettingsFile(*settingsFile, o);
    if (calibration) o.calibration = *calibration;
    if (resultFactor) o.resultFactor = *resultFactor;
    return o;
}

// Passed by position: step file, tivan.sav, journal folder. All three are strings, so the compiler
// would not notice two of them swapped.
DemoSources demoSources(const SimOptions& o) { return {o.stepFile, o.tivanOptions, o.journalFolder}; }

void readSettingsFile(const std::string& path, SimOptions& o) {
    // Binary mode keeps Windows from translating line ends, which would shift the records from
    // their fixed offsets.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OptionError("--settings: cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    const std::size_t len = link::SettingRecord::length;
    // Record n starts at (n - 1) * len, so record 3 is at 2 * len and record 7 at 6 * len. With
    // seven whole records present both substr calls below get their full length. A longer file is
    // accepted and the rest ignored.
    if (data.size() < 7 * len) throw OptionError("--settings: fewer than seven records in " + path);
    double factor = link::SettingRecord::valueOf(data.substr(2 * len, len));
    double calibration = link::SettingRecord::valueOf(data.substr(6 * len, len));
    // Both values are checked before either is stored, so an error leaves the options as they
    // were.
    if (calibration <= 0) throw OptionError("--settings: the calibration factor (record 7) must be above 0");
    if (factor == 0) throw OptionError("--settings: the result factor (record 3) must not be 0");
    o.resultFactor = factor;
    o.calibration = calibration;
}

std::string helpText() {
    // The raw string ends at the first closing parenthesis directly followed by a double quote, so
    // the text must not contain that pair. Defaults and ranges are typed here by hand: a change to
    // a SimOptions default or to a limit in parseOptions has to be repeated in this text.
    return R"(usage: bridgesim --model MODEL [--link PATH] [options]

Plays a susceptibility bridge on a pseudo-terminal. The device's name is
printed on the first line of output; PATH, when given, becomes a symbolic
link to it (removed on exit; an existing file that is not a symbolic link
is left alone and is an error). Point TEVRAK_COM1 or TEVRAK_COM2 at PATH.
The bridge serves until it is ended (Ctrl-C, SIGTERM), also while the
program closes and reopens the port.

Bridge:
  --model MODEL          QMB-5R, QMB-5, QMB-4, QMB-4W or QMF-5, or auto
  --model auto[:MODELS]  every time the program sets the line, answer as
                         the model of the family whose speed it set: 4800
                         baud the QMB-5 family, 300 the QMB-4 family, 1200
                         the QMF-5 (a pseudo-terminal keeps the speed, not
                         the parity or data bits); MODELS, comma separated,
                         names the family's model (default QMB-5R,QMB-4).
                         Each family keeps its own state and values; at
                         another speed nothing answers. The line's pace
                         is the program's speed unless --baud is given
  --link PATH            symbolic link to the device
  --stdio BAUD           the line is standard input and output instead, as
                         set by the program to BAUD; the bridge ends with
                         its input (Windows: brolix and tivan start it so
                         for a port set to SIM)
  --kappa LIST           total susceptibilities in E-6 SI, comma separated,
                         one per measurement, the last one repeated: per
                         "B" of a QMB-5, per item of a QMF-5, per specimen
                         of a QMB-4 (its readings again after a range change
                         are of the same one); vessel and holder readings
                         count (default 1000; with --model auto and neither
                         --kappa, --readings nor --replay, the
                         demonstration series below)
  --calibration C        calibration factor, record 7 of dorel.SAV
                         (default 0.007, the value of the sample dorel.SAV)
  --result-factor R      result factor, record 3 of dorel.SAV (default 1)
  --settings FILE        take both factors from a dorel.SAV; --calibration
                         and --result-factor given as well win
  --noise SD             standard deviation of each sample in counts
                         (default 0)
  --drift D              drift in counts per sample step (default 0)
  --offset B             base level of the samples in counts (default 0)
  --seed N               seed of the noise and of garbage bytes (default 1)
  --replay FILE          first send again, in the file's order, what a
                         measurement journal (FILE.jsonl of brolix or
                         tivan) recorded of bridges of the model's family
                         (QMB-5R and QMB-5, QMB-4 and QMB-4W, QMF-5; with
                         --model auto of each family, to its bridge): the
                         words of each block after "** BULK" as they came
                         (a "B" that brought no block is answered
                         "** STOP"), the readings and ranges sent after
                         "E", the items; then go on as without it (--kappa
                         or --readings from the first value, block faults
                         and --fault-on counted from there). Torn lines
                         are skipped with a warning; a journal with nothing
                         of the family is an error

The demonstration series (--model auto without values): after each opening
of the port the first measurement is the empty holder or vessel, 1.8 E-6;
then a tray of seven specimens of one site (589 to 671 E-6, 10 cm3) is
read in turn, one measurement each (a tray that comes round again is read
again), and each opening that read a specimen (the operator's series) is
one step further through a heating: flat for six steps, a rise to about
three times the start as magnetite forms, then a fall. Per "B", per
specimen of a QMB-4 (a range change reads it again), per item of a QMF-5.
  --step-file FILE       keep the series' step in FILE from one run to the
                         next, shared by the bridges given the same FILE
                         (remove it to start again untreated)
  --tivan-options FILE   tivan.sav, read at each opening: no holder reading
                         unless its holder correction is M, and with 3
                         directions three measurements per specimen, which
                         differ by the specimen's anisotropy (within 5 %)
  --journal DIR          the programs' measurement journal: a holder that
                         tivan (with --tivan-options) or a vessel that
                         brolix measures once more (the program's last line
                         since the opening a holder or vessel reading not
                         kept) is read again as the holder

QMB-4 and QMB-4W (answer "G" with "W", "M", then "E" and "COUNTS,RANGE";
the parity of their 7E1 line is not played, the bytes being plain ASCII):
  --wait-answers N       "W" (not ready) answers to "G" before the "M" of
                         each reading (default 2)
  --range R              range, 1 to 11, the switch stands on at the start
                         (default 5). A reading above 1998 counts on ranges
                         1 to 10 or below 500 on ranges 2 to 11 is sent on
                         the range it was taken on, and the switch is then
                         turned to the best range, as an operator would, and
                         the same specimen is read again there; on range 11
                         a susceptibility above 199800 reads above 1998
  --readings LIST        send these readings, COUNTS:RANGE comma separated,
                         one per "M", the last one repeated, instead of
                         working them out from --kappa (e.g. 1999:10,20:5,
                         2500:12)

QMF-5 (sends the next --kappa value as one item in SI units, e.g.
"1.2340E-05", while the program has the port open; what it sent and the
program did not read is lost when the port is closed):
  --interval S           seconds from the opening of the port to the first
                         value and from one value to the next (default 3)

Timing (a delay counts from when the command's CR has come; the QMB-4's
measuring from when its "M" line has gone out):
  --zero-delay S         seconds from "Z" to its answer (default 4)
  --measure-delay S      seconds from "B" to "** BULK", and on a QMB-4 or
                         QMB-4W from "M" to "E" (default 2)
  --baud N               the line's speed both ways, at 10 bits a character
                         (default: the model's line speed: 4800 for the
                         QMB-5 family, 300 for the QMB-4 family, 1200 for
                         the QMF-5; with --model auto the speed the program
                         sets). Each character the bridge sends reaches
                         the program at the end of its time on the line,
                         and a command is taken when its last character has
                         come at that speed from when the program wrote it
  --no-pace              no line time either way: send as fast as the
                         pseudo-terminal takes it, take commands at once
  --exit-with-parent     end (and remove --link) when the process that
                         started the bridge ends, even by SIGKILL, or
                         at once when it has already ended

Faults:
  --zeroing-error WHEN   answer "Z" with "E7 ZEROING ERROR": never (default),
                         once (the first "Z"; a second "Z" then ends well)
                         or always
  --reply CMD=TEXT       answer command CMD with the line TEXT instead;
                         CMD is R0 (the first "R", the first contact), R, i,
                         h, t, Z or B (no block follows unless TEXT is
                         "** BULK"); on a QMB-4 or QMB-4W, G (TEXT in place
                         of "M", after the "W" answers) or E (TEXT in place
                         of "E"); repeatable
  --delay CMD=S          wait S more seconds before answering CMD (G: before
                         every answer to "G", E: before "E"); repeatable
  --silent CMD           never answer CMD (G: no answer to "G"; E: "M" and
                         then nothing); repeatable
  --end-marker K         send K data words of a block, the end marker and
                         then the whole block (read with the two-block fit)
  --block-error KIND     without-range or position-error: the block breaks
                         off with that word
  --block-error-at N     the data word (1..400) that --block-error replaces
                         (default 200)
  --cut-block N          send only the first N words of the block (the range
                         word counts), then nothing
  --fault-on N           the block faults above only in measurement N
                         (default: in every measurement)
  --garbage N            N random bytes after every answer, left on the line
                         (QMB-5 family)

Other:
  --verbose, -v          log commands and answers on standard error (a
                         bulk block as its words)
  --help, -h             this text
)";
}

}  // namespace tevrak::sim
