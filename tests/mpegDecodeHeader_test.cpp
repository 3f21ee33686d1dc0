// The decoder wrapper's first-frame search, Xing header, sizes, options,
// skipper and restart, and its handling of damaged and hostile input.
#include <gtest/gtest.h>

#include "guTestSupport.h"
#include "mpegDecode.h"
#include "mpegDecodeDriver.h"
#include "mpegFixtures.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using gutest::Bytes;
using gutest::DecoderPtr;

// MPEG-1 Layer III, no CRC, 128 kbit/s, 44.1 kHz, no padding, stereo:
// 417 bytes. An all-zero body decodes as silence.
const unsigned char kHeader128[4] = {0xFF, 0xFB, 0x90, 0x00};

Bytes frame(const unsigned char *header, size_t len)
{
    Bytes f(len, 0);
    std::memcpy(f.data(), header, 4);
    return f;
}

Bytes concat(const Bytes &a, const Bytes &b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

void putBE32(Bytes &b, size_t at, unsigned long v)
{
    b[at] = (unsigned char)(v >> 24);
    b[at + 1] = (unsigned char)(v >> 16);
    b[at + 2] = (unsigned char)(v >> 8);
    b[at + 3] = (unsigned char)v;
}

// A first frame carrying a Xing header at offset with the given flags.
Bytes xingFrame(const unsigned char *header, size_t len, size_t offset, unsigned long flags)
{
    Bytes f = frame(header, len);
    std::memcpy(f.data() + offset, "Xing", 4);
    putBE32(f, offset + 4, flags);
    size_t p = offset + 8;
    if (flags & 1) { putBE32(f, p, 1234); p += 4; }        // frames
    if (flags & 2) { putBE32(f, p, 567890); p += 4; }      // bytes
    if (flags & 4) {
        for (int i = 0; i < 100; i++) f[p + i] = (unsigned char)(i * 2);
        p += 100;
    }
    if (flags & 8) putBE32(f, p, 77);                      // VBR scale
    return f;
}

std::string scratch()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("mpegDecodeHeader_") + info->test_suite_name() + "_" + info->name();
    for (char &ch : name)
        if (ch == '/') ch = '_';
    return gutest::scratchDir(name);
}

struct SearchCase {
    const char *name;
    Bytes buffer;
    int result;
    long data_offset;   // with result 1
    long scanned;       // *len afterwards with result 0
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<SearchCase> searchCases()
{
    const Bytes f = frame(kHeader128, 417);
    Bytes no_ff(1000, 0x11);
    for (size_t i = 1; i < no_ff.size(); i += 2) no_ff[i] = 0xFF;
    const Bytes false_sync = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    return {
        {"at_start", f, 1, 0, 0},
        {"after_even_junk", concat(Bytes(10, 0x42), f), 1, 10, 0},
        {"after_false_syncs", concat(false_sync, f), 1, 6, 0},
        // The engine looks at even offsets only: a lone frame at an odd one is missed.
        {"odd_junk_hides_it", concat(Bytes(7, 0x42), f), 0, 0, 7 + 417},
        {"no_ff_at_even_offsets", no_ff, 0, 0, 1000},
        {"too_short", Bytes{0xFF, 0xFB, 0x90}, 0, 0, 2},
        {"empty", Bytes{}, 0, 0, 0},
    };
}

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsTheFirstFrame)
{
    const SearchCase &c = GetParam();
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    long len = (long)c.buffer.size();
    const Bytes held = c.buffer.empty() ? Bytes(1) : c.buffer;
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, held.data(), &len), c.result);
    if (c.result == 0) {
        EXPECT_EQ(len, c.scanned);
        return;
    }
    EXPECT_EQ(len, (long)c.buffer.size());
    mpegInfo info{};
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.data_offset, c.data_offset);
    EXPECT_EQ(decoder->buf_offset, c.data_offset);
    EXPECT_EQ(header.version, 1);
    EXPECT_EQ(header.layer, 1);
    EXPECT_EQ(header.prot, 1);
    EXPECT_EQ(header.bit_rate, 128000);
    EXPECT_EQ(header.samp_rate, 44100);
    EXPECT_EQ(header.mode, 0);
    EXPECT_EQ(decoder->frame_size, 417);
    EXPECT_EQ(decoder->xhead_flag, 0);
    EXPECT_EQ(decoder->toc, nullptr);
    EXPECT_EQ(info.max_frame_size, 418);
    EXPECT_EQ(info.max_output_size, 4608);
    EXPECT_EQ(info.num_channel, 2);
    EXPECT_EQ(info.samp_bit, 16);
    EXPECT_EQ(info.bit_rate, 128000);
}

