// Opening through the input plug-in as a host does: crafted junk that looks
// like frame headers everywhere is searched once, quickly, and a stream the
// 8-kHz decoding cannot take is refused instead of some false stream behind
// it being opened.
#include <gtest/gtest.h>

#include <chrono>

#include "decstreamSupport.h"
#include "guTestSupport.h"
#include "mpegDecode.h"

namespace {

using namespace decstream;

// 4 MB repeating a valid MPEG-1 Layer II header (32 kHz, 384 kbit/s: 1728
// bytes a frame, longer than the first window) every 5 bytes: every candidate is a header, none but the
// last whole one (which the file's end confirms) is followed by another
// where its frame ends.
TEST(DecplugOpen, CraftedJunkIsSearchedOnce)
{
    std::string dir = gutest::scratchDir("decplug_open_crafted");
    const std::string unit("\xff\xfd\xe8\x00\x11", 5);
    std::string bytes;
    bytes.reserve(4 << 20);
    while (bytes.size() < (4u << 20)) bytes += unit;
    std::string path = dir + "/crafted.mp2";
    gutest::writeFile(path, bytes);
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    auto start = std::chrono::steady_clock::now();
    Stream s = openStream(plugin, path);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(s.open_result == 0 || s.open_result == 1);
    // A bound against the search going back over the bytes for every
    // candidate (seconds at this size), not a measurement.
    EXPECT_LT(seconds, 1.5);
    closeStream(&s);
}

TEST(DecplugOpen, EightKilohertzRefusesAnMpeg25Stream)
{
    if (!haveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing";
    std::string dir = gutest::scratchDir("decplug_open_m25");
    std::string wav = makeSignal(dir, "s", 8000, 1, 3.0);
    // 8 kbit/s at 8 kHz: MPEG-2.5 Layer III, whose audio bytes hold
    // things that look like other headers.
    std::string mp3 = lameEncode(wav, dir + "/s.mp3", {"-b", "8", "--resample", "8"});
    InputPlugin plugin(GU_DECPLUG_PATH);
    Stream plain = openStream(plugin, mp3);
    ASSERT_EQ(plain.open_result, 1);
    EXPECT_EQ(plain.rate, 8000.0);
    EXPECT_EQ(plain.rec->get_file_type(plain.inst), -1);  // MPEG-2.5
    std::vector<int16_t> all = readAll(&plain, 4096);
    EXPECT_EQ((long)all.size(), plain.total_length);
    EXPECT_GT(plain.total_length, 8000 * 2);
    closeStream(&plain);

    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(code);
        mpegDecodeOption option = {0x02 | 0x04, 1, code, 0, 0, 0};
        Stream s = openStream(plugin, mp3, &option);
        EXPECT_EQ(s.open_result, 0);
        closeStream(&s);
    }
}

}  // namespace
