// The input plug-in's stream through decplug.so loaded as a host loads it:
// every promised kind of file decodes to the independent decoder's samples,
// seek, stop, state and position, and bad input that fails cleanly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>

#include "decstreamSupport.h"
#include "guDebugCapture.h"
#include "guTestSupport.h"
#include "mpegFixtures.h"

namespace {

using namespace decstream;
using gutest::runCommand;
using gutest::snrDb;

#define SKIP_WITHOUT_TOOLS() \
    if (!haveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing"

struct Kind {
    std::string name;
    std::string path;
    const Fixture *fixture;  // the stream inside, for its reference samples
};

void expectDecodesLikeReference(const InputPlugin &plugin, const Kind &kind,
                                const std::vector<int16_t> &expected, long chunk)
{
    SCOPED_TRACE(kind.name);
    const Fixture &f = *kind.fixture;
    Stream s = openStream(plugin, kind.path);
    ASSERT_EQ(s.open_result, 1);
    EXPECT_EQ(s.channels, f.channels);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.rate, (double)f.rate);
    EXPECT_EQ(s.rec->get_file_type(s.inst), f.file_type);
    const char *suffix = s.rec->get_best_suffix(s.inst);
    EXPECT_STREQ(suffix, f.suffix);
    std::vector<int16_t> got = readAll(&s, chunk);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_GE(snrDb(expected, got), 90.0);
    // (N - 1) frames: the first frame gives no output.
    long frames = (long)gutest::frameOffsets(gutest::readFile(f.path)).size();
    EXPECT_EQ(s.total_length, (frames - 1) * f.samples_per_frame);
    EXPECT_EQ(s.total_length, (long)expected.size() / f.channels);
    // Positions count whole sample frames of each read.
    if (chunk % f.channels == 0) {
        EXPECT_EQ(s.rec->get_current_position(s.inst), s.total_length);
    }
    EXPECT_EQ(s.rec->read(s.inst, nullptr, 0), 0);
    closeStream(&s);
}

TEST(DecplugStream, EveryKindDecodesLikeTheIndependentDecoder)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_kinds");
    std::vector<Fixture> fixtures = makeFixtures(dir);
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const Fixture &f : fixtures) {
        std::vector<int16_t> expected = expectedSamples(f);
        // Odd and large chunks: values wait in the output buffer between
        // calls, and a call spans many blocks.
        expectDecodesLikeReference(plugin, {f.name, f.path, &f}, expected, 1001 * f.channels);
        expectDecodesLikeReference(plugin, {f.name + " in large reads", f.path, &f}, expected, 65536);
    }
}

