// Command threads: the states a callback sees, which program a first word
// runs (bundles only by their own ".app" suffix), handles released at the
// thread's end, and threads that outlive guExit.  Also built with
// ThreadSanitizer.
#include "guThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "guBase.h"
#include "guDebugCapture.h"
#include "guTestSupport.h"
#include "playerStandIn.h"

namespace {

using gutest::DebugCapture;
using gutest::StandIns;

// What one command thread reported, in order.
struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> states;
    std::vector<long> statuses;

    static void record(int state, long status, void *data)
    {
        Reports *r = (Reports *)data;
        std::lock_guard<std::mutex> hold(r->lock);
        r->states.push_back(state);
        r->statuses.push_back(status);
        r->changed.notify_all();
    }
    // Waits for state 1, the last report, five seconds at most.
    bool waitEnd()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5),
                                [&] { return !states.empty() && states.back() == 1; });
    }
};

bool runToEnd(const std::string &command, Reports *reports)
{
    return guCreateCommandThread(command.c_str(), Reports::record, reports) == 1 && reports->waitEnd();
}

void makeBundle(StandIns &standins, const std::string &bundle, const std::string &record)
{
    std::string base = bundle.substr(bundle.rfind('/') + 1);
    base = base.substr(0, base.size() - 4);
    for (const std::string &d : {bundle, bundle + "/Contents", bundle + "/Contents/MacOS"})
        mkdir(d.c_str(), 0755);
    standins.writePlayer(bundle + "/Contents/MacOS/" + base, record);
}

TEST(CommandThread, ReportsStartShellStatusAndEndInOrder)
{
    struct Case {
        const char *command;
        long status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3 << 8}, {"true; false", 1 << 8}};
    for (const Case &c : cases) {
        Reports reports;
        ASSERT_TRUE(runToEnd(c.command, &reports)) << c.command;
        EXPECT_EQ(reports.states, (std::vector<int>{0, 2, 1})) << c.command;
        EXPECT_EQ(reports.statuses, (std::vector<long>{0, c.status, 0})) << c.command;
        EXPECT_EQ(WEXITSTATUS((int)reports.statuses[1]), (int)(c.status >> 8));
    }
}

TEST(CommandThread, RefusesNoCommandAndRunsWithoutCallback)
{
    EXPECT_EQ(guCreateCommandThread(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(guCreateCommandThread("", nullptr, nullptr), 0);
    std::string dir = gutest::scratchDir("command_no_callback");
    StandIns standins(dir);
    standins.addPlayer("P");
    int before = gutest::threadCount();
    {
        gutest::PathScope path(standins.bin());
        ASSERT_EQ(guCreateCommandThread("P one", nullptr, nullptr), 1);
        ASSERT_TRUE(standins.waitFor("P"));
        ASSERT_TRUE(gutest::waitForThreadCount(before));
    }
    EXPECT_EQ(standins.args("P"), (std::vector<std::string>{"one"}));
}

// Which program each first word runs: a bundle only by its own ".app"
// suffix, whatever the folder's name holds, and a bare word always the
// program on PATH even beside a bundle of that name.
TEST(CommandThread, FirstWordRunsABundleOnlyByItsOwnSuffix)
{
    std::string dir = gutest::scratchDir("command_bundle");
    StandIns standins(dir);
    standins.addPlayer("Player");
    makeBundle(standins, dir + "/Player.app", "bundle");
    std::string odd = dir + "/odd $HOME `x` dir";
    mkdir(odd.c_str(), 0755);
    makeBundle(standins, odd + "/Player.app", "odd_bundle");
    struct Case {
        std::string command;
        const char *runs;  // the record that appears
    } cases[] = {
        {"Player song.wav", "Player"},
        {"Player.app song.wav", "bundle"},
        {"\"" + odd + "/Player.app\" song.wav", "odd_bundle"},
        {"Player.app", nullptr},  // a single word runs unchanged: no such program
    };
    gutest::CwdScope cwd(dir);
    gutest::PathScope path(standins.bin());
    for (const Case &c : cases) {
        standins.clearRecords();
        Reports reports;
        DebugCapture capture(10);
        ASSERT_TRUE(runToEnd(c.command, &reports)) << c.command;
        for (const char *name : {"Player", "bundle", "odd_bundle"}) {
            bool want = c.runs != nullptr && std::string(c.runs) == name;
            EXPECT_EQ(standins.ran(name), want) << c.command << " / " << name;
        }
        if (c.runs != nullptr) {
            EXPECT_EQ(standins.args(c.runs), (std::vector<std::string>{"song.wav"})) << c.command;
            EXPECT_EQ(reports.statuses[1], 0) << c.command;
        } else {
            EXPECT_EQ(WEXITSTATUS((int)reports.statuses[1]), 127) << c.command;
        }
        std::string lines = capture.lines();
        EXPECT_NE(lines.find("guCreateCommandThread: command = " + c.command + "\n"), std::string::npos);
        EXPECT_NE(lines.find("guCreateCommandThread: done\n"), std::string::npos);
        if (std::string(c.runs ? c.runs : "") == "bundle") {
            EXPECT_NE(lines.find("exename = Player\n"), std::string::npos) << lines;
        }
    }
}

// Every thread that ends gives its handle and its exit callback back: at
// guExit nothing of theirs is left to destroy, and the leak checker finds
// no handle.
TEST(CommandThread, ThousandCommandsLeaveNothingBehind)
{
    const int kBatch = 50;
    for (int round = 0; round < 1000 / kBatch; round++) {
        std::vector<Reports> reports(kBatch);
        for (Reports &r : reports)
            ASSERT_EQ(guCreateCommandThread(":", Reports::record, &r), 1);
        for (Reports &r : reports) ASSERT_TRUE(r.waitEnd());
    }
    DebugCapture capture(1);
    guEmitExitCallback();
    EXPECT_EQ(capture.lines().find("is destroyed"), std::string::npos) << capture.lines();
}

void exitReturns(int) {}

// guExit while a command still runs detaches the thread; when the command
// ends later it touches nothing guExit freed (the sanitizers watch).
TEST(CommandThread, GuExitDetachesARunningCommandThatEndsLater)
{
    std::string dir = gutest::scratchDir("command_exit");
    std::string fifo = dir + "/gate";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Reports reports;
    {
        DebugCapture capture(1);
        ASSERT_EQ(guCreateCommandThread(("read line < '" + fifo + "'").c_str(), Reports::record, &reports), 1);
        guSetExitFunc(exitReturns);
        guExit(0);
        guSetExitFunc(nullptr);
        EXPECT_NE(capture.lines().find("commandThreadExitCallback: command thread "), std::string::npos);
        EXPECT_NE(capture.lines().find(" is destroyed\n"), std::string::npos);
    }
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    ASSERT_TRUE(reports.waitEnd());
    EXPECT_EQ(reports.states, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(reports.statuses[1], 0);
}

TEST(CommandThread, ExitCallbackOfNoThreadDoesNothing)
{
    DebugCapture capture(1);
    commandThreadExitCallback(nullptr);
    EXPECT_EQ(capture.lines(), "");
}

}  // namespace
