/*
 * Moves a pipe's bytes from a blocking read on a thread into a queue that callers can wait on with
 * a limit. The thread appends bytes and at last marks the end; waitFor and waitForEnd sleep until
 * notified, and take removes what has come. All of this shared state is guarded by one mutex.
 */
#include "tevrak/platform/pipe_reader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tevrak {

struct PipeReader::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<char> bytes;
    bool ended = false;
};

PipeReader::PipeReader(Read read) : state_(std::make_shared<State>()) {
    // The thread holds the state, so that a reader let go outlives this.
    reading_ = std::thread([state = state_, read = std::move(read)] {
        char buffer[512];
        // The read runs without the lock, so take and the waits can go on while it blocks.
        for (std::size_t n; (n = read(buffer, sizeof buffer)) > 0;) {
            std::lock_guard lock(state->mutex);
            state->bytes.insert(state->bytes.end(), buffer, buffer + n);
            state->changed.notify_all();
        }
        std::lock_guard lock(state->mutex);
        state->ended = true;
        state->changed.notify_all();
    });
}

PipeReader::~PipeReader() {
    if (reading_.joinable()) reading_.join();
}

bool PipeReader::waitFor(std::size_t count, double timeoutSeconds, bool orEnd) {
    std::unique_lock lock(state_->mutex);
    auto there = [&] { return state_->bytes.size() >= count || (orEnd && state_->ended); };
    if (timeoutSeconds < 0)
        state_->changed.wait(lock, there);
    else
        state_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), there);
    // Counted anew because time or the pipe's end may have stopped the wait: one byte and an ended
    // pipe give false for a count of 2.
    return state_->bytes.size() >= count;
}

bool PipeReader::waitForEnd(double seconds) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return state_->ended; });
}

std::size_t PipeReader::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->bytes.size();
}

std::string PipeReader::take(std::size_t count) {
    std::lock_guard lock(state_->mutex);
    auto& bytes = state_->bytes;
    // With 14 bytes there, take(3) leaves 11 and take(100) then returns just those.
    const auto n = static_cast<std::ptrdiff_t>(std::min(count, bytes.size()));
    std::string taken(bytes.begin(), bytes.begin() + n);
    bytes.erase(bytes.begin(), bytes.begin() + n);
    return taken;
}

bool PipeReader::ended() const {
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

// Wakes the waits but does not stop the thread, which the destructor still joins.
void PipeReader::end() {
    std::lock_guard lock(state_->mutex);
    state_->ended = true;
    state_->changed.notify_all();
}

void PipeReader::letGo() { reading_.detach(); }

}  // namespace tevrak