TEST(DecplugStream, WrappedStreamsDecodeLikeThePlainOnes)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_wrapped");
    std::vector<Fixture> fixtures = makeFixtures(dir);
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const char *name : {"mpeg1_l3_cbr", "mpeg1_l3_vbr_xing", "mpeg2_l2", "mpeg1_l1"}) {
        const Fixture *f = findFixture(fixtures, name);
        ASSERT_NE(f, nullptr);
        std::string mpeg = gutest::readFile(f->path);
        std::vector<int16_t> expected = expectedSamples(*f);
        struct Wrap {
            const char *what;
            std::string bytes;
            const char *suffix;
        };
        const Wrap wraps[] = {
            {"behind an ID3v2.3 tag", withID3v2(mpeg, 3), ".mp3"},
            {"behind an ID3v2 tag of an unknown version", withID3v2(mpeg, 5), ".mp3"},
            {"behind junk", withJunk(mpeg, 200), ".mp3"},
            {"behind junk past the first window", withJunk(mpeg, 3000), ".mp3"},
            // The engine looks for syncs at even offsets of what it is given:
            // frames behind an odd count of bytes lie at odd ones.
            {"behind one stray byte", withJunk(mpeg, 1), ".mp3"},
            {"behind an odd count of junk bytes", withJunk(mpeg, 201), ".mp3"},
            {"behind an odd count of junk bytes past the first window", withJunk(mpeg, 3001), ".mp3"},
            // A lone header (MPEG-1 Layer II, 48 kHz, 384 kbit/s) whose
            // frame would end beyond the first window: no frame follows it.
            {"behind junk holding a lone frame header",
             withJunk("", 900) + std::string("\xff\xfc\xe6\x00", 4) + withJunk(mpeg, 2000), ".mp3"},
            {"inside RIFF/WAVE", inRiffWave(mpeg, f->channels, f->rate), ".wav"},
            {"inside RIFF/WAVE, data beyond the first window", inRiffWave(mpeg, f->channels, f->rate, 3000),
             ".wav"},
            // Size bytes with bit 7 set make no tag (sizes are sync-safe):
            // junk before the first frame, as other decoders take it.
            {"behind an ID3v2 header whose size is not sync-safe",
             std::string("ID3\x03\x00\x00\x00\x00\x81\x7f", 10) + mpeg, ".mp3"},
            {"behind an ID3v2 header whose size is not sync-safe, then junk",
             std::string("ID3\x04\x00\x00\x80\x00\x00\x00", 10) + withJunk(mpeg, 301), ".mp3"},
            {"with an ID3v1 tag", withID3v1(mpeg), ".mp3"},
            {"with both tags", withID3v1(withID3v2(mpeg, 4)), ".mp3"},
        };
        for (const Wrap &w : wraps) {
            std::string path = dir + "/" + name + "_" + std::to_string(&w - wraps) + w.suffix;
            gutest::writeFile(path, w.bytes);
            EXPECT_EQ(plugin.rec().is_supported(path.c_str()), 1) << w.what;
            expectDecodesLikeReference(plugin, {std::string(name) + " " + w.what, path, f}, expected, 4000);
        }
    }
}

// Tags written by an independent tag library (mutagen): ID3v2.3 and 2.4
// with text, comment and picture frames in front, ID3v1 at the end.
TEST(DecplugStream, StreamsBehindTagsMutagenWrote)
{
    SKIP_WITHOUT_TOOLS();
    if (runCommand({"/usr/bin/python3", "-c", "import mutagen"}).status != 0) GTEST_SKIP() << "mutagen missing";
    std::string dir = gutest::scratchDir("decplug_stream_mutagen");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string plain = lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"});
    Fixture f = {"plain", plain, 2, 44100, 1152, false, 0, ".mp3"};
    std::vector<int16_t> expected = expectedSamples(f);
    const char *script =
        "import sys\n"
        "from mutagen.id3 import ID3, TIT2, TPE1, COMM, APIC\n"
        "t = ID3()\n"
        "t.add(TIT2(encoding=1, text='decstream title'))\n"
        "t.add(TPE1(encoding=3, text='artist'))\n"
        "t.add(COMM(encoding=1, lang='eng', desc='d', text='comment'))\n"
        "t.add(APIC(encoding=1, mime='image/png', type=3, desc='cover', data=bytes(range(256)) * 20))\n"
        "t.save(sys.argv[1], v1=2, v2_version=int(sys.argv[2]))\n";
    InputPlugin plugin(GU_DECPLUG_PATH);
    for (const char *version : {"3", "4"}) {
        std::string path = dir + "/tagged" + version + ".mp3";
        gutest::writeFile(path, gutest::readFile(plain));
        auto r = runCommand({"/usr/bin/python3", "-c", script, path, version});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string bytes = gutest::readFile(path);
        ASSERT_EQ(bytes.compare(0, 3, "ID3"), 0);
        ASSERT_EQ(bytes.compare(bytes.size() - 128, 3, "TAG"), 0);
        expectDecodesLikeReference(plugin, {std::string("ID3v2.") + version, path, &f}, expected, 4096);
    }
}

