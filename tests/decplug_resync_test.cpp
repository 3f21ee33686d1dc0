// Damaged and joined streams made from real encoder output: the input
// plug-in (loaded as a host loads it, and through guhost) goes on at the
// next frame of the stream after a stretch without one, its total length
// is what a full read delivers, a seek across the stretch lands where the
// full read is, and nothing after the last frame turns into samples.
#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <random>

#include "decstreamSupport.h"
#include "guTestSupport.h"
#include "mpegDecode.h"
#include "mpegFixtures.h"

namespace {

using namespace decstream;

#define SKIP_WITHOUT_TOOLS() \
    if (!haveTools()) GTEST_SKIP() << "sox, lame, twolame or mpg123 missing"

constexpr long kFrame = 1152;  // samples per channel of an MPEG-1 Layer III frame
constexpr int kChannels = 2;

// A stretch of the expected output: `frames` frames of a reference decode
// from frame `from` on.  The first `settle` frames are only counted: after
// a gap the frames whose bit reservoir or filter overlap came from lost
// bytes decode otherwise.
struct Piece {
    const std::vector<int16_t> *ref;
    size_t from;
    size_t frames;
    size_t settle;
};

struct Case {
    std::string what;
    std::string bytes;
    std::vector<Piece> pieces;
    int channels = kChannels;  // of the stream read, and of every piece
};

void expectPieces(const std::vector<int16_t> &got, const std::vector<Piece> &pieces, int channels)
{
    const size_t fs = kFrame * channels;
    size_t total = 0;
    for (const Piece &p : pieces) total += p.frames;
    ASSERT_EQ(got.size(), total * fs);
    size_t at = 0;
    for (const Piece &p : pieces) {
        SCOPED_TRACE("piece from frame " + std::to_string(p.from));
        ASSERT_LE((p.from + p.frames) * fs, p.ref->size());
        for (size_t f = p.settle; f < p.frames; f++) {
            const int16_t *g = got.data() + at + f * fs;
            if (!std::equal(g, g + fs, p.ref->data() + (p.from + f) * fs)) {
                ADD_FAILURE() << "frame " << f << " of the piece differs";
            }
        }
        at += p.frames * fs;
    }
}

// Reads the file through the plug-in and checks the samples, the total
// length, seeks before and behind the gap, and guhost's decode.
void expectDecodes(const InputPlugin &plugin, const std::string &dir, const Case &c, long gap_sample)
{
    SCOPED_TRACE(c.what);
    std::string path = dir + "/case.mp3";
    gutest::writeFile(path, c.bytes);
    Stream s = openStream(plugin, path);
    ASSERT_EQ(s.open_result, 1);
    ASSERT_EQ(s.channels, c.channels);
    std::vector<int16_t> all = readAll(&s, 4000);
    expectPieces(all, c.pieces, c.channels);
    EXPECT_EQ(s.total_length * c.channels, (long)all.size());
    for (long target : {gap_sample - 20 * kFrame + 7, gap_sample + 10 * kFrame + 333}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(s.rec->seek(s.inst, target), 1);
        std::vector<int16_t> rest = readAll(&s, 3000);
        std::vector<int16_t> want(all.begin() + target * c.channels, all.end());
        ASSERT_EQ(rest.size(), want.size());
        EXPECT_GE(gutest::snrDb(want, rest), 90.0);
    }
    closeStream(&s);

    auto r = gutest::runCommand({GU_GUHOST_PATH, "decode", path, dir + "/case.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string wav = gutest::readFile(dir + "/case.wav");
    ASSERT_GE(wav.size(), 44u);
    // The samples; a tag's song info follows them as a LIST/INFO chunk.
    EXPECT_EQ(wav.substr(44, all.size() * 2), std::string(reinterpret_cast<const char *>(all.data()), all.size() * 2));
    EXPECT_TRUE(wav.size() == 44 + all.size() * 2 || wav.compare(44 + all.size() * 2, 4, "LIST") == 0);
}

struct Streams {
    std::string a, b;                  // two files of one kind from lame
    std::vector<size_t> a_frames, b_frames;
    std::vector<int16_t> ref_a, ref_b;  // mpg123, every frame decoded
};

// Letters that could begin an ID3v2 tag or a "TAG" block, never one.
std::string textOfIAndT(size_t n)
{
    const std::string words = "IT TI ID IIT TTA TA IDT I T ";
    std::string text;
    while (text.size() < n) text += words;
    return text.substr(0, n);
}

Streams makeStreams(const std::string &dir)
{
    Streams s;
    std::string wav = makeSignal(dir, "a", 44100, kChannels, 4.0);
    s.a = gutest::readFile(lameEncode(wav, dir + "/a.mp3", {"-b", "128"}));
    std::string wav_b = makeSignal(dir, "b", 44100, kChannels, 2.0);
    s.b = gutest::readFile(lameEncode(wav_b, dir + "/b.mp3", {"-b", "128"}));
    s.a_frames = gutest::frameOffsets(s.a);
    s.b_frames = gutest::frameOffsets(s.b);
    s.ref_a = gutest::mpg123DecodeS16(dir + "/a.mp3");
    s.ref_b = gutest::mpg123DecodeS16(dir + "/b.mp3");
    return s;
}

TEST(DecplugResync, DamagedStreamsGoOnAtTheNextFrame)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_resync_damaged");
    Streams st = makeStreams(dir);
    const std::string &a = st.a;
    const size_t n = st.a_frames.size();
    ASSERT_GT(n, 150u);
    ASSERT_EQ(st.ref_a.size(), n * kFrame * kChannels);
    const size_t at = st.a_frames[50];
    std::string junk;
    for (int i = 0; i < 1000; i++) junk.push_back((char)((i * 7 + 3) % 251));
    std::string zeroed = a;
    zeroed.replace(at, 4, std::string(4, '\0'));
    const std::vector<int16_t> &ref = st.ref_a;
    const Case cases[] = {
        // Nothing of the stream is lost: every frame decodes as in the
        // undamaged file.
        {"one inserted byte", a.substr(0, at) + "x" + a.substr(at), {{&ref, 1, n - 1, 0}}},
        {"1000 junk bytes", a.substr(0, at) + junk + a.substr(at), {{&ref, 1, n - 1, 0}}},
        // Passed over in pieces larger than the search starts with; the
        // frame behind lies across the end of one of them.
        {"3 MiB of zero fill", a.substr(0, at) + std::string((3 << 20) + 1000, '\0') + a.substr(at),
         {{&ref, 1, n - 1, 0}}},
        // Bytes that begin tags, but no tag, again and again.
        {"text of I and T", a.substr(0, at) + textOfIAndT(20000) + a.substr(at), {{&ref, 1, n - 1, 0}}},
        // Frame 50 is lost, and with it bits of the reservoir and the
        // filter bank's overlap the next frames take from it.
        {"a zeroed header", zeroed, {{&ref, 1, 49, 0}, {&ref, 51, n - 51, 3}}},
    };
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const Case &c : cases) expectDecodes(plugin, dir, c, 49 * kFrame);
}

// The frames of `stream` (at `frames`) with `junk` after every one.
std::string withJunkAfterEveryFrame(const std::string &stream, const std::vector<size_t> &frames,
                                    const std::string &junk)
{
    std::string out;
    for (size_t i = 0; i < frames.size(); i++) {
        size_t end = i + 1 < frames.size() ? frames[i + 1] : stream.size();
        out += stream.substr(frames[i], end - frames[i]) + junk;
    }
    return out;
}

// The frames of `stream` with the padding bit of every padded frame
// cleared, as a writer that gets it wrong leaves them: each such frame
// then holds one byte more than its header says.  *cleared gets the
// indexes of those frames.
std::string withPaddingBitsCleared(const std::string &stream, const std::vector<size_t> &frames,
                                   std::vector<size_t> *cleared)
{
    std::string out = stream;
    for (size_t i = 0; i < frames.size(); i++) {
        if ((out[frames[i] + 2] & 0x02) == 0) continue;
        out[frames[i] + 2] = (char)(out[frames[i] + 2] & ~0x02);
        cleared->push_back(i);
    }
    return out;
}

// Our own read of a whole file through the plug-in, and its total length.
std::vector<int16_t> readFile(const InputPlugin &plugin, const std::string &path, long *total_length)
{
    Stream s = openStream(plugin, path);
    EXPECT_EQ(s.open_result, 1) << path;
    std::vector<int16_t> all = s.open_result == 1 ? readAll(&s, 4000) : std::vector<int16_t>();
    *total_length = s.total_length;
    closeStream(&s);
    return all;
}

// A few bytes between two frames of a stream are junk, at the stream's
// start as inside it: every frame is found, and decodes as in the file
// without them.
TEST(DecplugResync, FramesBehindStrayBytesAreFound)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_resync_stray");
    std::string wav = makeSignal(dir, "s", 44100, kChannels, 4.0);
    const std::string clean_path = lameEncode(wav, dir + "/clean.mp3", {"-b", "128", "--cbr", "-t"});
    const std::string clean = gutest::readFile(clean_path);
    const std::vector<size_t> frames = gutest::frameOffsets(clean);
    const size_t n = frames.size();
    ASSERT_GT(n, 150u);
    ASSERT_EQ(frames.back() + 417 + ((clean[frames.back() + 2] & 2) ? 1 : 0), clean.size());
    const std::vector<int16_t> ref = gutest::mpg123DecodeS16(clean_path);
    ASSERT_EQ(ref.size(), n * kFrame * kChannels);
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    long clean_length = 0;
    const std::vector<int16_t> ours = readFile(plugin, clean_path, &clean_length);
    ASSERT_EQ(clean_length, (long)(n - 1) * kFrame);