INSTANTIATE_TEST_SUITE_P(Header, Search, ::testing::ValuesIn(searchCases()),
                         [](const ::testing::TestParamInfo<SearchCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(Xing, AllFourFields)
{
    const Bytes f = xingFrame(kHeader128, 417, 36, 0x0F);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    EXPECT_EQ(decoder->xhead_flag, 1);
    EXPECT_EQ(decoder->xing_mpeg1, 1);
    EXPECT_EQ(decoder->xing_samp_rate, 44100);
    EXPECT_EQ(decoder->xing_flags, 0x0F);
    EXPECT_EQ(decoder->xing_frames, 1234);
    EXPECT_EQ(decoder->xing_bytes, 567890);
    EXPECT_EQ(decoder->xing_vbr_scale, 77);
    ASSERT_EQ(decoder->toc, xing_toc);
    for (int i = 0; i < 100; i++) EXPECT_EQ(xing_toc[i], (unsigned char)(i * 2));
    mpegInfo info{};
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.max_frame_size, 92160000 / 44100 + 1);
    EXPECT_EQ(info.max_frame_size, 2090);
    EXPECT_EQ(info.max_output_size, 4608);
}

// The decoder read a stream with a table before: the table left in
// xing_toc is that stream's, not this one's.
TEST(Xing, FramesAndBytesOnly)
{
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    const Bytes with_toc = xingFrame(kHeader128, 417, 36, 0x0F);
    long len = (long)with_toc.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, with_toc.data(), &len), 1);
    ASSERT_EQ(decoder->toc, xing_toc);
    std::memset(xing_toc, 0xAB, sizeof(xing_toc));
    const Bytes f = xingFrame(kHeader128, 417, 36, 0x03);
    len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    EXPECT_EQ(decoder->xhead_flag, 1);
    EXPECT_EQ(decoder->xing_frames, 1234);
    EXPECT_EQ(decoder->xing_bytes, 567890);
    EXPECT_EQ(decoder->xing_vbr_scale, -1);
    EXPECT_EQ(decoder->toc, nullptr);
    for (unsigned char b : xing_toc) EXPECT_EQ(b, 0xAB);
}

struct XingPlace {
    const char *name;
    unsigned char header[4];
    size_t length;
    size_t offset;
    int samp_rate;
    long max_frame_size;
};

void PrintTo(const XingPlace &c, std::ostream *os)
{
    *os << c.name;
}

const XingPlace kPlaces[] = {
    {"mpeg1_mono", {0xFF, 0xFB, 0x90, 0xC0}, 417, 21, 44100, 2090},
    {"mpeg2_stereo", {0xFF, 0xF3, 0x84, 0x00}, 208, 21, 24000, 46080000 / 24000 + 1},
    {"mpeg2_mono", {0xFF, 0xF3, 0x84, 0xC0}, 208, 13, 24000, 46080000 / 24000 + 1},
    {"mpeg25_stereo", {0xFF, 0xE3, 0x84, 0x00}, 418, 21, 24000, 23040000 / 12000 + 1},
    {"mpeg1_layer2", {0xFF, 0xFD, 0x94, 0x00}, 417, 36, 48000, 110592000 / 48000 + 1},
    {"mpeg1_layer1", {0xFF, 0xFF, 0x90, 0x00}, 312, 36, 44100, 10752000 / 44100 * 4 + 4},
    {"mpeg2_layer1", {0xFF, 0xF7, 0x84, 0x00}, 256, 21, 24000, 6144000 / 24000 * 4 + 4},
};