// A tagger that puts a new tag in front of an old one leaves two ID3v2
// tags: the second is stepped over too, so the bytes of its picture (here
// one that holds what looks like a frame header followed by zeros) are
// never taken for the stream.
TEST(DecplugStream, SecondID3v2TagBehindTheFirst)
{
    SKIP_WITHOUT_TOOLS();
    if (runCommand({"/usr/bin/python3", "-c", "import mutagen"}).status != 0) GTEST_SKIP() << "mutagen missing";
    std::string dir = gutest::scratchDir("decplug_stream_two_tags");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string plain = lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"});
    Fixture f = {"plain", plain, 2, 44100, 1152, false, 0, ".mp3"};
    std::vector<int16_t> expected = expectedSamples(f);
    const char *script =
        "import sys\n"
        "from mutagen.id3 import ID3, APIC\n"
        "t = ID3()\n"
        "t.add(APIC(encoding=0, mime='image/png', type=3, desc='', data=b'\\xff\\xfb\\x90\\x64' + bytes(3000)))\n"
        "t.save(sys.argv[1], v1=0, v2_version=3)\n";
    std::string old_tagged = dir + "/old.mp3";
    gutest::writeFile(old_tagged, gutest::readFile(plain));
    auto r = runCommand({"/usr/bin/python3", "-c", script, old_tagged});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string path = dir + "/two.mp3";
    gutest::writeFile(path, withID3v2(gutest::readFile(old_tagged), 3));
    InputPlugin plugin(GU_DECPLUG_PATH);
    expectDecodesLikeReference(plugin, {"one tag", old_tagged, &f}, expected, 4096);
    expectDecodesLikeReference(plugin, {"two tags", path, &f}, expected, 4096);
}

