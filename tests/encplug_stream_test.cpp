// The output plug-in driven as the host drives it (dlopen, the record, an
// instance): settings, blocks of four frames, close with the last frames
// and the ID3v1 tag, and the file read back by an independent decoder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "decstreamSupport.h"
#include "guPlugin.h"
#include "guTestSupport.h"
#include "mp3Check.h"
#include "mpegEncode.h"

namespace {

// The plug-in's traces, caught through its own print hook.
std::string gu_captured;
// The hook takes a plain function pointer, which can't carry a fixture, so the text is gathered in
// a global that traceAt empties.
void captureText(const char *text) { gu_captured += text; }

class EncPlug : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle_ = dlopen(GU_ENCPLUG_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto get_rec = (guGetPluginRecFunc)dlsym(handle_, "guGetPluginRec");
        ASSERT_NE(get_rec, nullptr);
        rec_ = get_rec();
        set_level_ = (void (*)(int))dlsym(handle_, "guSetDebugLevel");
        set_print_ = (void (*)(void (*)(const char *)))dlsym(handle_, "guSetPrintFunc");
        ASSERT_TRUE(set_level_ && set_print_);
        ASSERT_EQ(rec_->init(), 1);
        inst_ = rec_->init_instance();
        ASSERT_NE(inst_, nullptr);
        // The directory is named after the running test, so tests that use the same file name
        // don't meet.
        dir_ = gutest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // Comes first because both trace setters are functions inside the library and must be
        // called before dlclose.
        stopTraces();
        if (inst_ != nullptr) rec_->free_instance(inst_);
        if (rec_ != nullptr) rec_->free();
        if (handle_ != nullptr) dlclose(handle_);
    }
    // Starts a new capture. The hook is in place before the level goes up, so the first trace
    // already lands in gu_captured, and text from an earlier capture can't satisfy a later search.
    void traceAt(int level)
    {
        gu_captured.clear();
        set_print_(captureText);
        set_level_(level);
    }
    // Puts back level -1 and no hook but keeps the captured text, so a test can stop tracing and
    // then search it. TearDown calls it again, which changes nothing.
    void stopTraces()
    {
        if (set_level_) set_level_(-1);
        if (set_print_) set_print_(nullptr);
    }
    // The count handed over is in single values, not sample frames: 1152 stereo frames are 2304
    // values.
    long write(const std::vector<short> &values)
    {
        return rec_->write(inst_, values.data(), (long)values.size());
    }

    void *handle_ = nullptr;
    const guPluginRec *rec_ = nullptr;
    void *inst_ = nullptr;
    void (*set_level_)(int) = nullptr;
    void (*set_print_)(void (*)(const char *)) = nullptr;
    std::string dir_;
};

// Two tones, one per channel, starting at 0, with both extremes in it.
std::vector<short> tones(long frames, int channels, long rate)
{
    // Values are interleaved: sample frame i of channel c sits at i * channels + c.
    std::vector<short> v((size_t)(frames * channels));
    for (long i = 0; i < frames; i++) {
        for (int c = 0; c < channels; c++) {
            double f = c == 0 ? 440.0 : 660.0;
            v[(size_t)(i * channels + c)] = (short)lround(12000.0 * sin(2 * M_PI * f * i / rate));
        }
    }
    // In stereo, indexes 100 and 101 are the two channels of sample frame 50; in mono they are two
    // neighbouring frames. -32768 is there because its negation, 32768, doesn't fit a short.
    if (v.size() > 200) {
        v[100] = -32768;
        v[101] = 32767;
    }
    return v;
}

// Gives -1 for a file that doesn't exist, which tests keep apart from 0 for one that was created
// but is still empty.
long fileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// Cuts the last 128 bytes without looking at them, so it fits files that were closed. Shorter
// input comes back unchanged.
std::string withoutTag(const std::string &bytes)
{
    return bytes.size() >= 128 ? bytes.substr(0, bytes.size() - 128) : bytes;
}

// Every reader takes genre byte 255 for "no genre"; 148 names "Abstract"
// in the extended genre list that mutagen and ffmpeg read.
std::string blankId3v1Tag()
{
    // 3 bytes of "TAG", 124 spaces and the genre byte make the 128 bytes of an ID3v1 tag. The text
    // fields hold spaces, not zero bytes.
    std::string tag = "TAG" + std::string(124, ' ');
    tag += (char)255;
    return tag;
}

// Even a stream given no values holds the engine's flush before the tag.
void expectFramesAndBlankTag(const std::string &bytes)
{
    // Must be fatal, since the next line subtracts 128 from an unsigned size.
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(bytes.size() - 128), blankId3v1Tag());
    gutest::Mp3Walk walk = gutest::walkMp3Frames(withoutTag(bytes));
    EXPECT_TRUE(walk.whole) << walk.fault;
}

