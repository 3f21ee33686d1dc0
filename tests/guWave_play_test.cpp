// Playing through an outside player, synchronously: hostile names under
// every template, the placeholders and their numbers, the refusals, and
// the built-in wavtap line, all against stand-in players on a PATH that
// holds nothing else.
#include "guWave_play.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guDebugCapture.h"
#include "playTable.h"

namespace {

using gutest::DebugCapture;
using gutest::PlayBench;
using Args = std::vector<std::string>;

// A bench to work in: its folder current, its stand-ins the whole PATH.
struct InBench {
    PlayBench bench;
    gutest::CwdScope cwd;
    gutest::PathScope path;
    explicit InBench(const std::string &name) : bench(name), cwd(bench.dir), path(bench.standins.bin()) {}
    const gutest::StandIns &standins() const { return bench.standins; }
};

TEST(Play, EveryNameUnderEveryTemplateIsOneArgumentAndRunsNothing)
{
    InBench in("play_names");
    // The canary works: a command substitution that does run leaves PWNED.
    ASSERT_EQ(system("P $(touch PWNED)"), 0);
    ASSERT_TRUE(in.bench.pwned());
    ASSERT_EQ(unlink("PWNED"), 0);
    for (const gutest::PlayTemplate &t : gutest::playTemplates()) {
        ASSERT_EQ(guSetPlayCommand(t.text), 1);
        for (size_t i = 0; i < gutest::hostileNames().size(); i++) {
            const std::string &name = gutest::hostileNames()[i];
            in.standins().clearRecords();
            EXPECT_EQ(guPlayFile(name.c_str(), t.channels, 44100), 1) << t.text << " / " << name;
            EXPECT_EQ(in.standins().args("P"), t.args(gutest::playedName(name))) << t.text << " / " << name;
            if (t.gets_file) {
                EXPECT_EQ(in.standins().bytes("P"), PlayBench::contents(i)) << t.text;
            }
            EXPECT_FALSE(in.bench.pwned()) << t.text << " / " << name;
        }
    }
    // A command substitution of the template's own gets the name as data.
    ASSERT_EQ(guSetPlayCommand("P $(echo %s)"), 1);
    for (const std::string &name : gutest::hostileNames()) {
        guPlayFile(name.c_str(), 1, 44100);
        EXPECT_FALSE(in.bench.pwned()) << name;
    }
}

TEST(Play, CommandLineHandsTheNameOverAsTheFirstParameter)
{
    InBench in("play_trace");
    ASSERT_EQ(guSetPlayCommand("P -c %C -r %H '%F' \"%W\" %s"), 1);
    DebugCapture capture(10);
    EXPECT_EQ(guPlayFile("it's.wav", 2, 44100), 1);
    EXPECT_EQ(capture.lines(),
              "set -- 'it'\\''s.wav'; P -c 2 -r 44100 ''\"${1}\"'' \"${1}\" \"${1}\"\n");
    EXPECT_EQ(in.standins().args("P"), (Args{"-c", "2", "-r", "44100", "it's.wav", "it's.wav", "it's.wav"}));
}

// Placeholders, percent signs and backslashes, by the arguments P gets.
TEST(Play, TemplateTextAndNumbers)
{
    InBench in("play_template");
    gutest::writeFile("f.wav", "x");
    struct Case {
        const char *tmpl;
        double rate;
        Args args;
    } cases[] = {
        {"P %K", 22050, {"22.05"}},
        {"P %K", 44100, {"44.10"}},
        {"P %H", 44100.4, {"44100"}},
        {"P 100%% %x a%", 8000, {"100%", "x", "a"}},
        {"P %%F %%%%", 8000, {"%F", "%%"}},
        {"P \\%F '\\\\' a\\", 8000, {"%F", "\\", "a"}},
        {"P \\%%F", 8000, {"%%F"}},
        {"P \\\\%F", 8000, {"\\f.wav"}},
        {"P %C%C", 8000, {"11"}},
    };
    for (const Case &c : cases) {
        in.standins().clearRecords();
        ASSERT_EQ(guSetPlayCommand(c.tmpl), 1);
        EXPECT_EQ(guPlayFile("f.wav", 1, c.rate), 1) << c.tmpl;
        EXPECT_EQ(in.standins().args("P"), c.args) << c.tmpl;
    }
    // Numbers in the C locale whatever the host set.
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    ASSERT_EQ(guSetPlayCommand("P %K %H"), 1);
    in.standins().clearRecords();
    EXPECT_EQ(guPlayFile("f.wav", 1, 22050), 1);
    setlocale(LC_ALL, "C");
    EXPECT_EQ(in.standins().args("P"), (Args{"22.05", "22050"}));
}

// The line a caller runs itself is the one the expander runs.
TEST(Play, CommandLineForACallerThatRunsIt)
{
    ASSERT_EQ(guSetPlayCommand("P -c %C '%F'"), 1);
    char line[1024];
    {
        DebugCapture capture(10);
        EXPECT_EQ(guGetPlayCommandLine("it's.wav", 2, 44100, line, (int)sizeof line), 1);
        EXPECT_EQ(capture.lines(), std::string(line) + "\n");
    }
    EXPECT_STREQ(line, "set -- 'it'\\''s.wav'; P -c 2 ''\"${1}\"''");
    char small[16];
    EXPECT_EQ(guGetPlayCommandLine("it's.wav", 1, 44100, small, (int)sizeof small), -1);
    std::string long_name(1000, 'n');
    {
        DebugCapture capture(1);
        EXPECT_EQ(guGetPlayCommandLine(long_name.c_str(), 1, 44100, line, (int)sizeof line), -1);
        EXPECT_EQ(capture.lines(), "The command line is longer than 1023 characters.\n");
    }
    ASSERT_EQ(guSetPlayCommand("P %F"), 1);
    EXPECT_EQ(guGetPlayCommandLine("f.wav", 2, 44100, line, (int)sizeof line), 0);
    EXPECT_EQ(guGetPlayCommandLine("", 1, 44100, line, (int)sizeof line), 0);
    EXPECT_EQ(guGetPlayCommandLine("f.wav", 1, 44100, nullptr, 0), 0);
}

TEST(Play, TemplateUsesPlaceholdersByTheExpandersRules)
{
    EXPECT_EQ(guPlayTemplateUses("aplay -q %F", "FWs"), 1);
    EXPECT_EQ(guPlayTemplateUses("P %s", "FWs"), 1);
    EXPECT_EQ(guPlayTemplateUses("P -c %C", "FWs"), 0);
    EXPECT_EQ(guPlayTemplateUses("P -c %C", "C"), 1);
    EXPECT_EQ(guPlayTemplateUses("P %%F \\%W", "FWs"), 0);
    EXPECT_EQ(guPlayTemplateUses(nullptr, "F"), 0);
}

TEST(Play, RefusalsRunNothing)
{
    InBench in("play_refusals");
    gutest::writeFile("f.wav", "x");
    in.bench.standins.addPlayer("P3", 3);
    ASSERT_EQ(guSetPlayCommand("P %F"), 1);
    {
        DebugCapture capture(1);
        EXPECT_EQ(guPlayFile("f.wav", 2, 44100), 0);
        EXPECT_EQ(capture.lines(), "Multi channel data can't be played.\n");
    }
    EXPECT_FALSE(in.standins().ran("P"));
    EXPECT_EQ(guPlayFile(nullptr, 1, 44100), 0);
    EXPECT_EQ(guPlayFile("", 1, 44100), 0);
    EXPECT_FALSE(in.standins().ran("P"));
    EXPECT_EQ(guPlayFile("f.wav", 1, 44100), 1);
    EXPECT_TRUE(in.standins().ran("P"));

    // Too long: the template is refused and the one in use stays; a line
    // that grows past the buffer runs nothing.
    EXPECT_EQ(guSetPlayCommand(nullptr), 0);
    EXPECT_EQ(guSetPlayCommand(""), 0);
    EXPECT_EQ(guSetPlayCommand(("P3 " + std::string(1021, 'a')).c_str()), 0);
    in.standins().clearRecords();
    EXPECT_EQ(guPlayFile("f.wav", 1, 44100), 1);
    EXPECT_TRUE(in.standins().ran("P"));
    ASSERT_EQ(guSetPlayCommand(("P %F " + std::string(1000, 'a')).c_str()), 1);
    in.standins().clearRecords();
    std::string long_name(40, 'n');
    gutest::writeFile(long_name, "x");
    EXPECT_EQ(guPlayFile(long_name.c_str(), 1, 44100), 0);
    EXPECT_FALSE(in.standins().ran("P"));

    // A player that exits 3 did not play.
    ASSERT_EQ(guSetPlayCommand("P3 %F"), 1);
    EXPECT_EQ(guPlayFile("f.wav", 1, 44100), 0);
    EXPECT_TRUE(in.standins().ran("P3"));
}

// The choice of the play function starts from nothing once per process:
// a test that needs that runs again alone in a fresh process of this
// program.  False there (run the body), true here after the rerun.
bool reranFresh(const char *test)
{
    if (getenv("GU_PLAY_FRESH") != nullptr) return false;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        ADD_FAILURE() << "no path of this program";
        return true;
    }
    self[n] = '\0';
    gutest::CommandResult r =
        gutest::runCommand({"/usr/bin/env", "GU_PLAY_FRESH=1", self, std::string("--gtest_filter=") + test});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return true;
}