    std::string fifty = clean.substr(0, frames[50]) + std::string(2, '\0') + clean.substr(frames[50]);
    const Case cases[] = {
        {"one zero byte after every frame", withJunkAfterEveryFrame(clean, frames, std::string(1, '\0')),
         {{&ref, 1, n - 1, 0}}},
        {"two zero bytes after every frame", withJunkAfterEveryFrame(clean, frames, std::string(2, '\0')),
         {{&ref, 1, n - 1, 0}}},
        {"three zero bytes after every frame", withJunkAfterEveryFrame(clean, frames, std::string(3, '\0')),
         {{&ref, 1, n - 1, 0}}},
        // Bytes that begin a sync, in front of the next one.
        {"three 0xFF bytes after every frame", withJunkAfterEveryFrame(clean, frames, std::string(3, '\xff')),
         {{&ref, 1, n - 1, 0}}},
        {"a byte of text after every frame", withJunkAfterEveryFrame(clean, frames, "x"), {{&ref, 1, n - 1, 0}}},
        {"two zero bytes in front of the first frame and after frame 49", std::string(2, '\0') + fifty,
         {{&ref, 1, n - 1, 0}}},
    };
    for (const Case &c : cases) {
        expectDecodes(plugin, dir, c, 60 * kFrame);
        SCOPED_TRACE(c.what);
        long length = 0;
        EXPECT_EQ(readFile(plugin, dir + "/case.mp3", &length), ours);
        EXPECT_EQ(length, clean_length);
    }
}

