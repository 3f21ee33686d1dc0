// The converter lock: threads converting at once get what one thread gets
// alone, the lock is made once and made again after the exit callbacks ran
// (also while conversions run), and exit callbacks may be registered from
// several threads.  Built with ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "guBase.h"
#include "guKanji.h"
#include "kanjiSupport.h"

namespace {

struct Case {
    std::string src;
    int icode, ocode;
};

struct Result {
    std::string text;
    int code;
    bool operator==(const Result &o) const { return text == o.text && code == o.code; }
};

// Named codes only: every conversion sets up the state it needs, so the
// result does not depend on which conversion ran before.
std::vector<Case> cases()
{
    const std::string utf8 = "日本語の歌詞とASCII text";
    const std::string sjis = gutest::iconvOrDie("UTF-8", "CP932", utf8);
    const std::string euc = gutest::iconvOrDie("UTF-8", "EUC-JP", utf8);
    const std::string jis = gutest::iconvOrDie("UTF-8", "ISO-2022-JP", utf8);
    return {
        {sjis, 2, 1}, {sjis, 2, 0}, {sjis, 2, 10}, {euc, 1, 2},  {euc, 1, 0},
        {euc, 1, 10}, {jis, 0, 1},  {jis, 0, 2},   {utf8, 10, 2}, {utf8, 10, 1},
        {utf8, 10, 0}, {sjis, 2, 2}, {"plain", 1, 2},
    };
}

Result convert(const Case &c, int size)
{
    std::vector<char> dst((size_t)size);
    int code = guConvertKanjiCode(c.src.c_str(), dst.data(), size, c.icode, c.ocode);
    return {std::string(dst.data()), code};
}

TEST(KanjiLock, ThreadsGetTheSequentialResults)
{
    const std::vector<Case> all = cases();
    const int sizes[] = {4096, 31, 12};
    std::vector<Result> want;
    for (const Case &c : all) {
        for (int size : sizes) want.push_back(convert(c, size));
    }
    ASSERT_EQ(want[0].code, 2);
    ASSERT_FALSE(want[0].text.empty());

    // the first conversion of these threads makes the lock: start afresh
    guEmitExitCallback();

    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::mutex start_lock;
    std::condition_variable start;
    bool go = false;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            {
                std::unique_lock<std::mutex> hold(start_lock);
                start.wait(hold, [&] { return go; });
            }
            for (int round = 0; round < kRounds; round++) {
                for (size_t k = 0; k < want.size(); k++) {
                    size_t i = (k + (size_t)t * 5) % want.size();
                    const Case &c = all[i / 3];
                    if (!(convert(c, sizes[i % 3]) == want[i])) mismatches++;
                }
            }
        });
    }
    {
        std::lock_guard<std::mutex> hold(start_lock);
        go = true;
    }
    start.notify_all();
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(KanjiLock, ConversionsWorkAfterTheExitCallbacks)
{
    const Case c = {gutest::iconvOrDie("UTF-8", "EUC-JP", "漢字"), 1, 2};
    Result before = convert(c, 64);
    for (int i = 0; i < 3; i++) {
        guEmitExitCallback();  // destroys the lock
        Result after = convert(c, 64);  // makes and registers it again
        EXPECT_EQ(after.text, before.text);
        EXPECT_EQ(after.code, 1);
    }
    // and the exit callbacks while a thread converts leave the lock to the
    // conversion in flight, which destroys it when it leaves
    std::atomic<bool> stop{false};
    std::thread converter([&] {
        while (!stop) EXPECT_EQ(convert(c, 64).text, before.text);
    });
    for (int i = 0; i < 50; i++) guEmitExitCallback();
    stop = true;
    converter.join();
    guEmitExitCallback();
}

std::atomic<int> g_runs{0};
void countRun(void *) { g_runs++; }

TEST(ExitCallbacks, RegisteredFromSeveralThreads)
{
    guEmitExitCallback();
    g_runs = 0;
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; i++) {
                void *data = (void *)(long)(t * kEach + i);
                ASSERT_EQ(guAddExitCallback(countRun, data), 1);
                if (i % 2 == 1) {
                    EXPECT_EQ(guRemoveExitCallback(countRun, data), 1);
                }
            }
        });
    }
    for (std::thread &th : threads) th.join();
    guEmitExitCallback();
    EXPECT_EQ(g_runs.load(), kThreads * kEach / 2);
}

}  // namespace
