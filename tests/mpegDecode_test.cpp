// The decoder wrapper against real streams from independent encoders:
// frame-by-frame decoding compared with mpg123 and ffmpeg.
#include <gtest/gtest.h>

#include "guTestSupport.h"
#include "mpegDecode.h"
#include "mpegDecodeDriver.h"
#include "mpegFixtures.h"

#include <cstring>
#include <memory>

namespace {

using gutest::Bytes;
using gutest::DecodedStream;

DecodedStream decodeFile(const std::string &path, const mpegDecodeOption *option = nullptr)
{
    return gutest::decodeFileWithWrapper(path, option);
}

// Gives each test its own scratch directory before the body runs. Slashes in parameterised names
// are replaced, so that the directory is a single level deep.
class RealStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("mpegDecode_") + info->test_suite_name() + "_" + info->name();
        for (char &ch : name)
            if (ch == '/') ch = '_';
        dir = gutest::scratchDir(name);
    }
    std::string dir;
};

// The first fields say how to make the stream, the later ones what the wrapper must report about
// it.
struct EncodeCase {
    const char *name;
    const char *tool;
    long rate;
    int channels;
    std::vector<std::string> options;
    int version;   // expected mpegHeader.version
    int layer;     // expected mpegHeader.layer
    bool xing;
    // Agreement expected of ffmpeg's own decoder, 0 for none: its Layer II
    // decoder rounds differently, and on MPEG-2 Layer III the two decoders
    // differ well beyond rounding; without a tag frame it keeps every frame.
    double ffmpeg_snr;
};