// Passing stray bytes over makes no stream out of bytes that hold none.
TEST(DecplugResync, NoStreamInRandomBytesTextOrFill)
{
    std::string dir = gutest::scratchDir("decplug_resync_nostream");
    struct Case {
        std::string what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"text", textOfIAndT(1 << 20)},
        {"zero fill", std::string(1 << 20, '\0')},
        {"0xFF fill", std::string(1 << 20, '\xff')},
    };
    for (unsigned seed = 1; seed <= 8; seed++) {
        std::mt19937 gen(seed);
        std::string bytes(1 << 20, '\0');
        for (char &c : bytes) c = (char)(gen() & 0xff);
        cases.push_back({"random bytes, seed " + std::to_string(seed), bytes});
    }
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/none.mp3";
        gutest::writeFile(path, c.bytes);
        Stream s = openStream(plugin, path);
        EXPECT_EQ(s.open_result, 0);
        closeStream(&s);
    }
}

// A writer that leaves the padding bit clear puts the next header one byte
// after where the frame's length says it ends.  Every frame is found, as
// mpg123 finds them.  A Layer II frame does not need its padding slot, so
// the file decodes as the one with the bits set; a Layer III frame's
// padding slot holds bits of the reservoir the next frames take, which no
// decoder that keeps to the header has.
TEST(DecplugResync, FramesWithTheirPaddingBitClearedAreFound)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_resync_padding");
    std::string wav = makeSignal(dir, "s", 44100, kChannels, 4.0);
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());

    // Layer II: the samples of the file with the padding bits set.
    const std::string l2_path = twolameEncode(wav, dir + "/clean.mp2", {"--padding", "-b", "192"});
    const std::string l2 = gutest::readFile(l2_path);
    const std::vector<size_t> l2_frames = gutest::frameOffsets(l2);
    std::vector<size_t> cleared;
    Case layer2 = {"Layer II", withPaddingBitsCleared(l2, l2_frames, &cleared), {}};
    ASSERT_GT(cleared.size(), l2_frames.size() / 2);
    const std::vector<int16_t> l2_ref = gutest::mpg123DecodeS16(l2_path);
    ASSERT_EQ(l2_ref.size(), l2_frames.size() * kFrame * kChannels);
    layer2.pieces = {{&l2_ref, 1, l2_frames.size() - 1, 0}};
    expectDecodes(plugin, dir, layer2, 60 * kFrame);

    // Layer III: every frame counted and read; up to the first frame whose
    // slot is lost the samples are those mpg123 gives.
    const std::string l3_path = lameEncode(wav, dir + "/clean.mp3", {"-b", "128", "--cbr", "-t"});
    const std::string l3 = gutest::readFile(l3_path);
    const std::vector<size_t> l3_frames = gutest::frameOffsets(l3);
    cleared.clear();
    const std::string bad_path = dir + "/padding.mp3";
    gutest::writeFile(bad_path, withPaddingBitsCleared(l3, l3_frames, &cleared));
    ASSERT_FALSE(cleared.empty());
    const size_t n = l3_frames.size();
    const std::vector<int16_t> theirs = gutest::mpg123DecodeS16(bad_path);
    ASSERT_EQ(theirs.size(), n * kFrame * kChannels);
    long length = 0;
    const std::vector<int16_t> ours = readFile(plugin, bad_path, &length);
    EXPECT_EQ(length, (long)(n - 1) * kFrame);
    ASSERT_EQ((long)ours.size(), length * kChannels);
    const size_t same = (cleared[0] + 1) * kFrame * kChannels;
    ASSERT_GT(same, kFrame * kChannels);
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + (same - kFrame * kChannels), theirs.begin() + kFrame * kChannels));
    // A seek lands where the full read is.
    Stream s = openStream(plugin, bad_path);
    ASSERT_EQ(s.open_result, 1);
    for (long target : {10 * kFrame + 7, 100 * kFrame + 333}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(s.rec->seek(s.inst, target), 1);
        std::vector<int16_t> rest = readAll(&s, 3000);
        std::vector<int16_t> want(ours.begin() + target * kChannels, ours.end());
        ASSERT_EQ(rest.size(), want.size());
        EXPECT_GE(gutest::snrDb(want, rest), 90.0);
    }
    closeStream(&s);
}

