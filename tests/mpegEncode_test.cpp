// The encoder wrapper: set-up from a frame header, its sizes and traces,
// refusals, and real streams decoded back by ffmpeg.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"
#include "mp3Check.h"
#include "mpegEncode.h"

namespace {

// Tests the encoder wrapper from set-up to decoded audio. A header goes through mpegGetEncodeInfo,
// which fills the encoder's params and an mpegInfo with sizes. Those sizes drive the
// mpegEncodeFrame calls, and mpegEncodeLastFrame ends the stream. The Traces tests read the
// printed messages from g_lines, which the fixture empties before each test, and also check return
// values and encoder fields directly. The RoundTrip tests encode a sweep, walk the frames that
// come out and compare what ffmpeg decodes with the input.
std::vector<std::string> g_lines;
void capture(const char *text) { g_lines.push_back(text); }

class Traces : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_lines is a global, so lines from an earlier test would otherwise count as this test's
        // own.
        g_lines.clear();
        guSetPrintFunc(capture);
        guSetDebugLevel(-1);
    }
    void TearDown() override
    {
        // Runs even when an ASSERT has ended the test body early, so a raised debug level or the
        // capture function does not leak into the next test.
        guSetPrintFunc(nullptr);
        guSetDebugLevel(-1);
    }
    static bool traced(const std::string &line)
    {
        // The whole line has to match, including its closing newline; a part of a message does not
        // count.
        for (const std::string &l : g_lines)
            if (l == line) return true;
        return false;
    }
};

// The header the encoding plug-in presets for a new instance.
mpegHeader pluginHeader()
{
    mpegHeader h = {};
    h.version = 1;
    h.layer = 1;
    h.prot = 1;
    h.bit_rate = 128000;
    h.samp_rate = 44100;
    h.original = 1;
    return h;
}

// A sweep on each channel (different on each), so a lag or a swapped
// channel cannot pass for a match.
std::vector<short> sweep(long frames, int channels, long rate)
{
    std::vector<short> v((size_t)(frames * channels));
    for (long i = 0; i < frames; i++) {
        double t = (double)i / rate;
        for (int c = 0; c < channels; c++) {
            // Channel 0 rises from 200 to 3000 Hz and channel 1 from 350 to 3500 Hz over the full
            // length.
            double f0 = 200.0 + 150.0 * c, f1 = 3000.0 + 500.0 * c;
            double seconds = (double)frames / rate;
            // The phase is the integral of a frequency that climbs linearly from f0 to f1, hence
            // the division by 2 * seconds. Using the momentary frequency times t instead would
            // overshoot f1 at the end.
            double phase = 2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * seconds));
            v[(size_t)(i * channels + c)] = (short)(12000 * std::sin(phase));
        }
    }
    return v;
}

// What the encoding plug-in does to every value before the wrapper sees it.
std::vector<short> negated(const std::vector<short> &v)
{
    std::vector<short> n(v.size());
    // -32768 has no positive counterpart in a short, so it stays as it is; every other value
    // changes sign.
    for (size_t i = 0; i < v.size(); i++) n[i] = v[i] == SHRT_MIN ? SHRT_MIN : (short)-v[i];
    return n;
}

struct Encoded {
    std::string bytes;
    long max_call = 0;  // largest result of one mpegEncodeFrame
    long last = 0;      // the result of mpegEncodeLastFrame
};

// Drives the wrapper as the plug-in does: whole frames, a shorter last
// one, then the end of the stream into four frames' room.
Encoded encodeStream(mpegEncoder *enc, mpegHeader *header, const std::vector<short> &values)
{
    Encoded e;
    mpegInfo info = {};
    // A refused header gives back an empty result, with no bytes and both counters at 0.
    if (!mpegGetEncodeInfo(enc, header, &info)) return e;
    std::vector<char> out((size_t)(4 * info.max_output_size));
    // max_frame_size is in bytes while pos and step count shorts: 4608 bytes make a step of 2304
    // values, which is 1152 per stereo channel.
    long step = info.max_frame_size / 2;
    for (size_t pos = 0; pos < values.size(); pos += (size_t)step) {
        // nin is in bytes again. Ten seconds of stereo at 44100 Hz are 882000 values: 382 full
        // steps take 880128, and the last call gets the remaining 1872 values as 3744 bytes.
        long nin = (long)std::min(values.size() - pos, (size_t)step) * 2;
        long n = mpegEncodeFrame(enc, header, values.data() + pos, &nin, out.data());
        EXPECT_GE(n, 0);
        e.max_call = std::max(e.max_call, n);
        // EXPECT_GE does not stop the loop, so a result of -1 is raised to 0 here; cast to size_t
        // it would become a huge length.
        e.bytes.append(out.data(), (size_t)std::max(n, 0L));
    }
    e.last = mpegEncodeLastFrame(enc, header, out.data());
    EXPECT_GE(e.last, 0);
    EXPECT_LE(e.last, 4 * info.max_output_size);
    e.bytes.append(out.data(), (size_t)std::max(e.last, 0L));
    return e;
}

