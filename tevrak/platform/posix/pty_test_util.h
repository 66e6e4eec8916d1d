#pragma once
// A pseudo-terminal for the terminal's tests, and whether the system knows
// a terminal type.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tevrak {

inline bool terminfoHas(const std::string& name) {
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::path(dir) / name.substr(0, 1) / name, ec)) return true;
    }
    return false;
}

// A pseudo-terminal: the terminal runs on the slave side, the test types
// into the master side and collects what the terminal writes.
class Pty {
public:
    Pty(int rows = 25, int columns = 80) {
        unsetenv("LINES");
        unsetenv("COLUMNS");
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(columns);
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
        out = fdopen(slave_, "w");
        in = fdopen(dup(slave_), "r");
        reader_ = std::thread([this] { collect(); });
    }
    ~Pty() {
        hangUp();
        std::fclose(out);
        std::fclose(in);
    }

    // Closes the master side, as when the terminal's window is closed.
    void hangUp() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void resize(int rows, int columns) const {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }
    // Waits until the output holds `text` (from `from` on) or two seconds passed.
    bool waitFor(std::string_view text, std::size_t from = 0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(2), [&] {
            return output_.size() > from && output_.find(text, from) != std::string::npos;
        });
    }
    // Seconds from the arrival of the output that completed the first
    // `text` (from `from` on) to the arrival of the next output; nullopt
    // until both have come.
    std::optional<double> secondsUntilNextOutput(std::string_view text, std::size_t from = 0) {
        std::lock_guard lock(mutex_);
        std::size_t at = output_.find(text, from);
        if (at == std::string::npos) return std::nullopt;
        const std::size_t end = at + text.size();
        for (std::size_t i = 0; i < arrivals_.size(); ++i) {
            const std::size_t chunkEnd = i + 1 < arrivals_.size() ? arrivals_[i + 1].offset : output_.size();
            if (chunkEnd < end) continue;
            if (i + 1 == arrivals_.size()) return std::nullopt;
            return std::chrono::duration<double>(arrivals_[i + 1].time - arrivals_[i].time).count();
        }
        return std::nullopt;
    }
    // The output once it has stopped growing.
    std::string settled() {
        std::string now = output();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            std::string later = output();
            if (later == now) return now;
            now = later;
        }
    }
    termios slaveModes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    int slave() const { return slave_; }
    int master() const { return master_; }

    std::FILE* out = nullptr;
    std::FILE* in = nullptr;

private:
    void collect() {
        char buf[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard lock(mutex_);
            arrivals_.push_back({output_.size(), std::chrono::steady_clock::now()});
            output_.append(buf, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    }
    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    struct Arrival {
        std::size_t offset;
        std::chrono::steady_clock::time_point time;
    };
    std::vector<Arrival> arrivals_;
};

}  // namespace tevrak
