// Playing on a command thread: every hostile name under every template
// reaches the stand-in player as one argument with the file's bytes, and
// runs nothing.  Also built with ThreadSanitizer.
#include "guWave_play.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "playTable.h"

namespace {

using gutest::PlayBench;

// The play call returns before the player has run, so each round goes clear, start, wait for the
// record, wait for the thread to end, and only then check.
TEST(PlayAsync, EveryNameUnderEveryTemplateIsOneArgumentAndRunsNothing)
{
    PlayBench bench("play_async");
    gutest::CwdScope cwd(bench.dir);
    gutest::PathScope path(bench.standins.bin());
    // Taken before anything plays, this count is the baseline that shows a command thread has
    // ended.
    int threads = gutest::threadCount();
    for (const gutest::PlayTemplate &t : gutest::playTemplates()) {
        ASSERT_EQ(guSetPlayCommand(t.text), 1);
        for (size_t i = 0; i < gutest::hostileNames().size(); i++) {
            const std::string &name = gutest::hostileNames()[i];
            // Without this, a record left by the previous round would satisfy waitFor("P") at
            // once.
            bench.standins.clearRecords();
            ASSERT_EQ(guPlayFileAsync(name.c_str(), t.channels, 44100), 1) << t.text << " / " << name;
            ASSERT_TRUE(bench.standins.waitFor("P")) << t.text << " / " << name;
            // With the count back at the baseline, no command thread of this round can still
            // create PWNED after the check or write into the next round's records.
            ASSERT_TRUE(gutest::waitForThreadCount(threads));
            std::string played = gutest::playedName(name);
            EXPECT_EQ(bench.standins.args("P"), t.args(played)) << t.text << " / " << name;
            if (t.gets_file) {
                EXPECT_EQ(bench.standins.bytes("P"), PlayBench::contents(i)) << t.text;
            }
            EXPECT_FALSE(bench.pwned()) << t.text << " / " << name;
        }
    }
}

TEST(PlayAsync, BuiltInLineOnACommandThread)
{
    PlayBench bench("play_async_wavtap");
    bench.standins.addPlayer("wavtap");
    gutest::CwdScope cwd(bench.dir);
    gutest::PathScope path(bench.standins.bin());
    int threads = gutest::threadCount();
    guPlayFileUseWavport(1);
    const std::string &name = gutest::hostileNames()[4];  // $(touch PWNED).wav
    // The third argument, 1, asks for the command thread; the synchronous test passes 0 and reads
    // the player's result straight from the return value.
    ASSERT_EQ(guPlayRawFile_Wavport(name.c_str(), 2, 1, 48000), 1);
    ASSERT_TRUE(bench.standins.waitFor("wavtap"));
    ASSERT_TRUE(gutest::waitForThreadCount(threads));
    EXPECT_EQ(bench.standins.args("wavtap"),
              (std::vector<std::string>{"-f", "native", "-o", "stereo", "-s", "48000", name}));
    // Index 4 must match the hostileNames() index used above, since contents are looked up by the
    // name's position.
    EXPECT_EQ(bench.standins.bytes("wavtap"), PlayBench::contents(4));
    EXPECT_FALSE(bench.pwned());
}

}  // namespace
