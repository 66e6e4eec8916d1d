/*
 * Serves a bridge line on the Windows standard handles. A reader thread moves input into incoming_
 * and sets ended_ when it stops, a failed write sets ended_ too, and the calls of the model wait
 * on changed_ under mutex_ for either.
 */
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "sim/stdio_line.h"

namespace tevrak::sim {

StdioLine::StdioLine(int programBaud, double secondsPerByte, bool verbose)
    : baud_(programBaud), secondsPerByte_(secondsPerByte), verbose_(verbose) {
    reader_ = std::thread([this] { readInput(); });
}

// The reader ends with the input, which the program closes first.
StdioLine::~StdioLine() { reader_.detach(); }

void StdioLine::readInput() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    // A failed read and a read of 0 bytes both end the loop. The lock is taken after ReadFile has
    // returned, so a blocked read holds up no other call.
    for (DWORD n = 0; ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0;) {
        std::lock_guard lock(mutex_);
        incoming_.insert(incoming_.end(), buffer, buffer + n);
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::optional<char> StdioLine::receive(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    // A negative timeout waits without limit, until a byte or the end comes.
    auto ready = [&] { return !incoming_.empty() || ended_; };
    if (timeoutSeconds < 0)
        changed_.wait(lock, ready);
    else
        changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), ready);
    // Looks at the bytes and not at ended_, so input that came before the end is still delivered.
    if (incoming_.empty()) return std::nullopt;
    char c = incoming_.front();
    incoming_.pop_front();
    return c;
}

bool StdioLine::send(std::string_view bytes) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (char c : bytes) {
        if (secondsPerByte_ > 0 && !pause(secondsPerByte_)) return false;
        DWORD n = 0;
        if (!WriteFile(out, &c, 1, &n, nullptr) || n != 1) {
            std::lock_guard lock(mutex_);
            ended_ = true;
            return false;
        }
    }
    return !stopping();
}

bool StdioLine::pause(double seconds) {
    std::unique_lock lock(mutex_);
    // The end of the line cuts the pause short.
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ended_; });
    return !ended_;
}

bool StdioLine::stopping() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void StdioLine::log(const std::string& text) {
    if (verbose_) std::fprintf(stderr, "bridgesim: %s\n", text.c_str());
}

}  // namespace tevrak::sim
