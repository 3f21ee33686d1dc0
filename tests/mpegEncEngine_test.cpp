// The Layer III encoding engine's contract: what codecInit takes and
// refuses, the header bits of every frame, bounded output per call, and
// streams that decode back to the input's polarity and length.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"
#include "mp3Check.h"
#include "mpegEncEngine.h"

namespace {

// The defaults form a set-up that codecInit accepts: 44100 Hz, stereo, 128 kbit/s. A test changes
// just the fields it is about.
struct Params {
    int frequency = 44100, mode = 0, bitrate = 128, emphasis = 0, priv = 0, crc = 0,
        copyright = 0, original = 1;
    // The order of v is the order in which codecInit reads its parameter block, so it must not
    // follow a rearrangement of the fields above. The target needs room for eight values.
    void to(int *p) const
    {
        int v[8] = {frequency, mode, bitrate, emphasis, priv, crc, copyright, original};
        for (int i = 0; i < 8; i++) p[i] = v[i];
    }
};

// Passes the settings on as a plain int block and hands back codecInit's answer, which is null
// when the set-up is refused.
const codecInitOut *init(const Params &p)
{
    int block[GU_CODEC_PARAMS];
    p.to(block);
    return codecInit(block);
}

// Two tones a little apart on each channel, different per channel.
std::vector<short> tones(long frames, int channels, long rate)
{
    // Frames here are sample frames, one value per channel, not MPEG frames.
    std::vector<short> v((size_t)(frames * channels));
    for (long i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) {
            double t = (double)i / rate;
            // The peaks add up to 14000, well inside a short, so the cast cannot overflow. The
            // second tone climbs with time, by t * (1 + t / 4), which keeps the signal from
            // repeating and gives the search for the delay one clear best match.
            double x = 9000 * std::sin(2 * M_PI * (330 + 110 * c) * t) +
                       5000 * std::sin(2 * M_PI * (1234 + 300 * c) * t * (1 + t / 4));
            v[(size_t)(i * channels + c)] = (short)x;
        }
    return v;
}

// The engine's input has the opposite sign of what its stream decodes to, so the tests hand it
// negated values and compare with the plain ones. SHRT_MIN stays as it is because 32768 does not
// fit a short.
std::vector<short> negated(const std::vector<short> &v)
{
    std::vector<short> n(v.size());
    for (size_t i = 0; i < v.size(); i++) n[i] = v[i] == SHRT_MIN ? SHRT_MIN : (short)-v[i];
    return n;
}

// Keeps the largest output of a single chunk call apart from the bytes of the final codecExit,
// because the two have different bounds.
struct Stream {
    std::string bytes;
    long max_call = 0;
    long exit_bytes = 0;
};

// Feeds the values one frame per call, the last chunk shorter, then ends
// the stream into four calls' room.
Stream encode(const codecInitOut *answer, const std::vector<short> &values)
{
    Stream s;
    // Four calls' room is for codecExit, which may return more than one chunk call. The chunk
    // calls reuse the start of the buffer, so their bytes are appended before the next call.
    std::vector<char> out((size_t)(4 * answer->bufferSize));
    for (size_t pos = 0; pos < values.size(); pos += (size_t)answer->nSamples) {
        // The count is in values over both channels, not sample frames. The last chunk takes what
        // is left and may be shorter than nSamples.
        long n = (long)std::min(values.size() - pos, (size_t)answer->nSamples);
        long got = codecEncodeChunk(n, values.data() + pos, out.data());
        EXPECT_GE(got, 0);
        s.max_call = std::max(s.max_call, got);
        // EXPECT_GE does not stop the loop, so a negative result is raised to 0 here; converted to
        // size_t it would become a huge length.
        s.bytes.append(out.data(), (size_t)std::max(got, 0L));
    }
    s.exit_bytes = codecExit(out.data());
    EXPECT_GE(s.exit_bytes, 0);
    EXPECT_LE(s.exit_bytes, 4L * answer->bufferSize);
    s.bytes.append(out.data(), (size_t)std::max(s.exit_bytes, 0L));
    return s;
}

// nSamples counts values for one frame of 1152 per channel: 2304 in stereo and 1152 for mode 3,
// which is mono. The output room stays at 2048 bytes for both.
TEST(CodecInit, AnswersPerChannelMode)
{
    for (int rate : {32000, 44100, 48000}) {
        Params p;
        p.frequency = rate;
        const codecInitOut *a = init(p);
        ASSERT_NE(a, nullptr) << rate;
        EXPECT_EQ(a->nSamples, 2304);
        EXPECT_EQ(a->bufferSize, 2048);
        p.mode = 3;
        a = init(p);
        ASSERT_NE(a, nullptr) << rate;
        EXPECT_EQ(a->nSamples, 1152);
        EXPECT_EQ(a->bufferSize, 2048);
    }
}

// Goes through rates outside 32000, 44100 and 48000 Hz, modes other than 0 and 3, and emphasis
// values outside 0 to 3. Each row changes settings that codecInit must answer with null rather
// than replace.
TEST(CodecInit, RefusesWhatLayerThreeCannotCarry)
{
    // libmp3lame itself would quietly turn 44000 Hz into 32000 Hz and
    // 22050 Hz into MPEG-2 frames.
    struct Case {
        const char *what;
        int frequency, mode, emphasis;
    } cases[] = {{"44000 Hz", 44000, 0, 0},  {"22050 Hz", 22050, 0, 0}, {"0 Hz", 0, 0, 0},
                 {"96000 Hz", 96000, 3, 0},  {"-44100 Hz", -44100, 0, 0}, {"joint stereo", 44100, 1, 0},
                 {"dual channel", 44100, 2, 0}, {"mode 4", 44100, 4, 0}, {"mode -1", 48000, -1, 0},
                 {"emphasis 4", 44100, 0, 4}, {"emphasis -1", 32000, 3, -1}};
    for (const Case &c : cases) {
        Params p;
        p.frequency = c.frequency;
        p.mode = c.mode;
        p.emphasis = c.emphasis;
        EXPECT_EQ(init(p), nullptr) << c.what;
        // A refused set-up leaves no stream behind.
        std::vector<short> in(2304, 1000);
        std::vector<char> out(8192);
        EXPECT_EQ(codecEncodeChunk(2304, in.data(), out.data()), 0) << c.what;
        EXPECT_EQ(codecExit(out.data()), 0) << c.what;
    }
    EXPECT_EQ(codecInit(nullptr), nullptr);
}

TEST(CodecInit, BitRatesOutsideTheTableTakeTheNearestListedOne)
{
    // A value between two listed rates goes to the nearer one, and a tie to the lower: 144 lies 16
    // from both 128 and 160 and gives 128, while 145 gives 160. Values beyond the ends take 32 or
    // 320. INT_MIN and INT_MAX are there because a plain int difference to a table entry could
    // overflow.
    struct Case {
        int asked, written;
    } cases[] = {{32, 32},   {40, 40},   {112, 112}, {127, 128}, {129, 128}, {144, 128},
                 {145, 160}, {300, 320}, {321, 320}, {100000, 320}, {31, 32}, {0, 32},
                 {-128, 32}, {INT_MIN, 32}, {INT_MAX, 320}};
    std::vector<short> in = negated(tones(4 * 1152, 2, 44100));
    for (const Case &c : cases) {
        Params p;
        p.bitrate = c.asked;
        const codecInitOut *a = init(p);
        ASSERT_NE(a, nullptr) << c.asked;
        Stream s = encode(a, in);
        gutest::Mp3Walk walk = gutest::walkMp3Frames(s.bytes);
        // The walk must reach the end of the stream without a fault before its frames are worth
        // checking.
        ASSERT_TRUE(walk.whole) << c.asked << ": " << walk.fault;
        for (const gutest::Mp3Frame &f : walk.frames) ASSERT_EQ(f.bit_rate, c.written) << c.asked;
    }
}

// Encodes ten frames per row with different header settings and reads the bits back from each
// frame. Emphasis 2 is reserved in the standard, yet it has to be written as asked.
TEST(CodecEncode, EveryHeaderBitAsAsked)
{
    if (!gutest::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
    struct Case {
        int mode, emphasis, priv, crc, copyright, original;
    } cases[] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 1}, {3, 1, 1, 1, 1, 0},
                 {0, 3, 0, 0, 1, 1}, {3, 0, 1, 0, 0, 1}, {0, 2, 1, 1, 1, 1}};
    std::string dir = gutest::scratchDir("mpegEncEngine_bits");
    int row = 0;
    for (const Case &c : cases) {
        Params p;
        p.frequency = 48000;
        p.mode = c.mode;
        p.emphasis = c.emphasis;
        p.priv = c.priv;
        p.crc = c.crc;
        p.copyright = c.copyright;
        p.original = c.original;
        const codecInitOut *a = init(p);
        ASSERT_NE(a, nullptr);
        int channels = c.mode == 3 ? 1 : 2;
        Stream s = encode(a, negated(tones(10 * 1152, channels, 48000)));
        gutest::Mp3Walk walk = gutest::walkMp3Frames(s.bytes);
        ASSERT_TRUE(walk.whole) << "row " << row << ": " << walk.fault;
        for (const gutest::Mp3Frame &f : walk.frames) {
            ASSERT_EQ(f.samp_rate, 48000);
            ASSERT_EQ(f.mode, c.mode) << "row " << row;
            ASSERT_EQ(f.emphasis, c.emphasis) << "row " << row;
            ASSERT_EQ(f.private_bit, c.priv != 0) << "row " << row;
            ASSERT_EQ(f.crc, c.crc != 0) << "row " << row;
            ASSERT_EQ(f.copyright, c.copyright != 0) << "row " << row;
            ASSERT_EQ(f.original, c.original != 0) << "row " << row;
        }
        // The CRCs are right, not merely announced.
        std::string path = dir + "/row" + std::to_string(row) + ".mp3";
        // ffmpeg reads the finished stream as well, and its error output must be empty.
        gutest::writeFile(path, s.bytes);
        gutest::Decoded d = gutest::decodeWithFfmpeg(path);
        EXPECT_TRUE(d.ok) << d.errors;
        EXPECT_EQ(d.errors, "") << "row " << row;
        row++;
    }
}

