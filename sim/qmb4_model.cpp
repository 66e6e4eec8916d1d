/*
 * Answers "G" as a bridge with a hand-turned range switch does: answerTo makes delayed pieces of
 * one command, and serve sends them until no command comes or the line refuses a pause or a send.
 * takeReading runs only when a real "E" piece is built, so a silent or scripted answer leaves
 * specimen and switch as they were. range_ lives on between readings, and a turn made after one
 * reading first shows in the next.
 */
#include "sim/qmb4_model.h"

#include <algorithm>
#include <cmath>

namespace tevrak::sim {

namespace {

// Neighbours differ by 2.5 times at most, so the lowest range that fits gives about 800 counts or
// more, except on range 1, where a low reading is taken as it is.
constexpr double factors[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100};
constexpr long highestCount = 1998;
constexpr long lowestCount = 500;

// Clamped before rounding, since std::lround gives no defined result for a value that does not fit
// a long.
long countsOn(double kappa, int range) {
    return std::lround(std::clamp(kappa / rangeFactor(range), -1e9, 1e9));
}

double extra(const SimOptions& o, const char* key) {
    auto d = o.delays.find(key);
    return d == o.delays.end() ? 0.0 : d->second;
}

}  // namespace

double rangeFactor(int range) { return factors[std::clamp(range, 1, 11) - 1]; }

int bestRange(double kappa) {
    for (int r = 1; r <= 11; ++r)
        if (countsOn(kappa, r) <= highestCount) return r;
    return 11;
}

Qmb4Model::Qmb4Model(const SimOptions& options)
    : o_(options), range_(options.startRange), waitsLeft_(options.waitAnswers), demo_(demoSources(options)) {}

std::string Qmb4Model::name() const { return std::string(bridgeModel(o_.model).name); }

StaticReading Qmb4Model::takeReading() {
    ++readingsSent_;
    // Recorded and explicit readings leave the switch alone.
    if (replayed_ < o_.replay.pairs.size()) return o_.replay.pairs[replayed_++];
    if (!o_.readings.empty()) {
        std::size_t k = std::min(explicitReading_, o_.readings.size() - 1);
        ++explicitReading_;
        return o_.readings[k];
    }
    // The demo value is held until the specimen is taken; drawing again after a turn of the switch
    // would read another specimen.
    if (o_.demoSeries && !demoKappa_) demoKappa_ = demo_.next(line_ ? line_->portOpenings() : 0);
    const double kappa = o_.demoSeries ? *demoKappa_ : o_.kappa[std::min(specimen_, o_.kappa.size() - 1)];
    const long counts = countsOn(kappa, range_);
    StaticReading reading{std::to_string(counts), std::to_string(range_)};
    const bool tooHigh = counts > highestCount && range_ < 11;
    const bool tooLow = counts < lowestCount && range_ > 1;
    // Kappa 3000 on range 5 sends 3000 counts and turns the switch to range 6 (factor 2); the next
    // reading sends 1500, and only then does the specimen advance.
    if (tooHigh || tooLow) {
        // The operator turns the switch and the same specimen is read again.
        range_ = bestRange(kappa);
    } else {
        ++specimen_;  // taken, or too strong on range 11: the next specimen
        demoKappa_.reset();
    }
    return reading;
}

std::vector<Qmb4Model::Piece> Qmb4Model::answerTo(const std::string& command) {
    if (command != "G") return {};
    ++commandsG_;
    if (o_.silent.count("G")) return {};
    const double delay = extra(o_, "G");
    // With waitAnswers at 2 a reading takes three "G"s: "W", "W", "M".
    if (waitsLeft_ > 0) {
        --waitsLeft_;
        return {{delay, "W\r\n"}};
    }
    waitsLeft_ = o_.waitAnswers;  // for the next reading
    if (auto r = o_.replies.find("G"); r != o_.replies.end()) return {{delay, r->second + "\r\n"}};
    std::vector<Piece> pieces{{delay, "M\r\n"}};
    if (o_.silent.count("E")) return pieces;
    const double measuring = o_.measureSeconds + extra(o_, "E");
    if (auto r = o_.replies.find("E"); r != o_.replies.end()) {
        pieces.push_back({measuring, r->second + "\r\n"});
        return pieces;
    }
    StaticReading reading = takeReading();
    pieces.push_back({measuring, "E\r\n" + reading.counts + "," + reading.range + "\r\n"});
    return pieces;
}

void Qmb4Model::serve(BridgeLine& line) {
    line_ = &line;
    while (std::optional<std::string> received = receiveCommand(line)) {
        const std::string& command = *received;
        std::vector<Piece> pieces = answerTo(command);
        line.log("<- " + command + (pieces.empty() ? "  (no answer)" : ""));
        for (const Piece& p : pieces) {
            if (!line.pause(p.delay)) return;
            std::string shown;
            for (char ch : p.bytes)
                if (ch != '\r') shown += ch == '\n' ? ' ' : ch;
            line.log("-> " + shown);
            if (!line.send(p.bytes)) return;
        }
    }
}

}  // namespace tevrak::sim