void PrintTo(const EncodeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Writes a test WAV of 1.5 seconds and encodes it with the row's tool. Layer code 1 gets the
// ending .mp3 and others .mp2; a tool that is neither lame nor twolame means ffmpeg. The caller
// takes an empty path as failure.
std::string encode(const std::string &dir, const EncodeCase &c)
{
    const std::string wav = gutest::writeTestWav(dir, c.name, c.rate, c.channels, 1.5);
    const std::string out = std::string(c.name) + ".mp" + (c.layer == 1 ? "3" : "2");
    if (std::string(c.tool) == "lame") return gutest::lameEncode(dir, out, wav, c.options);
    if (std::string(c.tool) == "twolame") return gutest::twolameEncode(dir, out, wav, c.options);
    return gutest::ffmpegEncode(dir, out, wav, c.options);
}

// Version codes are 1 for MPEG-1, 0 for MPEG-2 and 2 for MPEG-2.5; layer code 1 is Layer III and 2
// is Layer II. The lame rows without "-t" write a tag frame and have 0 in the last column, which
// leaves ffmpeg out of the comparison.
const EncodeCase kCases[] = {
    {"l3_mpeg1_cbr", "lame", 44100, 2, {"-b", "128", "-t"}, 1, 1, false, 90},
    {"l3_mpeg1_cbr_info", "lame", 44100, 2, {"-b", "128"}, 1, 1, false, 0},
    {"l3_mpeg1_vbr", "lame", 44100, 2, {"-V", "2"}, 1, 1, true, 0},
    {"l3_mpeg1_crc", "lame", 32000, 2, {"-b", "96", "-p", "-t"}, 1, 1, false, 90},
    {"l3_mpeg1_48k_mono", "lame", 48000, 1, {"-b", "64", "-m", "m", "-t"}, 1, 1, false, 90},
    {"l3_mpeg2_vbr", "lame", 22050, 2, {"-V", "4"}, 0, 1, true, 0},
    {"l3_mpeg2_24k", "lame", 24000, 2, {"-b", "64", "-t"}, 0, 1, false, 0},
    {"l3_mpeg25_vbr", "lame", 11025, 2, {"-V", "5"}, 2, 1, true, 0},
    {"l3_mpeg25_8k_mono", "lame", 8000, 1, {"-b", "16", "-m", "m", "-t"}, 2, 1, false, 90},
    {"l2_mpeg1", "twolame", 44100, 2, {"-b", "192"}, 1, 2, false, 80},
    {"l2_mpeg1_mono", "twolame", 32000, 1, {"-b", "96", "-m", "m"}, 1, 2, false, 80},
    {"l2_mpeg1_crc", "twolame", 48000, 2, {"-b", "256", "-p"}, 1, 2, false, 80},
    {"l2_mpeg2", "twolame", 24000, 2, {"-b", "96"}, 0, 2, false, 80},
    {"l2_mpeg2_ffmpeg", "ffmpeg", 16000, 1, {"-c:a", "mp2", "-b:a", "48k", "-f", "mp2"}, 0, 2,
     false, 80},
};

// RealStreams already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class Encoded : public RealStreams, public ::testing::WithParamInterface<EncodeCase> {};

// Encodes, decodes through the wrapper frame by frame, and compares the result with mpg123 and,
// where the row gives a bound, with ffmpeg. Header and info are checked before the samples, so a
// wrong format shows up as such and not as a poor SNR.
TEST_P(Encoded, FrameByFrameMatchesMpg123)
{
    const EncodeCase &c = GetParam();
    const std::string path = encode(dir, c);
    ASSERT_FALSE(path.empty());
    const DecodedStream s = decodeFile(path);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.header.version, c.version);
    EXPECT_EQ(s.header.layer, c.layer);
    EXPECT_EQ(s.header.samp_rate, c.rate);
    EXPECT_EQ(s.info.samp_rate, c.rate);
    EXPECT_EQ(s.info.num_channel, c.channels);
    EXPECT_EQ(s.info.samp_bit, 16);
    // These streams begin with a frame, so no bytes may be skipped ahead of the first header.
    EXPECT_EQ(s.info.data_offset, 0);
    const std::string file = gutest::readFile(path);
    EXPECT_GT(s.frames, 10);
    // The frame positions are counted separately in the raw bytes. A frame lost at the start or
    // the end of the loop would make the two counts differ.
    EXPECT_EQ((size_t)s.frames, gutest::frameOffsets(file, (size_t)s.info.data_offset).size());
    const std::vector<int16_t> ref = gutest::mpg123DecodeS16(path);
    const std::vector<int16_t> got = gutest::toS16(s.pcm);
    // Samples are compared position by position, so equal lengths are required before the SNR
    // means something.
    ASSERT_EQ(got.size(), ref.size());
    EXPECT_GE(gutest::snrDb(ref, got), 90.0);
    EXPECT_EQ(s.header.bit_rate > 0, true);
    if (c.ffmpeg_snr > 0) {
        const std::vector<int16_t> other = gutest::ffmpegDecodeS16(path);
        ASSERT_EQ(got.size(), other.size());
        EXPECT_GE(gutest::snrDb(other, got), c.ffmpeg_snr);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Encoded, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EncodeCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The two indices go into the frame header as they are; the rate is what the sampling index must
// come out as.
struct Layer1Case {
    const char *name;
    bool mpeg1;
    int sr_index;
    int br_index;
    int channels;
    long rate;
};

void PrintTo(const Layer1Case &c, std::ostream *os)
{
    *os << c.name;
}

// The sampling index reads differently by version: index 0 is 44100 and index 2 is 32000 Hz in
// MPEG-1, while index 1 is 24000 Hz in MPEG-2.
const Layer1Case kLayer1[] = {
    {"mpeg1_44k_stereo", true, 0, 8, 2, 44100},
    {"mpeg1_32k_mono", true, 2, 4, 1, 32000},
    {"mpeg2_24k_stereo", false, 1, 8, 2, 24000},
};

class Layer1 : public RealStreams, public ::testing::WithParamInterface<Layer1Case> {};

// No common encoder writes Layer I, so the frames are written directly.
TEST_P(Layer1, SynthesizedFramesMatchMpg123AndFfmpeg)
{
    const Layer1Case &c = GetParam();
    const std::string path = dir + "/" + c.name + ".mp1";
    gutest::writeFile(path, gutest::makeLayer1Stream(40, c.mpeg1, c.sr_index, c.br_index,
                                                     c.channels));
    const DecodedStream s = decodeFile(path);
    ASSERT_TRUE(s.ok);
    // The layer code runs against the layer's name, like the bits in the frame header: 3 is Layer
    // I, 2 Layer II and 1 Layer III.
    EXPECT_EQ(s.header.layer, 3);
    EXPECT_EQ(s.header.version, c.mpeg1 ? 1 : 0);
    EXPECT_EQ(s.info.samp_rate, c.rate);
    EXPECT_EQ(s.info.num_channel, c.channels);
    EXPECT_EQ(s.frames, 40);
    EXPECT_EQ(s.info.max_output_size, 384L * c.channels * 2);
    const std::vector<int16_t> got = gutest::toS16(s.pcm);
    const std::vector<int16_t> ref = gutest::mpg123DecodeS16(path);
    ASSERT_EQ(got.size(), ref.size());
    EXPECT_GE(gutest::snrDb(ref, got), 90.0);
    // ffmpeg's Layer I and II decoder rounds differently (about 84 dB).
    const std::vector<int16_t> other = gutest::ffmpegDecodeS16(path);
    ASSERT_EQ(got.size(), other.size());
    EXPECT_GE(gutest::snrDb(other, got), 80.0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Layer1, ::testing::ValuesIn(kLayer1),
                         [](const ::testing::TestParamInfo<Layer1Case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