// Where the first frame lies and how large the buffers are, as the
// stream's traces (debug level 1) tell them; a first window without the
// frame tells the bytes of it scanned, its size and the bytes kept.
TEST(DecplugStream, WindowAndBuffersAsTraced)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_traces");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string mpeg = gutest::readFile(lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"}));
    std::string tagged = withID3v2(mpeg, 3);
    size_t tag_size = tagged.size() - mpeg.size();
    struct Case {
        const char *what;
        std::string bytes;
        std::string window;
        std::string search;  // "": the first window holds the frame
    };
    const std::string cant = "guOpenPluginMpeg: Can't decode header: h_buf_len = ";
    const Case cases[] = {
        {"plain", mpeg, "data_offset = 0, skip_header_len = 0\n", ""},
        {"behind an ID3v2 tag", tagged, "data_offset = 0, skip_header_len = " + std::to_string(tag_size) + "\n",
         ""},
        {"behind junk", withJunk(mpeg, 200), "data_offset = 200, skip_header_len = 0\n", ""},
        // A first frame beyond the first window, or too near its end for
        // the Xing header: the window moves to it.
        {"behind junk past the window", withJunk(mpeg, 3000), "data_offset = 0, skip_header_len = 3000\n",
         cant + "1024 / 1024, copy_len = 0\n"},
        {"behind junk to near the window's end", withJunk(mpeg, 900),
         "data_offset = 0, skip_header_len = 900\n", cant + "900 / 1024, copy_len = 124\n"},
        {"behind 3 MiB of zero fill", std::string(3 << 20, '\0') + mpeg,
         "data_offset = 0, skip_header_len = 3145728\n", cant + "1024 / 1024, copy_len = 0\n"},
        {"inside RIFF/WAVE", inRiffWave(mpeg, 2, 44100), "data_offset = 0, skip_header_len = 70\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/c.mp3";
        gutest::writeFile(path, c.bytes);
        auto r = gutest::runCommand({GU_GUHOST_PATH, "--debug", "1", "info", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("guGetPluginTotalLengthMpeg: " + c.window), std::string::npos) << r.err;
        if (c.search.empty()) EXPECT_EQ(r.err.find(cant), std::string::npos) << r.err;
        else EXPECT_NE(r.err.find(c.search), std::string::npos) << r.err;
        // 44.1 kHz, 128 kbit/s, stereo: 4 x 418 input and 4 x 4608 output bytes.
        EXPECT_NE(r.err.find("guOpenPluginMpeg: pinstance->i_buf_len = 1672, pinstance->o_buf_len = 18432\n"),
                  std::string::npos);
        EXPECT_NE(r.err.find("guOpenPluginMpeg: data_offset = "), std::string::npos);
    }
    // No frame anywhere: the window scanned whole, and the open fails.
    std::string path = dir + "/none.mp3";
    gutest::writeFile(path, withJunk("", 5000));
    auto r = gutest::runCommand({GU_GUHOST_PATH, "--debug", "10", "info", path});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(cant + "1024 / 1024, copy_len = 0\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("guOpenPluginMpeg: fread error: h_buf_len = 1024\n"), std::string::npos);
}

// Traces of every frame and block show at level 100 only: level 1 shows
// the stream's operations.
TEST(DecplugStream, FrameTracesAtLevel100)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_frame_traces");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string mp3 = lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"});
    for (const char *level : {"1", "10", "100"}) {
        auto r = gutest::runCommand({GU_GUHOST_PATH, "--debug", level, "decode", mp3, dir + "/s.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        bool every = std::string(level) == "100";
        EXPECT_EQ(r.err.find("readPlugin: i = 0, ") != std::string::npos, every) << level;
        EXPECT_EQ(r.err.find("guGetPluginTotalLengthMpeg: i = 0, nin = ") != std::string::npos, every) << level;
        EXPECT_EQ(r.err.find("mpegDecodeSkipFrame: frame_count = ") != std::string::npos, false) << level;
        EXPECT_NE(r.err.find("guGetPluginTotalLengthMpeg: pinstance->total_length = "), std::string::npos);
    }
}

// The length walk's lines, caught from the plug-in's own copy of the
// library: each read of the file (what it gave, the bytes carried in
// front), each frame offered with the bytes it may take and measured
// (level 100 only), and after each read the bytes its frames took, the
// output bytes counted so far and the frames.
TEST(DecplugStream, LengthWalkTraces)
{
    std::string dir = gutest::scratchDir("decplug_stream_walk_traces");
    // 200 Layer I frames of 384 bytes, 48 kHz stereo, each offered with
    // up to 388 bytes (the frame and a padding slot): the first read of
    // 65536 bytes holds 170 frames and 256 bytes of the next.
    std::string path = dir + "/l1.mp1";
    gutest::writeFile(path, gutest::makeLayer1Stream(200, true, 1, 12, 2));
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    auto set_print = reinterpret_cast<gutest::DebugCapture::PrintSetter>(plugin.symbol("guSetPrintFunc"));
    auto set_level = reinterpret_cast<gutest::DebugCapture::LevelSetter>(plugin.symbol("guSetDebugLevel"));
    ASSERT_TRUE(set_print != nullptr && set_level != nullptr);
    const long out = 384 * 2 * 2;
    // The last frame of the file is offered the 384 bytes left.
    auto frames = [](long n, long last_nin) {
        std::string lines;
        for (long i = 0; i < n; i++)
            lines += "i = " + std::to_string(i) + ", nin = " + std::to_string(i + 1 < n ? 388 : last_nin) +
                     "\nafter mpegDecodeSkipFrame: nin = 384\n";
        return lines;
    };
    struct Line {
        std::string text;
        bool every;  // level 100 only
    };
    const Line walk[] = {
        {"data_offset = 0, skip_header_len = 0\nfseek done\n", false},
        {"nread = 65536, pinstance->r_offset = 0\n", false},
        {frames(170, 388) + "i = 170, nin = 256\n", true},
        {"i_offset = 65280, pinstance->current_pos = " + std::to_string(169 * out) +
             ", pinstance->current_frame = 170\n", false},
        {"nread = 11264, pinstance->r_offset = 256\n", false},
        {frames(30, 384), true},
        {"i_offset = 11520, pinstance->current_pos = " + std::to_string(199 * out) +
             ", pinstance->current_frame = 200\n", false},
        {"pinstance->total_length = " + std::to_string(199 * 384) + "\n", false},
    };
    for (int level : {1, 99, 100}) {
        SCOPED_TRACE(level);
        std::string expected;
        for (const Line &l : walk)
            if (level >= 100 || !l.every) expected += l.text;
        std::string lines;
        {
            gutest::DebugCapture traces(level, set_print, set_level);
            Stream s = openStream(plugin, path);
            ASSERT_EQ(s.open_result, 1);
            EXPECT_EQ(s.total_length, 199 * 384);
            closeStream(&s);
            lines = traces.lines();
        }
        const std::string prefix = "guGetPluginTotalLengthMpeg: ";
        std::string got;
        for (size_t at = lines.find(prefix); at != std::string::npos; at = lines.find(prefix, at)) {
            size_t end = lines.find('\n', at);
            got += lines.substr(at + prefix.size(), end + 1 - at - prefix.size());
            at = end;
        }
        EXPECT_EQ(got, expected);
    }
}

// Seeking: seek(S) then read gives the full read from S.
TEST(DecplugStream, SeekStopStateAndPosition)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_seek");
    std::vector<Fixture> fixtures = makeFixtures(dir);
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const char *name : {"mpeg1_l3_cbr", "mpeg1_l3_vbr", "mpeg1_l3_vbr_xing", "mpeg1_l2", "mpeg2_l3_vbr",
                             "mpeg25_l3_cbr", "mpeg1_l1"}) {
        SCOPED_TRACE(name);
        const Fixture *f = findFixture(fixtures, name);
        ASSERT_NE(f, nullptr);
        Stream s = openStream(plugin, f->path);
        ASSERT_EQ(s.open_result, 1);
        EXPECT_EQ(s.rec->get_state(s.inst), 0);
        EXPECT_EQ(s.rec->get_current_position(s.inst), 0);
        std::vector<int16_t> all = readAll(&s, 3000);
        ASSERT_EQ((long)all.size(), s.total_length * f->channels);
        EXPECT_EQ(s.rec->get_state(s.inst), 1);

        const long ch = f->channels;
        for (long target : {0L, s.total_length / 2 + 7, s.total_length - 100, s.total_length,
                            s.total_length + 5000}) {
            SCOPED_TRACE(target);
            EXPECT_EQ(s.rec->seek(s.inst, target), 1);
            long at = target < s.total_length ? target : s.total_length;
            EXPECT_EQ(s.rec->get_current_position(s.inst), at);
            EXPECT_EQ(s.rec->get_state(s.inst), at > 0 ? 1 : 0);
            std::vector<int16_t> rest = readAll(&s, 2500);
            std::vector<int16_t> want(all.begin() + at * ch, all.end());
            EXPECT_EQ(rest.size(), want.size());
            if (!want.empty()) {
                EXPECT_GE(snrDb(want, rest), 90.0);
            }
            EXPECT_EQ(s.rec->get_current_position(s.inst), s.total_length);
        }

        // Stop returns to the first frame, like seek to 0.
        std::vector<int16_t> head(1500);
        EXPECT_EQ(s.rec->seek(s.inst, 1000), 1);
        EXPECT_GT(s.rec->read(s.inst, head.data(), 1500), 0);
        EXPECT_EQ(s.rec->stop(s.inst), 1);
        EXPECT_EQ(s.rec->get_state(s.inst), 0);
        EXPECT_EQ(s.rec->get_current_position(s.inst), 0);
        std::vector<int16_t> again = readAll(&s, 777);
        EXPECT_EQ(again, all);

        EXPECT_EQ(s.rec->seek(s.inst, -1), 0);
        EXPECT_EQ(s.rec->pause(s.inst), 1);
        EXPECT_EQ(s.rec->restart(s.inst), 1);
        closeStream(&s);
    }
}

