// A QMB-5R reading through a real pseudo-terminal against the simulated
// bridge paced at 4800 baud, and the CPU the link uses while it waits for
// a reply and while it receives a block. Prints figures; asserts nothing.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "sim/simulator.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/test_devices.h"

namespace {

using namespace tevrak;

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Notes when "B" goes out and when the bytes of its answer come in.
class TimedPort : public SerialPort {
public:
    TimedPort(std::unique_ptr<SerialPort> inner, Clock& clock) : inner_(std::move(inner)), clock_(clock) {}
    std::size_t bytesWaiting() override { return inner_->bytesWaiting(); }
    bool waitForBytes(std::size_t n, double t) override { return inner_->waitForBytes(n, t); }
    std::string read(std::size_t n) override {
        std::string got = inner_->read(n);
        if (afterB && !got.empty()) {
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
        if (bytes.find('B') != std::string_view::npos) {
            afterB = true;
            received = 0;
            sentB = clock_.now();
        }
        inner_->write(bytes);
    }
    bool afterB = false;
    std::size_t received = 0;
    double sentB = 0, firstByteWall = 0, lastByteWall = 0, firstByteCpu = 0, lastByteCpu = 0;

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
    explicit Rig(sim::SimOptions o) : simulator(o) {
        simulator.start();
        host = std::make_unique<HostSerialPorts>(std::map<int, std::string>{{1, simulator.devicePath()}}, clock);
        ports = std::make_unique<TimedPorts>(*host, clock);
        dev = std::make_unique<Devices>(Devices{td.screen, keyboard, clock, td.printer, td.files, *ports});
        s = std::make_unique<link::LinkSession>(*dev, link::ProgramKind::brolix);
        for (int k = 1; k <= 7; ++k)
            link::writeSetting(*s, k, k == 3 ? 1.0f : k == 7 ? float(o.calibration) : 0.0f, "bench");
        s->settingsChannel.close();
        s->instrument = link::Instrument::qmb5r;
        s->portName = "COM1:";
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    constexpr double bitsPerByte = 10.0, baud = 4800.0, fixedPause = 0.5;
    sim::SimOptions o;
    o.model = sim::Model::qmb5r;
    o.kappa = {1523.7};
    o.zeroingSeconds = 0.2;
    o.measureSeconds = 0.1;
    o.noise = 2.0;

    std::printf("QMB-5R reading against the simulator paced at 4800 baud on a pseudo-terminal\n");
    {
        Rig rig(o);
        link::startBridgeLink(*rig.s);
        std::vector<double> overhead, total, cpuShare;
        float reading = 0;
        for (int i = 0; i < 5; ++i) {
            link::readBulkBridge(*rig.s);
            TimedPort& p = *rig.ports->last;
            double elapsed = rig.clock.now() - p.sentB;
            double line = double(p.received) * bitsPerByte / baud;
            // What the exchange itself must take: the bridge's measuring
            // time, the bytes on the line and the half second the block
            // transfer waits by design.
            double needed = o.measureSeconds + line + fixedPause;
            overhead.push_back((elapsed - needed) / line);
            total.push_back(elapsed);
            cpuShare.push_back((p.lastByteCpu - p.firstByteCpu) / (p.lastByteWall - p.firstByteWall));
            reading = rig.s->currentReading;
            if (i == 0)
                std::printf("  bytes after \"B\": %zu, line time %.3f s\n", p.received, line);
        }
        std::printf("  reading %.2f E-6 (asked 1523.7)\n", reading);
        std::printf("  \"B\" to currentReading: %.3f s (median of 5)\n", median(total));
        std::printf("  overhead beyond measuring %.1f s + line + %.1f s pause: %.2f %% of the line time "
                    "(goal <= 1 %%: ratio %.2f)\n",
                    o.measureSeconds, fixedPause, 100 * median(overhead), median(overhead) / 0.01);
        std::printf("  CPU while receiving the block: %.3f %% of wall time (goal < 2 %%: ratio %.3f)\n",
                    100 * median(cpuShare), median(cpuShare) / 0.02);
    }
    {
        sim::SimOptions w = o;
        w.delays["R"] = 10.0;
        w.delays["R0"] = 0.0;  // the first contact answers at once
        Rig rig(w);
        link::startBridgeLink(*rig.s);
        double wall0 = rig.clock.now(), cpu0 = cpuNow();
        link::sendCommand(*rig.s, "R");
        double wall = rig.clock.now() - wall0, cpu = cpuNow() - cpu0;
        std::printf("Waiting %.1f s for a reply: CPU %.3f ms, %.4f %% of wall time (goal < 0.1 %%: ratio %.3f)\n",
                    wall, cpu * 1000, 100 * cpu / wall, (cpu / wall) / 0.001);
    }
    return 0;
}