TEST_F(Traces, PluginHeaderGivesParamsAndSizes)
{
    mpegEncoder *enc = mpegOpenEncoder();
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->initialised, 0);
    mpegHeader h = pluginHeader();
    // Wrong on purpose: the set-up has to write version 1 and layer 1 back into the caller's
    // header, as checked below.
    h.version = 0;  // completed by the set-up
    h.layer = 3;
    mpegInfo info = {};
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    // Sampling rate first, then the mode, then the bit rate in kbit/s, so 128000 in the header
    // appears as 128.
    const int want[8] = {44100, 0, 128, 0, 0, 1, 0, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(enc->params[i], want[i]) << "params[" << i << "]";
    EXPECT_EQ(enc->initialised, 1);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.layer, 1);
    EXPECT_EQ(info.num_channel, 2);
    EXPECT_EQ(info.samp_bit, 16);
    EXPECT_EQ(info.bit_rate, 128000);
    EXPECT_EQ(info.samp_rate, 44100);
    // 1152 samples times 2 channels times 2 bytes.
    EXPECT_EQ(info.max_frame_size, 4608);
    EXPECT_EQ(info.max_output_size, 2048);
    EXPECT_EQ(info.data_offset, 0);
    EXPECT_EQ(mpegCloseEncoder(enc), 1);
}

TEST_F(Traces, ModesAreNormalisedToStereoOrSingleChannel)
{
    // Only mode 3 stays as it is and gives one channel, halving the input frame to 1152 * 2 = 2304
    // bytes. The other modes tried, the out-of-range -1 and 7 included, become 0. The change must
    // reach the caller's header as well as params[1].
    struct Case {
        int mode, want_mode, channels;
        long frame_bytes;
    } cases[] = {{0, 0, 2, 4608}, {1, 0, 2, 4608}, {2, 0, 2, 4608}, {-1, 0, 2, 4608},
                 {7, 0, 2, 4608}, {3, 3, 1, 2304}};
    mpegEncoder *enc = mpegOpenEncoder();
    for (const Case &c : cases) {
        mpegHeader h = pluginHeader();
        h.mode = c.mode;
        mpegInfo info = {};
        ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1) << c.mode;
        EXPECT_EQ(h.mode, c.want_mode) << c.mode;
        EXPECT_EQ(enc->params[1], c.want_mode) << c.mode;
        EXPECT_EQ(info.num_channel, c.channels) << c.mode;
        EXPECT_EQ(info.max_frame_size, c.frame_bytes) << c.mode;
    }
    mpegCloseEncoder(enc);
}

TEST_F(Traces, BitRateIsHandedOverInWholeKbits)
{
    // Division by 1000 drops the remainder, so 127999 gives 127 and 999 gives 0. The largest case
    // would be INT_MAX + 5 and is held at INT_MAX, because params holds ints. A negative rate
    // passes through with its sign.
    struct Case {
        long bit_rate;
        int kbps;
    } cases[] = {{127999, 127}, {128000, 128}, {999, 0}, {320000, 320},
                 {(long)INT_MAX * 1000 + 5000, INT_MAX}, {-64000, -64}};
    mpegEncoder *enc = mpegOpenEncoder();
    for (const Case &c : cases) {
        mpegHeader h = pluginHeader();
        h.bit_rate = c.bit_rate;
        mpegInfo info = {};
        ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1) << c.bit_rate;
        EXPECT_EQ(enc->params[2], c.kbps) << c.bit_rate;
        // info reports the rate rebuilt from whole kbits, not the header's own figure: 127999
        // comes back as 127000.
        EXPECT_EQ(info.bit_rate, (long)c.kbps * 1000) << c.bit_rate;
    }
    mpegCloseEncoder(enc);
}

