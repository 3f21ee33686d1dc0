// Decoder options through the wrapper: rate reduction, channel handling,
// 8-bit output, the frequency limit and the 8-kHz variant, checked against
// mpg123 where it offers the same and by measurement where it does not.
#include <gtest/gtest.h>

#include "guTestSupport.h"
#include "mpegDecode.h"
#include "mpegDecodeDriver.h"
#include "mpegFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using gutest::DecodedStream;

// Scratch directory of the running test, named after its suite and test. Parameterised names
// contain slashes, which become underscores so that the name stays one path component:
// "Decoder/Options" with "MatchMpg123/half_rate" gives
// "mpegDecodeOption_Decoder_Options_MatchMpg123_half_rate". Call it from inside a test body,
// because googletest has no current test info elsewhere.
std::string scratch()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("mpegDecodeOption_") + info->test_suite_name() + "_" + info->name();
    for (char &ch : name)
        if (ch == '/') ch = '_';
    return gutest::scratchDir(name);
}

// The source streams the options are tried on.
std::string makeStream(const std::string &dir, const std::string &kind)
{
    // "-t" leaves out the tag frame and "-m s" codes plain stereo. The second matters for the
    // single-channel tests: with left and right coded separately, a tone of one channel has no
    // reason to turn up in the other.
    if (kind == "l3_44k") {
        const std::string wav = gutest::writeTestWav(dir, kind, 44100, 2, 1.5);
        return gutest::lameEncode(dir, kind + ".mp3", wav, {"-b", "160", "-t", "-m", "s"});
    }
    if (kind == "l3_24k") {
        const std::string wav = gutest::writeTestWav(dir, kind, 24000, 2, 1.5);
        return gutest::lameEncode(dir, kind + ".mp3", wav, {"-b", "64", "-t", "-m", "s"});
    }
    if (kind == "l3_11k") {
        const std::string wav = gutest::writeTestWav(dir, kind, 11025, 2, 1.5);
        return gutest::lameEncode(dir, kind + ".mp3", wav, {"-b", "32", "-t", "-m", "s"});
    }
    // Whatever kind was not matched above ends here, so a new kind needs its own branch before
    // this line or it silently becomes 48 kHz Layer II.
    const std::string wav = gutest::writeTestWav(dir, kind, 48000, 2, 1.5);
    return gutest::twolameEncode(dir, kind + ".mp2", wav, {"-b", "256", "-m", "s"});
}

// Fills the option block in the order of its fields. The mask says which fields count: the tests
// below pass 0x02 for decode8_flag, 0x04 for decode8_code, 0x08 for convert_code, 0x10 for
// reduction_code and 0x20 for freq_limit, and add the bits up, as in 0x18 for channel handling
// with rate reduction.
mpegDecodeOption option(long mask, int flag, int code, int convert, int reduction, long limit)
{
    mpegDecodeOption o{};
    o.mask = mask;
    o.decode8_flag = flag;
    o.decode8_code = code;
    o.convert_code = convert;
    o.reduction_code = reduction;
    o.freq_limit = limit;
    return o;
}

// One row pairs the wrapper's two codes with the mpg123 switches that ask for the same output. The
// last three fields are what the wrapper must report in its info about that output.
struct OptionCase {
    const char *name;
    const char *stream;
    int convert_code;
    int reduction_code;
    std::vector<std::string> mpg123_options;
    long rate;
    int channels;
    int bits;
};

// googletest finds this overload through the argument's namespace and prints the row's name in
// failure messages instead of its raw bytes.
void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

