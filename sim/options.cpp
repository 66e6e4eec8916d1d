#include "sim/options.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tevrak/link/settings_file.h"

namespace tevrak::sim {

namespace {

double number(const std::string& option, const std::string& text) {
    try {
        std::size_t used = 0;
        double v = std::stod(text, &used);
        if (used == text.size() && std::isfinite(v)) return v;
    } catch (const std::exception&) {
    }
    throw OptionError(option + ": not a number: " + text);
}

int wholeNumber(const std::string& option, const std::string& text, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        throw OptionError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ": " + text);
    return v;
}

const std::set<std::string> commandNames{"R0", "R", "i", "h", "t", "Z", "B"};

std::pair<std::string, std::string> commandAssignment(const std::string& option, const std::string& text) {
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) throw OptionError(option + ": expected COMMAND=VALUE: " + text);
    std::string command = text.substr(0, eq);
    if (!commandNames.count(command)) throw OptionError(option + ": unknown command " + command);
    return {command, text.substr(eq + 1)};
}

Model modelNamed(const std::string& name) {
    if (name == "QMB-5R") return Model::qmb5r;
    if (name == "QMB-5") return Model::qmb5;
    if (name == "QMB-4") return Model::qmb4;
    if (name == "QMB-4W") return Model::qmb4w;
    if (name == "QMF-5") return Model::qmf5;
    throw OptionError("--model: unknown model " + name);
}

}  // namespace

SimOptions parseOptions(const std::vector<std::string>& args) {
    SimOptions o;
    bool modelGiven = false;
    std::optional<std::string> settingsFile;
    std::optional<double> calibration, resultFactor;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        if (std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        auto next = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= args.size()) throw OptionError(name + ": value missing");
            return args[++i];
        };
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--model") {
            o.model = modelNamed(next());
            modelGiven = true;
        } else if (name == "--link") {
            o.linkPath = next();
            if (o.linkPath.empty()) throw OptionError("--link: empty path");
        } else if (name == "--kappa") {
            std::string list = next();
            o.kappa.clear();
            std::stringstream ss(list);
            for (std::string item; std::getline(ss, item, ',');) o.kappa.push_back(number("--kappa", item));
            if (o.kappa.empty()) throw OptionError("--kappa: empty list");
        } else if (name == "--calibration") {
            calibration = number(name, next());
            if (*calibration <= 0) throw OptionError("--calibration: must be above 0");
        } else if (name == "--result-factor") {
            resultFactor = number(name, next());
            if (*resultFactor == 0) throw OptionError("--result-factor: must not be 0");
        } else if (name == "--settings") {
            settingsFile = next();
        } else if (name == "--noise") {
            o.noise = number(name, next());
            if (o.noise < 0) throw OptionError("--noise: must not be negative");
        } else if (name == "--drift") {
            o.drift = number(name, next());
        } else if (name == "--offset") {
            o.offset = number(name, next());
        } else if (name == "--seed") {
            o.seed = static_cast<unsigned long long>(wholeNumber(name, next(), 0, 2147483647));
        } else if (name == "--zero-delay") {
            o.zeroingSeconds = number(name, next());
            if (o.zeroingSeconds < 0) throw OptionError("--zero-delay: must not be negative");
        } else if (name == "--measure-delay") {
            o.measureSeconds = number(name, next());
            if (o.measureSeconds < 0) throw OptionError("--measure-delay: must not be negative");
        } else if (name == "--baud") {
            o.baud = wholeNumber(name, next(), 1, 1000000);
        } else if (name == "--no-pace") {
            o.pace = false;
        } else if (name == "--zeroing-error") {
            std::string v = next();
            if (v == "never") o.zeroingError = ZeroingError::never;
            else if (v == "once") o.zeroingError = ZeroingError::once;
            else if (v == "always") o.zeroingError = ZeroingError::always;
            else throw OptionError("--zeroing-error: expected never, once or always: " + v);
        } else if (name == "--reply") {
            auto [command, text] = commandAssignment(name, next());
            o.replies[command] = text;
        } else if (name == "--delay") {
            auto [command, text] = commandAssignment(name, next());
            double d = number(name, text);
            if (d < 0) throw OptionError("--delay: must not be negative");
            o.delays[command] = d;
        } else if (name == "--silent") {
            std::string command = next();
            if (!commandNames.count(command)) throw OptionError("--silent: unknown command " + command);
            o.silent.insert(command);
        } else if (name == "--end-marker") {
            o.endMarkerWords = wholeNumber(name, next(), 0, 399);
        } else if (name == "--block-error") {
            std::string v = next();
            if (v == "without-range") o.blockError = BlockError::withoutRange;
            else if (v == "position-error") o.blockError = BlockError::positionError;
            else if (v == "none") o.blockError = BlockError::none;
            else throw OptionError("--block-error: expected without-range, position-error or none: " + v);
        } else if (name == "--block-error-at") {
            o.blockErrorAt = wholeNumber(name, next(), 1, 400);
        } else if (name == "--cut-block") {
            o.cutBlockWords = wholeNumber(name, next(), 0, 400);
        } else if (name == "--fault-on") {
            o.faultMeasurement = wholeNumber(name, next(), 1, 1000000);
        } else if (name == "--garbage") {
            o.garbageBytes = wholeNumber(name, next(), 0, 100000);
        } else if (name == "--verbose" || name == "-v") {
            o.verbose = true;
        } else {
            throw OptionError("unknown option " + name);
        }
    }
    if (o.help) return o;
    if (!modelGiven) throw OptionError("--model is required");
    if (settingsFile) readSettingsFile(*settingsFile, o);
    if (calibration) o.calibration = *calibration;
    if (resultFactor) o.resultFactor = *resultFactor;
    return o;
}