TEST(DecplugStream, ReadsServeWaitingValuesFirst)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_small");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string mp3 = lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"});
    InputPlugin plugin(GU_DECPLUG_PATH);
    Stream s = openStream(plugin, mp3);
    ASSERT_EQ(s.open_result, 1);
    std::vector<int16_t> all = readAll(&s, 1 << 20);
    s.rec->stop(s.inst);
    // A few sample frames at a time, then the rest.
    std::vector<int16_t> got;
    int16_t buf[6];
    for (long n : {2L, 4L, 6L, 2L}) {
        EXPECT_EQ(s.rec->read(s.inst, buf, n), n);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(s.rec->get_current_position(s.inst), 7);
    std::vector<int16_t> rest = readAll(&s, 999);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, all);
    EXPECT_EQ(s.rec->read(s.inst, buf, -5), 0);
    // Odd counts of values: the position counts whole sample frames of all
    // the values delivered, not of each read alone.
    s.rec->stop(s.inst);
    for (auto [n, pos] : {std::pair<long, long>{3, 1}, {1, 2}, {1, 2}, {1, 3}, {5, 5}, {3, 7}}) {
        EXPECT_EQ(s.rec->read(s.inst, buf, n), n);
        EXPECT_EQ(s.rec->get_current_position(s.inst), pos) << n;
    }
    EXPECT_EQ(s.rec->seek(s.inst, 10), 1);
    EXPECT_EQ(s.rec->read(s.inst, buf, 1), 1);
    EXPECT_EQ(s.rec->get_current_position(s.inst), 10);
    EXPECT_EQ(s.rec->read(s.inst, buf, 1), 1);
    EXPECT_EQ(s.rec->get_current_position(s.inst), 11);
    closeStream(&s);
}

