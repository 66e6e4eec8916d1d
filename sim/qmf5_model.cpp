#include "sim/qmf5_model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tevrak::sim {

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A program that has stopped reading gets no more than this queued up, so
// that the line never blocks the bridge.
constexpr std::size_t unreadLimit = 1024;

}  // namespace

std::string siItem(double kappa) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4E\r\n", kappa * 1e-6);
    return text;
}

Qmf5Model::Qmf5Model(const SimOptions& options) : o_(options), demo_(demoSources(options)) {}

std::string Qmf5Model::nextItem() {
    if (replayed_ < o_.replay.items.size()) return o_.replay.items[replayed_++] + "\r\n";
    if (o_.demoSeries) return siItem(demo_.next(line_ ? line_->portOpenings() : 0));
    const double kappa = o_.kappa[std::min(next_, o_.kappa.size() - 1)];
    ++next_;
    return siItem(kappa);
}

void Qmf5Model::serve(BridgeLine& line) {
    line_ = &line;
    bool open = false;
    double due = 0;
    while (!line.stopping()) {
        if (!line.portOpen()) {
            // What the closed port received is lost, as on a real one.
            if (open) line.discardUnread();
            open = false;
            if (!line.waitPortChange(-1)) return;
            continue;
        }
        if (!open) {
            open = true;
            due = now() + o_.intervalSeconds;
        }
        const double wait = due - now();
        if (wait > 0) {
            if (!line.waitPortChange(wait)) return;
            continue;
        }
        due += o_.intervalSeconds;
        if (line.unreadBytes() > unreadLimit) continue;
        std::string item = nextItem();
        line.log("-> " + item.substr(0, item.size() - 2));
        if (!line.send(item)) return;
        ++itemsSent_;
    }
}

}  // namespace tevrak::sim