TEST_F(EncPlug, UntaggedFileNamesNoGenreToOtherReaders)
{
    std::string path = dir_ + "/nogenre.mp3";
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    std::vector<short> v = tones(4000, 2, 44100);
    ASSERT_EQ(write(v), (long)v.size());
    ASSERT_EQ(rec_->close(inst_), 1);
    expectFramesAndBlankTag(gutest::readFile(path));
    // The plug-in's own checks have already run by now, so a machine without python3 or mutagen
    // loses just the second opinion.
    if (!gutest::haveProgram("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    gutest::CommandResult r = gutest::runCommand(
        {"/usr/bin/python3", "-c",
         "import sys, mutagen.id3 as i; t = i.ID3(sys.argv[1]); print(t.version, sorted(t.keys()))",
         path});
    if (r.status != 0 && r.err.find("mutagen") != std::string::npos) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "(1, 1) []\n");  // an ID3v1.1 tag without a single item
}

TEST_F(EncPlug, FormatSettingsFollowTheRateRule)
{
    struct RateCase {
        double asked;
        int result;
        double stored;
    };
    // The cases run in order on one instance, and a refused rate leaves the stored one alone:
    // 44200.5 is 100.5 away from 44100 and keeps the 44100 of the case before it. A distance of
    // exactly 100 still counts, as 48100 and 47900 show, while 48100.5 does not. NAN and negative
    // rates must be refused too.
    const RateCase cases[] = {
        {44150.0, 1, 44100}, {44200.5, 0, 44100}, {32099.0, 1, 32000}, {47900.0, 1, 48000},
        {44000.0, 1, 44100}, {48100.0, 1, 48000}, {48100.5, 0, 48000}, {22050.0, 0, 48000},
        {NAN, 0, 48000},     {-44100.0, 0, 48000},
    };
    for (const RateCase &c : cases) {
        EXPECT_EQ(rec_->set_sample_rate(inst_, c.asked), c.result) << c.asked;
        double rate = 0;
        EXPECT_EQ(rec_->get_sample_rate(inst_, &rate), 1);
        EXPECT_EQ(rate, c.stored) << c.asked;
    }

    int channels = 0;
    EXPECT_EQ(rec_->get_channel(inst_, &channels), 1);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rec_->set_channel(inst_, 1), 1);
    EXPECT_EQ(rec_->get_channel(inst_, &channels), 1);
    EXPECT_EQ(channels, 1);
    // Refused counts leave the mono setting of the call before in place.
    EXPECT_EQ(rec_->set_channel(inst_, 3), 0);
    EXPECT_EQ(rec_->set_channel(inst_, 0), 0);
    EXPECT_EQ(rec_->get_channel(inst_, &channels), 1);
    EXPECT_EQ(channels, 1);

    int bits = 0;
    EXPECT_EQ(rec_->get_sample_bit(inst_, &bits), 1);
    EXPECT_EQ(bits, 16);  // before open too
    EXPECT_EQ(rec_->set_sample_bit(inst_, 16), 1);
    EXPECT_EQ(rec_->set_sample_bit(inst_, 8), 0);
    EXPECT_EQ(rec_->set_sample_bit(inst_, 24), 0);
}

TEST_F(EncPlug, BitRateOtherInfo)
{
    char buf[32] = "";
    EXPECT_EQ(rec_->get_other_info(inst_, "bit_rate", buf), 1);
    EXPECT_STREQ(buf, "128");
    // The value travels as text behind the void pointer, not as a pointer to a number. The same
    // holds for reading, where the digits are written into the caller's buffer.
    EXPECT_EQ(rec_->set_other_info(inst_, "bit_rate", (void *)"192"), 1);
    EXPECT_EQ(rec_->get_other_info(inst_, "bit_rate", buf), 1);
    EXPECT_STREQ(buf, "192");
    // The name must match exactly, in punctuation and in case. None of the five refused calls from
    // here on may change the stored 192, which the last read confirms.
    EXPECT_EQ(rec_->get_other_info(inst_, "bit-rate", buf), 0);
    EXPECT_EQ(rec_->set_other_info(inst_, "Bit_Rate", (void *)"64"), 0);
    EXPECT_EQ(rec_->set_other_info(inst_, nullptr, (void *)"64"), 0);
    EXPECT_EQ(rec_->set_other_info(inst_, "bit_rate", nullptr), 0);
    EXPECT_EQ(rec_->get_other_info(inst_, "bit_rate", nullptr), 0);
    EXPECT_EQ(rec_->get_other_info(inst_, "bit_rate", buf), 1);
    EXPECT_STREQ(buf, "192");
}