class XingAt : public ::testing::TestWithParam<XingPlace> {};

TEST_P(XingAt, ItsVersionAndModeOffset)
{
    const XingPlace &c = GetParam();
    const Bytes f = xingFrame(c.header, c.length, c.offset, 0x0F);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    EXPECT_EQ(decoder->xhead_flag, 1);
    EXPECT_EQ(decoder->xing_samp_rate, c.samp_rate);
    mpegInfo info{};
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.max_frame_size, c.max_frame_size);
    // The tag one byte off is no Xing header.
    const Bytes off = xingFrame(c.header, c.length, c.offset + 1, 0x0F);
    len = (long)off.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, off.data(), &len), 1);
    EXPECT_EQ(decoder->xhead_flag, 0);
    EXPECT_EQ(decoder->toc, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Header, XingAt, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<XingPlace> &info) {
                             return std::string(info.param.name);
                         });

TEST(Xing, CutByTheBufferCountsAsAbsent)
{
    const Bytes f = xingFrame(kHeader128, 417, 36, 0x0F);
    for (long held : {36L + 4, 36L + 8 + 8 + 50, 36L + 8 + 8 + 100 + 3}) {
        const Bytes part(f.begin(), f.begin() + held);
        DecoderPtr decoder(mpegOpenDecoder());
        mpegHeader header{};
        long len = held;
        ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, part.data(), &len), 1);
        EXPECT_EQ(decoder->xhead_flag, 0) << held;
    }
}

TEST(Options, SetAndGet)
{
    DecoderPtr decoder(mpegOpenDecoder());
    mpegDecodeOption o{};
    ASSERT_EQ(mpegGetDecodeOption(decoder.get(), &o), 1);
    EXPECT_EQ(o.mask, 0x3e);
    EXPECT_EQ(o.decode8_flag, 0);
    EXPECT_EQ(o.decode8_code, 1);
    EXPECT_EQ(o.convert_code, 0);
    EXPECT_EQ(o.reduction_code, 0);
    EXPECT_EQ(o.freq_limit, 24000);

    mpegDecodeOption set{0, 1, 3, 2, 1, 9000};
    ASSERT_EQ(mpegSetDecodeOption(decoder.get(), &set), 1);   // mask 0: nothing
    mpegGetDecodeOption(decoder.get(), &o);
    EXPECT_EQ(o.decode8_flag, 0);
    EXPECT_EQ(o.freq_limit, 24000);
    set.mask = 0x02 | 0x08;
    mpegSetDecodeOption(decoder.get(), &set);
    mpegGetDecodeOption(decoder.get(), &o);
    EXPECT_EQ(o.decode8_flag, 1);
    EXPECT_EQ(o.decode8_code, 1);
    EXPECT_EQ(o.convert_code, 2);
    EXPECT_EQ(o.reduction_code, 0);
    set.mask = 0x3e;
    mpegSetDecodeOption(decoder.get(), &set);
    mpegGetDecodeOption(decoder.get(), &o);
    EXPECT_EQ(o.mask, 0x3e);
    EXPECT_EQ(o.decode8_code, 3);
    EXPECT_EQ(o.reduction_code, 1);
    EXPECT_EQ(o.freq_limit, 9000);
    set.mask = 0x20;
    set.freq_limit = 0;   // not above 0: the limit stays
    mpegSetDecodeOption(decoder.get(), &set);
    mpegGetDecodeOption(decoder.get(), &o);
    EXPECT_EQ(o.freq_limit, 9000);
    EXPECT_EQ(mpegSetDecodeOption(nullptr, &set), 0);
    EXPECT_EQ(mpegSetDecodeOption(decoder.get(), nullptr), 0);
    EXPECT_EQ(mpegGetDecodeOption(nullptr, &o), 0);
    EXPECT_EQ(mpegGetDecodeOption(decoder.get(), nullptr), 0);
}