// Streams of one, two and three frames; asking for the total length while
// reading changes nothing of what is read.
TEST(DecplugStream, ShortStreamsAndTotalLengthWhileReading)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_short");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string mpeg = gutest::readFile(lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"}));
    std::vector<size_t> frames = gutest::frameOffsets(mpeg);
    ASSERT_GT(frames.size(), 5u);
    InputPlugin plugin(GU_DECPLUG_PATH);
    for (size_t k : {1, 2, 3}) {
        SCOPED_TRACE(k);
        std::string path = dir + "/short.mp3";
        gutest::writeFile(path, mpeg.substr(0, frames[k]));
        Stream s = openStream(plugin, path);
        ASSERT_EQ(s.open_result, 1);
        EXPECT_EQ(s.total_length, (long)(k - 1) * 1152);
        std::vector<int16_t> got;
        std::vector<int16_t> buf(500);
        for (long n; (n = s.rec->read(s.inst, buf.data(), 500)) > 0;) {
            got.insert(got.end(), buf.begin(), buf.begin() + n);
            EXPECT_EQ(s.rec->get_total_length(s.inst), s.total_length);
        }
        EXPECT_EQ((long)got.size(), (long)(k - 1) * 1152 * 2);
        EXPECT_EQ(s.rec->get_total_length(s.inst), s.total_length);
        closeStream(&s);
    }
}

