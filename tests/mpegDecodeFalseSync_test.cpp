// A sync pattern inside junk before the first frame must not be taken for
// the stream's start: the next frame has to follow where the first ends.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "guTestSupport.h"
#include "mpegDecode.h"
#include "mpegDecodeDriver.h"
#include "mpegFixtures.h"

namespace {

using gutest::Bytes;
using gutest::DecoderPtr;

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo, no padding: 417 bytes.
const unsigned char kHeader[4] = {0xFF, 0xFB, 0x90, 0x00};
constexpr size_t kFrame = 417;

Bytes frames(int n)
{
    Bytes out;
    for (int i = 0; i < n; i++) {
        Bytes f(kFrame, 0);
        std::memcpy(f.data(), kHeader, 4);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Junk without 0xFF bytes, with a copy of a valid header at offset at.
Bytes junkWithFalseSync(size_t size, size_t at)
{
    Bytes junk(size);
    std::mt19937 rng(7);
    for (auto &b : junk) b = (unsigned char)(rng() % 255);
    if (at + 4 <= size) std::memcpy(junk.data() + at, kHeader, 4);
    return junk;
}

long dataOffset(const Bytes &buf, int *result)
{
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header;
    long len = (long)buf.size();
    *result = mpegDecodeHeader(decoder.get(), &header, buf.data(), &len);
    mpegInfo info;
    if (*result == 1 && mpegGetDecodeInfo(decoder.get(), &header, &info)) return info.data_offset;
    return -1;
}

// The wrapper takes the first valid header it meets: telling a false
// sync from the stream's start needs the file, and is the input plug-in's.
TEST(FalseSync, WrapperTakesTheFirstValidHeader)
{
    Bytes buf = junkWithFalseSync(600, 100);
    Bytes stream = frames(3);
    buf.insert(buf.end(), stream.begin(), stream.end());
    int result = 0;
    EXPECT_EQ(dataOffset(buf, &result), 100);
    EXPECT_EQ(result, 1);
}

TEST(FalseSync, FramesFollowedByTagsOrFillAreTaken)
{
    struct Case {
        const char *name;
        Bytes after;
    };
    const Case cases[] = {
        {"ID3v1 tag", Bytes{'T', 'A', 'G', 0, 0, 0}},
        {"APE tag", Bytes{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0}},
        {"zero fill", Bytes(16, 0)},
        {"end of buffer", Bytes{1, 2}},
        // Whatever follows: the check that the next frame agrees is the
        // input plug-in's, made against the file.
        {"filler", Bytes(600, 0x55)},
    };
    for (const Case &c : cases) {
        Bytes buf = frames(1);
        buf.insert(buf.end(), c.after.begin(), c.after.end());
        int result = 0;
        EXPECT_EQ(dataOffset(buf, &result), 0) << c.name;
        EXPECT_EQ(result, 1) << c.name;
    }
}

TEST(FalseSync, WrapperTakesAFrameFollowedByAnotherStream)
{
    // 48 kHz where the frame says 44.1 kHz: the wrapper does not look.
    Bytes buf = frames(1);
    const unsigned char other[4] = {0xFF, 0xFB, 0x94, 0x00};
    Bytes f(384, 0);
    std::memcpy(f.data(), other, 4);
    buf.insert(buf.end(), f.begin(), f.end());
    int result = 0;
    EXPECT_EQ(dataOffset(buf, &result), 0);
    EXPECT_EQ(result, 1);
}

TEST(FalseSync, PluginDecodesThroughJunkLikeTheCleanStream)
{
    std::string dir = gutest::scratchDir("false_sync");
    std::string wav = gutest::writeTestWav(dir, "in", 44100, 2, 1.0);
    std::string mp3 = gutest::lameEncode(dir, "clean.mp3", wav, {"-b", "128", "--cbr"});
    ASSERT_FALSE(mp3.empty());
    auto clean = gutest::runCommand({GU_GUHOST_PATH, "decode", mp3, dir + "/clean.wav"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    std::string a = gutest::readFile(dir + "/clean.wav");
    ASSERT_GT(a.size(), 44u * 1000);
    // A false sync in junk; one where a header of another rate lies where
    // its frame would end.
    Bytes lone = junkWithFalseSync(700, 200);
    Bytes foreign = junkWithFalseSync(1400, 200);
    const unsigned char other[4] = {0xFF, 0xFB, 0x94, 0x00};
    std::memcpy(foreign.data() + 200 + kFrame, other, 4);
    for (const Bytes *junk : {&lone, &foreign}) {
        std::string dirty = dir + "/dirty.mp3";
        gutest::writeFile(dirty, std::string(junk->begin(), junk->end()) + gutest::readFile(mp3));
        auto through = gutest::runCommand({GU_GUHOST_PATH, "decode", dirty, dir + "/dirty.wav"});
        ASSERT_EQ(through.status, 0) << through.err;
        EXPECT_EQ(a, gutest::readFile(dir + "/dirty.wav")) << junk->size();
    }
}

}  // namespace