// The reduction code halves the rate that many times, rounding down: 44100 gives 11025 with code
// 2, and 11025 gives 5512 with code 1. Convert codes 1, 2 and 3 give the mix, left and right; 8
// asks for 8-bit output and adds to them, so 9 is an 8-bit mono mix.
const OptionCase kOptionCases[] = {
    {"half_rate", "l3_44k", 0, 1, {"-2"}, 22050, 2, 16},
    {"quarter_rate", "l3_44k", 0, 2, {"-4"}, 11025, 2, 16},
    {"quarter_rate_layer2", "l2_48k", 0, 2, {"-4"}, 12000, 2, 16},
    // Rates no MPEG version codes: libmpg123's forced-rate synthesis.
    {"quarter_of_24k", "l3_24k", 0, 2, {"-r", "6000", "--resample", "ntom"}, 6000, 2, 16},
    {"half_of_11k", "l3_11k", 0, 1, {"-r", "5512", "--resample", "ntom"}, 5512, 2, 16},
    {"mono_mix", "l3_44k", 1, 0, {"-m"}, 44100, 1, 16},
    {"left_only", "l3_44k", 2, 0, {"-0"}, 44100, 1, 16},
    {"right_only", "l2_48k", 3, 0, {"-1"}, 48000, 1, 16},
    {"eight_bit", "l3_44k", 8, 0, {"-e", "u8"}, 44100, 2, 8},
    {"eight_bit_mono_half", "l2_48k", 9, 1, {"-e", "u8", "-m", "-2"}, 24000, 1, 8},
};

class Options : public ::testing::TestWithParam<OptionCase> {};

// Decodes one stream twice, through the wrapper with the row's options and with mpg123, then
// compares format, length and samples. The format checks come first, because the row's sample
// width decides how both outputs are turned back into 16-bit values for the SNR.
TEST_P(Options, MatchMpg123)
{
    const OptionCase &c = GetParam();
    const std::string dir = scratch();
    const std::string path = makeStream(dir, c.stream);
    ASSERT_FALSE(path.empty());
    const mpegDecodeOption o = option(0x18, 0, 0, c.convert_code, c.reduction_code, 0);
    const DecodedStream s = gutest::decodeFileWithWrapper(path, &o);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.info.samp_rate, c.rate);
    // The header keeps the coded rate, also where halving rounded down.
    const std::string kind = c.stream;
    // The coded rate follows from the stream's name, since the row's own rate is the reduced one.
    // For half_of_11k the header must say 11025 while the info says 5512.
    const long coded = kind == "l3_44k" ? 44100 : kind == "l3_24k" ? 24000
                       : kind == "l3_11k" ? 11025 : 48000;
    EXPECT_EQ(s.header.samp_rate, coded);
    EXPECT_EQ(s.info.num_channel, c.channels);
    EXPECT_EQ(s.info.samp_bit, c.bits);
    // In this wrapper's numbering layer 1 is Layer III and version 1 is MPEG-1. Layer III of the
    // lower versions has 576 samples per channel in a frame; the other streams used here have
    // 1152.
    const long spf = s.header.layer == 1 && s.header.version != 1 ? 576 : 1152;
    // The factor 2 is two bytes per value and holds for the 8-bit rows too. The quarter_rate row
    // expects (1152 >> 2) * 2 * 2 = 1152 bytes, while eight_bit expects 1152 * 2 * 2 = 4608
    // although its values are one byte wide.
    EXPECT_EQ(s.info.max_output_size, (spf >> c.reduction_code) * c.channels * 2);
    std::vector<std::string> ref_options = c.mpg123_options;
    // The 8-bit rows bring their own "-e u8", so the 16-bit encoding is asked for just where the
    // row does not name one.
    if (c.bits == 16) ref_options.insert(ref_options.begin(), {"-e", "s16"});
    const std::string ref = gutest::mpg123DecodeRaw(path, ref_options);
    ASSERT_FALSE(ref.empty());
    // The SNR compares samples at equal positions, so the lengths have to agree first. This also
    // catches a frame lost or added at either end of the stream.
    ASSERT_EQ(s.pcm.size(), ref.size());
    EXPECT_GE(gutest::snrDb(gutest::pcmToS16(ref, c.bits), gutest::pcmToS16(s.pcm, c.bits)), 90.0);
}

// The row's name becomes the end of the test's name. googletest accepts letters, digits and
// underscores there and wants the names unique, which holds for new rows as well.
INSTANTIATE_TEST_SUITE_P(Decoder, Options, ::testing::ValuesIn(kOptionCases),
                         [](const ::testing::TestParamInfo<OptionCase> &info) {
                             return std::string(info.param.name);
                         });