TEST(DecplugResync, JoinedFilesDecodeOneAfterTheOther)
{
    SKIP_WITHOUT_TOOLS();
    if (gutest::runCommand({"/usr/bin/python3", "-c", "import mutagen"}).status != 0)
        GTEST_SKIP() << "mutagen missing";
    std::string dir = gutest::scratchDir("decplug_resync_joined");
    Streams st = makeStreams(dir);
    // The second file tagged by an independent tagger, with a picture
    // whose bytes hold what looks like frames of the stream.
    std::string tagged = dir + "/b_tagged.mp3";
    gutest::writeFile(tagged, st.b);
    const char *script =
        "import sys\n"
        "from mutagen.id3 import ID3, TIT2, APIC\n"
        "t = ID3()\n"
        "t.add(TIT2(encoding=3, text='second'))\n"
        "fake = (b'\\xff\\xfb\\x90\\x64' + bytes(413)) * 3\n"
        "t.add(APIC(encoding=0, mime='image/png', type=3, desc='', data=fake + bytes(range(256)) * 300))\n"
        "t.save(sys.argv[1], v1=0, v2_version=3)\n";
    auto r = gutest::runCommand({"/usr/bin/python3", "-c", script, tagged});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string b_tagged = gutest::readFile(tagged);
    ASSERT_GT(b_tagged.size(), st.b.size() + 70000);

    const size_t na = st.a_frames.size(), nb = st.b_frames.size();
    // The frames of the second file follow those of the first; the first
    // of them decode on from the first file's state.
    const std::vector<Piece> joined = {{&st.ref_a, 1, na - 1, 0}, {&st.ref_b, 0, nb, 2}};
    const Case cases[] = {
        {"with an ID3v1 tag between", withID3v1(st.a) + st.b, joined},
        {"with an ID3v2 tag holding a picture between", st.a + b_tagged, joined},
        {"with both tags between", withID3v1(st.a) + b_tagged, joined},
    };
    InputPlugin plugin(GU_DECPLUG_PATH);
    for (const Case &c : cases) expectDecodes(plugin, dir, c, (long)(na - 1) * kFrame);
}