TEST(Decoder, NullArguments)
{
    DecoderPtr decoder(mpegOpenDecoder());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->frame_count, 0);
    EXPECT_EQ(decoder->integer_flag, 0);
    const Bytes f = frame(kHeader128, 417);
    unsigned char out[4608];
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)f.size();
    EXPECT_EQ(mpegCloseDecoder(nullptr), 0);
    EXPECT_EQ(mpegDecodeHeader(nullptr, &header, f.data(), &len), 0);
    EXPECT_EQ(mpegDecodeHeader(decoder.get(), nullptr, f.data(), &len), 0);
    EXPECT_EQ(mpegDecodeHeader(decoder.get(), &header, nullptr, &len), 0);
    EXPECT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), nullptr), 0);
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    EXPECT_EQ(mpegGetDecodeInfo(nullptr, &header, &info), 0);
    EXPECT_EQ(mpegGetDecodeInfo(decoder.get(), nullptr, &info), 0);
    EXPECT_EQ(mpegGetDecodeInfo(decoder.get(), &header, nullptr), 0);
    long nin = len;
    EXPECT_EQ(mpegDecodeFrame(nullptr, &header, f.data(), &nin, out), -1);
    EXPECT_EQ(mpegDecodeFrame(decoder.get(), &header, nullptr, &nin, out), -1);
    EXPECT_EQ(mpegDecodeFrame(decoder.get(), &header, f.data(), nullptr, out), -1);
    EXPECT_EQ(mpegDecodeFrame(decoder.get(), &header, f.data(), &nin, nullptr), -1);
    EXPECT_EQ(mpegDecodeSkipFrame(nullptr, &header, f.data(), &nin), -1);
    EXPECT_EQ(mpegDecodeSkipFrame(decoder.get(), &header, nullptr, &nin), -1);
    EXPECT_EQ(mpegDecodeSkipFrame(decoder.get(), &header, f.data(), nullptr), -1);
    EXPECT_EQ(mpegDecodeReset(nullptr), 0);
}

struct Refusal {
    const char *name;
    mpegDecodeOption option;
};

void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

const Refusal kRefusals[] = {
    {"convert_code_4", {0x08, 0, 1, 4, 0, 0}},
    {"convert_code_16", {0x08, 0, 1, 16, 0, 0}},
    {"convert_code_negative", {0x08, 0, 1, -1, 0, 0}},
    {"reduction_code_3", {0x10, 0, 1, 0, 3, 0}},
    {"decode8_code_0", {0x06, 1, 0, 0, 0, 0}},
    {"decode8_code_4", {0x06, 1, 4, 0, 0, 0}},
    {"decode8_code_huge", {0x06, 1, 0x7fffffff, 0, 0, 0}},
    {"decode8_convert_code_5", {0x0e, 1, 1, 5, 0, 0}},
    {"decode8_reduction_code_3", {0x12, 1, 1, 0, 3, 0}},
    {"decode8_reduction_code_huge", {0x12, 1, 1, 0, 1000, 0}},
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// Option values no variant knows leave the engine refusing the stream, with
// the buffer counted as not scanned.
TEST_P(Refused, UnknownOptionValues)
{
    const Bytes f = frame(kHeader128, 417);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegSetDecodeOption(decoder.get(), &GetParam().option);
    mpegHeader header{};
    long len = (long)f.size();
    EXPECT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 0);
    EXPECT_EQ(len, (long)f.size());
}

INSTANTIATE_TEST_SUITE_P(Header, Refused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.name);
                         });

TEST(Decoder, SelectsTheEngineEntry)
{
    const Bytes f = frame(kHeader128, 417);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    EXPECT_EQ(mpeg_audio, &mpeg_audio_table[0]);
    EXPECT_EQ(decoder->engine_convert, 0);
    mpegDecodeOption o{0x0e, 1, 3, 9, 0, 0};
    mpegSetDecodeOption(decoder.get(), &o);
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    EXPECT_EQ(mpeg_audio, &mpeg_audio_table[1]);
    EXPECT_EQ(decoder->engine_convert, 3 * 4 + 1);  // the 8-bit switch left out
    mpegInfo info{};
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.samp_rate, 8000);
    EXPECT_EQ(info.samp_bit, 8);
    EXPECT_EQ(info.num_channel, 1);
}