TEST_F(Traces, UnsupportedRateIsRefusedAfterTheModeIsNormalised)
{
    for (long rate : {22050L, 44000L, 0L, -44100L, 96000L}) {
        // Run on a fresh encoder and on one already set up, since a refused rate must leave either
        // state as it was.
        for (int was_initialised : {0, 1}) {
            mpegEncoder *enc = mpegOpenEncoder();
            if (was_initialised) {
                mpegHeader ok = pluginHeader();
                mpegInfo info = {};
                ASSERT_EQ(mpegGetEncodeInfo(enc, &ok, &info), 1);
            }
            // Snapshot of params, to show that the refusal writes none of them.
            int before[8];
            for (int i = 0; i < 8; i++) before[i] = enc->params[i];
            mpegHeader h = pluginHeader();
            h.samp_rate = rate;
            h.mode = 2;
            h.version = 0;
            mpegInfo info = {};
            // A marker value: if it is still there afterwards, the refusal returned before filling
            // info.
            info.num_channel = 99;
            g_lines.clear();
            guSetDebugLevel(1);
            EXPECT_EQ(mpegGetEncodeInfo(enc, &h, &info), 0) << rate;
            guSetDebugLevel(-1);
            // Exactly one message is allowed, and the ASSERT also guards the g_lines[0] below.
            ASSERT_EQ(g_lines.size(), 1u) << rate;
            EXPECT_EQ(g_lines[0], "Sampling rate must be 32, 44.1 or 48 kHz.\n");
            // Mode 2 has already become 0 although the call failed, so the order of the steps
            // inside the set-up is visible to the caller.
            EXPECT_EQ(h.mode, 0) << rate;
            EXPECT_EQ(h.version, 0) << "the header is not completed";
            EXPECT_EQ(info.num_channel, 99) << "info is not touched";
            EXPECT_EQ(enc->initialised, was_initialised) << rate;
            for (int i = 0; i < 8; i++) EXPECT_EQ(enc->params[i], before[i]);
            mpegCloseEncoder(enc);
        }
    }
}

TEST_F(Traces, AHeaderTheEngineRefusesLeavesNothingSetUp)
{
    mpegEncoder *enc = mpegOpenEncoder();
    mpegHeader h = pluginHeader();
    mpegInfo info = {};
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    // Emphasis has two bits in a frame header; 5 cannot be written.
    h.emphasis = 5;
    guSetDebugLevel(1);
    EXPECT_EQ(mpegGetEncodeInfo(enc, &h, &info), 0);
    guSetDebugLevel(-1);
    // Unlike an unsupported sampling rate, which keeps an earlier set-up alive, a refusal by the
    // engine also ends the set-up that had succeeded before.
    EXPECT_EQ(enc->initialised, 0);
    EXPECT_TRUE(traced("mpegGetEncodeInfo: the engine refused the header\n"));
    std::vector<short> in(2304, 100);
    std::vector<char> out(8192);
    long nin = 4608;
    // With valid arguments but nothing set up, both encode calls return 0 bytes, not the -1 kept
    // for bad arguments.
    EXPECT_EQ(mpegEncodeFrame(enc, &h, in.data(), &nin, out.data()), 0);
    EXPECT_EQ(mpegEncodeLastFrame(enc, &h, out.data()), 0);
    mpegCloseEncoder(enc);
}

TEST_F(Traces, RefusalsOfNullArgumentsAndEmptyInput)
{
    mpegEncoder *enc = mpegOpenEncoder();
    mpegHeader h = pluginHeader();
    mpegInfo info = {};
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    std::vector<short> in(2304, 100);
    std::vector<char> out(8192);
    long nin = 4608;
    // Two conventions meet here: set-up, tag, reset and close answer 0 for a null argument, while
    // the two encode calls answer -1, because 0 is a valid byte count for them.
    EXPECT_EQ(mpegGetEncodeInfo(nullptr, &h, &info), 0);
    EXPECT_EQ(mpegGetEncodeInfo(enc, nullptr, &info), 0);
    EXPECT_EQ(mpegGetEncodeInfo(enc, &h, nullptr), 0);
    EXPECT_EQ(mpegEncodeFrame(nullptr, &h, in.data(), &nin, out.data()), -1);
    EXPECT_EQ(mpegEncodeFrame(enc, &h, nullptr, &nin, out.data()), -1);
    EXPECT_EQ(mpegEncodeFrame(enc, &h, in.data(), nullptr, out.data()), -1);
    EXPECT_EQ(mpegEncodeFrame(enc, &h, in.data(), &nin, nullptr), -1);
    EXPECT_EQ(mpegEncodeFrame(enc, nullptr, in.data(), &nin, out.data()) >= 0, true)
        << "the header is not read";
    EXPECT_EQ(mpegEncodeLastFrame(nullptr, &h, out.data()), -1);
    EXPECT_EQ(mpegEncodeLastFrame(enc, &h, nullptr), -1);
    EXPECT_EQ(mpegEncodeTag(nullptr), 0);
    EXPECT_EQ(mpegEncodeTag(enc), 1);
    EXPECT_EQ(mpegEncodeReset(nullptr), 0);
    EXPECT_EQ(mpegCloseEncoder(nullptr), 0);

    // Empty input never reaches the engine: no trace at any level.
    for (long empty : {0L, -1L, -4608L}) {
        g_lines.clear();
        // The highest level used in these tests, at which a frame that gets through does leave
        // traces, so an empty g_lines means something.
        guSetDebugLevel(100);
        nin = empty;
        EXPECT_EQ(mpegEncodeFrame(enc, &h, in.data(), &nin, out.data()), -1) << empty;
        guSetDebugLevel(-1);
        EXPECT_EQ(nin, empty);
        // The message after << is evaluated only when the check fails, and then g_lines has a
        // first entry to show.
        EXPECT_TRUE(g_lines.empty()) << g_lines[0];
    }
    mpegCloseEncoder(enc);
}