// A stereo and a mono file of one rate and layer joined with cat: the
// frames of the other channel count are decoded too and brought to the
// stream's count, a mono frame on both channels of a stereo stream and a
// stereo frame mixed into a mono stream as libmpg123 mixes for --convert 1.
// Each part decodes as its file alone does: the part of the other count
// has a decoder of its own, so the stream's state is not lost either.
struct ChannelFiles {
    std::string stereo, mono;
    size_t frames;  // of each file
    std::vector<int16_t> ref_stereo, ref_mono, ref_mixed, mono_on_both;
};

ChannelFiles makeChannelFiles(const std::string &dir)
{
    ChannelFiles f;
    std::string s = lameEncode(makeSignal(dir, "st", 44100, 2, 3.0), dir + "/st.mp3", {"-b", "128"});
    std::string m = lameEncode(makeSignal(dir, "mo", 44100, 1, 3.0), dir + "/mo.mp3", {"-b", "64", "-m", "m"});
    f.stereo = gutest::readFile(s);
    f.mono = gutest::readFile(m);
    f.frames = gutest::frameOffsets(f.stereo).size();
    EXPECT_EQ(gutest::frameOffsets(f.mono).size(), f.frames);
    f.ref_stereo = gutest::mpg123DecodeS16(s);
    f.ref_mono = gutest::mpg123DecodeS16(m);
    f.ref_mixed = gutest::mpg123DecodeS16(s, {"-m"});
    for (int16_t v : f.ref_mono) f.mono_on_both.insert(f.mono_on_both.end(), {v, v});
    return f;
}

TEST(DecplugResync, JoinedStereoAndMonoFilesAreBothHeard)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_resync_channels");
    ChannelFiles f = makeChannelFiles(dir);
    const size_t n = f.frames;
    ASSERT_GT(n, 100u);
    ASSERT_EQ(f.ref_mono.size(), n * kFrame);
    const Case cases[] = {
        {"stereo, then mono", f.stereo + f.mono, {{&f.ref_stereo, 1, n - 1, 0}, {&f.mono_on_both, 0, n, 0}}, 2},
        {"mono, then stereo", f.mono + f.stereo, {{&f.ref_mono, 1, n - 1, 0}, {&f.ref_mixed, 0, n, 0}}, 1},
        // The stream's decoder goes on after the mono part as over a gap.
        {"stereo, mono, stereo", f.stereo + withID3v1(f.mono) + f.stereo,
         {{&f.ref_stereo, 1, n - 1, 0}, {&f.mono_on_both, 0, n, 0}, {&f.ref_stereo, 0, n, 2}}, 2},
        // Stray bytes before the frames of either count, at the join too.
        {"stereo, then mono, a stray byte after every frame",
         withJunkAfterEveryFrame(f.stereo + f.mono, gutest::frameOffsets(f.stereo + f.mono), "x"),
         {{&f.ref_stereo, 1, n - 1, 0}, {&f.mono_on_both, 0, n, 0}}, 2},
    };
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    for (const Case &c : cases) expectDecodes(plugin, dir, c, (long)(n - 1) * kFrame);
}