// Options changed after set-up take effect at the next stream, not at a restart.
TEST(Decoder, ResetKeepsTheStreamsSetUp)
{
    const Bytes f = frame(kHeader128, 417);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegDecodeOption o{0x30, 0, 1, 0, 1, 4000};
    mpegSetDecodeOption(decoder.get(), &o);
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.samp_rate, 22050);
    EXPECT_EQ(header.samp_rate, 44100);
    o.reduction_code = 0;
    mpegSetDecodeOption(decoder.get(), &o);
    ASSERT_EQ(mpegDecodeReset(decoder.get()), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.samp_rate, 22050);
    std::vector<unsigned char> out((size_t)info.max_output_size);
    long nin = len;
    EXPECT_EQ(mpegDecodeFrame(decoder.get(), &header, f.data(), &nin, out.data()), 2304);
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.samp_rate, 44100);
}

// 8-bit output of the floating-point variant gives a byte a value; skipped
// frames count what decoded ones give.
TEST(Decoder, EightBitOutputSizes)
{
    const Bytes f = frame(kHeader128, 417);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegDecodeOption o{0x08, 0, 1, 8, 0, 0};
    mpegSetDecodeOption(decoder.get(), &o);
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    EXPECT_EQ(info.samp_bit, 8);
    EXPECT_EQ(info.max_output_size, 4608);
    std::vector<unsigned char> out((size_t)info.max_output_size);
    long nin = len;
    EXPECT_EQ(mpegDecodeFrame(decoder.get(), &header, f.data(), &nin, out.data()), 2304);
    EXPECT_EQ(out[0], 0x80);   // unsigned silence
    nin = len;
    EXPECT_EQ(mpegDecodeSkipFrame(decoder.get(), &header, f.data(), &nin), 2304);
}

TEST(Decoder, SilentFrameDecodesAndCounts)
{
    const Bytes f = frame(kHeader128, 417);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    std::vector<unsigned char> out((size_t)info.max_output_size, 0x55);
    long nin = len;
    EXPECT_EQ(mpegDecodeFrame(decoder.get(), &header, f.data(), &nin, out.data()), 4608);
    EXPECT_EQ(nin, 417);
    EXPECT_EQ(decoder->frame_count, 1);
    for (unsigned char b : out) ASSERT_EQ(b, 0);
}

// The frame at in is refused when it runs past the bytes held, and nothing
// beyond them is read (the sanitizer build checks the exact-size buffer).
TEST(Decoder, FrameRunningPastTheBytesHeldIsRefused)
{
    const Bytes f = frame(kHeader128, 417);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    std::vector<unsigned char> out((size_t)info.max_output_size);
    for (long held : {416L, 100L, 4L, 3L, 1L, 0L, -5L}) {
        const Bytes part(f.begin(), f.begin() + std::max(held, 1L));
        long nin = held;
        EXPECT_LE(mpegDecodeFrame(decoder.get(), &header, part.data(), &nin, out.data()), 0)
            << held;
        // With its header held, the caller learns the bytes the frame needs.
        EXPECT_EQ(nin, held >= 4 ? 417 : 0) << held;
        nin = held;
        EXPECT_EQ(mpegDecodeSkipFrame(decoder.get(), &header, part.data(), &nin), held >= 2 ? 0 : -1)
            << held;
        if (held >= 4) {
            EXPECT_EQ(nin, 417) << held;
        }
    }
    EXPECT_EQ(decoder->frame_count, 0);
    // The padding slot counts: a padded frame needs 418 bytes.
    const unsigned char padded[4] = {0xFF, 0xFB, 0x92, 0x00};
    const Bytes p = frame(padded, 418);
    const Bytes cut(p.begin(), p.begin() + 417);
    long nin = 417;
    EXPECT_LE(mpegDecodeFrame(decoder.get(), &header, cut.data(), &nin, out.data()), 0);
    EXPECT_EQ(nin, 418);
    nin = 418;
    EXPECT_EQ(mpegDecodeFrame(decoder.get(), &header, p.data(), &nin, out.data()), 4608);
    EXPECT_EQ(nin, 418);
}

