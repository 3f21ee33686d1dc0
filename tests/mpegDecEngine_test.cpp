// The decoding engine's own operations: header parsing, the even-offset sync
// search, and the two variants sharing one libmpg123 decoder.
#include <gtest/gtest.h>

#include "mpegDecEngine.h"

#include <vector>

namespace {

struct HeadCase {
    const char *name;
    unsigned char bytes[4];
    int result;     // frame bytes without padding, 0 invalid
    int bit_rate;
    int sync, id, option, sr_index, pad, mode;
};

void PrintTo(const HeadCase &c, std::ostream *os)
{
    *os << c.name;
}

const HeadCase kHeads[] = {
    {"mpeg1_l3_128k_44k", {0xFF, 0xFB, 0x90, 0x00}, 417, 128000, 1, 1, 1, 0, 0, 0},
    {"mpeg1_l3_padded", {0xFF, 0xFB, 0x92, 0x00}, 417, 128000, 1, 1, 1, 0, 1, 0},
    {"mpeg1_l3_320k_48k_mono", {0xFF, 0xFB, 0xE4, 0xC0}, 960, 320000, 1, 1, 1, 1, 0, 3},
    {"mpeg1_l2_384k_32k_crc", {0xFF, 0xFC, 0xE8, 0x40}, 1728, 384000, 1, 1, 2, 2, 0, 1},
    {"mpeg1_l1_448k_44k", {0xFF, 0xFF, 0xE0, 0x80}, 12 * 448000 / 44100 * 4, 448000, 1, 1, 3, 0, 0, 2},
    {"mpeg2_l3_64k_24k", {0xFF, 0xF3, 0x84, 0x00}, 192, 64000, 1, 0, 1, 1, 0, 0},
    {"mpeg2_l2_160k_16k", {0xFF, 0xF5, 0xE8, 0x00}, 1440, 160000, 1, 0, 2, 2, 0, 0},
    {"mpeg2_l1_256k_22k", {0xFF, 0xF7, 0xE0, 0x00}, 12 * 256000 / 22050 * 4, 256000, 1, 0, 3, 0, 0, 0},
    {"mpeg25_l3_8k_8k", {0xFF, 0xE3, 0x18, 0xC0}, 72, 8000, 2, 0, 1, 2, 0, 3},
    {"free_format", {0xFF, 0xFB, 0x00, 0x00}, 0, 0, 1, 1, 1, 0, 0, 0},
    {"bad_bit_rate", {0xFF, 0xFB, 0xF0, 0x00}, 0, 0, 1, 1, 1, 0, 0, 0},
    {"reserved_rate", {0xFF, 0xFB, 0x9C, 0x00}, 0, 0, 1, 1, 1, 3, 0, 0},
    {"reserved_layer", {0xFF, 0xF9, 0x90, 0x00}, 0, 0, 1, 1, 0, 0, 0, 0},
    {"reserved_version", {0xFF, 0xEB, 0x90, 0x00}, 0, 0, 2, 1, 1, 0, 0, 0},
    {"no_sync", {0xFF, 0x7B, 0x90, 0x00}, 0, 0, 0, 0, 0, 0, 0, 0},
};

class Head : public ::testing::TestWithParam<HeadCase> {};

TEST_P(Head, Info2)
{
    const HeadCase &c = GetParam();
    mpegAudioHead head{};
    int bit_rate = -1;
    EXPECT_EQ(head_info2(c.bytes, 4, &head, &bit_rate), c.result);
    EXPECT_EQ(head_info2(c.bytes, 3, &head, &bit_rate), 0);
    if (c.result == 0) return;
    EXPECT_EQ(bit_rate, c.bit_rate);
    EXPECT_EQ(head.sync, c.sync);
    EXPECT_EQ(head.id, c.id);
    EXPECT_EQ(head.option, c.option);
    EXPECT_EQ(head.sr_index, c.sr_index);
    EXPECT_EQ(head.pad, c.pad);
    EXPECT_EQ(head.mode, c.mode);
    EXPECT_EQ(head.prot, c.bytes[1] & 1);
}

INSTANTIATE_TEST_SUITE_P(Engine, Head, ::testing::ValuesIn(kHeads),
                         [](const ::testing::TestParamInfo<HeadCase> &info) {
                             return std::string(info.param.name);
                         });

// The length walk's table stands for the rule and the same-stream check:
// for every stream kind and every header (bytes 1 and 2 whole, byte 3 in
// every mode and flag pattern), a word the table claims gets the rule's
// length when it is a frame of the stream, and 0 when it is not.
TEST(Engine, StreamLengthTableAgreesWithTheRule)
{
    for (unsigned s1 = 0xE0; s1 <= 0xFF; s1++) {
        for (unsigned sr = 0; sr < 3; sr++) {
            const unsigned char first[4] = {0xFF, (unsigned char)s1, (unsigned char)(0x90 | sr << 2), 0x00};
            mpegAudioHead stream;
            if (head_info2(first, 4, &stream, nullptr) <= 0) continue;
            mpegStreamLengths table;
            head_stream_lengths(&stream, &table);
            long claimed = 0;
            for (unsigned b1 = 0; b1 < 256; b1++) {
                for (unsigned b2 = 0; b2 < 256; b2++) {
                    for (unsigned b3 : {0x00u, 0x3Fu, 0x5Au, 0xC4u, 0xFFu}) {
                        const unsigned char h[4] = {0xFF, (unsigned char)b1, (unsigned char)b2, (unsigned char)b3};
                        const unsigned long word = 0xFF000000UL | b1 << 16 | b2 << 8 | b3;
                        if ((word & table.key_mask) != table.key) continue;
                        claimed++;
                        mpegAudioHead head;
                        long rule = head_frame_length(&head, head_info2(h, 4, &head, nullptr));
                        if (rule > 0 && !head_same_stream(&stream, &head)) rule = 0;
                        ASSERT_EQ(table.length[(b2 >> 1) & 1][b2 >> 4], rule)
                            << std::hex << s1 << " " << sr << ": " << b1 << " " << b2 << " " << b3;
                    }
                }
            }
            EXPECT_GT(claimed, 0);
        }
    }
}

TEST(Engine, Info3LooksAtEvenOffsetsOnly)
{
    std::vector<unsigned char> buf(64, 0);
    const unsigned char header[4] = {0xFF, 0xFB, 0x90, 0x00};
    std::copy(header, header + 4, buf.begin() + 9);    // odd: not seen
    mpegAudioHead head{};
    int bit_rate = 0, forward = -7;
    EXPECT_EQ(head_info3(buf.data(), (long)buf.size(), &head, &bit_rate, &forward), 0);
    EXPECT_EQ(forward, -7);
    std::copy(header, header + 4, buf.begin() + 20);
    EXPECT_EQ(head_info3(buf.data(), (long)buf.size(), &head, &bit_rate, &forward), 417);
    EXPECT_EQ(forward, 20);
    // The first candidate decides, valid or not.
    buf[4] = 0xFF;
    buf[5] = 0xE1;
    EXPECT_EQ(head_info3(buf.data(), (long)buf.size(), &head, &bit_rate, &forward), 0);
    EXPECT_EQ(forward, 4);
    // A candidate whose header runs past the bytes held is no header.
    EXPECT_EQ(head_info3(buf.data() + 20, 3, &head, &bit_rate, &forward), 0);
    EXPECT_EQ(forward, 0);
}

// One libmpg123 decoder serves both variants: setting one up leaves the
// other refusing frames instead of decoding them in the wrong format.
TEST(Engine, VariantsShareOneDecoder)
{
    std::vector<unsigned char> frame(417, 0);
    const unsigned char header[4] = {0xFF, 0xFB, 0x90, 0x00};
    std::copy(header, header + 4, frame.begin());
    mpegAudioHead head{};
    ASSERT_EQ(head_info2(frame.data(), 4, &head, nullptr), 417);
    std::vector<unsigned char> out(4608);
    ASSERT_NE(audio_decode_init(&head, 417, 0, 0, 0, 24000), 0);
    EXPECT_EQ(audio_decode(frame.data(), 417, out.data()).out_bytes, 4608);
    ASSERT_NE(audio_decode8_init(&head, 417, 0, 0, 4, 24000), 0);
    EXPECT_LE(audio_decode(frame.data(), 417, out.data()).out_bytes, 0);
    EXPECT_GT(audio_decode8(frame.data(), 417, out.data()).out_bytes, 0);
    ASSERT_NE(audio_decode_init(&head, 417, 0, 0, 0, 24000), 0);
    EXPECT_LE(audio_decode8(frame.data(), 417, out.data()).out_bytes, 0);
    const mpegAudioInOut r = audio_decode(frame.data(), 417, out.data());
    EXPECT_EQ(r.in_bytes, 417);
    EXPECT_EQ(r.out_bytes, 4608);
}

}  // namespace
