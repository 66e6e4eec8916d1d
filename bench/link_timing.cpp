// One reading of each kind of bridge (QMB-5R, QMB-4, QMF-5) through a real
// pseudo-terminal against the simulated bridge at its own line speed,
// timed against the least the exchange can take on a real line: the bytes
// on its path at the line's speed, the waits of the link and the bridge's
// own delays. Then the CPU the link uses while it receives a block and
// while it waits for a reply, and what the journal adds to a reading.
// Prints figures; asserts nothing.
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "sim/qmb4_model.h"
#include "sim/qmf5_model.h"
#include "sim/posix/simulator.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/testing/test_devices.h"

namespace {

using namespace tevrak;

constexpr int readingsPerModel = 5;
constexpr double overheadGoal = 0.005;

// The link's own waits in the exchanges timed here.
constexpr double flushQuiet = 0.1;   // flushSerialInput before "B"
constexpr double blockPause = 0.5;   // waitSeconds after the block
constexpr double miniPause = 1.0;    // the QMF-5 step's pause before its item

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts the bytes of an exchange both ways and notes when the bytes of
// "B"'s answer come in.
class TimedPort : public SerialPort {
public:
    TimedPort(std::unique_ptr<SerialPort> inner, Clock& clock) : inner_(std::move(inner)), clock_(clock) {}
    std::size_t bytesWaiting() override { return inner_->bytesWaiting(); }
    bool waitForBytes(std::size_t n, double t) override { return inner_->waitForBytes(n, t); }
    std::string read(std::size_t n) override {
        std::string got = inner_->read(n);
        if (!got.empty()) {
            if (received == 0) {
                firstByteWall = clock_.now();
                firstByteCpu = cpuNow();
            }
            received += got.size();
            lastByteWall = clock_.now();
            lastByteCpu = cpuNow();
        }
        return got;
    }
    void write(std::string_view bytes) override {
        sent += bytes.size();
        inner_->write(bytes);
    }
    void reset() { sent = received = 0; }

    std::size_t sent = 0, received = 0;
    double firstByteWall = 0, lastByteWall = 0, firstByteCpu = 0, lastByteCpu = 0;

private:
    std::unique_ptr<SerialPort> inner_;
    Clock& clock_;
};

class TimedPorts : public SerialPorts {
public:
    TimedPorts(HostSerialPorts& host, Clock& clock) : host_(host), clock_(clock) {}
    std::unique_ptr<SerialPort> open(std::string_view text) override {
        auto p = std::make_unique<TimedPort>(host_.open(text), clock_);
        last = p.get();
        return p;
    }
    TimedPort* last = nullptr;

private:
    HostSerialPorts& host_;
    Clock& clock_;
};

struct Rig {
    Rig(const sim::SimOptions& o, link::Instrument instrument) : simulator(o) {
        simulator.start();
        host = std::make_unique<HostSerialPorts>(std::map<int, std::string>{{1, simulator.devicePath()}}, clock);
        ports = std::make_unique<TimedPorts>(*host, clock);
        dev = std::make_unique<Devices>(Devices{td.screen, keyboard, clock, td.printer, td.files, *ports});
        s = std::make_unique<link::LinkSession>(*dev, link::ProgramKind::brolix);
        for (int k = 1; k <= 7; ++k)
            link::writeSetting(*s, k, k == 3 ? 1.0f : k == 7 ? float(o.calibration) : 0.0f, "bench");
        s->settingsChannel.close();
        for (int r = 1; r <= 11; ++r) s->rangeFactorTable[std::size_t(r)] = float(sim::rangeFactor(r));
        s->instrument = instrument;
        s->portName = "COM1:";
    }
    TimedPort& port() { return *ports->last; }
    // Seconds a character takes on the model's line.
    double slot() {
        sim::LineFormat f = simulator.model().format();
        return double(f.bitsPerCharacter) / double(f.baud);
    }

