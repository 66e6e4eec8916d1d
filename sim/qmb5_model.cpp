/*
 * Plays a bridge that gives at most one answer to each command. serve takes a command, answer
 * advances the counters and builds the delay and the bytes, and the line carries them after the
 * pause; answerTo runs the same path without pausing. For "B" the data comes from the journal
 * while it has blocks left and is synthesized afterwards. Counters, journal position and random
 * generator live on through all commands, so their order decides what each one gets.
 */
#include "sim/qmb5_model.h"

#include <cstdint>

#include "sim/block_synthesis.h"
#include "tevrak/link/block_transfer.h"

namespace tevrak::sim {

namespace {

constexpr std::size_t lineWidth = 20;

// Low byte first. The unsigned copy keeps the sign out of the shift: -2 is 0xfffe and gives the
// bytes fe ff.
std::string word(std::int16_t w) {
    auto u = static_cast<std::uint16_t>(w);
    return std::string{static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
}

}  // namespace

std::string bridgeLine(const std::string& text) {
    std::string t = text;
    // Fills but never cuts: "** READY" gets 12 blanks and makes 22 bytes with its CR LF, while a
    // text over 20 characters goes out whole.
    if (t.size() < lineWidth) t.resize(lineWidth, ' ');
    return t + "\r\n";
}

Qmb5Model::Qmb5Model(const SimOptions& options)
    : o_(options), rng_(options.seed), demo_(demoSources(options)) {}

std::string Qmb5Model::name() const { return std::string(bridgeModel(o_.model).name); }

std::string Qmb5Model::garbage() {
    std::string g;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int k = 0; k < o_.garbageBytes; ++k) {
        char c = static_cast<char>(byte(rng_));
        g += c == '\n' ? 'x' : c;  // a stray line feed would end a reply line early
    }
    return g;
}

std::string Qmb5Model::blockBytes() {
    if (!recorded_) return synthesizedBlockBytes();
    std::string bytes;
    for (auto w : *recorded_) bytes += word(w);
    return bytes;
}

// After the journal's blocks the bridge measures as it would without them:
// the first of these is the first of --kappa, and --fault-on counts them.
std::string Qmb5Model::synthesizedBlockBytes() {
    // Counts from 1 and relies on answer having counted this "B" already: with two journal blocks
    // used, the third "B" gives 3 - 2 = 1 and takes kappa[0]. Past the end of the list the last
    // kappa repeats.
    const int measurement = measurements_ - static_cast<int>(replayed_);
    const double kappa = o_.demoSeries ? demo_.next(line_ ? line_->portOpenings() : 0)
                                       : o_.kappa[std::min<std::size_t>(measurement - 1, o_.kappa.size() - 1)];
    const bool faulty = o_.faultMeasurement == 0 || o_.faultMeasurement == measurement;
    BlockRecipe recipe{kappa, o_.calibration, o_.resultFactor, o_.noise, o_.drift, o_.offset, false};

    std::string bytes;
    if (o_.endMarkerWords >= 0) {
        // A block broken off by the bridge, then the whole block again.
        SynthesizedBlock first = synthesizeBlock(recipe, rng_);
        bytes += word(first.range);
        for (int k = 0; k < o_.endMarkerWords; ++k) bytes += word(first.data[k]);
        bytes += word(link::blockWord::endMarker);
        recipe.twoBlock = true;
    }
    SynthesizedBlock b = synthesizeBlock(recipe, rng_);
    std::vector<std::int16_t> words{b.range};
    words.insert(words.end(), b.data.begin(), b.data.end());
    // blockErrorAt counts the range word as 0, and the error word ends the block: at 5, six words
    // are left.
    if (faulty && o_.blockError != BlockError::none) {
        words[o_.blockErrorAt] =
            o_.blockError == BlockError::withoutRange ? link::blockWord::withoutRange : link::blockWord::positionError;
        words.resize(o_.blockErrorAt + 1);
    }
    // Done after the error word is set, so a shorter cut removes that word too. A part broken off
    // before an end marker is already in bytes and stays whole.
    if (faulty && o_.cutBlockWords >= 0 && std::size_t(o_.cutBlockWords) < words.size())
        words.resize(o_.cutBlockWords);
    for (auto w : words) bytes += word(w);
    return bytes;
}

Qmb5Model::Answer Qmb5Model::answer(const std::string& command) {
    std::string key = command;
    // Only the first "R" gets the key "R0". Its delay and reply come from "R0" if given there,
    // else from "R"; silence under either key holds.
    if (command == "R" && firstContacts_++ == 0) key = "R0";
    Answer a;
    if (command == "Z") ++zeroings_;
    recorded_ = nullptr;
    if (command == "B") {
        ++measurements_;
        if (replayed_ < o_.replay.blocks.size()) recorded_ = &o_.replay.blocks[replayed_++];
    }

    if (command == "Z") a.delay = o_.zeroingSeconds;
    if (command == "B") a.delay = o_.measureSeconds;
    if (auto d = o_.delays.find(key); d != o_.delays.end()) a.delay += d->second;
    if (key == "R0" && !o_.delays.count("R0"))
        if (auto d = o_.delays.find("R"); d != o_.delays.end()) a.delay += d->second;
    // The counters have moved by now, so an unanswered "B" still uses up its journal block or its
    // place in the kappa list.
    if (o_.silent.count(key) || (key == "R0" && o_.silent.count("R"))) {
        a.silent = true;
        return a;
    }

    std::string text;
    if (command == "R") {
        text = "** AUTO RANGE";
    } else if (command == "i") {
        text = "** COOLING IS OK";
    } else if (command == "h") {
        text = "** LEVEL SET";
    } else if (command == "t") {
        text = "** READY";
    } else if (command == "Z") {
        bool error = o_.zeroingError == ZeroingError::always || (o_.zeroingError == ZeroingError::once && zeroings_ == 1);
        text = error ? "E7 ZEROING ERROR" : "** END OF ZEROING";
    } else if (command == "B") {
        // A recorded "B" without a block: the bridge answered with a status
        // line, after which the program has no reading and goes on.
        text = recorded_ && recorded_->empty() ? "** STOP" : "** BULK";
    } else {
        text = "E1 UNKNOWN COMMAND";
    }
    // The block depends on the final text, so a scripted reply to "B" other than "** BULK" drops
    // the block as well.
    if (auto r = o_.replies.find(key); r != o_.replies.end()) {
        text = r->second;
    } else if (key == "R0") {
        if (auto r2 = o_.replies.find("R"); r2 != o_.replies.end()) text = r2->second;
    }
    // "** BULK" is the one line sent as it is: the block follows it at once.
    if (text == "** BULK") {
        a.block = blockBytes();
        a.bytes = text + "\r\n" + a.block;
    } else {
        a.bytes = bridgeLine(text);
    }
    a.bytes += garbage();
    return a;
}

namespace {
// The block as signed 16-bit words, low byte first: " 5 8195 ...".
std::string blockWordsText(const std::string& block) {
    std::string text;
    // Undoes word: the bytes 05 00 03 20 show as " 5 8195". Without unsigned char a low byte of
    // 0x80 or more could spread its sign over the high byte.
    for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(block[i]), hi = static_cast<unsigned char>(block[i + 1]);
        text += " " + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8)));
    }
    return text;
}
}  // namespace

std::string Qmb5Model::answerTo(const std::string& command) { return answer(command).bytes; }

void Qmb5Model::serve(BridgeLine& line) {
    line_ = &line;
    while (std::optional<std::string> received = receiveCommand(line)) {
        const std::string& command = *received;
        Answer a = answer(command);
        line.log("<- " + command + (a.silent ? "  (no answer)" : ""));
        if (a.silent) continue;
        if (!line.pause(a.delay)) return;
        std::string shown = a.bytes.substr(0, a.bytes.find('\r'));
        // The count leaves out the shown text and its CR LF, so a plain status line gets no such
        // note; a block or garbage after it does.
        line.log("-> " + shown + (a.bytes.size() > shown.size() + 2 ? "  (+" + std::to_string(a.bytes.size() - shown.size() - 2) + " bytes)" : ""));
        if (!a.block.empty()) line.log("-> words" + blockWordsText(a.block));
        if (!line.send(a.bytes)) return;
    }
}

}  // namespace tevrak::sim
