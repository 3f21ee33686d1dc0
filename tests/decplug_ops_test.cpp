// The input plug-in's record operations around the stream (which files it
// takes, format setters and getters, the decoder options), the leading
// header measure and the lenient RIFF/WAVE header parse behind them.
#include <gtest/gtest.h>
#include <string.h>

#include "../host/guhostInput.h"
#include "decstreamSupport.h"
#include "guBase.h"
#include "guTestSupport.h"
#include "guWave_Wav.h"
#include "mpegDecode.h"
#include "mpegHeaderSkip.h"
#include "riffBytes.h"

namespace {

using namespace decstream;

using gutest::le32;

// Builds a RIFF/WAVE file in memory: 2 channels, 44100 Hz, 16 bits, format tag `tag`. before_fmt
// and before_data go in as they are, so a caller must pass whole chunks with their own id and
// size. With data false the file ends after the last of those chunks.
std::string pcmWave(int tag, uint32_t fmt_size, const std::string &before_fmt = "",
                    const std::string &before_data = "", bool data = true)
{
    // Only the low byte of the tag varies; its high byte is the first of the 15 that follow. The
    // length is given because the literal holds zero bytes, at which a plain C string would end.
    std::string fmt = std::string(1, (char)tag) + std::string("\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 15);
    // A fmt_size of 14 cuts off the two bytes of the sample size, 18 adds two zero bytes; the
    // chunk's size field agrees with the result either way.
    fmt.resize(fmt_size, '\0');
    std::string body = "WAVE" + before_fmt + "fmt " + le32(fmt_size) + fmt + before_data;
    if (data) body += "data" + le32(8) + std::string(8, '\0');
    return "RIFF" + le32((uint32_t)body.size()) + body;
}

// For the MPEG suffixes the name alone decides, in any case: none of those files is created here.
// A .wav name is decided by the file's content, so a PCM, cut or missing one is refused. Only the
// last suffix of the last path component counts, which is why "song.mp3.bak" and "dir.mp3/file"
// fail while ".mp3" passes.
TEST(DecplugOps, WhichFilesAreTaken)
{
    std::string dir = gutest::scratchDir("decplug_ops_files");
    gutest::writeFile(dir + "/mpeg.wav", inRiffWave(std::string(2000, '\0'), 2, 44100));
    gutest::writeFile(dir + "/pcm.wav", pcmWave(1, 16));
    gutest::writeFile(dir + "/MPEG.WAV", pcmWave(0x55, 16));
    gutest::writeFile(dir + "/short.wav", "RIFF");
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    struct Case {
        std::string path;
        int taken;
    };
    const Case cases[] = {
        {"song.mp3", 1},       {"SONG.MP3", 1},       {"a/b.Rmp", 1},      {"x.mpg", 1},
        {"x.mp2", 1},          {"song.mp3.bak", 0},   {"noextension", 0},  {"dir.mp3/file", 0},
        {"x.mp4", 0},          {".mp3", 1},           {"x.", 0},           {dir + "/mpeg.wav", 1},
        {dir + "/pcm.wav", 0}, {dir + "/MPEG.WAV", 1}, {dir + "/short.wav", 0}, {dir + "/missing.wav", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(plugin.rec().is_supported(c.path.c_str()), c.taken) << c.path;
    EXPECT_EQ(plugin.rec().is_supported(nullptr), 0);
}

// Walks an instance that has opened nothing: the getters succeed and report zeros, and the setters
// judge their argument without a stream.
TEST(DecplugOps, FormatSettersAndGetters)
{
    InputPlugin plugin(GU_DECPLUG_PATH);
    const guPluginRec &rec = plugin.rec();
    void *inst = rec.init_instance();
    ASSERT_NE(inst, nullptr);
    // Before any open nothing is known.
    int bits = -5, channels = -5;
    // The starting value -5 is one no getter reports, so the zeros expected below prove that each
    // getter wrote its result.
    double rate = -5;
    EXPECT_EQ(rec.get_file_type(inst), -1);
    EXPECT_EQ(rec.get_best_suffix(inst), nullptr);
    EXPECT_EQ(rec.get_sample_bit(inst, &bits), 1);
    EXPECT_EQ(rec.get_channel(inst, &channels), 1);
    EXPECT_EQ(rec.get_sample_rate(inst, &rate), 1);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(rec.get_current_position(inst), 0);
    EXPECT_EQ(rec.get_state(inst), 0);
    EXPECT_EQ(rec.get_total_length(inst), 0);
    EXPECT_EQ(rec.stop(inst), 1);

    EXPECT_EQ(rec.set_sample_bit(inst, 16), 1);
    EXPECT_EQ(rec.set_sample_bit(inst, 8), 0);
    EXPECT_EQ(rec.set_sample_bit(inst, 24), 0);
    for (int c : {1, 2}) EXPECT_EQ(rec.set_channel(inst, c), 1);
    for (int c : {0, 3, -1}) EXPECT_EQ(rec.set_channel(inst, c), 0);
    EXPECT_EQ(rec.set_sample_rate(inst, 12345.0), 1);
    EXPECT_EQ(rec.set_file_type(inst, 3), 1);
    EXPECT_EQ(rec.get_file_type(inst), -1);  // stores nothing
    EXPECT_EQ(rec.free_instance(inst), 1);
}

// guhost hands the options over as bytes of its own record.
static_assert(sizeof(guhost::DecodeOption) == sizeof(mpegDecodeOption), "same size");
// Equal size alone would let two fields of one type change places unnoticed; as the record travels
// as raw bytes, each field must also sit at the same offset. A mismatch stops the build.
static_assert(offsetof(guhost::DecodeOption, mask) == offsetof(mpegDecodeOption, mask) &&
                  offsetof(guhost::DecodeOption, decode8_flag) == offsetof(mpegDecodeOption, decode8_flag) &&
                  offsetof(guhost::DecodeOption, decode8_code) == offsetof(mpegDecodeOption, decode8_code) &&
                  offsetof(guhost::DecodeOption, convert_code) == offsetof(mpegDecodeOption, convert_code) &&
                  offsetof(guhost::DecodeOption, reduction_code) == offsetof(mpegDecodeOption, reduction_code) &&
                  offsetof(guhost::DecodeOption, freq_limit) == offsetof(mpegDecodeOption, freq_limit),
              "guhost's decoder option record is the plug-in's");

// The options go in and out under one exact, case-sensitive id. An unknown or null id gives 0,
// whereas a null record under the right id gives 1.
TEST(DecplugOps, DecoderOptionsAsOtherInfo)
{
    InputPlugin plugin(GU_DECPLUG_PATH);
    const guPluginRec &rec = plugin.rec();
    void *inst = rec.init_instance();
    mpegDecodeOption option;
    memset(&option, 0, sizeof(option));
    EXPECT_EQ(rec.get_other_info(inst, "mpeg_decode_option", &option), 1);
    EXPECT_EQ(option.mask, 0x3e);
    EXPECT_EQ(option.decode8_code, 1);
    EXPECT_EQ(option.freq_limit, 24000);
    option.mask = 0x10 | 0x08;
    option.reduction_code = 2;
    option.convert_code = 1;
    EXPECT_EQ(rec.set_other_info(inst, "mpeg_decode_option", &option), 1);
    // This null set comes between storing the options and reading them back, so the values found
    // in `back` also show that it resets nothing.
    EXPECT_EQ(rec.set_other_info(inst, "mpeg_decode_option", nullptr), 1);
    EXPECT_EQ(rec.get_other_info(inst, "mpeg_decode_option", nullptr), 1);
    mpegDecodeOption back;
    memset(&back, 0, sizeof(back));
    EXPECT_EQ(rec.get_other_info(inst, "mpeg_decode_option", &back), 1);
    EXPECT_EQ(back.reduction_code, 2);
    EXPECT_EQ(back.convert_code, 1);
    for (const char *id : {"MPEG_DECODE_OPTION", "mpeg_decode_options", "bit_rate", ""}) {
        EXPECT_EQ(rec.set_other_info(inst, id, &option), 0) << id;
        EXPECT_EQ(rec.get_other_info(inst, id, &option), 0) << id;
    }
    EXPECT_EQ(rec.set_other_info(inst, nullptr, &option), 0);
    EXPECT_EQ(rec.get_other_info(inst, nullptr, &option), 0);
    EXPECT_EQ(rec.free_instance(inst), 1);
}

// Each mask bit switches on its own field: 0x10 the reduction code, which halves the rate per step
// (44100 >> 2 = 11025), 0x08 the convert code, and 0x02 | 0x04 with the flag set the 8-kHz output
// and its code.
TEST(DecplugOps, OptionsShapeTheOpenedStream)
{
    if (!haveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing";
    std::string dir = gutest::scratchDir("decplug_ops_options");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string mp3 = lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"});
    InputPlugin plugin(GU_DECPLUG_PATH);
    struct Case {
        long mask;
        int decode8_flag, decode8_code, convert_code, reduction_code;
        double rate;
        int channels, bits;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 44100, 2, 16},
        {0x10, 0, 0, 0, 1, 22050, 2, 16},
        {0x10, 0, 0, 0, 2, 11025, 2, 16},
        {0x08, 0, 0, 1, 0, 44100, 1, 16},
        {0x08, 0, 0, 3 + 8, 0, 44100, 1, 8},
        {0x02 | 0x04, 1, 3, 0, 0, 8000, 2, 8},
        {0x04, 0, 2, 0, 0, 44100, 2, 16},  // an output code without the 8-kHz variant changes nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(&c - cases);
        mpegDecodeOption option = {c.mask, c.decode8_flag, c.decode8_code, c.convert_code, c.reduction_code, 0};
        Stream s = openStream(plugin, mp3, &option);
        ASSERT_EQ(s.open_result, 1);
        EXPECT_EQ(s.rate, c.rate);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.bits, c.bits);
        // The length counts samples per channel at the output rate, and
        // the stream delivers exactly that many.
        std::vector<unsigned char> buf(8192);
        long values = 0;
        // read takes and returns a count of values over all channels, not bytes, for 8 and 16 bits
        // alike; 2048 values need at most 4096 bytes of the buffer.
        for (long n; (n = s.rec->read(s.inst, buf.data(), 2048)) > 0;) values += n;
        // A frame of 128 kbit/s at 44.1 kHz has 144 * 128000 / 44100 = 417 bytes, or 418 when
        // padded; in so short a file the padding adds up to less than a frame, so the division
        // still counts right. One frame fewer than the file holds is delivered.
        long frames = (long)(gutest::readFile(mp3).size() / 417) - 1;
        EXPECT_EQ(s.total_length, values / c.channels);
        // At 8 kHz a frame gives no whole number of samples: 1152 become 288 at 11025 Hz, and 288
        // * 320 / 441 is about 208.98.
        if (!c.decode8_flag) {
            EXPECT_EQ(s.total_length, frames * (1152 >> c.reduction_code));
        }
        closeStream(&s);
    }
}

// For RIFF the size runs up to the first byte after the data chunk's header, which must lie within
// the buffer. For ID3v2 it is computed from the ten header bytes alone and may exceed the buffer.
// Anything else gives 0.
TEST(DecplugOps, LeadingHeaderSizes)
{
    struct Case {
        const char *what;
        std::string bytes;
        long size;
    };
    // The chunk claims 100 bytes that never follow: its header is enough for the measure.
    const std::string data8 = "data" + le32(100);
    // The odd chunk adds up as 12 + 8 + 3 + 1 + 8 = 32. The huge size guards against 32-bit
    // wrap-around: 20 + 0xffffffff + 1 pad byte would come back to 20, just where a data chunk
    // waits. ID3 sizes carry 7 bits a byte, so 02 01 is 2 * 128 + 1 = 257, and a byte with its top
    // bit set, such as 0x81, is refused.
    const Case cases[] = {
        {"data chunk first", "RIFF" + le32(0) + "WAVE" + data8, 20},
        {"fmt then data", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(16) + std::string(16, 'x') + data8, 44},
        {"odd chunk and its pad byte", "RIFF" + le32(0) + "WAVE" + "abcd" + le32(3) + "xyz" + std::string(1, '\0') + data8, 32},
        {"chunk size past the buffer", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(1000) + std::string(16, 'x') + data8, 0},
        {"huge chunk size", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(0xffffffff) + data8, 0},
        {"no data chunk", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(4) + "abcd", 0},
        {"RIFF too short", "RIFF" + le32(0) + "WAVEdata", 0},
        {"ID3", std::string("ID3\x05\0\0\0\0\x02\x01", 10), 257 + 10},
        {"ID3 largest", std::string("ID3\x03\0\0\x7f\x7f\x7f\x7f", 10), 0x0fffffff + 10},
        {"ID3 header cut", "ID3\x03\0\0\0", 0},
        {"ID3 size not sync-safe", std::string("ID3\x03\0\0\0\0\x81\x7f", 10), 0},
        {"MPEG frame", "\xff\xfb\x90\x64", 0},
        {"three bytes", "RIF", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mpegGetUnsupportedHeaderSize(c.bytes.data(), (long)c.bytes.size()), c.size) << c.what;
    EXPECT_EQ(mpegGetUnsupportedHeaderSize(nullptr, 100), 0);
}

// Both parsers return the offset of the first sample, or 0 on failure. They differ over the format
// tag: the lenient one also takes IEEE float and MPEG Layer 3, which the strict one refuses.
TEST(DecplugOps, LenientWaveHeaderParse)
{
    std::string dir = gutest::scratchDir("decplug_ops_wav");
    struct Case {
        const char *what;
        std::string bytes;
        long lenient, strict;
    };
    // Chunks before the data move the offset by their 8 header bytes and their body: this one
    // makes 44 + 34 = 78, the junk chunk below 44 + 36 = 80.
    const std::string list = "LIST" + le32(26) + std::string(26, 'i');
    const Case cases[] = {
        {"canonical PCM", pcmWave(1, 16), 44, 44},
        {"a chunk before fmt", pcmWave(1, 16, "junk" + le32(28) + std::string(28, 'j')), 80, 80},
        {"LIST between fmt and data", pcmWave(1, 16, "", list), 78, 78},
        {"fmt of 18 bytes", pcmWave(1, 18), 46, 46},
        {"fmt of 14 bytes", pcmWave(1, 14), 0, 0},
        {"IEEE float", pcmWave(3, 16), 44, 0},
        {"MPEG Layer 3", pcmWave(0x55, 16), 44, 0},
        {"no data chunk", pcmWave(1, 16, "", "", false), 0, 0},
        {"not RIFF", "RIFX" + pcmWave(1, 16).substr(4), 0, 0},
        {"not WAVE", pcmWave(1, 16).replace(8, 4, "AVI "), 0, 0},
        {"chunk size past the end", pcmWave(1, 16, "junk" + le32(0xfffffff0)), 0, 0},
        {"empty", "", 0, 0},
    };
    for (const Case &c : cases) {
        std::string path = dir + "/c.wav";
        gutest::writeFile(path, c.bytes);
        FILE *fp = fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        guWavHeader header;
        memset(&header, 0, sizeof(header));
        EXPECT_EQ(guParseWavHeader(&header, fp), c.lenient) << c.what;
        if (c.lenient > 0) {
            // The file is left at the first sample, so a caller can read on without seeking.
            EXPECT_EQ(ftell(fp), c.lenient) << c.what;
            EXPECT_EQ(memcmp(header.format_id, "fmt ", 4), 0);
            EXPECT_EQ(memcmp(header.data_id, "data", 4), 0);
            EXPECT_EQ(header.nChannels, 2);
            EXPECT_EQ(header.nSamplesPerSec, 44100u);
        }
        // There is no rewind after the first parse, so the full offset expected here relies on
        // guReadWavHeader going back to the start itself.
        EXPECT_EQ(guReadWavHeader(&header, fp), c.strict) << c.what;
        fclose(fp);
    }
    // A tag the lenient parser accepts may still have no label of its own, as 0x55 shows;
    // unlabelled and negative tags give a fixed text, not null.
    EXPECT_STREQ(guGetWavFormatLabelFromTag(0x55), "Unknown");
    EXPECT_STREQ(guGetWavFormatLabelFromTag(-1), "Unknown");
    EXPECT_STREQ(guGetWavFormatLabelFromTag(7), "Microsoft U-law");
}

}  // namespace