// "bit_rate" takes any number; those beyond what bit/s can count end at the
// nearest rate a frame header names, without overflowing on the way.
TEST_F(EncPlug, BitRatesOfAnySizeGiveListedRates)
{
    // The 20-digit values don't fit a 64-bit long at all. The 19-digit ones do, but would overflow
    // when multiplied by 1000 to get bit/s. Both kinds must end at the ends of the Layer III list,
    // 320 and 32.
    const std::pair<const char *, int> cases[] = {
        {"99999999999999999999", 320}, {"9223372036854775807", 320},
        {"-99999999999999999999", 32}, {"-9223372036854775807", 32},
    };
    for (const auto &c : cases) {
        // Each case writes to the same path. Since every frame must have the case's rate, this
        // also needs open to empty the old file.
        std::string path = dir_ + "/rate.mp3";
        ASSERT_EQ(rec_->set_other_info(inst_, "bit_rate", (void *)c.first), 1);
        ASSERT_EQ(rec_->open(inst_, path.c_str()), 1) << c.first;
        std::vector<short> v = tones(3000, 2, 44100);
        ASSERT_EQ(write(v), (long)v.size());
        ASSERT_EQ(rec_->close(inst_), 1);
        gutest::Mp3Walk walk = gutest::walkMp3Frames(withoutTag(gutest::readFile(path)));
        ASSERT_TRUE(walk.whole) << walk.fault;
        // An empty list would let the loop below pass without checking a thing.
        ASSERT_FALSE(walk.frames.empty());
        for (const gutest::Mp3Frame &f : walk.frames) EXPECT_EQ(f.bit_rate, c.second) << c.first;
    }
}

TEST_F(EncPlug, FileTypeSuffixAndSupportedNames)
{
    EXPECT_EQ(rec_->get_file_type(inst_), 0);
    // Type 1 is accepted by the return value, yet the type read back stays 0. By contrast, -1 is
    // kept until a valid sample rate is set.
    EXPECT_EQ(rec_->set_file_type(inst_, 1), 1);
    EXPECT_EQ(rec_->get_file_type(inst_), 0);
    EXPECT_EQ(rec_->set_file_type(inst_, -1), 1);
    EXPECT_EQ(rec_->get_file_type(inst_), -1);
    EXPECT_EQ(rec_->set_sample_rate(inst_, 48000.0), 1);  // a rate the encoder takes fixes the type
    EXPECT_EQ(rec_->get_file_type(inst_), 0);
    EXPECT_STREQ(rec_->get_best_suffix(inst_), ".mp3");

    struct NameCase {
        const char *path;
        int supported;
    };
    // Just the end of the name counts, in upper or lower case. A suffix in a directory name, one
    // followed by another suffix, or one with a trailing space doesn't make a file supported,
    // while a bare ".mp3" does.
    const NameCase names[] = {
        {"song.mp3", 1},     {"/a/b/SONG.MP3", 1}, {".mp3", 1},     {"song.Mp3", 1},
        {"song.mp2", 0},     {"song.mp3.wav", 0},  {"song", 0},     {"dir.mp3/song", 0},
        {"song.mp3 ", 0},    {"", 0},              {nullptr, 0},
    };
    for (const NameCase &n : names)
        EXPECT_EQ(rec_->is_supported(n.path), n.supported) << (n.path ? n.path : "NULL");
}

TEST_F(EncPlug, OneBlockOfFourFrames)
{
    std::string path = dir_ + "/block.mp3";
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    EXPECT_EQ(rec_->get_state(inst_), 0);
    EXPECT_EQ(rec_->get_current_position(inst_), 0);
    // One block is 4 * 1152 = 4608 sample frames, so 9216 values or 18432 bytes in stereo. The
    // traces below count in bytes, write counts in values and the position in sample frames.
    std::vector<short> v = tones(4 * 1152, 2, 44100);
    ASSERT_EQ(v.size(), 9216u);
    // the block's traces are per-frame ones: nothing of them at level 1
    traceAt(1);
    EXPECT_EQ(write(v), 9216);
    EXPECT_EQ(gu_captured, "");
    traceAt(100);
    EXPECT_EQ(write(v), 9216);
    // Two blocks of 4608 sample frames. That it equals the number of values in one block is a
    // coincidence of stereo.
    EXPECT_EQ(rec_->get_current_position(inst_), 9216);
    ASSERT_EQ(rec_->close(inst_), 1);
    // Opening again on the same instance starts the position at 0, so after one block it reads
    // 4608 and not 13824. Tracing stays on across close and open.
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    EXPECT_EQ(write(v), 9216);
    EXPECT_EQ(rec_->get_current_position(inst_), 4608);
    // The state was 0 right after the first open and turns 1 once a block has been encoded.
    EXPECT_EQ(rec_->get_state(inst_), 1);
    EXPECT_NE(gu_captured.find("nsize = 18432\n"), std::string::npos) << gu_captured;
    // Nothing waits: the next copy starts at the front of the buffer.
    EXPECT_NE(gu_captured.find("nread = 18432, pinstance->r_offset = 0, data_offset = 18432\n"),
              std::string::npos)
        << gu_captured;
    EXPECT_EQ(rec_->close(inst_), 1);
    // The whole block was used up by write, so close finds no bytes left over in the buffer.
    EXPECT_NE(gu_captured.find("last frame: pinstance->r_offset = 0\n"), std::string::npos);
    EXPECT_EQ(rec_->get_current_position(inst_), 0);

    std::string bytes = gutest::readFile(path);
    ASSERT_GT(bytes.size(), 128u);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(withoutTag(bytes));
    EXPECT_TRUE(walk.whole) << walk.fault;
    EXPECT_GE(walk.frames.size(), 4u);
}