// Left carries 440 Hz, right 1000 Hz; each single-channel code keeps its
// channel's tone at its level and drops the other's.
TEST(Options, LeftAndRightAreTheCodedChannels)
{
    const std::string dir = scratch();
    const std::string path = makeStream(dir, "l3_44k");
    const std::vector<int16_t> both = gutest::toS16(gutest::decodeFileWithWrapper(path).pcm);
    const double tone[2] = {440.0, 1000.0};
    for (int ch = 0; ch < 2; ch++) {
        // Code 2 keeps the left channel and code 3 the right, so 2 + ch follows the channel index.
        const mpegDecodeOption o = option(0x08, 0, 0, 2 + ch, 0, 0);
        const std::vector<int16_t> one = gutest::toS16(gutest::decodeFileWithWrapper(path, &o).pcm);
        // One channel carries half as many values as the interleaved stereo decode of the same
        // frames.
        ASSERT_EQ(one.size() * 2, both.size());
        // The single-channel output is read as channel 0 of 1, the reference as channel ch of 2.
        // The kept tone may differ by half a decibel; the other channel's tone must lie at least
        // 40 dB below its level in the stereo decode.
        EXPECT_NEAR(gutest::tonePowerDb(one, 1, 0, 44100, tone[ch]),
                    gutest::tonePowerDb(both, 2, ch, 44100, tone[ch]), 0.5);
        EXPECT_LT(gutest::tonePowerDb(one, 1, 0, 44100, tone[1 - ch]),
                  gutest::tonePowerDb(both, 2, 1 - ch, 44100, tone[1 - ch]) - 40.0);
    }
}

// 24 kHz / 4 is no coded rate; the quarter-rate synthesis still drops what
// lies above 3 kHz rather than folding it (right: 3429 Hz would fold to 2571).
TEST(Options, QuarterRateOfAnUncodedRateDoesNotFold)
{
    const std::string dir = scratch();
    const std::string path = makeStream(dir, "l3_24k");
    const std::vector<int16_t> full = gutest::toS16(gutest::decodeFileWithWrapper(path).pcm);
    // Mask 0x10 names the reduction alone. Code 2 takes 24000 Hz down to 6000 Hz, whose upper edge
    // is 3000 Hz.
    const mpegDecodeOption o = option(0x10, 0, 0, 0, 2, 0);
    const DecodedStream s = gutest::decodeFileWithWrapper(path, &o);
    ASSERT_TRUE(s.ok);
    const std::vector<int16_t> quarter = gutest::toS16(s.pcm);
    // The right channel's upper tone lies at 24000 / 7 = 3428.6 Hz. Mirrored at 3000 Hz it would
    // appear at 6000 - 3428.6 = 2571.4 Hz.
    const double folded = 6000.0 - 24000.0 / 7.0;
    // The full-rate decode has its own level at the folded frequency, so that level plus 6 dB is
    // the bound rather than silence. The second check shows that the 1000 Hz tone survives, which
    // an empty output would fail.
    EXPECT_LT(gutest::tonePowerDb(quarter, 2, 1, 6000, folded),
              gutest::tonePowerDb(full, 2, 1, 24000, folded) + 6.0);
    EXPECT_NEAR(gutest::tonePowerDb(quarter, 2, 1, 6000, 1000.0),
                gutest::tonePowerDb(full, 2, 1, 24000, 1000.0), 0.5);
}

// Puts one tone below and one above the limit on each channel. Subbands are 44100 / 64 = 689 Hz
// wide, so 5000 Hz falls into subband 7, the low tones into 0 and 1, and 6300 and 8820 Hz into 9
// and 12, clear of the band that the limit cuts through.
TEST(Options, FrequencyLimitRemovesTheSubbandsAboveIt)
{
    const std::string dir = scratch();
    const std::string path = makeStream(dir, "l3_44k");
    const std::vector<int16_t> full = gutest::toS16(gutest::decodeFileWithWrapper(path).pcm);
    const mpegDecodeOption o = option(0x20, 0, 0, 0, 0, 5000);
    const DecodedStream s = gutest::decodeFileWithWrapper(path, &o);
    ASSERT_TRUE(s.ok);
    const std::vector<int16_t> cut = gutest::toS16(s.pcm);
    // The limit takes away spectrum, not samples: rate and length stay as in the full decode.
    ASSERT_EQ(cut.size(), full.size());
    // Left carries 440 Hz and 8820 Hz, right 1000 Hz and 6300 Hz.
    const double tones[2][2] = {{440.0, 44100 / 5.0}, {1000.0, 44100 / 7.0}};
    for (int ch = 0; ch < 2; ch++) {
        const double low_full = gutest::tonePowerDb(full, 2, ch, 44100, tones[ch][0]);
        const double low_cut = gutest::tonePowerDb(cut, 2, ch, 44100, tones[ch][0]);
        const double high_full = gutest::tonePowerDb(full, 2, ch, 44100, tones[ch][1]);
        const double high_cut = gutest::tonePowerDb(cut, 2, ch, 44100, tones[ch][1]);
        EXPECT_NEAR(low_cut, low_full, 0.5) << "channel " << ch;
        EXPECT_GT(high_full - high_cut, 40.0) << "channel " << ch;
    }
}