TEST(Play, NothingSetPlaysNothing)
{
    if (reranFresh("Play.NothingSetPlaysNothing")) return;
    InBench in("play_nothing");
    gutest::writeFile("f.wav", "x");
    in.bench.standins.addPlayer("wavtap");
    EXPECT_EQ(guPlayFile("f.wav", 1, 44100), 0);
    EXPECT_EQ(guPlayFileAsync("f.wav", 1, 44100), 0);
    EXPECT_EQ(guPlayFile_Main("f.wav", 1, 0, 44100), 0);
    EXPECT_EQ(guPlayFile_Option("f.wav", 1, 0, 44100), 0);
    EXPECT_FALSE(in.standins().ran("wavtap"));
}

TEST(Play, BuiltInWavtapLine)
{
    if (reranFresh("Play.BuiltInWavtapLine")) return;
    InBench in("play_wavtap");
    gutest::writeFile("-f.wav", "built-in");
    in.bench.standins.addPlayer("wavtap");
    const gutest::StandIns &standins = in.standins();
    guPlayFileUseWavport(1);
    struct Case {
        int channels;
        const char *layout;
    } cases[] = {{0, "mono"}, {1, "mono"}, {2, "stereo"}, {-1, "mono"}};
    for (const Case &c : cases) {
        standins.clearRecords();
        EXPECT_EQ(guPlayFile("-f.wav", c.channels, 32000), 1) << c.channels;
        EXPECT_EQ(standins.args("wavtap"), (Args{"-f", "native", "-o", c.layout, "-s", "32000", "./-f.wav"}));
        EXPECT_EQ(standins.bytes("wavtap"), "built-in");
    }
    standins.clearRecords();
    EXPECT_EQ(guPlayFile("-f.wav", 3, 32000), 0);
    EXPECT_FALSE(standins.ran("wavtap"));
    // Installed once, the built-in line stays without the flag.
    guPlayFileUseWavport(0);
    EXPECT_EQ(guPlayFile("-f.wav", 1, 32000), 1);
    EXPECT_TRUE(standins.ran("wavtap"));
    // A template replaces it.
    ASSERT_EQ(guSetPlayCommand("P %F"), 1);
    standins.clearRecords();
    EXPECT_EQ(guPlayFile("-f.wav", 1, 32000), 1);
    EXPECT_TRUE(standins.ran("P"));
    EXPECT_FALSE(standins.ran("wavtap"));
}

// No wavtap on PATH: the shell exits 127 and nothing played.
TEST(Play, BuiltInWithoutWavtapGivesZero)
{
    InBench in("play_no_wavtap");
    gutest::writeFile("f.wav", "x");
    EXPECT_EQ(guPlayRawFile_Wavport("f.wav", 1, 0, 44100), 0);
    EXPECT_EQ(guPlayRawFile_Wavport(nullptr, 1, 0, 44100), 0);
}

}  // namespace