TEST_F(EncPlug, FewerValuesThanABlockWaitForClose)
{
    std::string path = dir_ + "/short.mp3";
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    // 1157 sample frames are more than one MPEG frame but less than a block of 4608. Write takes
    // them all and reports them all, though position and state show that none has been encoded.
    std::vector<short> v = tones(1152 + 5, 2, 44100);
    EXPECT_EQ(write(v), (long)v.size());
    EXPECT_EQ(rec_->get_current_position(inst_), 0);
    EXPECT_EQ(rec_->get_state(inst_), 0);
    EXPECT_EQ(fileSize(path), 0);  // nothing encoded, nothing written
    EXPECT_EQ(rec_->close(inst_), 1);
    std::string bytes = gutest::readFile(path);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(withoutTag(bytes));
    EXPECT_TRUE(walk.whole) << walk.fault;
}

TEST_F(EncPlug, OneFullAndOnePartialFrameAtClose)
{
    std::string path = dir_ + "/partial.mp3";
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    std::vector<short> v = tones(1157, 2, 44100);
    ASSERT_EQ(v.size(), 1152u * 2 + 10);
    // Handed over in uneven pieces, as a host may.
    std::vector<short> a(v.begin(), v.begin() + 1001), b(v.begin() + 1001, v.end());
    // 1001 is odd, so the cut falls between the left and right value of one sample frame. The
    // buffer must join the pieces by bytes and not expect whole pairs.
    EXPECT_EQ(write(a), 1001);
    EXPECT_EQ(write(b), (long)b.size());
    EXPECT_EQ(rec_->get_current_position(inst_), 0);
    traceAt(100);
    EXPECT_EQ(rec_->close(inst_), 1);
    stopTraces();
    // 2314 values of 2 bytes wait in the buffer, which gives the offset 4628. Close then goes
    // through them one MPEG frame at a time, 1152 * 2 * 2 = 4608 bytes each.
    EXPECT_NE(gu_captured.find("last frame: pinstance->r_offset = 4628\n"), std::string::npos)
        << gu_captured;
    EXPECT_NE(gu_captured.find("i = 0, pinstance->nframe = 4608, i_offset = 0, nin = 4608\n"),
              std::string::npos);
    // The second pass gets the rest, 4628 - 4608 = 20 bytes, or 5 stereo sample frames. No third
    // pass may follow.
    EXPECT_NE(gu_captured.find("i = 1, pinstance->nframe = 4608, i_offset = 4608, nin = 20\n"),
              std::string::npos);
    EXPECT_EQ(gu_captured.find("i = 2,"), std::string::npos);
    // The partial frame counts with its real length, 1152 + 5, and not as a full 1152.
    EXPECT_NE(gu_captured.find("pinstance->current_pos = 1157\n"), std::string::npos);

    std::string bytes = gutest::readFile(path);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(withoutTag(bytes));
    ASSERT_TRUE(walk.whole) << walk.fault;
    gutest::Decoded d = gutest::decodeWithFfmpeg(path);
    ASSERT_TRUE(d.ok) << d.errors;
    // Every value given comes back out, after the encoder's delay.
    EXPECT_GE((long)d.samples.size() / 2, 1157);
}