TEST(DecplugStream, OpeningAgainAndLongNames)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_again");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string plain = lameEncode(wav, dir + "/plain.mp3", {"-b", "128", "-t"});
    std::string tagged = dir + "/tagged.mp3";
    gutest::writeFile(tagged, withID3v1(withID3v2(gutest::readFile(plain))));
    // A name of more than 255 characters, through nested folders.
    std::string deep = dir;
    for (int i = 0; i < 5; i++) deep += "/" + std::string(60, (char)('a' + i));
    gutest::runCommand({"mkdir", "-p", deep});
    std::string long_name = deep + "/" + std::string(200, 'n') + ".mp3";
    ASSERT_GT(long_name.size(), 255u);
    gutest::writeFile(long_name, gutest::readFile(plain));

    InputPlugin plugin(GU_DECPLUG_PATH);
    const guPluginRec &rec = plugin.rec();
    void *inst = rec.init_instance();
    ASSERT_NE(inst, nullptr);
    std::vector<int16_t> first, second;
    std::vector<int16_t> buf(4096);
    // Opened again without close, and again after close: each open starts
    // afresh and leaves nothing behind (the sanitizer build checks leaks).
    for (const std::string &path : {tagged, plain, tagged, long_name}) {
        SCOPED_TRACE(path.substr(path.size() - 20));
        ASSERT_EQ(rec.open(inst, path.c_str()), 1);
        std::vector<int16_t> got;
        for (long n; (n = rec.read(inst, buf.data(), 4096)) > 0;) got.insert(got.end(), buf.begin(), buf.begin() + n);
        if (first.empty()) first = got;
        EXPECT_EQ(got, first);
        EXPECT_EQ(rec.get_total_length(inst), (long)got.size() / 2);
        if (path == plain) continue;  // the next open comes without close
        EXPECT_EQ(rec.close(inst), 1);
        EXPECT_EQ(rec.read(inst, buf.data(), 10), -1);
        EXPECT_EQ(rec.seek(inst, 0), 0);
        EXPECT_EQ(rec.get_total_length(inst), 0);
    }
    EXPECT_EQ(rec.close(inst), 1);  // nothing open: still 1
    EXPECT_EQ(rec.free_instance(inst), 1);
}

std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s) c = (char)(gen() & 0xff);
    return s;
}

TEST(DecplugStream, BadInputFailsCleanly)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_bad");
    std::string wav = makeSignal(dir, "s", 44100, 2, 0.5);
    std::string mp3 = gutest::readFile(lameEncode(wav, dir + "/s.mp3", {"-b", "128", "-t"}));
    std::string riff = inRiffWave(mp3, 2, 44100);
    std::string riff_past = riff;
    // "data" chunk and RIFF sizes far past the end of the file
    size_t data_at = riff_past.find("data");
    riff_past.replace(data_at + 4, 4, std::string("\xf0\xff\xff\x7f", 4));
    riff_past.replace(4, 4, std::string("\xff\xff\xff\xff", 4));
    std::string riff_fmt_past = riff;
    riff_fmt_past.replace(16, 4, std::string("\x00\xff\xff\xff", 4));  // "fmt " size past the end
    std::string id3_past = "ID3" + std::string("\x03\x00\x00\x7f\x7f\x7f\x7f", 7) + mp3.substr(0, 2000);
    std::string id3_bad = "ID3" + std::string("\x07\x00\x00\x00\x7f\x7f\x7f", 7) + mp3.substr(0, 2000);
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"three bytes", "\xff\xfb\x90"},
        {"one header", mp3.substr(0, 4)},
        {"random bytes", randomBytes(70000, 1)},
        {"random bytes with syncs", [] {
             std::string s = randomBytes(30000, 2);
             for (size_t i = 0; i + 4 < s.size(); i += 97) s.replace(i, 2, "\xff\xfb");
             return s;
         }()},
        {"truncated in the first frame", mp3.substr(0, 300)},
        {"truncated mid-stream", mp3.substr(0, mp3.size() / 2 + 123)},
        {"every other byte missing", [&] {
             std::string s;
             for (size_t i = 0; i < mp3.size(); i += 2) s.push_back(mp3[i]);
             return s;
         }()},
        {"RIFF sizes past the end", riff_past},
        {"RIFF fmt size past the end", riff_fmt_past},
        {"RIFF header only", riff.substr(0, 60)},
        {"ID3v2 size past the end", id3_past},
        {"ID3v2 of an unknown version, size past the end", id3_bad},
        {"ID3v2 header only", "ID3\x03\x00\x00\x00\x00\x00\x10"},
        {"zeros", std::string(5000, '\0')},
    };
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    const long whole = (long)(mp3.size() / 417 + 2) * 1152;  // more than any case holds
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/bad_" + std::to_string(&c - cases) + ".mp3";
        gutest::writeFile(path, c.bytes);
        Stream s = openStream(plugin, path);
        EXPECT_TRUE(s.open_result == 0 || s.open_result == 1) << s.open_result;
        if (s.open_result == 1) {
            std::vector<int16_t> got = readAll(&s, 4096, 2000);
            EXPECT_LE((long)got.size(), whole * 2);
            EXPECT_EQ(s.rec->read(s.inst, got.data(), 0), 0);
            EXPECT_EQ(s.rec->seek(s.inst, 1000000), 1);
            int16_t buf[64];
            EXPECT_EQ(s.rec->read(s.inst, buf, 64), 0);
            EXPECT_EQ(s.rec->seek(s.inst, 100), 1);
            readAll(&s, 64, 5000);
        } else {
            int16_t buf[8];
            EXPECT_EQ(s.rec->read(s.inst, buf, 8), -1);
        }
        closeStream(&s);
    }
    // No name, and a file that is not there.
    void *inst = plugin.rec().init_instance();
    EXPECT_EQ(plugin.rec().open(inst, nullptr), -2);
    EXPECT_EQ(plugin.rec().open(inst, ""), -2);
    EXPECT_EQ(plugin.rec().open(inst, (dir + "/missing.mp3").c_str()), -2);
    EXPECT_EQ(plugin.rec().free_instance(inst), 1);
}

