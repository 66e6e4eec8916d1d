// The bytes of a pipe read as they come, as the port SIM reads its bridge.
#include "tevrak/platform/pipe_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tevrak/testing/test_devices.h"

namespace tevrak {
namespace {

// The writing end of the pipe, held by the test.
struct Writer {
    std::mutex mutex;
    std::condition_variable changed;
    std::string bytes;
    bool closed = false;

    PipeReader::Read read() {
        return [this](char* buffer, std::size_t size) -> std::size_t {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !bytes.empty() || closed; });
            const std::size_t n = bytes.copy(buffer, size);
            bytes.erase(0, n);
            return n;
        };
    }
    void write(const std::string& more) {
        std::lock_guard lock(mutex);
        bytes += more;
        changed.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }
};

double secondsOf(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PipeReader, BytesAreTakenAsTheyCameAlsoAfterTheEnd) {
    Writer writer;
    PipeReader pipe(writer.read());
    writer.write("** LEVEL");
    EXPECT_TRUE(endsWithin(10, [&] { return pipe.waitFor(8, -1); }));
    writer.write(" SET\r\n");
    writer.close();
    EXPECT_TRUE(endsWithin(10, [&] { return pipe.waitForEnd(30); }));
    EXPECT_EQ(pipe.waiting(), 14u);
    EXPECT_EQ(pipe.take(3), "** ");
    EXPECT_EQ(pipe.take(100), "LEVEL SET\r\n");
    EXPECT_EQ(pipe.take(1), "") << "take never waits";
    EXPECT_TRUE(pipe.ended());
}

// A wait without a limit ends with the pipe; to a wait with a limit that
// does not end with it, an ended pipe is a silent line.
TEST(PipeReader, AWaitEndsWithThePipeOnlyWhenAsked) {
    Writer writer;
    PipeReader pipe(writer.read());
    writer.write("E");
    writer.close();
    EXPECT_FALSE(endsWithin(10, [&] { return pipe.waitFor(2, -1); }));
    EXPECT_FALSE(endsWithin(10, [&] { return pipe.waitFor(2, 30); }));
    bool there = true;
    EXPECT_GE(secondsOf([&] { there = pipe.waitFor(2, 0.2, false); }), 0.15) << "the wait ended with the pipe";
    EXPECT_FALSE(there);
    EXPECT_TRUE(pipe.waitFor(1, 0.2, false));
}

TEST(PipeReader, AnEndFromTheFarSideEndsTheWaits) {
    Writer writer;
    PipeReader pipe(writer.read());
    pipe.end();
    EXPECT_TRUE(pipe.ended());
    EXPECT_TRUE(endsWithin(10, [&] { return pipe.waitForEnd(30); }));
    EXPECT_FALSE(endsWithin(10, [&] { return pipe.waitFor(1, -1); }));
    writer.close();
}

}  // namespace
}  // namespace tevrak