TEST_F(EncPlug, DefaultsGiveMpeg1Layer3StereoAt128WithTheBlankTag)
{
    std::string path = dir_ + "/default.mp3";
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    const long frames = 44100;  // one second
    std::vector<short> v = tones(frames, 2, 44100);
    // 3000 doesn't divide a block's 9216 values, so blocks begin and end in the middle of a write.
    // The last of the 30 pieces holds 1200 values.
    for (size_t off = 0; off < v.size(); off += 3000) {
        std::vector<short> piece(v.begin() + off, v.begin() + std::min(v.size(), off + 3000));
        ASSERT_EQ(write(piece), (long)piece.size());
    }
    // Whole blocks only: 9 blocks of 4608 sample frames so far.
    EXPECT_EQ(rec_->get_current_position(inst_), 9 * 4608);
    EXPECT_EQ(rec_->close(inst_), 1);

    std::string bytes = gutest::readFile(path);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(bytes.size() - 128), blankId3v1Tag());
    // The file begins with audio frames; the tag is at the end and no ID3v2 header stands before
    // them.
    EXPECT_NE(bytes.substr(0, 3), "ID3");
    gutest::Mp3Walk walk = gutest::walkMp3Frames(withoutTag(bytes));
    ASSERT_TRUE(walk.whole) << walk.fault;
    for (const gutest::Mp3Frame &f : walk.frames) {
        EXPECT_EQ(f.samp_rate, 44100);
        EXPECT_EQ(f.bit_rate, 128);
        // Mode 0 in an MPEG audio header is plain stereo, not joint stereo; the mono test expects
        // 3.
        EXPECT_EQ(f.mode, 0);
        EXPECT_FALSE(f.crc);
        EXPECT_FALSE(f.copyright);
        EXPECT_TRUE(f.original);
        EXPECT_EQ(f.emphasis, 0);
        EXPECT_FALSE(f.private_bit);
    }

    gutest::Decoded d = gutest::decodeWithFfmpeg(path);
    ASSERT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(d.errors, "");
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.samp_rate, 44100);
    long out_frames = (long)d.samples.size() / 2;
    // The decoder returns 1152 sample frames for each MPEG frame in the file, so it skipped and
    // trimmed none.
    EXPECT_EQ(out_frames, (long)walk.frames.size() * 1152);
    // Duration: the input, plus at most the encoder's delay and one frame's padding.
    EXPECT_GE(out_frames, frames);
    // The bounds are 44100 and 44100 + 3409 = 47509 sample frames, which lets the stream have
    // between 39 and 41 MPEG frames.
    EXPECT_LE(out_frames, frames + 2 * 1152 + 1105);
    for (int c = 0; c < 2; c++) {
        long lag = 0;
        double r = gutest::alignedCorrelation(v, d.samples, 2, c, 3000, &lag);
        EXPECT_GT(r, 0.95) << "channel " << c;  // positive: the negation is undone
    }
}

// The plug-in's frames are exactly what the wrapper gives for the negated
// values, handed over frame by frame, with a leading 0 made 1.
TEST_F(EncPlug, FramesEqualTheWrapperFedNegatedValues)
{
    std::string path = dir_ + "/mono48.mp3";
    ASSERT_EQ(rec_->set_sample_rate(inst_, 48000.0), 1);
    ASSERT_EQ(rec_->set_channel(inst_, 1), 1);
    ASSERT_EQ(rec_->set_other_info(inst_, "bit_rate", (void *)"96"), 1);
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    // Three full blocks are 13824 sample frames, and the extra 777 leave a partial frame for
    // close. In mono, values and sample frames are the same number.
    const long frames = 3 * 4 * 1152 + 777;
    std::vector<short> v = tones(frames, 1, 48000);
    ASSERT_EQ(v[0], 0);
    ASSERT_EQ(write(v), frames);
    EXPECT_EQ(rec_->get_current_position(inst_), 3 * 4 * 1152);
    EXPECT_EQ(rec_->close(inst_), 1);
    std::string plugin_frames = withoutTag(gutest::readFile(path));

    std::vector<short> neg(v.size());
    // Negates in unsigned arithmetic, where wrapping is defined: 5 becomes -5, and -32768 stays
    // -32768, since 0 - 0x8000 is 0x8000 again in 16 bits.
    for (size_t i = 0; i < v.size(); i++) neg[i] = (short)(uint16_t)(0u - (uint16_t)v[i]);
    neg[0] = 1;
    EXPECT_EQ(neg[100], -32768);
    mpegEncoder *enc = mpegOpenEncoder();
    ASSERT_NE(enc, nullptr);
    mpegHeader h = {};
    h.samp_rate = 48000;
    h.mode = 3;
    // The wrapper takes bit/s, while the plug-in's "bit_rate" above was "96" in kbit/s. The header
    // must describe the same stream as the plug-in's settings, or the bytes can't match.
    h.bit_rate = 96000;
    h.original = 1;
    mpegInfo info = {};
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    std::string expected;
    std::vector<char> out(4 * 2048);
    for (long off = 0; off < (long)neg.size(); off += 1152) {
        // nin is in bytes: 2304 for each of the 12 full frames and 2 * 777 = 1554 for the last
        // one.
        long nin = 2 * std::min(1152L, (long)neg.size() - off);
        long n = mpegEncodeFrame(enc, &h, neg.data() + off, &nin, out.data());
        ASSERT_GE(n, 0);
        expected.append(out.data(), (size_t)n);
    }
    // The encoder still holds data after the final input. Without this flush the expected bytes
    // would end before the plug-in's, whose close writes it as well.
    long n = mpegEncodeLastFrame(enc, &h, out.data());
    ASSERT_GE(n, 0);
    expected.append(out.data(), (size_t)n);
    mpegCloseEncoder(enc);
    // Compared inside EXPECT_TRUE, so a mismatch prints the two sizes and not kilobytes of binary
    // data.
    EXPECT_TRUE(plugin_frames == expected)
        << plugin_frames.size() << " bytes from the plug-in, " << expected.size() << " expected";

    gutest::Mp3Walk walk = gutest::walkMp3Frames(plugin_frames);
    ASSERT_TRUE(walk.whole) << walk.fault;
    EXPECT_EQ(walk.frames[0].samp_rate, 48000);
    EXPECT_EQ(walk.frames[0].mode, 3);
    EXPECT_EQ(walk.frames[0].bit_rate, 96);
}

