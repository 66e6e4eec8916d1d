// A bridge on standard input and output, as brolix.exe and tivan.exe
// start it for a port set to SIM.
#include "sim/stdio_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/qmb5_model.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::sim {
namespace {

// The program's end of the pipes. The state is shared with the bridge's
// reader, which may outlive the test's objects.
struct ProgramEnd {
    // The mutex guards the other members; changed is told of new input and of the close.
    struct Pipes {
        std::mutex mutex;
        std::condition_variable changed;
        std::string toBridge;
        bool closed = false;
        std::string fromBridge;
        bool outputGone = false;
    };
    std::shared_ptr<Pipes> pipes = std::make_shared<Pipes>();

    PipeReader::Read read() const {
        // The copy of the shared pointer keeps the pipes alive for a reader still waiting here
        // after ProgramEnd is gone.
        return [p = pipes](char* buffer, std::size_t size) -> std::size_t {
            std::unique_lock lock(p->mutex);
            // Bytes sent before the close are still handed out; 0 is returned once the pipe is
            // both closed and empty, which is the end of the input.
            p->changed.wait(lock, [&] { return !p->toBridge.empty() || p->closed; });
            // copy takes at most size bytes, and the rest stays for the next read.
            const std::size_t n = p->toBridge.copy(buffer, size);
            p->toBridge.erase(0, n);
            return n;
        };
    }
    StdioLine::Write write() const {
        return [p = pipes](std::string_view bytes) {
            std::lock_guard lock(p->mutex);
            if (p->outputGone) return false;
            p->fromBridge += bytes;
            return true;
        };
    }
    void send(const std::string& bytes) {
        std::lock_guard lock(pipes->mutex);
        pipes->toBridge += bytes;
        pipes->changed.notify_all();
    }
    void close() {
        std::lock_guard lock(pipes->mutex);
        pipes->closed = true;
        pipes->changed.notify_all();
    }
    std::string received() const {
        std::lock_guard lock(pipes->mutex);
        return pipes->fromBridge;
    }
    // No notification is needed: a writer does not wait, it finds the flag at its next write.
    void loseOutput() {
        std::lock_guard lock(pipes->mutex);
        pipes->outputGone = true;
    }
};

// The bridge of the arguments serving a StdioLine at the program's speed.
struct StdioBridge {
    StdioBridge(const std::vector<std::string>& args, int baud)
        : model(makeModel(parseOptions(args))), line(baud, 0.0, false, program.read(), program.write()) {
        // Started in the body, when the model and the line that the thread uses are both built.
        serving = std::async(std::launch::async, [this] { model->serve(line); });
    }
    // The close makes serve return, and the wait keeps the model and the line alive until it has.
    // A test that has closed the input already just sets the flag again.
    ~StdioBridge() {
        program.close();
        serving.wait();
    }
    bool ended() { return serving.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }

    // Declared before the line, whose constructor takes its two functions from here.
    ProgramEnd program;
    std::unique_ptr<BridgeModel> model;
    StdioLine line;
    std::future<void> serving;
};

TEST(StdioLine, TheBridgeOfTheProgramsSpeedAnswersAndEndsWithTheInput) {
    // With the model auto, the speed decides which bridge answers: 4800 baud gives the reply of a
    // QMB-5 to h, 300 baud gives W to G.
    const struct {
        std::vector<std::string> args;
        int baud;
        std::string command, answer;
    } cases[] = {
        {{"--model", "QMB-5"}, 4800, "h\r", bridgeLine("** LEVEL SET")},
        {{"--model", "auto"}, 4800, "h\r", bridgeLine("** LEVEL SET")},
        {{"--model", "auto", "--wait-answers", "1"}, 300, "G\r", "W\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back() + " at " + std::to_string(c.baud));
        StdioBridge bridge(c.args, c.baud);
        bridge.program.send(c.command);
        EXPECT_TRUE(eventually(10, [&] { return bridge.program.received() == c.answer; }))
            << bridge.program.received();
        bridge.program.close();
        EXPECT_TRUE(bridge.ended()) << "the bridge outlived its input";
    }
}

TEST(StdioLine, AnOutputThatIsGoneEndsTheBridge) {
    StdioBridge bridge({"--model", "QMB-5"}, 4800);
    // The output goes before the command is sent, so the first byte of the answer already fails.
    // The input stays open until the destructor, so the failed write is what must end the bridge.
    bridge.program.loseOutput();
    bridge.program.send("h\r");
    EXPECT_TRUE(bridge.ended()) << "the bridge went on with its input open";
    EXPECT_EQ(bridge.program.received(), "");
}

}  // namespace
}  // namespace tevrak::sim