    sim::BridgeSimulator simulator;
    TestDevices td;
    MonotonicClock clock;
    ScriptedKeyboard keyboard{&clock};
    std::unique_ptr<HostSerialPorts> host;
    std::unique_ptr<TimedPorts> ports;
    std::unique_ptr<Devices> dev;
    std::unique_ptr<link::LinkSession> s;
};

struct Figure {
    const char* model;
    const char* line;
    std::size_t bytes = 0;  // both ways, per reading
    double floor = 0;       // median of the readings' floors
    double elapsed = 0;     // median
    double overhead = 0;    // median of (elapsed - floor) / floor
    float reading = 0;
};

Figure summarize(Figure f, const std::vector<double>& floors, const std::vector<double>& elapsed) {
    std::vector<double> over;
    for (std::size_t k = 0; k < floors.size(); ++k) over.push_back((elapsed[k] - floors[k]) / floors[k]);
    f.floor = median(floors);
    f.elapsed = median(elapsed);
    f.overhead = median(over);
    return f;
}

// The QMB-5R the readings are timed against: short zeroing and measuring,
// a little noise.
sim::SimOptions qmb5rBridge() {
    sim::SimOptions o;
    o.model = sim::Model::qmb5r;
    o.kappa = {1523.7};
    o.zeroingSeconds = 0.2;
    o.measureSeconds = 0.1;
    o.noise = 2.0;
    return o;
}

Figure qmb5rReading(double& blockCpuShare) {
    const sim::SimOptions o = qmb5rBridge();
    Rig rig(o, link::Instrument::qmb5r);
    link::startBridgeLink(*rig.s);
    std::vector<double> floors, elapsed, cpuShare;
    Figure f{"QMB-5R", "4800 8N1"};
    for (int i = 0; i < readingsPerModel; ++i) {
        rig.port().reset();
        const double t0 = rig.clock.now();
        link::readBulkBridge(*rig.s);
        elapsed.push_back(rig.clock.now() - t0);
        TimedPort& p = rig.port();
        // The input falls quiet, "B" and CR go out, the bridge measures, the
        // "** BULK" line and the block come in, the link waits its half second.
        const double line = double(p.sent + p.received) * rig.slot();
        floors.push_back(flushQuiet + line + o.measureSeconds + blockPause);
        cpuShare.push_back((p.lastByteCpu - p.firstByteCpu) / (p.lastByteWall - p.firstByteWall));
        f.bytes = p.sent + p.received;
    }
    f.reading = rig.s->currentReading;
    blockCpuShare = median(cpuShare);
    return summarize(f, floors, elapsed);
}

sim::SimOptions qmb4Options() {
    sim::SimOptions o;
    o.model = sim::Model::qmb4;
    o.kappa = {1234};  // 1234 counts on range 5
    o.waitAnswers = 2;
    o.measureSeconds = 0.5;
    return o;
}

// The link takes an item at its CR and answers at once, so the LF after
// each "W" is on the line while the next "G" already is, and the LF after
// the range is not waited for. The bridge measures once its "M" line has
// gone out.
double qmb4Floor(const sim::SimOptions& o, double slot) {
    const std::string result = "1234,5\r";
    const int pathBytes = o.waitAnswers * (2 + 2) + (2 + 3) + 3 + int(result.size());
    return pathBytes * slot + o.measureSeconds;
}

Figure qmb4Reading(double& allBytesInARow) {
    const sim::SimOptions o = qmb4Options();
    Rig rig(o, link::Instrument::qmb4);
    link::openSerialChannel(*rig.s, link::Instrument::qmb4);
    std::vector<double> floors, elapsed;
    Figure f{"QMB-4", "300 7E1"};
    for (int i = 0; i < readingsPerModel; ++i) {
        rig.port().reset();
        const double t0 = rig.clock.now();
        link::readStaticBridge(*rig.s);
        elapsed.push_back(rig.clock.now() - t0);
        floors.push_back(qmb4Floor(o, rig.slot()));
        f.bytes = rig.port().sent + rig.port().received;
    }
    allBytesInARow = double(f.bytes) * rig.slot() + o.measureSeconds;
    f.reading = rig.s->currentReading;
    return summarize(f, floors, elapsed);
}

// The QMB-4 exchange without the link: blocking reads of one byte on the
// raw device. What it takes beyond the floor is the pseudo-terminal's and
// the simulator's, not the link's.
double bareQmb4Overhead() {
    const sim::SimOptions o = qmb4Options();
    sim::BridgeSimulator simulator(o);
    simulator.start();
    const int fd = ::open(simulator.devicePath().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return 0;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    auto item = [fd] {
        std::string text;
        for (char c = 0; ::read(fd, &c, 1) == 1;) {
            if (c == '\n' && text.empty()) continue;
            if (c == '\r' || c == ',') break;
            text += c;
        }
        return text;
    };
    const sim::LineFormat f = simulator.model().format();
    const double floor = qmb4Floor(o, double(f.bitsPerCharacter) / f.baud);
    MonotonicClock clock;
    std::vector<double> over;
    for (int i = 0; i < readingsPerModel; ++i) {
        const double t0 = clock.now();
        do {
            if (::write(fd, "G\r", 2) != 2) break;
        } while (item() == "W");
        item();  // "E"
        item();  // counts
        item();  // range
        over.push_back((clock.now() - t0 - floor) / floor);
    }
    ::close(fd);
    return median(over);
}

Figure qmf5Reading() {
    sim::SimOptions o;
    o.model = sim::Model::qmf5;
    o.kappa = {1523.7};
    o.intervalSeconds = 1.5;  // the item comes after the step's pause
    Rig rig(o, link::Instrument::qmf5);
    // The bridge counts its interval from the port's opening.
    const double opened = rig.clock.now();
    link::openSerialChannel(*rig.s, link::Instrument::qmf5);
    const std::string item = sim::siItem(o.kappa[0]);
    const double itemSlots = double(item.find('\r') + 1);
    std::vector<double> floors, elapsed;
    Figure f{"QMF-5", "1200 8N1"};
    for (int k = 1; k <= readingsPerModel; ++k) {
        rig.port().reset();
        const double t0 = rig.clock.now();
        link::readMiniBridge(*rig.s);
        elapsed.push_back(rig.clock.now() - t0);
        // The pause, or the item k up to its CR if that comes later.
        const double itemIn = opened + k * o.intervalSeconds + itemSlots * rig.slot();
        floors.push_back(std::max(t0 + miniPause, itemIn) - t0);
        f.bytes = rig.port().sent + rig.port().received;
    }
    f.reading = rig.s->currentReading;
    return summarize(f, floors, elapsed);
}

// QMB-5R readings with the journal's line written after each and without,
// alternating on one rig so that both see the same line and bridge.
struct JournalFigures {
    double withJournal = 0, without = 0;  // median seconds of a reading step
    double lineCpu = 0;                   // CPU seconds of one line, median
    std::size_t lineBytes = 0;
    int lines = 0;
};

JournalFigures journalCost() {
    constexpr int pairs = 6;
    const sim::SimOptions o = qmb5rBridge();
    Rig rig(o, link::Instrument::qmb5r);
    link::startBridgeLink(*rig.s);
    TempFolder folder;
    const journal::LocalTime at = journal::hostLocalTime();
    JournalFigures f;
    std::vector<double> with, without, cpu;
    for (int i = 0; i < 2 * pairs; ++i) {
        const bool journaled = i % 2 == 0;
        if (journaled) {
            rig.s->journal.configure(folder.path(), [at] { return at; });
        } else {
            rig.s->journal.turnOff();
        }
        const double t0 = rig.clock.now();
        const link::ReadingOutcome outcome = link::readOnLine(*rig.s);
        const double c0 = cpuNow();
        link::JournalStep step = link::onLineStep(*rig.s, outcome, link::Measured::specimen);
        step.file = "C:\\BENCH.SUS";
        step.record = i + 2;
        step.specimen = "B" + std::to_string(i);
        link::journalStep(*rig.s, step, link::outcomeOf(outcome));
        const double c1 = cpuNow();
        (journaled ? with : without).push_back(rig.clock.now() - t0);
        if (journaled) {
            cpu.push_back(c1 - c0);
            f.lineBytes = link::journalLine(*rig.s, step, link::outcomeOf(outcome)).dump().size() + 1;
        }
    }
    f.withJournal = median(with);
    f.without = median(without);
    f.lineCpu = median(cpu);
    f.lines = int(journal::readJournalFile(folder.path() / journal::dayFileName(at), {}).size());
    return f;
}

}  // namespace

int main() {
    std::printf("Readings against the simulated bridges on a pseudo-terminal, median of %d each\n",
                readingsPerModel);
    double blockCpuShare = 0, qmb4AllBytes = 0;
    std::vector<Figure> figures{qmb5rReading(blockCpuShare), qmb4Reading(qmb4AllBytes), qmf5Reading()};

    std::printf("  %-7s %-9s %6s %9s %9s %10s %7s %7s %11s\n", "model", "line", "bytes", "floor", "reading",
                "overhead", "goal", "ratio", "value E-6");
    for (const Figure& f : figures)
        std::printf("  %-7s %-9s %6zu %8.4fs %8.4fs %+9.3f%% %6.1f%% %7.3f %11.2f\n", f.model, f.line, f.bytes,
                    f.floor, f.elapsed, 100 * f.overhead, 100 * overheadGoal, f.overhead / overheadGoal,
                    f.reading);
    std::printf("  QMB-4: all %zu bytes one after another and the measuring time would be %.4f s;\n"
                "  the same exchange by a bare reader on the raw device, without the link: %+.3f %%\n",
                figures[1].bytes, qmb4AllBytes, 100 * bareQmb4Overhead());
    std::printf("CPU while the QMB-5R block is received: %.3f %% of wall time (goal < 2 %%: ratio %.3f)\n",
                100 * blockCpuShare, blockCpuShare / 0.02);
    {
        sim::SimOptions w;
        w.model = sim::Model::qmb5r;
        w.zeroingSeconds = 0.2;
        w.delays["R"] = 10.0;
        w.delays["R0"] = 0.0;  // the first contact answers at once
        Rig rig(w, link::Instrument::qmb5r);
        link::startBridgeLink(*rig.s);
        double wall0 = rig.clock.now(), cpu0 = cpuNow();
        link::sendCommand(*rig.s, "R");
        double wall = rig.clock.now() - wall0, cpu = cpuNow() - cpu0;
        std::printf("Waiting %.1f s for a reply: CPU %.3f ms, %.4f %% of wall time (goal < 0.1 %%: ratio %.3f)\n",
                    wall, cpu * 1000, 100 * cpu / wall, (cpu / wall) / 0.001);
    }
    {
        const JournalFigures j = journalCost();
        std::printf("QMB-5R reading step with and without the journal, alternating, median of %d each:\n"
                    "  with %.4f s, without %.4f s: ratio %.4f; one line of %zu bytes costs %.1f us CPU"
                    " (%d lines read back whole)\n",
                    6, j.withJournal, j.without, j.withJournal / j.without, j.lineBytes, j.lineCpu * 1e6, j.lines);
    }
    return 0;
}