// The record offers no way yet to set "-crc"; the switch the plug-in hands
// the wrapper as prot is shown at the wrapper: every frame carries a CRC
// that an independent decoder checks.
TEST(EncplugCrc, ProtSwitchGivesFramesWithACheckedCrc)
{
    mpegEncoder *enc = mpegOpenEncoder();
    ASSERT_NE(enc, nullptr);
    mpegHeader h = {};
    h.samp_rate = 32000;
    h.mode = 0;
    h.bit_rate = 64000;
    h.prot = 1;
    h.original = 1;
    mpegInfo info = {};
    ASSERT_EQ(mpegGetEncodeInfo(enc, &h, &info), 1);
    std::vector<short> v = tones(20 * 1152, 2, 32000);
    std::string bytes;
    std::vector<char> out(4 * 2048);
    // 2304 values are one stereo frame of 1152, or 4608 bytes. The input is exactly 20 frames
    // long, so each call can pass the full size.
    for (long off = 0; off < (long)v.size(); off += 2304) {
        long nin = 2 * 2304;
        long n = mpegEncodeFrame(enc, &h, v.data() + off, &nin, out.data());
        ASSERT_GE(n, 0);
        bytes.append(out.data(), (size_t)n);
    }
    long n = mpegEncodeLastFrame(enc, &h, out.data());
    ASSERT_GE(n, 0);
    bytes.append(out.data(), (size_t)n);
    mpegCloseEncoder(enc);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(bytes);
    ASSERT_TRUE(walk.whole) << walk.fault;
    for (const gutest::Mp3Frame &f : walk.frames) EXPECT_TRUE(f.crc);
    std::string path = gutest::scratchDir("encplug_crc") + "/crc.mp3";
    gutest::writeFile(path, bytes);
    gutest::Decoded d = gutest::decodeWithFfmpeg(path);
    EXPECT_TRUE(d.ok) << d.errors;
    // The header bit alone would not show that the checksum is right; an empty error text from the
    // decoder does.
    EXPECT_EQ(d.errors, "");
}

TEST_F(EncPlug, OpenRefusesMissingOrUncreatableNames)
{
    // A null name, an empty one and one in a directory that doesn't exist all give -2, which
    // differs from the 0 for a stream that is already open.
    EXPECT_EQ(rec_->open(inst_, nullptr), -2);
    EXPECT_EQ(rec_->open(inst_, ""), -2);
    EXPECT_EQ(rec_->open(inst_, (dir_ + "/no/such/dir/x.mp3").c_str()), -2);
    // The instance stays usable.
    std::string path = dir_ + "/after.mp3";
    EXPECT_EQ(rec_->open(inst_, path.c_str()), 1);
    EXPECT_EQ(rec_->close(inst_), 1);
    expectFramesAndBlankTag(gutest::readFile(path));
}

