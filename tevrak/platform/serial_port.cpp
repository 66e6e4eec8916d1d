#include "tevrak/platform/serial_port.h"

#include <algorithm>

namespace tevrak {

HostSerialPort::HostSerialPort(const std::string& device, const SerialSettings& settings, Clock& clock,
                               double silentWatchSeconds)
    : host_(device, settings), clock_(clock), silentWatch_(silentWatchSeconds) {}

void HostSerialPort::fill(double seconds) {
    if (host_.gone()) return;
    if (head_ > 0) {
        buffer_.erase(0, head_);
        head_ = 0;
    }
    // Only what fits is taken: the rest stays in the host's queue. Reading
    // a line that floods faster than this loop to its end would never end.
    char chunk[receiveBufferBytes];
    while (buffer_.size() < receiveBufferBytes && !host_.gone()) {
        const std::size_t n = host_.receive(chunk, receiveBufferBytes - buffer_.size(), seconds);
        if (n == 0) return;
        buffer_.append(chunk, n);
        seconds = 0;
    }
}

std::size_t HostSerialPort::bytesWaiting() {
    fill();
    return held();
}

bool HostSerialPort::gone() {
    fill();
    if (!host_.gone()) host_.look();
    return host_.gone();
}

bool HostSerialPort::waitForBytes(std::size_t count, double timeoutSeconds) {
    const Deadline deadline(clock_, timeoutSeconds);
    const bool limited = deadline.limited();
    // How long the device itself is watched, in real seconds.
    MonotonicClock real;
    double watch = timeoutSeconds;
    if (limited && silentWatch_ >= 0) watch = std::min(watch, silentWatch_);
    const Deadline watched(real, limited ? watch : -1);
    for (;;) {
        if (bytesWaiting() >= count) return true;
        if (!limited && host_.gone()) return false;
        const double remaining = deadline.remaining();
        if (limited && remaining <= 0) return false;
        // Nothing that comes in could be kept, or nothing more will come:
        // neither a flood nor a device that is gone may make this spin.
        if (host_.gone() || held() >= receiveBufferBytes) {
            if (limited) {
                clock_.sleepUntil(deadline.at());
            } else {
                // No limit on the program's clock to sleep to: a real pause
                // before the next look, which a fake clock cannot give.
                real.sleepUntil(real.now() + goneCheckSeconds);
            }
            continue;
        }
        double slice = goneCheckSeconds;
        if (limited) {
            const double watchLeft = watched.remaining();
            if (watchLeft <= 0) {
                clock_.sleepUntil(deadline.at());
                continue;
            }
            slice = std::min({slice, remaining, watchLeft});
        }
        // A silent slice has passed on the program's clock too; on the
        // real clock it has already.
        const double sliceStart = clock_.now();
        const std::size_t before = held();
        fill(slice);
        if (held() == before && !host_.gone()) clock_.sleepUntil(sliceStart + slice);
    }
}

std::string HostSerialPort::read(std::size_t count) {
    fill();
    const std::size_t n = std::min(count, held());
    std::string out = buffer_.substr(head_, n);
    head_ += n;
    return out;
}

void HostSerialPort::write(std::string_view bytes) {
    if (!host_.gone()) host_.write(bytes);
}

}  // namespace tevrak
