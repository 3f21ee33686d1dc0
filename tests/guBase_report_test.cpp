// Reporting, debug output, sleeps and the exit path.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "guBase.h"

namespace {

// Receives one entry per call of the print function, so a test can check how many calls were made
// as well as their text.
std::vector<std::string> g_printed;
void capture(const char *text) { g_printed.push_back(text); }

// Routes output into g_printed and puts level, switches and stream choice into a known state
// before each test. TearDown leaves the warning and message switches as they are, so a test may
// turn them off; the next SetUp sets them again.
class Report : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_printed.clear();
        guSetPrintFunc(capture);
        guSetDebugLevel(-1);
        guSetWarningFlag(1);
        guSetMessageFlag(1);
        guSetDebugStdout(0);
    }
    void TearDown() override
    {
        guSetPrintFunc(nullptr);
        guSetDebugLevel(-1);
    }
};

TEST_F(Report, DebugLevelGatesTheLine)
{
    // With the limit at -1 even level 0 is above it and nothing comes out.
    guDebug(0, "f", "silent\n");
    EXPECT_TRUE(g_printed.empty());
    guSetDebugLevel(10);
    // A level equal to the limit still passes: 10 is printed under limit 10, 50 is not, which
    // leaves one entry.
    guDebug(10, "f", "x\n");
    guDebug(50, "f", "too deep\n");
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "f: x\n");
    EXPECT_EQ(guGetDebugLevel(), 10);
}

TEST_F(Report, DebugWithoutNameHasNoPrefix)
{
    guSetDebugLevel(100);
    guDebug(1, "", "plain %d\n", 1);
    guDebug(1, nullptr, "plain %d\n", 2);
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[0], "plain 1\n");
    EXPECT_EQ(g_printed[1], "plain 2\n");
}

TEST_F(Report, LongTextsAreCutAt1023Characters)
{
    std::string long_text(2000, 'a');
    guWarning("%s", long_text.c_str());
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], std::string(1023, 'a'));

    // The prefixed debug line is cut as a whole, prefix included.
    guSetDebugLevel(1);
    // The prefix "func: " takes 6 of the 1023 characters, so 1017 of the 2000 letters remain.
    guDebug(1, "func", "%s", long_text.c_str());
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[1].size(), 1023u);
    EXPECT_EQ(g_printed[1].substr(0, 6), "func: ");
}

TEST_F(Report, WarningSwitchLeavesOthersAlone)
{
    guSetWarningFlag(0);
    guWarning("w\n");
    guMessage("m\n");
    guSetDebugLevel(1);
    guDebug(1, "d", "x\n");
    EXPECT_EQ(g_printed, (std::vector<std::string>{"m\n", "d: x\n"}));
    // 5 switches warnings on just as 1 does, so callers need not pass exactly 1.
    guSetWarningFlag(5);
    guWarning("w\n");
    EXPECT_EQ(g_printed.back(), "w\n");
    guSetMessageFlag(0);
    guMessage("m2\n");
    // The last entry is still the earlier warning, which shows that "m2" was not added.
    EXPECT_EQ(g_printed.back(), "w\n");
}

TEST_F(Report, PrintHandsTextToThePrintFunctionOnly)
{
    // The null text has to be stopped before capture, which would build a std::string from it.
    guPrint(nullptr, stderr);
    EXPECT_TRUE(g_printed.empty());
    guPrint("raw %d", nullptr);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "raw %d");  // not formatted
}