TEST_F(EncPlug, WriteWithoutAnOpenStreamTouchesNothing)
{
    // Far fewer values than n: reading them would overrun (the sanitizer build sees it).
    std::vector<short> four(4, 1000);
    EXPECT_EQ(rec_->write(inst_, four.data(), 1 << 20), 0);
    EXPECT_EQ(rec_->write(inst_, nullptr, 100), 0);
    EXPECT_EQ(rec_->get_current_position(inst_), 0);
    EXPECT_EQ(rec_->close(inst_), 1);  // nothing open: nothing to do

    std::string path = dir_ + "/closed.mp3";
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    EXPECT_EQ(rec_->close(inst_), 1);
    // A closed stream behaves like one that was never opened. The file checked below must still
    // end in its tag, so this write may not add to it.
    EXPECT_EQ(rec_->write(inst_, four.data(), 1 << 20), 0);
    EXPECT_EQ(rec_->close(inst_), 1);
    expectFramesAndBlankTag(gutest::readFile(path));
}

TEST_F(EncPlug, SecondOpenWhileOpenIsRefusedAndTheFirstStreamSurvives)
{
    std::string first = dir_ + "/first.mp3";
    std::string second = dir_ + "/second.mp3";
    ASSERT_EQ(rec_->open(inst_, first.c_str()), 1);
    std::vector<short> v = tones(3 * 4 * 1152, 2, 44100);
    EXPECT_EQ(write(v), (long)v.size());
    // The refusal must come before anything is created or reset: the second file doesn't exist
    // afterwards, and the position goes on from 3 blocks to 6.
    EXPECT_EQ(rec_->open(inst_, second.c_str()), 0);
    EXPECT_EQ(write(v), (long)v.size());
    EXPECT_EQ(rec_->get_current_position(inst_), 6 * 4608);
    EXPECT_EQ(rec_->close(inst_), 1);
    EXPECT_EQ(fileSize(second), -1);
    gutest::Mp3Walk walk = gutest::walkMp3Frames(withoutTag(gutest::readFile(first)));
    EXPECT_TRUE(walk.whole) << walk.fault;
    // Six blocks of four frames make at least 24, so the values written both before and after the
    // refused open are in the file.
    EXPECT_GE(walk.frames.size(), 24u);
}

// After close the same instance writes a new file with its settings, from
// a fresh engine: the same values give the same bytes.
TEST_F(EncPlug, ReopenedInstanceWritesTheSameFileAgain)
{
    // The extra 300 sample frames are still in the buffer when close is called. If any of them, or
    // any encoder state, survived into the second stream, the two files would differ.
    std::vector<short> v = tones(2 * 4 * 1152 + 300, 2, 44100);
    std::string files[2] = {dir_ + "/one.mp3", dir_ + "/two.mp3"};
    for (const std::string &path : files) {
        ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
        EXPECT_EQ(rec_->get_current_position(inst_), 0);
        EXPECT_EQ(write(v), (long)v.size());
        EXPECT_EQ(rec_->get_current_position(inst_), 2 * 4608);
        EXPECT_EQ(rec_->close(inst_), 1);
    }
    std::string one = gutest::readFile(files[0]);
    EXPECT_GT(one.size(), 128u);
    EXPECT_TRUE(one == gutest::readFile(files[1]));
}

TEST_F(EncPlug, LongPathIsHeldWhole)
{
    std::string path = dir_;
    while (path.size() < 300) {
        // Each round adds 61 characters, with names short enough for usual file systems, until the
        // path passes 255. A mkdir that fails shows up later as a failed open.
        path += "/" + std::string(60, 'd');
        mkdir(path.c_str(), 0755);
    }
    path += "/long.mp3";
    ASSERT_GT(path.size(), 255u);
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    std::vector<short> v = tones(4 * 1152, 2, 44100);
    EXPECT_EQ(write(v), (long)v.size());
    EXPECT_EQ(rec_->close(inst_), 1);
    std::string bytes = gutest::readFile(path);
    EXPECT_TRUE(gutest::walkMp3Frames(withoutTag(bytes)).whole);
}

// A file that takes nothing loses frames; the stream goes on taking values
// as the host expects, but close says the file is incomplete.
TEST_F(EncPlug, LostWritesMakeCloseFail)
{
    // /dev/full is a Linux device that can be opened like a file but answers each write with "no
    // space left".
    ASSERT_EQ(rec_->open(inst_, "/dev/full"), 1);
    std::vector<short> v = tones(10 * 4 * 1152, 2, 44100);
    // Level 1 is enough to see the lost writes, though the per-frame traces stay silent there.
    traceAt(1);
    EXPECT_EQ(write(v), (long)v.size());
    EXPECT_EQ(rec_->close(inst_), 0);
    stopTraces();
    EXPECT_NE(gu_captured.find("Can't write"), std::string::npos) << gu_captured;
    EXPECT_NE(gu_captured.find("frames were lost"), std::string::npos);

    // The next stream starts with a clean record of its writes.
    std::string path = dir_ + "/fine.mp3";
    // Shows that a failed stream leaves no mark on the instance: the same values now close with 1.
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    EXPECT_EQ(write(v), (long)v.size());
    EXPECT_EQ(rec_->close(inst_), 1);
}

