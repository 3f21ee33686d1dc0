// RIFF/WAVE headers and sample data: the chunk walk on annotated byte
// layouts, pad bytes, the extensible format of sox and ffmpeg, the
// canonical header and its refusals, and sample data that sox and ffprobe
// read as written.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guDebugCapture.h"
#include "guTestSupport.h"
#include "riffBytes.h"
#include "guWave_Wav.h"

namespace {

using gutest::chunk;
using gutest::le16;
using gutest::le32;

// Builds the 16-byte body of a plain fmt chunk. Block align and byte rate are worked out from the
// other arguments, so the fields agree: two channels of 16 bits at 44100 give an align of 4 and a
// byte rate of 176400.
std::string fmtBody(unsigned tag, unsigned channels, unsigned long rate, unsigned bits)
{
    // Integer division: no channels, or one channel of 4 bits, gives an align of 0. The WaveInfo
    // test uses that to make headers with no frame size to divide by.
    unsigned align = channels * bits / 8;
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The size field counts the "WAVE" mark and the chunks but not the eight bytes before it, hence
// the 4. With no chunks it holds 4 and the result is 12 bytes long.
std::string riff(const std::string &chunks) { return "RIFF" + le32(chunks.size() + 4) + "WAVE" + chunks; }

const std::string kPcmFmt = fmtBody(1, 2, 44100, 16);
// Eight bytes, which is four 16-bit samples but just two frames under kPcmFmt, whose frames take 4
// bytes.
const std::string kFourSamples = std::string(8, '\x01');

// Owns the stream for one scope and closes it at the end. A copy would close the same stream
// twice, so build it in place as the tests do.
struct File {
    explicit File(const std::string &bytes) : fp(gutest::fileWith(bytes)) {}
    ~File() { fclose(fp); }
    FILE *fp;
};

class Wav : public ::testing::Test {
protected:
    bool printed(const std::string &text) const { return debug_.has(text); }
    // The capture lasts for the whole test and messages add up over calls. Tests that loop over
    // cases clear it first, or a message from an earlier case could satisfy a later one.
    gutest::DebugCapture debug_{1};
    // Offsets of the strict and the lenient read.
    static std::pair<long, long> offsets(const std::string &bytes, guWavHeader *h = nullptr)
    {
        guWavHeader strict, lenient;
        // Each read gets a stream of its own, since the first one moves the position and would
        // leave the second to start in the middle.
        File a(bytes), b(bytes);
        long s = guReadWavHeader(&strict, a.fp);
        long l = guParseWavHeader(&lenient, b.fp);
        // The position is checked for a successful strict read; after a 0 nothing is expected of
        // it.
        if (s > 0) {
            EXPECT_EQ(ftell(a.fp), s) << "the stream stands at the data";
        }
        // The caller gets the lenient header because that read also succeeds on formats the strict
        // one turns down, so its fields can still be checked there.
        if (h != nullptr) *h = lenient;
        return {s, l};
    }
};

TEST_F(Wav, ChunkWalks)
{
    struct Case {
        const char *name;
        std::string bytes;
        long offset;
    };
    // A data offset is 12 bytes of RIFF header, 8 + 16 of fmt and 8 of data header, 44 in all,
    // plus whatever lies between. The junk chunk adds 8 + 28, giving 80; LIST adds 8 + 26, giving
    // 78; the longer fmt adds 2. The 7-byte chunk adds 8 + 7 + 1 and the 3-byte one 8 + 3 + 1,
    // giving 60 and 56.
    const Case cases[] = {
        {"canonical", riff(chunk("fmt ", kPcmFmt) + chunk("data", kFourSamples)), 44},
        {"28 bytes before fmt", riff(chunk("junk", std::string(28, 'j')) + chunk("fmt ", kPcmFmt) + chunk("data", kFourSamples)), 80},
        {"LIST of 26 before data", riff(chunk("fmt ", kPcmFmt) + chunk("LIST", std::string(26, 'l')) + chunk("data", kFourSamples)), 78},
        {"fmt of 18", riff(chunk("fmt ", kPcmFmt + le16(0)) + chunk("data", kFourSamples)), 46},
        // The pad byte after an odd chunk is stepped over and counted.
        {"odd chunk of 7", riff(chunk("fmt ", kPcmFmt) + chunk("odd ", "1234567") + chunk("data", kFourSamples)), 60},
        {"odd chunk before fmt", riff(chunk("odd ", "123") + chunk("fmt ", kPcmFmt) + chunk("data", kFourSamples)), 56},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        guWavHeader h;
        auto got = offsets(c.bytes, &h);
        EXPECT_EQ(got.first, c.offset);
        EXPECT_EQ(got.second, c.offset);
        // The length is passed because the id is compared as four raw characters, with no need for
        // a terminator after them.
        EXPECT_EQ(std::string(h.format_id, 4), "fmt ");
        EXPECT_EQ(std::string(h.data_id, 4), "data");
        EXPECT_EQ(h.data_size, 8UL);
        EXPECT_EQ(h.nChannels, 2);
        EXPECT_EQ(h.nSamplesPerSec, 44100UL);
        EXPECT_EQ(h.nBlockAlign, 4);
    }
}

// The strict read answers 0 for a format the library does not support, while the lenient one still
// finds the data. Both see the same bytes, so the format tag alone makes the difference.
TEST_F(Wav, StrictAgainstLenient)
{
    auto f = offsets(riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", kFourSamples)));
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.second, 44);
    EXPECT_TRUE(printed("Microsoft IEEE FLOAT format is not supported.\n"));
    // Zero bits per sample also make the align and byte rate 0, and the lenient read must accept
    // that without dividing by them.
    auto mp3 = offsets(riff(chunk("fmt ", fmtBody(0x55, 2, 44100, 0)) + chunk("data", kFourSamples)));
    EXPECT_EQ(mp3.first, 0);
    EXPECT_EQ(mp3.second, 44);
    // These tags pass the strict read: 16 bits for tag 1, and 8 bits for 6 and 7.
    for (unsigned tag : {1u, 6u, 7u}) {
        auto ok = offsets(riff(chunk("fmt ", fmtBody(tag, 1, 8000, tag == 1 ? 16 : 8)) + chunk("data", kFourSamples)));
        EXPECT_EQ(ok.first, 44) << tag;
    }
}

TEST_F(Wav, Failures)
{
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Each entry breaks one thing. Cutting fmt to 14 bytes drops its bits-per-sample field. The
    // junk chunk claims 1000 bytes where two follow, so the walk runs off the end before it meets
    // a fmt. The last three fail within the first 12 bytes.
    const Case cases[] = {
        {"fmt of 14", riff(chunk("fmt ", kPcmFmt.substr(0, 14)) + chunk("data", kFourSamples)), "Fmt chunk is too short.\n"},
        {"ends after fmt", riff(chunk("fmt ", kPcmFmt)), "Sorry, missing data chunk\n"},
        {"no fmt", riff(chunk("data", kFourSamples)), "Can't find fmt chunk\n"},
        {"chunk past the end", riff(chunk("junk", std::string(4, 'j')).substr(0, 4) + le32(1000) + "jj"), "Can't find fmt chunk\n"},
        {"not RIFF", "RIFX" + riff(chunk("fmt ", kPcmFmt)).substr(4), "Can't find RIFF chunk.\n"},
        {"not WAVE", riff("").substr(0, 8) + "AVI ", "Can't find WAVE chunk.\n"},
        {"empty", "", "Can't find RIFF chunk.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        debug_.clear();
        auto got = offsets(c.bytes);
        EXPECT_EQ(got.first, 0);
        EXPECT_EQ(got.second, 0);
        EXPECT_TRUE(printed(c.message));
    }
    // A file cut at any byte of its header gives 0 in both forms.
    const std::string whole = riff(chunk("LIST", "abc") + chunk("fmt ", kPcmFmt + le16(0)) + chunk("data", ""));
    // The layout has an odd LIST with its pad byte and an 18-byte fmt, so the cuts fall inside
    // ids, sizes, bodies and the pad itself. It is 12 + 12 + 26 + 8 = 58 bytes, and the loop tries
    // lengths 0 to 57.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        auto got = offsets(whole.substr(0, cut));
        EXPECT_EQ(got.first, 0) << "cut at " << cut;
        EXPECT_EQ(got.second, 0) << "cut at " << cut;
    }
    // An empty data chunk is valid: the offset then equals the file's length, 58.
    EXPECT_EQ(offsets(whole).first, (long)whole.size());
}

// What sox and ffmpeg write for more than 16 bits or 2 channels.
TEST_F(Wav, ExtensibleFilesOfSoxAndFfmpeg)
{
    if (!gutest::haveProgram("sox") || !gutest::haveProgram("ffmpeg")) GTEST_SKIP() << "needs sox and ffmpeg";
    std::string dir = gutest::scratchDir("guWave_Wav_extensible");
    struct Case {
        std::vector<std::string> argv;
        unsigned channels, bits;
    };
    const std::string src = dir + "/src.wav";
    // A tenth of a second at 48000 Hz gives 4800 mono frames, the count the data_size check below
    // relies on.
    ASSERT_EQ(gutest::runCommand({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", src, "synth", "0.1", "sine", "440"}).status, 0);
    const Case cases[] = {
        {{"sox", "-D", src, "-b", "24", dir + "/sox24.wav"}, 1, 24},
        {{"sox", "-D", src, "-c", "3", dir + "/sox3.wav"}, 3, 16},
        {{"ffmpeg", "-v", "error", "-y", "-i", src, "-c:a", "pcm_s24le", dir + "/ff24.wav"}, 1, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.back());
        gutest::CommandResult r = gutest::runCommand(c.argv);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string bytes = gutest::readFile(c.argv.back());
        // Byte 20 is the format tag when fmt comes first: 12 bytes of RIFF header and 8 of chunk
        // header. Without this check a plain header from the tool would leave the extensible path
        // untested.
        ASSERT_EQ(le16(0xFFFE), bytes.substr(20, 2)) << "the file is extensible";
        guWavHeader h;
        auto got = offsets(bytes, &h);
        EXPECT_GT(got.first, 44);
        EXPECT_EQ(got.first, got.second);
        // The tag comes back as 1, taken from the sub-format, so callers can treat these files as
        // plain PCM.
        EXPECT_EQ(h.wFormatTag, 1);
        EXPECT_EQ(h.nChannels, c.channels);
        EXPECT_EQ(h.wBitsPerSample, c.bits);
        // 4800 frames of one 24-bit channel make 14400 bytes; three 16-bit channels make 28800.
        EXPECT_EQ(h.data_size, 4800UL * c.channels * c.bits / 8);
    }
    // Another sub-format GUID keeps the extensible tag.
    std::string ext = fmtBody(0xFFFE, 1, 8000, 16) + le16(22) + le16(16) + le32(4) + std::string(16, '\x42');
    // The body built above is 16 + 2 + 2 + 4 + 16 = 40 bytes, where the 22 counts what follows it.
    // The data therefore starts at 12 + 8 + 40 + 8 = 68.
    guWavHeader h;
    auto got = offsets(riff(chunk("fmt ", ext) + chunk("data", kFourSamples)), &h);
    EXPECT_EQ(got.first, 0);
    EXPECT_EQ(got.second, 68);
    EXPECT_EQ(h.wFormatTag, 0xFFFE);
}

// Writes one header and returns the bytes that reached the file, with the writer's own return
// value in result. An empty string means that nothing was written.
std::string headerBytes(long frames, unsigned tag, unsigned channels, unsigned long rate, unsigned bits, long *result)
{
    guWavHeader h;
    // Only four fields are filled in. Sizes, align and byte rate stay 0, so correct values in the
    // output must have been worked out by the writer.
    memset(&h, 0, sizeof(h));
    h.wFormatTag = (unsigned short)tag;
    h.nChannels = (unsigned short)channels;
    h.nSamplesPerSec = rate;
    h.wBitsPerSample = (unsigned short)bits;
    return gutest::writtenBytes([&](FILE *fp) { *result = guWriteWavHeader(frames, fp, h); });
}

TEST_F(Wav, CanonicalHeaderAndRefusals)
{
    long result = 0;
    std::string h = headerBytes(1000, 1, 2, 44100, 16, &result);
    EXPECT_EQ(result, 44);
    // 1000 frames of 4 bytes are 4000 bytes of data, and the RIFF size adds the 36 header bytes
    // that follow its own field.
    EXPECT_EQ(h, "RIFF" + le32(4036) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) +
                     le32(176400) + le16(4) + le16(16) + "data" + le32(4000));
    // Odd data before its samples: the pad byte is not in the file, nor in the size.
    EXPECT_EQ(headerBytes(3, 7, 1, 8000, 8, &result).substr(4, 4), le32(39));
    struct Refusal {
        long frames;
        unsigned tag, channels;
        unsigned long rate;
        unsigned bits;
        const char *message;
    };
    // The frame limits are exact. With 4-byte frames, (0xffffffff - 36) / 4 + 1 is 1073741815
    // frames, or 4294967260 bytes, and the 36 more bring the RIFF size to 2^32, one too many. The
    // last entry has a rate that fits its field, but 2^29 frames a second of 32 bytes each come to
    // 2^34.
    const Refusal refusals[] = {
        {1000, 1, 2, 0, 16, "Invalid sampling frequency: 0\n"},
        {1000, 3, 2, 44100, 32, "Microsoft IEEE FLOAT format is not supported.\n"},
        {1000, 1, 0, 44100, 16, "Invalid number of channels: 0\n"},
        {1000, 1, 2, 44100, 4, "Invalid bits/sample: 4\n"},
        // Numbers beyond their 32-bit fields are refused, not wrapped.
        {1L << 30, 1, 2, 44100, 16, "Too many frames"},
        {(0xffffffffL - 36) / 4 + 1, 1, 2, 44100, 16, "Too many frames"},
        {-1, 1, 2, 44100, 16, "Too many frames"},
        {10, 1, 1, 0x100000000UL, 16, "Invalid sampling frequency"},
        {10, 1, 8, 0x20000000UL, 32, "Byte rate too large"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.message);
        debug_.clear();
        // A refusal has to come before the first write, so that a bad request leaves no partial
        // header behind.
        EXPECT_EQ(headerBytes(r.frames, r.tag, r.channels, r.rate, r.bits, &result), "");
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(printed(r.message));
    }
    // The largest count accepted, 1073741814, is one below the count refused above. Its data size
    // is 4294967256 and its RIFF size 4294967292. Byte 40 is where the data size field starts, the
    // last four bytes of the header.
    EXPECT_EQ(headerBytes((0xffffffffL - 37) / 4, 1, 2, 44100, 16, &result).substr(40), le32((0xffffffffUL - 37) / 4 * 4));
    EXPECT_EQ(result, 44);
}

// /dev/full accepts the open and fails when bytes are really written, which stands in for a full
// disk.
TEST_F(Wav, WriteErrorsGiveZero)
{
    FILE *fp = fopen("/dev/full", "wb");
    if (fp == nullptr) GTEST_SKIP() << "no /dev/full";
    guWaveInfo info;
    guInitWaveInfo(&info);
    info.samp_rate = 8000;
    info.length = 10;
    for (int buffered = 0; buffered <= 1; buffered++) {
        // Unbuffered, the error shows at the write itself. Buffered, 44 bytes fit in the buffer
        // and the error appears at the flush, so the header writer must notice that too. setvbuf
        // has to come before other use of the stream, hence a fresh one for each round.
        if (!buffered) setvbuf(fp, nullptr, _IONBF, 0);
        guWavHeader h;
        memset(&h, 0, sizeof(h));
        h.wFormatTag = 1;
        h.nChannels = 1;
        h.nSamplesPerSec = 8000;
        h.wBitsPerSample = 16;
        EXPECT_EQ(guWriteWavHeader(10, fp, h), 0);
        // Clears the error flag left by the first call, so that the second has to detect its own
        // failure.
        clearerr(fp);
        EXPECT_EQ(guWriteWavInfo(&info, fp), 0);
        EXPECT_EQ(info.header_size, 0) << "info untouched";
        fclose(fp);
        // Reopened after the last round as well; the fclose after the loop closes that one.
        fp = fopen("/dev/full", "wb");
    }
    fclose(fp);
}

// Labels are matched without regard to case. A null or empty label counts as PCM, tag 1, whereas a
// label that names no known format gives 0. Going the other way, a tag without a label gives
// "Unknown".
TEST_F(Wav, LabelsAndTags)
{
    EXPECT_EQ(guGetWavFormatTag("mIcRoSoFt a-LAW"), 6);
    EXPECT_EQ(guGetWavFormatTag(nullptr), 1);
    EXPECT_EQ(guGetWavFormatTag(""), 1);
    EXPECT_EQ(guGetWavFormatTag("Microsoft PCM"), 1);
    EXPECT_EQ(guGetWavFormatTag("Unknown"), 0);
    EXPECT_EQ(guGetWavFormatTag("Microsoft Official Unknown"), 0);
    EXPECT_EQ(guGetWavFormatTag("Digifix format."), 22);
    EXPECT_STREQ(guGetWavFormatLabelFromTag(-1), "Unknown");
    EXPECT_STREQ(guGetWavFormatLabelFromTag(0x55), "Unknown");
    EXPECT_STREQ(guGetWavFormatLabelFromTag(7), "Microsoft U-law");
}

TEST_F(Wav, WaveInfo)
{
    guWaveInfo info;
    guInitWaveInfo(&info);
    {
        // Nine bytes at two bytes a frame hold four whole frames and one byte over.
        File f(riff(chunk("fmt ", fmtBody(7, 2, 8000, 8)) + chunk("data", std::string(9, '\xff'))));
        ASSERT_EQ(guReadWavInfo(&info, f.fp), 1);
        EXPECT_STREQ(info.file_type, "wav");
        EXPECT_STREQ(info.file_desc, "Microsoft U-law");
        EXPECT_STREQ(info.file_filter, "*.wav");
        EXPECT_EQ(info.header_size, 44);
        EXPECT_EQ(info.samp_bit, 8);
        EXPECT_EQ(info.num_channel, 2);
        EXPECT_EQ(info.samp_rate, 8000.0);
        // 8000 frames a second of 2 channels and 8 bits.
        EXPECT_EQ(info.bit_rate, 128000);
        EXPECT_EQ(info.length, 4) << "a partial frame is dropped";
    }
    // No frame divisor, no strict header: info untouched.
    const guWaveInfo before = info;
    // In the first three, channels * bits / 8 comes to 0 and no length can be worked out. The
    // fourth is a float header that the strict read refuses.
    for (const std::string &bytes : {riff(chunk("fmt ", fmtBody(1, 0, 8000, 16)) + chunk("data", kFourSamples)),
                                     riff(chunk("fmt ", fmtBody(1, 1, 8000, 4)) + chunk("data", kFourSamples)),
                                     riff(chunk("fmt ", fmtBody(1, 1, 8000, 0)) + chunk("data", kFourSamples)),
                                     riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", kFourSamples))}) {
        File f(bytes);
        EXPECT_EQ(guReadWavInfo(&info, f.fp), 0);
        EXPECT_EQ(memcmp(&info, &before, sizeof(info)), 0);
    }
    EXPECT_EQ(guReadWavInfo(nullptr, stdin), 0);
    EXPECT_EQ(guReadWavInfo(&info, nullptr), 0);
    // Writing normalises the label's spelling.
    FILE *fp = tmpfile();
    // Changes the case of the label and sets a fractional rate, so the checks below show that the
    // write restores the spelling in info and rounds 7999.6 to 8000.
    strcpy(info.file_desc, "MICROSOFT u-LAW");
    info.samp_rate = 7999.6;
    ASSERT_EQ(guWriteWavInfo(&info, fp), 1);
    EXPECT_STREQ(info.file_desc, "Microsoft U-law");
    guWaveInfo again;
    guInitWaveInfo(&again);
    // There is no rewind after the write, so the reader must go back to the start itself. No
    // samples were written either: the length of 4 comes from the header's data size.
    ASSERT_EQ(guReadWavInfo(&again, fp), 1);
    EXPECT_EQ(again.samp_rate, 8000.0);
    EXPECT_EQ(again.length, 4);
    fclose(fp);
    strcpy(info.file_desc, "Microsoft IEEE FLOAT");
    FILE *fp2 = tmpfile();
    // A refused format leaves the label as the caller spelled it.
    EXPECT_EQ(guWriteWavInfo(&info, fp2), 0);
    EXPECT_STREQ(info.file_desc, "Microsoft IEEE FLOAT");
    fclose(fp2);
}

TEST_F(Wav, DataRoutinesRefuseWhatTheyDoNotTake)
{
    guWaveInfo info;
    guInitWaveInfo(&info);
    strcpy(info.file_desc, "Microsoft PCM");
    long values[4];
    // Widths that PCM does not take, among them 64, which the float test below reads under another
    // label. The answer is -1, where the header routines give 0, and the standard streams are
    // passed merely as non-null.
    for (int bits : {64, 12, 0, 48}) {
        info.samp_bit = bits;
        EXPECT_EQ(_guReadWavData(&info, values, 4, stdin), -1) << bits;
        EXPECT_EQ(_guWriteWavData(&info, values, 4, stdout), -1) << bits;
    }
    info.samp_bit = 16;
    EXPECT_EQ(_guReadWavData(nullptr, values, 4, stdin), -1);
    EXPECT_EQ(_guReadWavData(&info, values, 4, nullptr), -1);
    EXPECT_EQ(_guWriteWavData(&info, values, 4, nullptr), -1);
}

// ---- sample data against sox and ffprobe ----

struct Format {
    const char *label;
    int bits;
    const char *ffprobe_codec;
    double step;  // the largest error of the format on a full-scale signal
};

// A-law and u-law have coarse steps near full scale, so they are allowed 1/32, while linear 8-bit
// gets 1/128.
const Format kFormats[] = {
    {"Microsoft PCM", 8, "pcm_u8", 1.0 / 128},     {"Microsoft A-law", 8, "pcm_alaw", 1.0 / 32},
    {"Microsoft U-law", 8, "pcm_mulaw", 1.0 / 32}, {"Microsoft PCM", 16, "pcm_s16le", 1.0 / 32768},
    {"Microsoft PCM", 24, "pcm_s24le", 1.0 / 8388608}, {"Microsoft PCM", 32, "pcm_s32le", 1.0 / 2147483648.0},
};

// The signal at the format's width, as the data routines take it.
std::vector<unsigned char> samplesOf(const Format &f, const std::vector<double> &sig)
{
    // The buffer holds shorts for widths up to 16 bits and longs above that, so 8-bit formats also
    // take 16-bit input and the library does the conversion. A value of 1.0 becomes 32767 in a
    // short and 8388607 for 24 bits.
    std::vector<unsigned char> out;
    for (double v : sig) {
        if (f.bits <= 16) {
            short s = (short)lrint(v * 32767);
            out.insert(out.end(), (unsigned char *)&s, (unsigned char *)&s + sizeof(s));
        } else {
            long l = lrint(v * (f.bits == 24 ? 8388607.0 : 2147483647.0));
            out.insert(out.end(), (unsigned char *)&l, (unsigned char *)&l + sizeof(l));
        }
    }
    return out;
}

// Reads sample i back as a fraction. It divides by 32768, not the 32767 used to build the samples,
// to match the scale of sox's floating-point output. Sample 3 starts at byte 6 among shorts and at
// byte 24 among longs, which assumes an 8-byte long.
double valueAt(const Format &f, const std::vector<unsigned char> &samples, size_t i)
{
    if (f.bits <= 16) {
        short s;
        memcpy(&s, &samples[i * 2], 2);
        return s / 32768.0;
    }
    long l;
    memcpy(&l, &samples[i * 8], 8);
    return l / (f.bits == 24 ? 8388608.0 : 2147483648.0);
}

TEST_F(Wav, SampleDataThatSoxAndFfprobeRead)
{
    if (!gutest::haveProgram("sox") || !gutest::haveProgram("ffprobe")) GTEST_SKIP() << "needs sox and ffprobe";
    std::string dir = gutest::scratchDir("guWave_Wav_data");
    std::vector<double> sig;
    // 999 samples make odd data at 8 bits (999 bytes) and at 24 bits (2997 bytes), so the pad byte
    // is exercised.
    for (int i = 0; i < 999; i++) sig.push_back(0.95 * sin(i * 0.021) * cos(i * 0.0013));  // odd count
    // With one channel, frames and samples are the same number, so n serves both as the length in
    // info and as the count for the data routines.
    const long channels = 1, n = (long)sig.size();
    for (const Format &f : kFormats) {
        SCOPED_TRACE(std::string(f.label) + " " + std::to_string(f.bits));
        std::string path = dir + "/out.wav";
        std::vector<unsigned char> samples = samplesOf(f, sig);
        {
            FILE *fp = fopen(path.c_str(), "wb");
            guWaveInfo info;
            guInitWaveInfo(&info);
            strcpy(info.file_desc, f.label);
            info.samp_bit = f.bits;
            info.num_channel = (int)channels;
            info.samp_rate = 8000;
            info.length = n;
            ASSERT_EQ(guWriteWavInfo(&info, fp), 1);
            ASSERT_EQ(_guWriteWavData(&info, samples.data(), n, fp), n);
            if ((n * f.bits / 8) & 1) fputc(0, fp);  // the pad byte after odd data
            fclose(fp);
        }
        gutest::CommandResult probe = gutest::runCommand(
            {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate,duration_ts",
             "-of", "default=nw=1", path});
        ASSERT_EQ(probe.status, 0) << probe.err;
        EXPECT_NE(probe.out.find(std::string("codec_name=") + f.ffprobe_codec + "\n"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("duration_ts=" + std::to_string(n) + "\n"), std::string::npos) << probe.out;
        std::string back = dir + "/back.raw";
        // Raw 64-bit little-endian floats can be copied straight into doubles on a little-endian
        // host, and -D keeps sox from adding dither that would spoil the comparison.
        gutest::CommandResult r = gutest::runCommand({"sox", "-D", path, "-t", "raw", "-e", "floating-point", "-b", "64", "-L", back});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string sox = gutest::readFile(back);
        ASSERT_EQ(sox.size(), (size_t)n * 8);
        // Our reader gives the count and the values sox gives.
        FILE *fp = fopen(path.c_str(), "rb");
        guWaveInfo info;
        guInitWaveInfo(&info);
        ASSERT_EQ(guReadWavInfo(&info, fp), 1);
        EXPECT_EQ(info.length, n);
        std::vector<unsigned char> read(samples.size() + 64);
        EXPECT_EQ(_guReadWavData(&info, read.data(), n, fp), n);
        fclose(fp);
        for (long i = 0; i < n; i++) {
            double sox_value;
            memcpy(&sox_value, &sox[(size_t)i * 8], 8);
            // The first check wants the same decoded value as sox, up to rounding of doubles. The
            // second compares with the samples that went in, where the format's own loss is
            // allowed.
            ASSERT_NEAR(valueAt(f, read, (size_t)i), sox_value, 1e-12) << i;
            ASSERT_NEAR(valueAt(f, read, (size_t)i), valueAt(f, samples, (size_t)i), f.step) << i;
        }
    }
}

// Odd data written by the library's own calls, in the orders callers use:
// the file holds every byte its RIFF size counts, as libsndfile checks.
TEST_F(Wav, OddDataFilesAreWhole)
{
    const std::string dir = gutest::scratchDir("guWave_Wav_odd");
    const std::vector<short> samples = {1, -2, 3, -4, 5, -6, 7};  // 7 bytes of u-law
    struct Case {
        const char *name;
        bool header_first;  // with the final length, before the samples
        bool own_pad;       // the caller writes the pad byte (as guhost does)
        size_t size;        // of the file
        unsigned long riff_size;
    };
    // The first header is written while no samples exist, so the size is 36 + 7 = 43 and no pad is
    // added. In the second case the closing header finds the samples in place, adds the pad and
    // counts it, giving 44. In the third the pad is already there and must not be added again, so
    // the file stays at 52 bytes.
    const Case cases[] = {
        {"header, then samples", true, false, 44 + 7, 36 + 7},
        {"placeholder, samples, header", false, false, 44 + 7 + 1, 36 + 7 + 1},
        {"placeholder, samples, pad, header", false, true, 44 + 7 + 1, 36 + 7 + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/odd.wav";
        FILE *fp = fopen(path.c_str(), "w+b");
        ASSERT_NE(fp, nullptr);
        guWaveInfo info;
        guInitWaveInfo(&info);
        strcpy(info.file_desc, "Microsoft U-law");
        info.samp_bit = 8;
        info.num_channel = 1;
        info.samp_rate = 8000;
        // A length of 0 makes a placeholder header that keeps the first 44 bytes free for the
        // final one.
        info.length = c.header_first ? (long)samples.size() : 0;
        ASSERT_EQ(guWriteWavInfo(&info, fp), 1);
        ASSERT_EQ(_guWriteWavData(&info, samples.data(), (long)samples.size(), fp), (long)samples.size());
        if (c.own_pad) fputc(0, fp);
        if (!c.header_first) {
            info.length = (long)samples.size();
            ASSERT_EQ(guWriteWavInfo(&info, fp), 1);
            EXPECT_EQ(ftell(fp), 44) << "the stream stands after the header";
        }
        fclose(fp);
        const std::string bytes = gutest::readFile(path);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes.substr(4, 4), le32(c.riff_size));
        // The data size stays at 7 in all three cases; the pad is counted in the RIFF size alone.
        EXPECT_EQ(bytes.substr(40, 4), le32(7));
        // Byte 51 is the first after 44 + 7, and exists only in the files that carry a pad.
        if (c.size > 51) {
            EXPECT_EQ(bytes[51], '\0');
        }
        if (gutest::haveProgram("sndfile-info")) {
            // It notes odd data in any file (ffmpeg's too); a size that
            // disagrees with the file is "RIFF : 44 (should be 43)".
            gutest::CommandResult r = gutest::runCommand({"sndfile-info", path});
            EXPECT_EQ(r.out.find("(should be"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Frames      : 7\n"), std::string::npos) << r.out;
        }
    }
}

// Float files that sox writes: the lenient header and the data routines.
TEST_F(Wav, SoxFloatFilesThroughTheLenientRead)
{
    if (!gutest::haveProgram("sox")) GTEST_SKIP() << "needs sox";
    std::string dir = gutest::scratchDir("guWave_Wav_float");
    std::string src = dir + "/src.wav", path = dir + "/float.wav";
    // 0.05 s at 8000 Hz gives the 400 samples that both reads below ask for.
    ASSERT_EQ(gutest::runCommand({"sox", "-n", "-r", "8000", "-b", "16", "-c", "1", src, "synth", "0.05", "sine", "300"}).status, 0);
    for (const char *bits : {"32", "64"}) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(gutest::runCommand({"sox", "-D", src, "-e", "floating-point", "-b", bits, path}).status, 0);
        FILE *fp = fopen(path.c_str(), "rb");
        guWavHeader h;
        // The strict read refuses float files, so this uses the lenient one. It must leave the
        // stream at the samples, since the data routine reads on from there.
        ASSERT_GT(guParseWavHeader(&h, fp), 0);
        guWaveInfo info;
        guInitWaveInfo(&info);
        // The label and the width together choose the conversion, so both are copied from the
        // parsed header before the data is read.
        strcpy(info.file_desc, guGetWavFormatLabel(h));
        info.samp_bit = h.wBitsPerSample;
        // Float samples arrive as doubles for either file width, unlike the shorts and longs of
        // PCM.
        std::vector<double> got(400);
        EXPECT_EQ(_guReadWavData(&info, got.data(), 400, fp), 400);
        fclose(fp);
        FILE *pcm = fopen(src.c_str(), "rb");
        guWaveInfo pinfo;
        guInitWaveInfo(&pinfo);
        ASSERT_EQ(guReadWavInfo(&pinfo, pcm), 1);
        std::vector<short> want(400);
        EXPECT_EQ(_guReadWavData(&pinfo, want.data(), 400, pcm), 400);
        fclose(pcm);
        // Exact equality is right here: a 16-bit value divided by 32768 has no rounding error even
        // in a 32-bit float.
        for (int i = 0; i < 400; i++) ASSERT_EQ(got[(size_t)i], want[(size_t)i] / 32768.0) << i;
    }
}

}  // namespace
