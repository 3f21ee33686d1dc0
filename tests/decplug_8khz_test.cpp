// The 8-kHz variant through the input plug-in loaded as a host loads it:
// every frame gives a count known from its place in the stream, so the
// total length is what a full read delivers, and a seek then read gives
// the full read's samples from the target (the resampler settled).
#include <gtest/gtest.h>

#include "decstreamSupport.h"
#include "guTestSupport.h"
#include "mpegDecode.h"
#include "mpegFixtures.h"

namespace {

using namespace decstream;

struct Source {
    const char *what;
    long rate;
    int channels;
    std::vector<std::string> lame;
};

TEST(DecplugEightKHz, LengthAndSeekMatchTheFullRead)
{
    if (!haveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing";
    std::string dir = gutest::scratchDir("decplug_8khz");
    // 44.1 kHz decodes at 11025 Hz (441 input samples to 320 output
    // samples), 24 kHz at 12000 Hz (3 to 2).
    const Source sources[] = {
        {"stereo 44.1 kHz", 44100, 2, {"-b", "128"}},
        {"mono 24 kHz", 24000, 1, {"-b", "32", "-m", "m"}},
    };
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const Source &src : sources) {
        SCOPED_TRACE(src.what);
        std::string wav = makeSignal(dir, "s", src.rate, src.channels, 20.0);
        std::string mp3 = lameEncode(wav, dir + "/s.mp3", src.lame);
        mpegDecodeOption option = {0x02 | 0x04, 1, 1, 0, 0, 0};
        Stream s = openStream(plugin, mp3, &option);
        ASSERT_EQ(s.open_result, 1);
        ASSERT_EQ(s.rate, 8000.0);
        ASSERT_EQ(s.channels, src.channels);
        const long ch = src.channels;
        std::vector<int16_t> all = readAll(&s, 1001 * ch);
        EXPECT_EQ((long)all.size(), s.total_length * ch);
        EXPECT_NEAR((double)s.total_length, 20.0 * 8000, 8000 * 0.2);
        for (long target : {1L, s.total_length / 3 + 7, s.total_length / 2, s.total_length - 100,
                            s.total_length, s.total_length + 99}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(s.rec->seek(s.inst, target), 1);
            long at = target < s.total_length ? target : s.total_length;
            EXPECT_EQ(s.rec->get_current_position(s.inst), at);
            std::vector<int16_t> rest = readAll(&s, 777 * ch);
            std::vector<int16_t> want(all.begin() + at * ch, all.end());
            ASSERT_EQ(rest.size(), want.size());
            if (!want.empty()) {
                EXPECT_GE(gutest::snrDb(want, rest), 60.0);
            }
        }
        closeStream(&s);

        // The 8-bit codes count one byte a value: the same length.
        for (int code : {2, 3}) {
            mpegDecodeOption eight = {0x02 | 0x04, 1, code, 0, 0, 0};
            Stream e = openStream(plugin, mp3, &eight);
            ASSERT_EQ(e.open_result, 1);
            EXPECT_EQ(e.total_length, (long)all.size() / ch);
            std::vector<unsigned char> buf(4096);
            long values = 0;
            for (long n; (n = e.rec->read(e.inst, buf.data(), 4096)) > 0;) values += n;
            EXPECT_EQ(values, e.total_length * ch);
            closeStream(&e);
        }
    }
}

}  // namespace