double rms(const std::vector<int16_t> &v, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += (double)v[i] * v[i];
    return to > from ? std::sqrt(sum / (double)(to - from)) : 0;
}

// The decoder's options give a joined file the count they give a file of
// one channel count with as many frames, and the mono part is heard with
// them as the mono file alone is.
TEST(DecplugResync, JoinedChannelCountsUnderTheOptions)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_resync_channel_options");
    ChannelFiles f = makeChannelFiles(dir);
    std::string joined = dir + "/joined.mp3", twice = dir + "/twice.mp3", mono = dir + "/mono.mp3";
    gutest::writeFile(joined, f.stereo + f.mono);
    gutest::writeFile(twice, f.stereo + f.stereo);
    gutest::writeFile(mono, f.mono);
    struct Option {
        const char *what;
        mpegDecodeOption option;
    };
    const Option options[] = {
        {"as coded", {0, 0, 1, 0, 0, 0}},
        {"half rate", {0x10, 0, 1, 0, 1, 0}},
        {"quarter rate", {0x10, 0, 1, 0, 2, 0}},
        {"mixed to mono", {0x08, 0, 1, 1, 0, 0}},
        {"right channel", {0x08, 0, 1, 3, 0, 0}},
        {"up to 4 kHz", {0x20, 0, 1, 0, 0, 4000}},
        {"8 kHz", {0x02 | 0x04, 1, 1, 0, 0, 0}},
        {"8 kHz, left channel", {0x02 | 0x04 | 0x08, 1, 1, 2, 0, 0}},
    };
    InputPlugin plugin(GU_DECPLUG_PATH);
    ASSERT_TRUE(plugin.loaded());
    // One stream at a time: the decoding engine is the process's.
    struct Read {
        std::vector<int16_t> values;
        long total_length = 0;
        int channels = 0;
    };
    auto readWith = [&](const std::string &path, const mpegDecodeOption &option) {
        Read r;
        Stream s = openStream(plugin, path, &option);
        EXPECT_EQ(s.open_result, 1) << path;
        if (s.open_result == 1) r.values = readAll(&s, 3000);
        r.total_length = s.total_length;
        r.channels = s.channels;
        closeStream(&s);
        return r;
    };
    for (const Option &o : options) {
        SCOPED_TRACE(o.what);
        Read got = readWith(joined, o.option), same_count = readWith(twice, o.option),
             alone = readWith(mono, o.option);
        EXPECT_EQ(got.total_length, same_count.total_length);
        EXPECT_EQ((long)got.values.size(), got.total_length * got.channels);
        EXPECT_EQ(got.values.size(), same_count.values.size());
        // The last third of each: the mono part, away from the join.
        const size_t ch = (size_t)got.channels;
        ASSERT_GT(ch, 0u);
        const size_t frames = got.values.size() / ch, tail = frames / 3;
        ASSERT_GT(tail, 0u);
        ASSERT_GE(alone.values.size(), tail);
        std::vector<int16_t> left;
        size_t unlike = 0;
        for (size_t i = frames - tail; i < frames; i++) {
            left.push_back(got.values[i * ch]);
            if (ch == 2 && std::abs(got.values[i * ch] - got.values[i * ch + 1]) > 1) unlike++;
        }
        // Within rounding: the 8-kHz resampler's filters still hold what
        // the stereo part left in each channel, far below one step.
        EXPECT_EQ(unlike, 0u) << "samples whose channels differ";
        const double heard = rms(left, 0, left.size());
        const double want = rms(alone.values, alone.values.size() - tail, alone.values.size());
        ASSERT_GT(want, 300.0);
        EXPECT_NEAR(20 * std::log10(heard / want), 0.0, 0.5);
    }
}

