// The built bridgesim: its exit statuses and messages, its end with the
// shell that started it, and its line on standard input and output.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "sim/options_test_util.h"
#include "sim/qmb5_model.h"
#include "sim/posix/sim_rig_test_util.h"

namespace tevrak::sim {
namespace {

using testing::bridgesimProgram;
using testing::errorOf;
using testing::Journals;
using testing::tornLine;

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs the built bridgesim with these arguments; it must end by itself.
Ran runBridgesim(const std::vector<std::string>& args) {
    std::string program = bridgesimProgram();
    Ran ran;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&ran.out, &ran.err};
    int open = spawned == 0 ? 2 : 0;
    while (open > 0 && poll(fds, 2, 10000) > 0) {  // 10 s: only a hang is that slow
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !fds[k].revents) continue;
            char buf[4096];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                into[k]->append(buf, std::size_t(n));
            } else {
                fds[k].fd = -1;
                --open;
            }
        }
    }
    if (spawned == 0) {
        if (open > 0) kill(pid, SIGKILL);
        waitpid(pid, &ran.status, 0);
    }
    close(out[0]);
    close(err[0]);
    return ran;
}

TEST(BridgesimProgram, HelpAndBadOptions) {
    Ran help = runBridgesim({"--help"});
    ASSERT_TRUE(WIFEXITED(help.status));
    EXPECT_EQ(WEXITSTATUS(help.status), 0);
    EXPECT_EQ(help.out, helpText());
    EXPECT_EQ(help.err, "");

    for (const std::vector<std::string>& args : {std::vector<std::string>{"--model", "QMB-5", "--frobnicate"},
                                                  std::vector<std::string>{"--model", "QMB-5", "--kappa"},
                                                  std::vector<std::string>{"--model", "QMB-5", "--noise", "-1"}}) {
        Ran bad = runBridgesim(args);
        ASSERT_TRUE(WIFEXITED(bad.status)) << args.back();
        EXPECT_EQ(WEXITSTATUS(bad.status), 2) << args.back();
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, "bridgesim: " + errorOf(args) + "\n(bridgesim --help tells the options)\n");
    }
}

TEST(BridgesimProgram, AJournalItCannotReplayEndsItWithStatus2) {
    Journals j;
    const std::string torn = j.write("torn.jsonl", tornLine);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--model", "QMB-5R", "--replay", "/nonexistent/day.jsonl"},
         "bridgesim: --replay: cannot read /nonexistent/day.jsonl\n"},
        {{"--model", "QMB-5R", "--replay", torn},
         "bridgesim: " + torn + ": line 1 is not whole (skipped)\nbridgesim: --replay: no reading of a QMB-5R or QMB-5 in " +
             torn + "\n"},
    };
    for (const auto& c : cases) {
        Ran ran = runBridgesim(c.args);
        ASSERT_TRUE(WIFEXITED(ran.status)) << c.args.back();
        EXPECT_EQ(WEXITSTATUS(ran.status), 2) << c.args.back();
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.err + "(bridgesim --help tells the options)\n");
    }
}

// Whether the process is gone (a zombie counts: its reaper may be slow).
bool gone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || line.compare(close, 3, ") Z") == 0;
}

bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {  // 10 s: only a bridge that stays is that slow
        if (done()) return true;
        usleep(10000);
    }
    return done();
}

TEST(BridgesimProgram, ExitWithParentEndsWithTheShellThatStartedIt) {
    const struct {
        const char* how;
        const char* script;  // $0 the program, $1 the link; says the bridge's pid
        bool parentStays;
    } cases[] = {
        {"the shell ends at once", "\"$0\" --model QMB-5 --link \"$1\" --exit-with-parent >/dev/null 2>&1 & echo $!", false},
        {"the shell is killed later",
         "\"$0\" --model QMB-5 --link \"$1\" --exit-with-parent >/dev/null 2>&1 & echo $!; exec sleep 60", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder links;
        const std::string link = (links.path() / "L").string();
        const std::string program = bridgesimProgram();
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        const char* argv[] = {"sh", "-c", c.script, program.c_str(), link.c_str(), nullptr};
        pid_t shell = 0;
        ASSERT_EQ(posix_spawnp(&shell, "sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string said;
        char ch;
        while (read(out[0], &ch, 1) == 1 && ch != '\n') said += ch;
        close(out[0]);
        const pid_t bridge = std::atoi(said.c_str());
        ASSERT_GT(bridge, 0) << said;
        if (c.parentStays) {
            EXPECT_TRUE(waitFor([&] { return std::filesystem::is_symlink(link); })) << "no bridge while its parent lives";
            EXPECT_FALSE(gone(bridge));
            kill(shell, SIGKILL);
        }
        waitpid(shell, nullptr, 0);
        const bool ended = waitFor([&] { return gone(bridge); });
        EXPECT_TRUE(ended) << "the bridge outlived its parent";
        if (!ended) kill(bridge, SIGKILL);
        EXPECT_TRUE(waitFor([&] { return !std::filesystem::is_symlink(link); })) << "the link stays";
    }
}

// With --stdio the bridge answers on its standard output what comes on its
// standard input, and ends with the input.
TEST(BridgesimProgram, StdioIsTheLine) {
    const std::string program = bridgesimProgram();
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const char* argv[] = {program.c_str(), "--model", "QMB-5", "--stdio", "4800", "--no-pace", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    ASSERT_EQ(write(in[1], "h\r", 2), 2);
    // The answer, then the end of the input ends the bridge.
    const std::string answer = bridgeLine("** LEVEL SET");
    std::string said;
    pollfd p{out[0], POLLIN, 0};
    while (said.size() < answer.size() && poll(&p, 1, 10000) > 0) {  // 10 s: only a hang is that slow
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, std::size_t(n));
    }
    EXPECT_EQ(said, answer);
    close(in[1]);
    const bool ended = waitFor([&] { return gone(pid); });
    EXPECT_TRUE(ended) << "the bridge outlived its input";
    if (!ended) kill(pid, SIGKILL);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(out[0]);
}

}  // namespace
}  // namespace tevrak::sim
