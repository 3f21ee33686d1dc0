// The input plug-in on streams many times longer than its file buffer: the
// total length, the samples and seeks across buffer refills stay those of
// the independent decoder, and opening again and again releases every
// buffer (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decstreamSupport.h"
#include "guTestSupport.h"
#include "mpegFixtures.h"

namespace {

using namespace decstream;

// Over 200 KB each: more than three refills of a 64 KiB buffer, with frames
// cut across the refill boundaries.  Each test has its own folder, as the
// tests may run at the same time.
struct LongStreams {
    std::string dir;
    std::vector<Fixture> fixtures;
    explicit LongStreams(const std::string &name) : dir(gutest::scratchDir(name))
    {
        std::string wav = makeSignal(dir, "long44", 44100, 2, 14.0);
        std::string mono = makeSignal(dir, "long48", 48000, 1, 30.0);
        fixtures = {
            {"cbr_128", lameEncode(wav, dir + "/cbr128.mp3", {"-b", "128", "-t"}), 2, 44100, 1152, false, 0, ".mp3"},
            {"cbr_info", lameEncode(wav, dir + "/cbrinfo.mp3", {"-b", "128"}), 2, 44100, 1152, true, 0, ".mp3"},
            {"vbr_xing", lameEncode(wav, dir + "/vbrxing.mp3", {"-V", "2"}), 2, 44100, 1152, true, 0, ".mp3"},
            {"mono_64", lameEncode(mono, dir + "/mono64.mp3", {"-b", "64", "-t"}), 1, 48000, 1152, false, 0, ".mp3"},
        };
    }
};

TEST(DecplugBuffer, LongStreamsDecodeWholeAcrossRefills)
{
    if (!haveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing";
    LongStreams streams("decplug_buffer_long");
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const Fixture &f : streams.fixtures) {
        SCOPED_TRACE(f.name);
        std::string bytes = gutest::readFile(f.path);
        ASSERT_GT(bytes.size(), 3u * 65536u);
        Stream s = openStream(plugin, f.path);
        ASSERT_EQ(s.open_result, 1);
        long frames = (long)gutest::frameOffsets(bytes).size();
        EXPECT_EQ(s.total_length, (frames - 1) * f.samples_per_frame);

        // Read sizes that do not divide the block or the buffer.
        std::vector<int16_t> expected = expectedSamples(f);
        std::vector<int16_t> all = readAll(&s, 4099 * f.channels);
        EXPECT_EQ(all.size(), expected.size());
        EXPECT_GE(gutest::snrDb(expected, all), 90.0);
        EXPECT_EQ((long)all.size(), s.total_length * f.channels);

        // Seeks to points past each refill, and back to the start.
        for (long target : {s.total_length / 3 + 11, s.total_length * 2 / 3, s.total_length - 1, 0L}) {
            SCOPED_TRACE(target);
            EXPECT_EQ(s.rec->seek(s.inst, target), 1);
            std::vector<int16_t> rest = readAll(&s, 1000 * f.channels);
            std::vector<int16_t> want(all.begin() + target * f.channels, all.end());
            ASSERT_EQ(rest.size(), want.size());
            EXPECT_GE(gutest::snrDb(want, rest), 90.0);
        }
        closeStream(&s);
    }
}

TEST(DecplugBuffer, OpenAgainAndAgainOnOneInstance)
{
    if (!haveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing";
    LongStreams streams("decplug_buffer_again");
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    const guPluginRec &rec = plugin.rec();
    void *inst = rec.init_instance();
    ASSERT_NE(inst, nullptr);
    std::string missing = streams.dir + "/missing.mp3";
    std::string junk = streams.dir + "/junk.mp3";
    gutest::writeFile(junk, std::string(100000, 'x'));
    std::vector<long> lengths;
    for (int round = 0; round < 3; round++) {
        for (const Fixture &f : streams.fixtures) {
            // A second open without close, a refused file and a missing one
            // in between: none may keep the previous stream's buffer.
            ASSERT_EQ(rec.open(inst, f.path.c_str()), 1);
            ASSERT_EQ(rec.open(inst, f.path.c_str()), 1);
            long length = rec.get_total_length(inst);
            if (round == 0) lengths.push_back(length);
            else EXPECT_EQ(length, lengths[&f - &streams.fixtures[0]]);
            std::vector<int16_t> some(8192);
            EXPECT_EQ(rec.read(inst, some.data(), 8192), 8192);
            EXPECT_EQ(rec.open(inst, junk.c_str()), 0);
            EXPECT_EQ(rec.open(inst, missing.c_str()), -2);
            EXPECT_EQ(rec.read(inst, some.data(), 8192), -1);
        }
    }
    ASSERT_EQ(rec.open(inst, streams.fixtures[0].path.c_str()), 1);
    // Freed while open: the host forgot close; nothing may leak.
    EXPECT_EQ(rec.free_instance(inst), 1);
}

}  // namespace
