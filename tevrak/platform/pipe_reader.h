#pragma once
// The bytes of a pipe as they come: a thread of their own reads the pipe,
// so that the other side can wait for them with a limit. The reading ends
// with the pipe.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tevrak {

class PipeReader {
public:
    // One read of the host's pipe: waits for bytes and puts at most `size`
    // of them into `buffer`; 0 at the pipe's end or when it fails.
    using Read = std::function<std::size_t(char* buffer, std::size_t size)>;

    explicit PipeReader(Read read);
    // Waits for the reading to end: the pipe must end (its writer gone)
    // unless the reader was let go.
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Waits at most `timeoutSeconds` (negative: no limit) until `count`
    // bytes are there or, with `orEnd`, the pipe has ended; true when they
    // are there.
    bool waitFor(std::size_t count, double timeoutSeconds, bool orEnd = true);
    // Waits at most `seconds` for the end; true once the pipe has ended.
    bool waitForEnd(double seconds);
    std::size_t waiting() const;
    // At most `count` of the bytes that are there; never blocks.
    std::string take(std::size_t count);
    bool ended() const;
    // From now on the pipe counts as ended (its far end went another way).
    void end();
    // The reading goes on after this object is gone, until the pipe ends:
    // for a pipe that this process does not close.
    void letGo();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread reading_;
};

}  // namespace tevrak