std::string le32(unsigned long v)
{
    return {(char)(v & 0xff), (char)((v >> 8) & 0xff), (char)((v >> 16) & 0xff), (char)((v >> 24) & 0xff)};
}

// An APEv2 tag of one binary item holding `value`: a footer, and a header
// in front when with_header.
std::string apeTag(const std::string &value, bool with_header)
{
    const std::string item = le32(value.size()) + le32(1 << 1) /* binary */ + "Cover Art (Front)" +
                             std::string(1, '\0') + value;
    const unsigned long has_header = with_header ? 0x80000000UL : 0;
    auto block = [&](unsigned long flags) {
        return "APETAGEX" + le32(2000) + le32(item.size() + 32) + le32(1) + le32(has_header | flags) +
               std::string(8, '\0');
    };
    return (with_header ? block(0x20000000UL) : "") + item + block(0);
}

// Bytes after the last frame are no audio, whatever they are.
TEST(DecplugResync, NothingAfterTheLastFrameBecomesSamples)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_resync_trailer");
    Streams st = makeStreams(dir);
    const size_t n = st.a_frames.size();
    std::string ape = "APETAGEX" + std::string("\xd0\x07\x00\x00", 4) + std::string(20, '\0');
    std::string ape_items = ape + std::string(3000, '\xff') + ape;
    // Items that hold frames of the stream, the last of them right before
    // the footer, which would confirm it.
    const std::string frames = st.a.substr(st.a_frames[60], st.a_frames[63] - st.a_frames[60]);
    const std::vector<Piece> plain = {{&st.ref_a, 1, n - 1, 0}};
    const Case cases[] = {
        {"an ID3v1 tag", withID3v1(st.a), plain},
        {"an APE tag", st.a + ape_items, plain},
        {"an APE tag and an ID3v1 tag", withID3v1(st.a + ape_items), plain},
        {"an APE tag whose item holds frames", st.a + apeTag(frames, true), plain},
        {"an APE tag without a header whose item holds frames", st.a + apeTag(frames, false), plain},
        {"such an APE tag and an ID3v1 tag", withID3v1(st.a + apeTag(frames, false)), plain},
        {"zero fill", st.a + std::string(20000, '\0'), plain},
        {"half a frame", st.a + st.a.substr(st.a_frames[60], 200), plain},
    };
    InputPlugin plugin(GU_DECPLUG_PATH);
    for (const Case &c : cases) expectDecodes(plugin, dir, c, 60 * kFrame);
}

// Level 1 tells how many bytes were skipped and where, in read and in the
// length walk alike, whatever the skipped bytes are and however far the
// search reads; and where the stream ends when no frame follows.
TEST(DecplugResync, SkippedBytesAreTraced)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("decplug_resync_trace");
    Streams st = makeStreams(dir);
    const size_t at = st.a_frames[50];
    const std::string fill((3 << 20) + 1000, '\0');
    struct Case {
        const char *what;
        std::string bytes;
        std::string line;
    };
    const std::string skipped = " bytes skipped at offset " + std::to_string(at) + " to the next frame\n";
    const std::string end = "no frame of the stream after offset " + std::to_string(st.a.size()) +
                            ": the stream ends there\n";
    const Case cases[] = {
        {"junk", st.a.substr(0, at) + std::string(1000, 'j') + st.a.substr(at), "1000" + skipped},
        {"zero fill", st.a.substr(0, at) + fill + st.a.substr(at), std::to_string(fill.size()) + skipped},
        {"text of I and T", st.a.substr(0, at) + textOfIAndT(20000) + st.a.substr(at), "20000" + skipped},
        {"zero fill at the end", st.a + fill, end},
        {"two stray bytes", st.a.substr(0, at) + "xy" + st.a.substr(at), "2" + skipped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/junk.mp3";
        gutest::writeFile(path, c.bytes);
        auto r = gutest::runCommand({GU_GUHOST_PATH, "--debug", "1", "decode", path, dir + "/junk.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("guGetPluginTotalLengthMpeg: " + c.line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("readPlugin: " + c.line), std::string::npos);
    }
}

}  // namespace