TEST_F(Traces, OptionsAreNoneAtAll)
{
    mpegEncoder *enc = mpegOpenEncoder();
    // Two values, so that the checks can tell a write to the first from a write past it: setting
    // changes neither, getting zeroes option[0] and must leave the 7 alone.
    long option[2] = {0x3e, 7};
    EXPECT_EQ(mpegSetEncodeOption(enc, option), 1);
    EXPECT_EQ(option[0], 0x3e);
    EXPECT_EQ(mpegGetEncodeOption(enc, option), 1);
    EXPECT_EQ(option[0], 0);
    EXPECT_EQ(option[1], 7);
    EXPECT_EQ(mpegSetEncodeOption(enc, nullptr), 0);
    EXPECT_EQ(mpegSetEncodeOption(nullptr, option), 0);
    EXPECT_EQ(mpegGetEncodeOption(enc, nullptr), 0);
    EXPECT_EQ(mpegGetEncodeOption(nullptr, option), 0);
    mpegCloseEncoder(enc);
}

TEST_F(Traces, TracesAtTheirLevels)
{
    mpegEncoder *enc = mpegOpenEncoder();
    mpegHeader h = pluginHeader();
    h.mode = 3;
    mpegInfo info = {};
    // One below the level at which the set-up starts to trace; the same call is repeated at 10 to
    // pin the threshold.
    guSetDebugLevel(9);
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    EXPECT_TRUE(g_lines.empty());
    guSetDebugLevel(10);
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    EXPECT_TRUE(traced("mpegGetEncodeInfo: cinit_out->nSamples = 1152, cinit_out->bufferSize = 2048\n"));
    EXPECT_TRUE(traced("mpegGetEncodeInfo: max_frame_size = 2304, max_output_size = 2048\n"));

    std::vector<short> in(1152, 0);
    std::vector<char> out(8192);
    long nin = 2304;
    g_lines.clear();
    // a frame's own traces only at the per-frame level
    long n = mpegEncodeFrame(enc, &h, in.data(), &nin, out.data());
    EXPECT_TRUE(g_lines.empty());
    guSetDebugLevel(100);
    // In bytes: 2000 / 2 = 1000 samples on the single channel, the figure expected in the trace. A
    // short frame is accepted, and nin is not changed by the call.
    nin = 2000;
    n = mpegEncodeFrame(enc, &h, in.data(), &nin, out.data());
    EXPECT_TRUE(traced("mpegEncodeFrame: nsample = 1000\n"));
    EXPECT_TRUE(traced("mpegEncodeFrame: encoded_size = " + std::to_string(n) + "\n"));
    EXPECT_EQ(nin, 2000);
    guSetDebugLevel(10);
    g_lines.clear();
    n = mpegEncodeLastFrame(enc, &h, out.data());
    EXPECT_GT(n, 0);
    EXPECT_TRUE(traced("mpegEncodeLastFrame: encoded_size = " + std::to_string(n) + "\n"));
    mpegCloseEncoder(enc);
}