TEST(Skip, MeasuresFramesByTheirHeaders)
{
    DecoderPtr decoder(mpegOpenDecoder());
    const Bytes f = frame(kHeader128, 417);
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)f.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, f.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    struct Case {
        Bytes bytes;
        long result;
        long length;
    } cases[] = {
        {Bytes{0xFF, 0xFB, 0x90, 0x00}, 4608, 417},
        {Bytes{0xFF, 0xFB, 0x92, 0x00}, 4608, 418},          // padding slot
        {Bytes{0xFF, 0xFB, 0xE0, 0x00}, 4608, 1044},         // 320 kbit/s
        {Bytes{0xFF, 0xFF, 0x82, 0x00}, 4608, 12 * 256000 / 44100 * 4 + 4},  // Layer I, padded
        {Bytes{0xFF, 0xE3, 0x84, 0x00}, 4608, 72 * 64000 / 12000},  // MPEG-2.5
        {Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 0, -1},               // sync, invalid header
        {Bytes{0xFF, 0xFB, 0x90}, 0, -1},                     // header cut short
        {Bytes{0xFF, 0x1B, 0x90, 0x00}, -1, -1},              // no sync
        {Bytes{0xFE, 0xFB, 0x90, 0x00}, -1, -1},
        {Bytes{0xFF}, -1, -1},
    };
    long count = decoder->frame_count;
    for (const Case &c : cases) {
        Bytes held = c.bytes;
        if (c.length > 0) held.resize((size_t)c.length);   // the whole frame is held
        long nin = (long)held.size();
        EXPECT_EQ(mpegDecodeSkipFrame(decoder.get(), &header, held.data(), &nin), c.result);
        if (c.length > 0) {
            EXPECT_EQ(nin, c.length);
            count++;
        }
        EXPECT_EQ(decoder->frame_count, count);
    }
    // The stream's first header stays for restarts.
    EXPECT_EQ(decoder->head.br_index, 9);
    EXPECT_EQ(mpegDecodeReset(decoder.get()), 1);
    EXPECT_EQ(decoder->frame_count, 0);
}

struct WalkCase {
    const char *name;
    long rate;
    int channels;
    std::vector<std::string> lame;
    long output_size;
};

void PrintTo(const WalkCase &c, std::ostream *os)
{
    *os << c.name;
}

const WalkCase kWalks[] = {
    {"vbr_without_xing", 44100, 2, {"-V", "2", "-t"}, 4608},
    {"vbr_with_xing", 44100, 2, {"-V", "2"}, 4608},
    {"mpeg25_cbr", 8000, 1, {"-b", "16", "-t"}, 1152},
    {"mpeg25_vbr", 11025, 2, {"-V", "6", "-t"}, 2304},
};

class SkipWalk : public ::testing::TestWithParam<WalkCase> {};

