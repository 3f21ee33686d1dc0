// The decoder wrapper's debug traces: their texts, function names and levels.
#include <gtest/gtest.h>

#include "guBase.h"
#include "mpegDecode.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The print hook is a plain function without a context argument, so the text gathers in a variable
// of the whole file.
std::string captured;

void capture(const char *text)
{
    captured += text;
}

// Installs the hook and the level for one block and undoes both at its end, also when a failed
// ASSERT leaves the test early. The text outlives the object, so the checks can follow the block;
// the next Capture clears it.
struct Capture {
    explicit Capture(int level)
    {
        captured.clear();
        guSetPrintFunc(capture);
        guSetDebugLevel(level);
    }
    ~Capture()
    {
        guSetDebugLevel(0);
        guSetPrintFunc(nullptr);
    }
};

// Builds junk bytes that hold no sync pattern, then one frame with a real header and a zeroed
// body. The header stands for MPEG-1 Layer III at 128 kbit/s and 44100 Hz without padding, which
// makes 144 * 128000 / 44100 = 417 bytes, rounded down.
std::vector<unsigned char> junkThenFrame(size_t junk)
{
    std::vector<unsigned char> b(junk + 417, 0);
    std::memset(b.data(), 0x42, junk);
    const unsigned char header[4] = {0xFF, 0xFB, 0x90, 0x00};
    std::memcpy(b.data() + junk, header, 4);
    return b;
}

bool has(const std::string &line)
{
    return captured.find(line) != std::string::npos;
}

// Ten junk bytes make the search move forward, so the offset in the traces must be 10. The same
// call at level 9 must then print nothing, which pins these messages to level 10.
TEST(Trace, HeaderSearchAndSetUp)
{
    const std::vector<unsigned char> b = junkThenFrame(10);
    mpegDecoder *decoder = mpegOpenDecoder();
    mpegHeader header{};
    long len = (long)b.size();
    {
        Capture c(10);
        ASSERT_EQ(mpegDecodeHeader(decoder, &header, b.data(), &len), 1);
    }
    EXPECT_TRUE(has("decodeHeaderMain: frame_size = 417, search_forward = 10\n")) << captured;
    EXPECT_TRUE(has("decodeHeaderMain: header found: buf_offset = 10, frame_size = 417, "
                    "data_offset = 10\n"));
    EXPECT_TRUE(has("mpegDecodeHeader: decode->xhead_flag = 0\n"));
    EXPECT_TRUE(has("mpegDecodeHeader: decode->frame_size = 417, bit_rate = 128000\n"));
    EXPECT_TRUE(has("mpegDecodeHeader: id = 1, option = 1, prot = 1, br_index = 9, "
                    "sr_index = 0, pad = 0\n"));
    EXPECT_TRUE(has("mpegDecodeHeader: decode_info result: channels = 2, outvalues = 2304, "
                    "samprate = 44100, bits = 16, framebytes = 417, type = 1\n"));
    {
        Capture c(9);
        // The call receives the length by pointer, so it is set afresh before the second run.
        len = (long)b.size();
        ASSERT_EQ(mpegDecodeHeader(decoder, &header, b.data(), &len), 1);
    }
    EXPECT_EQ(captured, "");
    mpegCloseDecoder(decoder);
}

// Covers two ways to get 0 from mpegDecodeHeader: a buffer without any sync byte, searched to its
// end at 1000 / 1000, and a valid header that the chosen variant refuses.
TEST(Trace, NoHeaderAndRefusal)
{
    std::vector<unsigned char> none(1000, 0x11);
    mpegDecoder *decoder = mpegOpenDecoder();
    mpegHeader header{};
    long len = (long)none.size();
    {
        Capture c(10);
        ASSERT_EQ(mpegDecodeHeader(decoder, &header, none.data(), &len), 0);
    }
    EXPECT_TRUE(has("decodeHeaderMain: buf_offset = 0, frame_size = 0 is wrong\n")) << captured;
    EXPECT_TRUE(has("decodeHeaderMain: cannot find header: buf_offset = 1000 / 1000, "
                    "frame_size = 0\n"));
    EXPECT_TRUE(has("mpegDecodeHeader: cannot find header: buf_size = 1000\n"));

    // MPEG-2.5, 12 kHz: the 8-kHz variant refuses it.
    std::vector<unsigned char> m25(384, 0);
    // An MPEG-2.5 Layer III header with 64 kbit/s at 12000 Hz: 72 * 64000 / 12000 = 384 bytes, the
    // size of the buffer.
    const unsigned char h25[4] = {0xFF, 0xE3, 0x84, 0x00};
    std::memcpy(m25.data(), h25, 4);
    mpegDecodeOption o{0x02, 1, 1, 0, 0, 0};
    mpegSetDecodeOption(decoder, &o);
    len = (long)m25.size();
    {
        Capture c(10);
        ASSERT_EQ(mpegDecodeHeader(decoder, &header, m25.data(), &len), 0);
    }
    EXPECT_TRUE(has("mpegDecodeHeader: mpeg_audio->decode_init failed\n")) << captured;
    mpegCloseDecoder(decoder);
}

// Parses the header and fetches the info before skipping. A skipped frame still reports the bytes
// it would have decoded to, 1152 * 2 * 2 = 4608. The traces show the second byte's upper half
// alone, hence "f" for 0xFB.
TEST(Trace, Skipping)
{
    const std::vector<unsigned char> b = junkThenFrame(0);
    mpegDecoder *decoder = mpegOpenDecoder();
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)b.size();
    ASSERT_EQ(mpegDecodeHeader(decoder, &header, b.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder, &header, &info), 1);
    long nin = len;
    {
        Capture c(100);
        ASSERT_EQ(mpegDecodeSkipFrame(decoder, &header, b.data(), &nin), 4608);
    }
    EXPECT_TRUE(has("mpegDecodeSkipFrame: b0 = ff, b1 = f\n")) << captured;
    EXPECT_TRUE(has("mpegDecodeSkipFrame: frame_size = 417, output_size = 4608\n"));
    EXPECT_TRUE(has("mpegDecodeSkipFrame: padding = 0\n"));
    EXPECT_TRUE(has("mpegDecodeSkipFrame: frame_count = 1\n"));
    // A first byte of 0xFE breaks the sync pattern. The result is -1, and the comparison with the
    // whole captured text demands exactly one line at level 10.
    const unsigned char bad[4] = {0xFE, 0xFB, 0x90, 0x00};
    nin = 4;
    {
        Capture c(10);
        ASSERT_EQ(mpegDecodeSkipFrame(decoder, &header, bad, &nin), -1);
    }
    EXPECT_EQ(captured, "mpegDecodeSkipFrame: cannot find sync bit: fe f\n");
    mpegCloseDecoder(decoder);
}

}  // namespace