// Values such as 7, -1 and 2 must each set a single header bit. Written unmasked they would spill
// into neighbouring fields or, for 2, lose the bit. The last switch is cleared because its default
// is 1.
TEST(CodecEncode, NonzeroSwitchesCountAsSet)
{
    Params p;
    p.priv = 7;
    p.crc = -1;
    p.copyright = 2;
    p.original = 0;
    const codecInitOut *a = init(p);
    ASSERT_NE(a, nullptr);
    Stream s = encode(a, negated(tones(3 * 1152, 2, 44100)));
    gutest::Mp3Walk walk = gutest::walkMp3Frames(s.bytes);
    ASSERT_TRUE(walk.whole) << walk.fault;
    for (const gutest::Mp3Frame &f : walk.frames) {
        EXPECT_TRUE(f.private_bit && f.crc && f.copyright);
        EXPECT_FALSE(f.original);
    }
}

// Every rate and channel mode, at the smallest and the largest bit rate:
// the stream is whole, bounded per call, and decodes to the input's
// polarity and length.
struct MatrixCase {
    int frequency, mode, bitrate;
};

void PrintTo(const MatrixCase &c, std::ostream *os)
{
    *os << c.frequency << " Hz, mode " << c.mode << ", " << c.bitrate << " kbit/s";
}