// Every frame measured by its own header, the first frame's size being no
// guide in a variable-bit-rate stream.
TEST_P(SkipWalk, FollowsEveryFrame)
{
    const WalkCase &c = GetParam();
    const std::string dir = scratch();
    const std::string wav = gutest::writeTestWav(dir, c.name, c.rate, c.channels, 1.5);
    const std::string path = gutest::lameEncode(dir, std::string(c.name) + ".mp3", wav, c.lame);
    ASSERT_FALSE(path.empty());
    const std::string file = gutest::readFile(path);
    const Bytes bytes = gutest::toBytes(file);
    DecoderPtr decoder(mpegOpenDecoder());
    mpegHeader header{};
    mpegInfo info{};
    long len = (long)bytes.size();
    ASSERT_EQ(mpegDecodeHeader(decoder.get(), &header, bytes.data(), &len), 1);
    ASSERT_EQ(mpegGetDecodeInfo(decoder.get(), &header, &info), 1);
    const std::vector<size_t> offsets = gutest::frameOffsets(file, (size_t)info.data_offset);
    ASSERT_GT(offsets.size(), 10u);
    std::vector<long> sizes;
    for (size_t i = 0; i + 1 < offsets.size(); i++)
        sizes.push_back((long)(offsets[i + 1] - offsets[i]));
    if (std::string(c.name).find("vbr") != std::string::npos) {
        EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()),
                  *std::min_element(sizes.begin(), sizes.end()));
    }
    long pos = info.data_offset;
    size_t walked = 0;
    while (pos < (long)bytes.size()) {
        long nin = (long)bytes.size() - pos;
        const long r = mpegDecodeSkipFrame(decoder.get(), &header, bytes.data() + pos, &nin);
        if (r <= 0) break;
        EXPECT_EQ(r, c.output_size);
        ASSERT_LT(walked, offsets.size());
        EXPECT_EQ(pos, (long)offsets[walked]);
        pos += nin;
        walked++;
    }
    EXPECT_EQ(walked, offsets.size());
    EXPECT_EQ(decoder->frame_count, (long)walked);
    // Restart after the walk decodes the stream from its first frame alike.
    const std::string before = gutest::decodeWithWrapper(decoder.get(), bytes).pcm;
    ASSERT_EQ(mpegDecodeReset(decoder.get()), 1);
    EXPECT_EQ(decoder->frame_count, 0);
    std::vector<unsigned char> out((size_t)info.max_output_size);
    std::string after;
    pos = info.data_offset;
    while (pos < (long)bytes.size()) {
        long nin = (long)bytes.size() - pos;
        const long n = mpegDecodeFrame(decoder.get(), &header, bytes.data() + pos, &nin, out.data());
        if (n <= 0) break;
        after.append(reinterpret_cast<const char *>(out.data()), (size_t)n);
        pos += nin;
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
}

INSTANTIATE_TEST_SUITE_P(Header, SkipWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase> &info) {
                             return std::string(info.param.name);
                         });

// A frame of another kind (here a 32 kHz frame inside a 44.1 kHz stream) is
// not fed to libmpg123: it stands as a frame of silence and the stream goes on.
TEST(Damage, FrameOfAnotherStreamGivesSilence)
{
    const std::string dir = scratch();
    const std::string wav44 = gutest::writeTestWav(dir, "a", 44100, 2, 1.0);
    const std::string wav32 = gutest::writeTestWav(dir, "b", 32000, 2, 0.3);
    const std::string a = gutest::twolameEncode(dir, "a.mp2", wav44, {"-b", "192"});
    const std::string b = gutest::twolameEncode(dir, "b.mp2", wav32, {"-b", "192"});
    const std::string fa = gutest::readFile(a), fb = gutest::readFile(b);
    const std::vector<size_t> oa = gutest::frameOffsets(fa), ob = gutest::frameOffsets(fb);
    ASSERT_GT(oa.size(), 20u);
    ASSERT_GT(ob.size(), 2u);
    const size_t cut = oa[10];
    const std::string foreign = fb.substr(ob[1], ob[2] - ob[1]);
    const std::string spliced = fa.substr(0, cut) + foreign + fa.substr(cut);
    const gutest::DecodedStream s = gutest::decodeWithWrapper(
        DecoderPtr(mpegOpenDecoder()).get(), gutest::toBytes(spliced));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ((size_t)s.frames, oa.size() + 1);
    const std::string ref = gutest::mpg123DecodeRaw(a, {"-e", "s16"});
    const size_t frame_bytes = 1152 * 2 * 2;
    ASSERT_EQ(s.pcm.size(), ref.size() + frame_bytes);
    EXPECT_TRUE(s.pcm.compare(0, 10 * frame_bytes, ref, 0, 10 * frame_bytes) == 0);
    EXPECT_EQ(s.pcm.substr(10 * frame_bytes, frame_bytes), std::string(frame_bytes, '\0'));
    EXPECT_TRUE(s.pcm.compare(11 * frame_bytes, std::string::npos, ref, 10 * frame_bytes,
                              std::string::npos) == 0);
}