// Signal to noise ratio over the length both have in common, so a missing tail goes unnoticed and
// the caller must compare sizes itself. Identical input gives 1000, which avoids a division by
// zero. The 90 dB asked for below means noise power of a billionth of the signal's.
double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &got)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ref.size() && i < got.size(); i++) {
        double d = (double)ref[i] - (double)got[i];
        signal += (double)ref[i] * ref[i];
        noise += d * d;
    }
    return noise == 0 ? 1000.0 : 10.0 * log10(signal / noise);
}

// What encplug writes, decplug reads: the asked format, the total length
// of all frames but the first, the independent decoder's samples from the
// second frame on, and the input's polarity.
TEST_F(EncPlug, RoundTripThroughDecplug)
{
    struct Case {
        double rate;
        int channels;
        const char *kbps;
    };
    const Case cases[] = {{44100, 2, "128"}, {32000, 1, "64"}, {48000, 2, "256"}};
    decstream::InputPlugin dec(GU_DECPLUG_PATH);
    ASSERT_TRUE(dec.loaded());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        std::string path = dir_ + "/round.mp3";
        ASSERT_EQ(rec_->set_sample_rate(inst_, c.rate), 1);
        ASSERT_EQ(rec_->set_channel(inst_, c.channels), 1);
        ASSERT_EQ(rec_->set_other_info(inst_, "bit_rate", (void *)c.kbps), 1);
        ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
        // Two seconds and 333 sample frames, for example 88533 at 44100 Hz. None of the three
        // lengths is a multiple of 1152, so each file ends with a partial frame.
        const long frames = (long)c.rate * 2 + 333;
        std::vector<short> v = tones(frames, c.channels, (long)c.rate);
        ASSERT_EQ(write(v), (long)v.size());
        ASSERT_EQ(rec_->close(inst_), 1);
        size_t nframes = gutest::walkMp3Frames(withoutTag(gutest::readFile(path))).frames.size();
        ASSERT_GT(nframes, 2u);

        decstream::Stream s = decstream::openStream(dec, path);
        ASSERT_EQ(s.open_result, 1);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.rate, c.rate);
        EXPECT_EQ(s.bits, 16);
        // The reader leaves out the first MPEG frame, so the length is 1152 sample frames short of
        // the whole stream.
        EXPECT_EQ(s.total_length, (long)(nframes - 1) * 1152);
        std::vector<int16_t> got = decstream::readAll(&s, 4000);
        decstream::closeStream(&s);

        std::vector<int16_t> ref = decstream::referenceDecode(path);
        // Counted in values, 2304 for stereo and 1152 for mono. Dropping as many from the
        // reference lines it up with what decplug returns.
        size_t first = (size_t)(1152 * c.channels);
        ASSERT_GT(ref.size(), first);
        std::vector<int16_t> expected(ref.begin() + (long)first, ref.end());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_GE(snrDb(expected, got), 90.0);

        // decplug's samples begin one frame into the stream.
        std::vector<short> in_from_frame1(v.begin() + std::min(v.size(), first), v.end());
        std::vector<short> out(got.begin(), got.end());
        for (int ch = 0; ch < c.channels; ch++) {
            long lag = 0;
            // The correlation is signed, so a stream that came back inverted would fail even with
            // a perfect shape. Each channel is compared with its own tone, which also reveals
            // swapped channels.
            EXPECT_GT(gutest::alignedCorrelation(in_from_frame1, out, c.channels, ch, 3000, &lag),
                      0.95)
                << "channel " << ch;
        }
    }
}

// A host that frees an instance without closing it leaks neither the file
// nor the buffers (the sanitizer build checks); the file keeps its blocks.
TEST_F(EncPlug, FreeWithoutCloseReleasesTheStream)
{
    std::string path = dir_ + "/unclosed.mp3";
    ASSERT_EQ(rec_->open(inst_, path.c_str()), 1);
    // Two blocks are encoded by write, and 10 sample frames are still waiting when the instance is
    // freed.
    std::vector<short> v = tones(2 * 4 * 1152 + 10, 2, 44100);
    EXPECT_EQ(write(v), (long)v.size());
    EXPECT_EQ(rec_->free_instance(inst_), 1);
    // Keeps TearDown from freeing the same instance a second time.
    inst_ = nullptr;
    std::string bytes = gutest::readFile(path);
    EXPECT_GT(bytes.size(), 0u);
    // The tag is written by close. Its absence shows that freeing releases the stream but doesn't
    // complete the file.
    EXPECT_NE(bytes.substr(bytes.size() - 128, 3), "TAG");  // not finished
}

}  // namespace