// Damaged copies of real streams (bytes overwritten, frame headers among
// them, cut short): every one opens or fails, reads to an end and seeks
// without a fault (the sanitizer build checks every access).
TEST(DecplugStream, DamagedStreamsEndCleanly)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_stream_damaged");
    std::vector<Fixture> fixtures = makeFixtures(dir);
    InputPlugin plugin(GU_DECPLUG_PATH);
    std::mt19937 gen(20261222);
    for (const char *name : {"mpeg1_l3_vbr", "mpeg2_l3_vbr_xing", "mpeg25_l3_vbr", "mpeg1_l2", "mpeg2_l1"}) {
        const Fixture *f = findFixture(fixtures, name);
        ASSERT_NE(f, nullptr);
        std::string good = gutest::readFile(f->path);
        std::vector<size_t> frames = gutest::frameOffsets(good);
        for (int round = 0; round < 12; round++) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            std::string bad = good;
            for (int k = 0; k < 1 + round; k++) {
                // Every other damage hits a frame header.
                size_t at = (k % 2 == 0) ? frames[gen() % frames.size()] + gen() % 4 : gen() % bad.size();
                if (at < bad.size()) bad[at] = (char)(gen() & 0xff);
            }
            if (round % 3 == 2) bad.resize(gen() % bad.size());
            std::string path = dir + "/damaged.mp3";
            gutest::writeFile(path, bad);
            Stream s = openStream(plugin, path);
            ASSERT_TRUE(s.open_result == 0 || s.open_result == 1);
            if (s.open_result == 1) {
                std::vector<unsigned char> buf(8192);
                long total = 0, calls = 0;
                for (long n; calls < 10000 && (n = s.rec->read(s.inst, buf.data(), 4096 / (s.bits / 8))) > 0; calls++)
                    total += n;
                EXPECT_LT(calls, 10000);
                // Damage or not, the length is what a full read delivers,
                // and a seek lands where the full read is.
                EXPECT_EQ(total, s.total_length * s.channels);
                EXPECT_EQ(s.rec->seek(s.inst, s.total_length / 3), 1);
                long rest = 0;
                for (long n; calls < 20000 && (n = s.rec->read(s.inst, buf.data(), 1000)) > 0; calls++) rest += n;
                EXPECT_LT(calls, 20000);
                EXPECT_EQ(rest, (s.total_length - s.total_length / 3) * s.channels);
            }
            closeStream(&s);
        }
    }
}

}  // namespace