TEST(Damage, TruncatedLastFrameFails)
{
    const std::string dir = scratch();
    const std::string wav = gutest::writeTestWav(dir, "t", 44100, 2, 0.5);
    const std::string path = gutest::lameEncode(dir, "t.mp3", wav, {"-b", "128", "-t"});
    const std::string file = gutest::readFile(path);
    const std::vector<size_t> offsets = gutest::frameOffsets(file);
    ASSERT_GT(offsets.size(), 5u);
    for (size_t keep : {(size_t)3, (size_t)100, (size_t)416}) {
        const std::string cut = file.substr(0, offsets.back() + keep);
        const gutest::DecodedStream s = gutest::decodeWithWrapper(
            DecoderPtr(mpegOpenDecoder()).get(), gutest::toBytes(cut));
        ASSERT_TRUE(s.ok);
        EXPECT_EQ((size_t)s.frames, offsets.size() - 1) << keep;
        EXPECT_LE(s.last_result, 0);
    }
}

// Random bytes, and runs of frames with valid headers over random bodies,
// only have to fail cleanly: no read or write out of bounds, output within
// its limit, and the stream stays usable.
TEST(Damage, RandomBytes)
{
    std::mt19937 rng(4711);
    const unsigned char headers[][4] = {
        {0xFF, 0xFB, 0x90, 0x00}, {0xFF, 0xFD, 0x94, 0x00}, {0xFF, 0xFF, 0x90, 0x00},
        {0xFF, 0xF3, 0x84, 0x40}, {0xFF, 0xE3, 0x84, 0xC0}, {0xFF, 0xF5, 0x84, 0x00},
        {0xFF, 0xFA, 0x90, 0x00}, {0xFF, 0xFB, 0x52, 0xC4},
    };
    const size_t kinds = sizeof(headers) / sizeof(headers[0]);
    long decoded = 0;
    for (int round = 0; round < 160; round++) {
        Bytes bytes;
        if (round % 4 == 0) {
            bytes.resize(1 + rng() % 6000);
            for (unsigned char &b : bytes) b = (unsigned char)rng();
        } else {
            // Mostly one kind, now and then another.
            const size_t kind = (size_t)round % kinds;
            for (int i = 0; i < 12; i++) {
                const unsigned char *h = headers[rng() % 8 == 0 ? rng() % kinds : kind];
                mpegAudioHead head;
                const long length = head_info2(h, 4, &head, nullptr) + (head.pad ? 1 : 0);
                ASSERT_GT(length, 4);
                const size_t at = bytes.size();
                bytes.resize(at + (size_t)length);
                std::memcpy(bytes.data() + at, h, 4);
                for (long j = 4; j < length; j++) bytes[at + (size_t)j] = (unsigned char)rng();
            }
            bytes.resize(bytes.size() - rng() % 300);
        }
        DecoderPtr decoder(mpegOpenDecoder());
        mpegDecodeOption o{0x3e, (int)(rng() % 2), 1 + (int)(rng() % 3), (int)(rng() % 4),
                           (int)(rng() % 3), 3000 + (long)(rng() % 20000)};
        mpegSetDecodeOption(decoder.get(), &o);
        const gutest::DecodedStream s = gutest::decodeWithWrapper(decoder.get(), bytes);
        if (s.info.max_output_size > 0) {
            EXPECT_TRUE(s.ok) << round;
        }
        decoded += s.frames;
        long pos = 0;
        while (pos < (long)bytes.size()) {
            long nin = (long)bytes.size() - pos;
            if (mpegDecodeSkipFrame(decoder.get(), &s.header, bytes.data() + pos, &nin) <= 0) break;
            pos += nin;
        }
    }
    EXPECT_GT(decoded, 200);
}

}  // namespace