TEST_F(Traces, ResetRestartsTheStreamFromParams)
{
    mpegEncoder *enc = mpegOpenEncoder();
    // Before any set-up there is nothing to restart, and nothing breaks.
    EXPECT_EQ(mpegEncodeReset(enc), 1);
    std::vector<char> out(8192);
    // Accepts a null header, and with no stream set up there are 0 bytes to flush.
    EXPECT_EQ(mpegEncodeLastFrame(enc, nullptr, out.data()), 0);

    mpegHeader h = pluginHeader();
    mpegInfo info = {};
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    std::vector<short> in(2304, 500);
    for (int i = 0; i < 3; i++) {
        long nin = 4608;
        mpegEncodeFrame(enc, &h, in.data(), &nin, out.data());
    }
    // The frames given so far are dropped; the new stream starts clean.
    EXPECT_EQ(mpegEncodeReset(enc), 1);
    long nin = 4608;
    std::string bytes;
    long n = mpegEncodeFrame(enc, &h, in.data(), &nin, out.data());
    bytes.append(out.data(), (size_t)n);
    n = mpegEncodeLastFrame(enc, &h, out.data());
    bytes.append(out.data(), (size_t)n);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(bytes);
    EXPECT_TRUE(walk.whole) << walk.fault;
    // One input frame plus the encoder's delay fits in three frames. Had the three earlier inputs
    // survived the reset, four frames of input would need at least four of output.
    EXPECT_LE(walk.frames.size(), 3u);
    mpegCloseEncoder(enc);
}

// 10 s of stereo through the wrapper as the plug-in drives it, then read
// back by ffmpeg.
class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, TenSecondsOfStereoDecodeToTheInput)
{
    if (!gutest::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
    const int kbps = GetParam();
    const long rate = 44100, frames = 10 * rate;
    std::vector<short> input = sweep(frames, 2, rate);
    mpegEncoder *enc = mpegOpenEncoder();
    mpegHeader h = pluginHeader();
    h.bit_rate = kbps * 1000L;
    h.prot = 1;
    h.copyright = 1;
    h.original = 1;
    Encoded e = encodeStream(enc, &h, negated(input));
    mpegCloseEncoder(enc);
    // A frame at 320 kbit/s and 44.1 kHz takes 144 * 320000 / 44100, about 1045 bytes, so this
    // limit holds one frame but not two.
    EXPECT_LE(e.max_call, 2048);

    gutest::Mp3Walk walk = gutest::walkMp3Frames(e.bytes);
    ASSERT_TRUE(walk.whole) << walk.fault;
    for (const gutest::Mp3Frame &f : walk.frames) {
        // Checked on every frame, so the stream has to keep one constant bit rate throughout.
        ASSERT_EQ(f.bit_rate, kbps) << "frame at " << f.offset;
        ASSERT_EQ(f.samp_rate, 44100);
        ASSERT_TRUE(f.crc);
        ASSERT_TRUE(f.copyright);
        ASSERT_TRUE(f.original);
        ASSERT_FALSE(f.private_bit);
        ASSERT_EQ(f.mode, 0) << "plain stereo";
        ASSERT_EQ(f.emphasis, 0);
    }
    // No informational frame: the first frame is audio like the others.
    std::string first = e.bytes.substr(0, (size_t)walk.frames[0].length);
    EXPECT_EQ(first.find("Xing"), std::string::npos);
    EXPECT_EQ(first.find("Info"), std::string::npos);

    std::string dir = gutest::scratchDir("mpegEncode_roundtrip_" + std::to_string(kbps));
    std::string path = dir + "/sweep.mp3";
    gutest::writeFile(path, e.bytes);
    gutest::CommandResult probe = gutest::runCommand(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,bit_rate", "-of", "csv=p=0",
         path});
    EXPECT_EQ(probe.out, "mp3," + std::to_string(kbps * 1000) + "\n");
    gutest::Decoded d = gutest::decodeWithFfmpeg(path);
    ASSERT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(d.errors, "");
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.samp_rate, 44100);
    long decoded = (long)d.samples.size() / 2;
    // Every input sample comes back, after the encoder's delay, within
    // one frame of padding at the end.
    const long delay = 576 + 529;
    // The delay is 1105 samples, so the length must lie between 442105 and 443257 per channel. 384
    // frames of 1152, or 442368, fit.
    EXPECT_GE(decoded, frames + delay);
    EXPECT_LE(decoded, frames + delay + 1152);
    for (int c = 0; c < 2; c++) {
        long lag = 0;
        // Compared with the original input, not with the negated copy that was encoded.
        double r = gutest::alignedCorrelation(input, d.samples, 2, c, 3 * 1152, &lag);
        EXPECT_GT(r, 0.95) << "channel " << c << " lag " << lag;
        // The exact lag is required on both channels, so a shift of even one sample fails although
        // the correlation might stay high.
        EXPECT_EQ(lag, delay) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(BitRates, RoundTrip, ::testing::Values(128, 320));

}  // namespace