class Matrix : public ::testing::TestWithParam<MatrixCase> {};

// Encodes a little over a second, then checks the frame headers, the length after decoding and the
// sign of the signal. Switching the CRC on lets ffmpeg's empty error output vouch for the
// checksums too.
TEST_P(Matrix, EncodesAndDecodesBack)
{
    if (!gutest::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
    const MatrixCase c = GetParam();
    const int channels = c.mode == 3 ? 1 : 2;
    // At 44100 Hz this gives 44110 sample frames: 38 full frames of 1152 and a rest of 334, so the
    // last call is a short one.
    const long frames = c.frequency + 10;  // a second and a partial frame
    std::vector<short> input = tones(frames, channels, c.frequency);
    Params p;
    p.frequency = c.frequency;
    p.mode = c.mode;
    p.bitrate = c.bitrate;
    p.crc = 1;
    const codecInitOut *a = init(p);
    ASSERT_NE(a, nullptr);
    Stream s = encode(a, negated(input));
    EXPECT_LE(s.max_call, 2048);

    gutest::Mp3Walk walk = gutest::walkMp3Frames(s.bytes);
    ASSERT_TRUE(walk.whole) << walk.fault;
    for (const gutest::Mp3Frame &f : walk.frames) {
        ASSERT_EQ(f.samp_rate, c.frequency);
        ASSERT_EQ(f.bit_rate, c.bitrate);
        ASSERT_EQ(f.mode, c.mode);
    }
    std::string dir = gutest::scratchDir("mpegEncEngine_matrix_" + std::to_string(c.frequency) + "_" +
                                         std::to_string(c.mode) + "_" + std::to_string(c.bitrate));
    std::string path = dir + "/tones.mp3";
    gutest::writeFile(path, s.bytes);
    gutest::Decoded d = gutest::decodeWithFfmpeg(path);
    ASSERT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(d.errors, "");
    EXPECT_EQ(d.channels, channels);
    EXPECT_EQ(d.samp_rate, c.frequency);
    long decoded = (long)d.samples.size() / channels;
    // The encoder delays the signal by 576 samples and the decoder by 529, together 1105. At 44100
    // Hz the decode must then have between 45215 and 46367 samples per channel, which leaves room
    // for exactly 40 frames, or 46080 samples.
    const long delay = 576 + 529;
    EXPECT_GE(decoded, frames + delay);
    EXPECT_LE(decoded, frames + delay + 1152);
    // ffmpeg must give the full 1152 samples for each frame, with nothing trimmed at the start or
    // the end.
    EXPECT_EQ(decoded, (long)walk.frames.size() * 1152);
    // The low rate keeps less of the signal; the sign is what matters there.
    double want = c.bitrate >= 128 ? 0.95 : 0.8;
    for (int ch = 0; ch < channels; ch++) {
        long lag = 0;
        // The plain input is compared here although the engine was fed the negated one, so a
        // correlation near +1 shows that the sign came back. A stream of the wrong polarity would
        // give a negative value.
        double r = gutest::alignedCorrelation(input, d.samples, channels, ch, 3 * 1152, &lag);
        EXPECT_GT(r, want) << "channel " << ch << " lag " << lag;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndModes, Matrix,
    ::testing::Values(MatrixCase{32000, 0, 32}, MatrixCase{32000, 0, 320}, MatrixCase{32000, 3, 320},
                      MatrixCase{44100, 0, 128}, MatrixCase{44100, 3, 32}, MatrixCase{44100, 3, 128},
                      MatrixCase{48000, 0, 320}, MatrixCase{48000, 3, 64}),
    [](const ::testing::TestParamInfo<MatrixCase> &info) {
        // Test names may not hold spaces or commas, so this builds its own form, such as
        // 44100_mono_32, instead of the text from PrintTo.
        return std::to_string(info.param.frequency) + (info.param.mode == 3 ? "_mono_" : "_stereo_") +
               std::to_string(info.param.bitrate);
    });

// A square wave between both ends of the range, switching every 100 values, which is 50 sample
// frames in stereo. It includes SHRT_MIN, whose negation does not fit 16 bits, and at 320 kbit/s
// it still has to stay within 2048 bytes per call.
TEST(CodecEncode, FullScaleValuesIncludingTheMostNegative)
{
    Params p;
    p.bitrate = 320;
    const codecInitOut *a = init(p);
    ASSERT_NE(a, nullptr);
    std::vector<short> square(8 * 2304);
    for (size_t i = 0; i < square.size(); i++) square[i] = (i / 100) % 2 ? SHRT_MIN : SHRT_MAX;
    Stream s = encode(a, square);
    EXPECT_LE(s.max_call, 2048);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(s.bytes);
    EXPECT_TRUE(walk.whole) << walk.fault;
}

// Holds one entry per call of the print hook, so the test can check the number of messages as well
// as their text.
std::vector<std::string> g_lines;
void capture(const char *text) { g_lines.push_back(text); }

// Gives the engine chunks that do not fit a frame, and null pointers, all on one open stream.
// Level 1 is enough for the two messages expected.
TEST(CodecEncode, MisfitChunksAreTracedAndStayBounded)
{
    Params p;
    const codecInitOut *a = init(p);
    ASSERT_NE(a, nullptr);
    std::vector<short> in = negated(tones(3 * 1152, 2, 44100));
    std::vector<char> out(8192);
    g_lines.clear();
    guSetPrintFunc(capture);
    guSetDebugLevel(1);
    // Three frames in one call: one is taken, the call stays within bounds.
    long got = codecEncodeChunk((long)in.size(), in.data(), out.data());
    EXPECT_GE(got, 0);
    EXPECT_LE(got, 2048);
    // Half a sample frame at the end cannot be encoded.
    got = codecEncodeChunk(11, in.data(), out.data());
    EXPECT_GE(got, 0);
    EXPECT_LE(got, 2048);
    // Without an output buffer the call returns 0. A null input or a count of 0 must not give a
    // negative result.
    EXPECT_EQ(codecEncodeChunk(2304, in.data(), nullptr), 0);
    EXPECT_GE(codecEncodeChunk(2304, nullptr, out.data()), 0);
    EXPECT_GE(codecEncodeChunk(0, in.data(), out.data()), 0);
    guSetDebugLevel(-1);
    guSetPrintFunc(nullptr);
    // Two lines in total means that the three calls with a null pointer or a zero count printed
    // nothing at this level.
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "codecEncodeChunk: 6912 values given, one frame takes 2304: the rest ignored\n");
    EXPECT_EQ(g_lines[1], "codecEncodeChunk: 11 values do not make whole sample frames\n");
    // Without a buffer codecExit returns 0 and leaves the stream open, since the next call still
    // delivers its remaining bytes.
    EXPECT_EQ(codecExit(nullptr), 0);
    EXPECT_GT(codecExit(out.data()), 0);
}

// Runs one stream to its end and then calls both functions again. The chunk's own result is not
// checked, because the encoder may hold a frame back; codecExit must then deliver bytes.
TEST(CodecEncode, NothingBeforeASetUpOrAfterTheEnd)
{
    std::vector<short> in(2304, 42);
    std::vector<char> out(8192);
    Params p;
    ASSERT_NE(init(p), nullptr);
    codecEncodeChunk(2304, in.data(), out.data());
    EXPECT_GT(codecExit(out.data()), 0);
    // The stream has ended: no more bytes until the next codecInit.
    EXPECT_EQ(codecEncodeChunk(2304, in.data(), out.data()), 0);
    EXPECT_EQ(codecExit(out.data()), 0);
}

}  // namespace