void readSettingsFile(const std::string& path, SimOptions& o) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OptionError("--settings: cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    const std::size_t len = link::SettingRecord::length;
    if (data.size() < 7 * len) throw OptionError("--settings: fewer than seven records in " + path);
    double factor = link::SettingRecord::valueOf(data.substr(2 * len, len));
    double calibration = link::SettingRecord::valueOf(data.substr(6 * len, len));
    if (calibration <= 0) throw OptionError("--settings: the calibration factor (record 7) must be above 0");
    if (factor == 0) throw OptionError("--settings: the result factor (record 3) must not be 0");
    o.resultFactor = factor;
    o.calibration = calibration;
}

std::string helpText() {
    return R"(usage: bridgesim --model MODEL [--link PATH] [options]

Plays a susceptibility bridge on a pseudo-terminal. The device's name is
printed on the first line of output; PATH, when given, becomes a symbolic
link to it (removed on exit; an existing file that is not a symbolic link
is left alone and is an error). Point TEVRAK_COM1 or TEVRAK_COM2 at PATH.
The bridge serves until it is ended (Ctrl-C, SIGTERM), also while the
program closes and reopens the port.

Bridge:
  --model MODEL          QMB-5R or QMB-5 (QMB-4, QMB-4W and QMF-5 are not
                         served yet)
  --link PATH            symbolic link to the device
  --kappa LIST           total susceptibilities in E-6 SI, comma separated,
                         one per measurement ("B"), the last one repeated;
                         vessel and holder readings count (default 1000)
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

Timing:
  --zero-delay S         seconds from "Z" to its answer (default 4)
  --measure-delay S      seconds from "B" to "** BULK" (default 2)
  --baud N               pace the bytes at N baud (default: the model's
                         line speed, 4800 for the QMB-5 family)
  --no-pace              send as fast as the pseudo-terminal takes it

Faults:
  --zeroing-error WHEN   answer "Z" with "E7 ZEROING ERROR": never (default),
                         once (the first "Z"; a second "Z" then ends well)
                         or always
  --reply CMD=TEXT       answer command CMD with the line TEXT instead;
                         CMD is R0 (the first "R", the first contact), R, i,
                         h, t, Z or B (no block follows unless TEXT is
                         "** BULK"); repeatable
  --delay CMD=S          wait S more seconds before answering CMD; repeatable
  --silent CMD           never answer CMD; repeatable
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

Other:
  --verbose, -v          log commands and answers on standard error
  --help, -h             this text
)";
}

}  // namespace tevrak::sim