// Here the rate is the stream's coded rate, needed for the width of a subband, and the limit is in
// Hz.
struct LimitCase {
    const char *name;
    const char *stream;   // "layer1" for synthesized frames
    long rate;
    long limit;
};

void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.name;
}

const LimitCase kLimits[] = {
    {"layer3", "l3_44k", 44100, 5000},
    {"layer2", "l2_48k", 48000, 4000},
    {"layer1", "layer1", 44100, 2000},
};

class FrequencyLimit : public ::testing::TestWithParam<LimitCase> {};

// The subbands above the limit are not decoded: their energy is gone, that
// below stays (subbands are rate / 64 Hz wide; one band of margin each side).
TEST_P(FrequencyLimit, RemovesTheSubbandsAboveIt)
{
    const LimitCase &c = GetParam();
    const std::string dir = scratch();
    // The path of the synthesized stream is the default; the encoded streams replace it in the
    // else branch.
    std::string path = dir + "/layer1.mp1";
    if (std::string(c.stream) == "layer1")
        gutest::writeFile(path, gutest::makeLayer1Stream(60, true, 0, 8, 2));
    else
        path = makeStream(dir, c.stream);
    const std::vector<int16_t> full = gutest::toS16(gutest::decodeFileWithWrapper(path).pcm);
    const mpegDecodeOption o = option(0x20, 0, 0, 0, 0, c.limit);
    const DecodedStream s = gutest::decodeFileWithWrapper(path, &o);
    ASSERT_TRUE(s.ok);
    const std::vector<int16_t> cut = gutest::toS16(s.pcm);
    ASSERT_EQ(cut.size(), full.size());
    // With 44100 Hz and a limit of 5000 Hz a band is 689 Hz wide. The low range then runs from 100
    // to 4311 Hz and the high one from 5689 to 21361 Hz, so the subband holding the limit counts
    // for neither side.
    const double band = c.rate / 64.0;
    for (int ch = 0; ch < 2; ch++) {
        const double low_full = gutest::bandPowerDb(full, 2, ch, c.rate, 100, c.limit - band);
        const double low_cut = gutest::bandPowerDb(cut, 2, ch, c.rate, 100, c.limit - band);
        const double high_full =
            gutest::bandPowerDb(full, 2, ch, c.rate, c.limit + band, c.rate / 2 - band);
        const double high_cut =
            gutest::bandPowerDb(cut, 2, ch, c.rate, c.limit + band, c.rate / 2 - band);
        // The kept range may move by 1 dB, while the removed range must lose more than 30 dB.
        // These bounds are looser than those of the single-tone test because whole ranges are
        // summed.
        EXPECT_NEAR(low_cut, low_full, 1.0) << "channel " << ch;
        EXPECT_GT(high_full - high_cut, 30.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Decoder, FrequencyLimit, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<LimitCase> &info) {
                             return std::string(info.param.name);
                         });

// The channels and bits are the expected output format. The decode8 code alone sets the width: 16
// bits for code 1, 8 bits for codes 2 and 3.
struct EightCase {
    const char *name;
    const char *stream;
    int code;
    int convert_code;
    int channels;
    int bits;
};

void PrintTo(const EightCase &c, std::ostream *os)
{
    *os << c.name;
}

// Code 1 is linear 16-bit, 2 unsigned 8-bit and 3 mu-law. The convert codes still choose the
// channels here, as the mono mix and left-only rows show.
const EightCase kEightCases[] = {
    {"linear16", "l3_44k", 1, 0, 2, 16},
    {"unsigned8", "l3_44k", 2, 0, 2, 8},
    {"ulaw", "l3_44k", 3, 0, 2, 8},
    {"linear16_mono_mix_layer2", "l2_48k", 1, 1, 1, 16},
    {"ulaw_left_mpeg2", "l3_24k", 3, 2, 1, 8},
    // The 8-bit switch belongs to the floating-point variant.
    {"linear16_with_8bit_switch", "l3_44k", 1, 8, 2, 16},
};

class EightKHz : public ::testing::TestWithParam<EightCase> {};

// Decodes the stream at its full rate and again through the 8-kHz variant, then checks the format,
// the amount of output, the level of a low tone and the absence of a folded one. The full-rate
// decode serves as the reference for frame count and levels.
TEST_P(EightKHz, GivesCleanEightKilohertzOutput)
{
    const EightCase &c = GetParam();
    const std::string dir = scratch();
    const std::string path = makeStream(dir, c.stream);
    const DecodedStream full = gutest::decodeFileWithWrapper(path);
    ASSERT_TRUE(full.ok);
    // Mask 0x0e joins flag, code and convert code (0x02 + 0x04 + 0x08).
    const mpegDecodeOption o = option(0x0e, 1, c.code, c.convert_code, 0, 0);
    const DecodedStream s = gutest::decodeFileWithWrapper(path, &o);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.info.samp_rate, 8000);
    EXPECT_EQ(s.info.num_channel, c.channels);
    EXPECT_EQ(s.info.samp_bit, c.bits);
    EXPECT_EQ(s.frames, full.frames);
    // Each frame gives its share of 8000 Hz; outvalues is the largest share.
    const long rate = full.info.samp_rate;
    // Samples per channel in a frame, worked back from the full decode's 16-bit buffer size: 4608
    // / 2 / 2 = 1152, or 2304 / 2 / 2 = 576 for the 24 kHz stream.
    const long spf = full.info.max_output_size / 2 / full.info.num_channel;
    const long bytes_per_value = c.bits / 8;
    const long values = (long)s.pcm.size() / bytes_per_value;
    // At 44100 Hz a frame's share is 1152 * 8000 / 44100 = 208.98 values per channel, so frames
    // cannot all give the same whole number. The total is therefore checked with a margin of 8
    // values per channel.
    const double expected = (double)full.frames * spf * 8000 / rate * c.channels;
    EXPECT_NEAR((double)values, expected, 8.0 * c.channels);
    const long largest = s.info.max_output_size / bytes_per_value;
    // A frame's largest share times the frame count must cover the output. The next line keeps
    // that share tight: at 44100 Hz at most 208 + 3 = 211 values per channel.
    EXPECT_GE(largest * full.frames, values);
    EXPECT_LE(largest, (long)(spf * 8000 / rate + 3) * c.channels);
    EXPECT_EQ(s.info.max_output_size % c.channels, 0);

    // The low tone comes through at its level; the tones above 4 kHz are
    // gone instead of folding down (a drop-sample converter would fold them).
    const std::vector<int16_t> got = gutest::pcmToS16(s.pcm, c.bits, c.code == 3);
    const std::vector<int16_t> ref = gutest::toS16(full.pcm);
    const int ch_out = c.convert_code == 3 ? 1 : 0;
    const double low = ch_out == 0 ? 440.0 : 1000.0;
    const int ref_channels = full.info.num_channel;
    // The mono mix is left out because its output joins both channels, so a tone of one channel
    // need not keep its level.
    if (c.convert_code == 0 || c.convert_code == 8 || c.convert_code == 2) {
        EXPECT_NEAR(gutest::tonePowerDb(got, c.channels, 0, 8000, low),
                    gutest::tonePowerDb(ref, ref_channels, 0, rate, low), 1.0);
    }
    // A tone between 4 kHz and the decoding rate's upper edge must not fold
    // below 4 kHz: the level there stays that of the full-rate decode.
    const double high = ch_out == 0 ? rate / 5.0 : rate / 7.0;
    // The 24 kHz stream has its left tone at 4800 Hz, which would fold to 3200 Hz. At 44100 and
    // 48000 Hz that tone lies at 8820 or 9600 Hz, the difference turns negative and the condition
    // below passes over the check.
    const double folded = 8000.0 - high;
    if (high > 4000.0 && folded > 0) {
        // The louder of the first and last channel at the folded frequency sets the bound. For a
        // mono reference both are channel 0.
        const double floor = std::max(gutest::tonePowerDb(ref, ref_channels, 0, rate, folded),
                                      gutest::tonePowerDb(ref, ref_channels, ref_channels - 1,
                                                          rate, folded));
        EXPECT_LT(gutest::tonePowerDb(got, c.channels, 0, 8000, folded), floor + 6.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoder, EightKHz, ::testing::ValuesIn(kEightCases),
                         [](const ::testing::TestParamInfo<EightCase> &info) {
                             return std::string(info.param.name);
                         });

// Decodes one stream with the three output codes and takes the linear 16-bit result as the
// reference. The arrays are indexed by code - 1.
TEST(EightKHz, OutputCodesCarryTheSameSignal)
{
    const std::string dir = scratch();
    const std::string path = makeStream(dir, "l3_44k");
    std::vector<int16_t> decoded[3];
    long max_output[3];
    for (int code = 1; code <= 3; code++) {
        const mpegDecodeOption o = option(0x06, 1, code, 0, 0, 0);
        const DecodedStream s = gutest::decodeFileWithWrapper(path, &o);
        ASSERT_TRUE(s.ok);
        max_output[code - 1] = s.info.max_output_size;
        decoded[code - 1] = gutest::pcmToS16(s.pcm, s.info.samp_bit, code == 3);
    }
    // The buffer size is in bytes, so equal value counts take twice the room in 16 bits as in
    // either 8-bit form.
    EXPECT_EQ(max_output[0], 2 * max_output[1]);
    EXPECT_EQ(max_output[1], max_output[2]);
    ASSERT_EQ(decoded[1].size(), decoded[0].size());
    ASSERT_EQ(decoded[2].size(), decoded[0].size());
    EXPECT_GE(gutest::snrDb(decoded[0], decoded[1]), 35.0);  // 8-bit quantisation
    EXPECT_GE(gutest::snrDb(decoded[0], decoded[2]), 30.0);  // mu-law companding
}

// 12000 Hz is a rate of MPEG-2.5, which the 8-kHz variant does not take. The same decoder handle
// then accepts the same bytes once the flag is cleared, so a refusal leaves it usable.
TEST(EightKHz, RefusesMpeg25)
{
    const std::string dir = scratch();
    const std::string wav = gutest::writeTestWav(dir, "m25", 12000, 1, 0.5);
    const std::string path = gutest::lameEncode(dir, "m25.mp3", wav, {"-b", "24", "-t"});
    const gutest::Bytes bytes = gutest::toBytes(gutest::readFile(path));
    gutest::DecoderPtr decoder(mpegOpenDecoder());
    const mpegDecodeOption o = option(0x06, 1, 1, 0, 0, 0);
    mpegSetDecodeOption(decoder.get(), &o);
    mpegHeader header{};
    long len = (long)bytes.size();
    EXPECT_EQ(mpegDecodeHeader(decoder.get(), &header, bytes.data(), &len), 0);
    // The length is passed by pointer and used again for the second call, so the refusal must
    // leave it at the whole buffer.
    EXPECT_EQ(len, (long)bytes.size());
    // The floating-point decoder takes it.
    const mpegDecodeOption off = option(0x02, 0, 1, 0, 0, 0);
    mpegSetDecodeOption(decoder.get(), &off);
    EXPECT_EQ(mpegDecodeHeader(decoder.get(), &header, bytes.data(), &len), 1);
    EXPECT_EQ(header.version, 2);
}

// Mask 0x04 sets just the code, here unsigned 8-bit, while the flag stays 0. The output must equal
// a decode without options byte for byte: 44100 Hz, 16 bits and 1152 * 2 * 2 = 4608 bytes per
// frame.
TEST(Options, Decode8CodeWithoutTheFlagChangesNothing)
{
    const std::string dir = scratch();
    const std::string path = makeStream(dir, "l3_44k");
    const mpegDecodeOption o = option(0x04, 0, 2, 0, 0, 0);
    const DecodedStream s = gutest::decodeFileWithWrapper(path, &o);
    const DecodedStream plain = gutest::decodeFileWithWrapper(path);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.info.samp_rate, 44100);
    EXPECT_EQ(s.info.samp_bit, 16);
    EXPECT_EQ(s.info.max_output_size, 4608);
    EXPECT_EQ(s.pcm, plain.pcm);
}

}  // namespace