TEST(ReportStreams, PrintWithoutStreamGoesToStandardError)
{
    // While a print function is set it gets the text instead of the stream, so it must be off
    // before a stream can be captured.
    guSetPrintFunc(nullptr);
    testing::internal::CaptureStderr();
    guPrint("to stderr\n", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
    EXPECT_EQ(gugetstderr(), stderr);
    EXPECT_EQ(gugetstdout(), stdout);
    EXPECT_EQ(gugetstdin(), stdin);
}

TEST(ReportStreams, DebugStdoutSelectsTheStream)
{
    guSetPrintFunc(nullptr);
    guSetDebugLevel(1);
    guSetDebugStdout(1);
    testing::internal::CaptureStdout();
    guDebug(1, "f", "out\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "f: out\n");
    guSetDebugStdout(0);
    testing::internal::CaptureStderr();
    guDebug(1, "f", "err\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "f: err\n");
    // This test runs without the Report fixture, so it puts the level back by hand.
    guSetDebugLevel(-1);
}

TEST(Sleep, MSleepWaitsAQuarterSecond)
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(guMSleep(250), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start).count();
    // duration_cast drops the fraction, so a wait measured as 249.9 ms counts as 249; the limit
    // leaves room for that.
    EXPECT_GE(ms, 249);
}

TEST(Process, ProcessIdIsOurs) { EXPECT_EQ(guGetProcessId(), (long)getpid()); }

// Exit callbacks run in a child process so that guExit may really end it.
std::string g_order;
// Appends its data string to g_order, so the order of the calls can be read from the result.
void mark(void *data) { g_order += static_cast<const char *>(data); }
// _exit skips atexit handlers and the flushing of stdio, hence the explicit fflush before it. The
// line on stderr is what EXPECT_EXIT matches in the parent.
void printOrderAndExit(int status)
{
    fprintf(stderr, "order=%s status=%d\n", g_order.c_str(), status);
    fflush(stderr);
    _exit(status);
}

// The block runs in a child, so its registrations never reach the parent's list. Google Test runs
// suites named with DeathTest at the end first, so g_order is still empty here.
TEST(ExitDeathTest, CallbacksRunLastRegisteredFirst)
{
    EXPECT_EXIT(
        {
            guAddExitCallback(mark, (void *)"A");
            guAddExitCallback(mark, (void *)"B");
            guAddExitCallback(mark, (void *)"C");
            guSetExitFunc(printOrderAndExit);
            guExit(1);
        },
        testing::ExitedWithCode(1), "order=CBA status=1");
}

// The first removal reports 1, the second 0 because the pair is gone. A and C are left and run in
// reverse, giving "CA".
TEST(ExitDeathTest, RemovedPairDoesNotRun)
{
    EXPECT_EXIT(
        {
            guAddExitCallback(mark, (void *)"A");
            guAddExitCallback(mark, (void *)"B");
            guAddExitCallback(mark, (void *)"C");
            EXPECT_EQ(guRemoveExitCallback(mark, (void *)"B"), 1);
            EXPECT_EQ(guRemoveExitCallback(mark, (void *)"B"), 0);
            guSetExitFunc(printOrderAndExit);
            guExit(2);
        },
        testing::ExitedWithCode(2), "order=CA status=2");
}

TEST(ExitDeathTest, WithoutExitFunctionTheProcessEnds)
{
    EXPECT_EXIT(
        {
            guAddExitCallback(mark, (void *)"Z");
            guExit(3);
        },
        testing::ExitedWithCode(3), "");
}

int g_runs = 0;
void count(void *) { g_runs++; }
int g_exit_status = -100;
// Comes back to its caller, unlike printOrderAndExit, so the test process survives guExit and can
// look at the status.
void returningExit(int status) { g_exit_status = status; }

TEST(Exit, SixteenthRegistrationGrowsAndAllRun)
{
    g_runs = 0;
    // A null function is refused with 0 and must not take a place in the list.
    EXPECT_EQ(guAddExitCallback(nullptr, nullptr), 0);
    for (int i = 0; i < 16; i++) ASSERT_EQ(guAddExitCallback(count, (void *)(long)i), 1);
    guSetExitFunc(returningExit);
    guExit(7);  // returns, because the exit function returns
    EXPECT_EQ(g_runs, 16);
    EXPECT_EQ(g_exit_status, 7);
    g_runs = 0;
    guExit(8);  // the list is gone: nothing runs again
    EXPECT_EQ(g_runs, 0);
    guSetExitFunc(nullptr);
}

TEST(Exit, SamePairWithOtherDataIsKept)
{
    g_order.clear();
    guAddExitCallback(mark, (void *)"1");
    guAddExitCallback(mark, (void *)"2");
    EXPECT_EQ(guRemoveExitCallback(mark, (void *)"1"), 1);
    EXPECT_EQ(guEmitExitCallback(), 1);
    EXPECT_EQ(g_order, "2");
}

// A callback that registers or removes while the list runs must not disturb
// the list being run and released.
void removesOther(void *data) { guRemoveExitCallback(mark, data); }
void registersMore(void *) { guAddExitCallback(mark, (void *)"late"); }

// The last registered runs first: removesOther takes "a" out, then registersMore adds "late",
// which has to wait for the next emit.
TEST(Exit, CallbacksMayRemoveAndRegisterWhileRunning)
{
    g_order.clear();
    guAddExitCallback(mark, (void *)"a");
    guAddExitCallback(registersMore, nullptr);
    guAddExitCallback(removesOther, (void *)"a");
    guEmitExitCallback();
    EXPECT_EQ(g_order, "");  // "a" was removed before its turn
    guEmitExitCallback();    // the registration made meanwhile is a new list
    EXPECT_EQ(g_order, "late");
}

void exitsAgain(void *) { guExit(9); }

// exitsAgain runs first and calls guExit(9) while the list of guExit(4) is being run. count must
// still run once, and the outer status 4 must be the one left at the end.
TEST(Exit, CallbackCallingExitDoesNotRerunTheList)
{
    g_runs = 0;
    g_exit_status = -100;
    guSetExitFunc(returningExit);
    guAddExitCallback(count, nullptr);
    guAddExitCallback(exitsAgain, nullptr);
    guExit(4);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_exit_status, 4);
    guSetExitFunc(nullptr);
}

TEST(ErrorDeathTest, ErrorPausesThenExitsWithStatus)
{
    EXPECT_EXIT(
        {
            fclose(stderr);  // nothing can be printed; the pause still comes
            auto start = std::chrono::steady_clock::now();
            guSetExitFunc(nullptr);
            guAddExitCallback(
                [](void *p) {
                    // The callback runs on the exit path, after the pause, so the time since start
                    // covers it. It ends the child itself, with 99 if the pause was too short, so
                    // the status carries the result without any output.
                    auto begun = *static_cast<std::chrono::steady_clock::time_point *>(p);
                    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - begun).count();
                    _exit(ms >= 499 ? 3 : 99);
                },
                &start);
            guError(3, "fatal %d\n", 3);
        },
        testing::ExitedWithCode(3), "");
}

// No status is passed to guProgError; the process is expected to end with 1.
TEST(ErrorDeathTest, ProgErrorPrefixesTheProgram)
{
    EXPECT_EXIT(guProgError("prog", "bad %s\n", "thing"), testing::ExitedWithCode(1),
                "prog: bad thing");
}

}  // namespace
