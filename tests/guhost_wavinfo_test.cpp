// guhost and WAV song info: decode writes the MP3's tag as a LIST/INFO
// chunk (to a file and through a pipe) that ffprobe and libsndfile read;
// encode takes a WAV's INFO (by libsndfile, by ffmpeg, before and after the
// samples, on a pipe, behind Adobe's XMP chunk or an empty item) into the
// MP3's tag as mutagen reads it, the options winning.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "guTestSupport.h"
#include "riffBytes.h"

namespace {

using gutest::chunk;
using gutest::ffprobeTags;
using gutest::le32;
using gutest::runCommand;
using gutest::sndfileText;

bool haveTools()
{
    for (const char *p : {"sox", "lame", "ffprobe", "ffmpeg", "sndfile-metadata-set", "sndfile-metadata-get"})
        if (!gutest::haveProgram(p)) return false;
    return true;
}

// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper it
// would leave only the helper, and the test would run on without its tools.
#define SKIP_WITHOUT_TOOLS() \
    if (!haveTools()) GTEST_SKIP() << "needs sox, lame, ffmpeg and sndfile-programs"

// The MP3's tag as mutagen reads it: "KEY=text" lines, sorted.
std::string mutagenTags(const std::string &path)
{
    // Only frames with the listed prefixes are printed, so an album goes unseen. The key is cut at
    // its first colon, which turns "COMM::eng" into "COMM". Sorting makes the output stable enough
    // to compare as one string, with the version as the last line.
    static const char *const kScript = R"PY(
import sys
from mutagen.id3 import ID3
from mutagen.mp3 import MP3
f = MP3(sys.argv[1])
tags = f.tags or {}
for k in sorted(tags.keys()):
    if k.startswith(("TIT2", "TPE1", "TCON", "COMM", "TDRC", "TYER", "TCOP", "TPUB")):
        print("%s=%s" % (k.split(":")[0], tags[k].text[0]))
print("version=%d.%d" % f.tags.version[:2] if f.tags else "version=none")
)PY";
    auto r = runCommand({"/usr/bin/python3", "-c", kScript, path});
    // Error output is appended, so a Python traceback shows up in the failed comparison instead of
    // being lost.
    return r.out + r.err;
}

struct Files {
    std::string dir, wav, mp3;
};

Files makeFiles(const std::string &name)
{
    Files f;
    f.dir = gutest::scratchDir(name);
    f.wav = f.dir + "/s.wav";
    // Half a second of a 440 Hz tone, 16 bits, stereo. The MP3 made from it carries no tag, as
    // lame is given no song texts.
    runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", f.wav, "synth", "0.5", "sine", "440"});
    f.mp3 = f.dir + "/s.mp3";
    runCommand({"lame", "--quiet", "-b", "128", f.wav, f.mp3});
    return f;
}

TEST(GuhostWavInfo, DecodeWritesTheTagAsInfo)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("GuhostWavInfoDecode");
    // mutagen puts an ID3v2 tag in front of the existing MP3. The album is there on purpose, to
    // show that a field without a place in the chunk is dropped and the rest still arrives.
    auto tagged = runCommand({"/usr/bin/python3", "-c",
                              "import sys\n"
                              "from mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM, TCON, TDRC, TCOP\n"
                              "t = ID3()\n"
                              "t.add(TIT2(encoding=3, text='Song title'))\n"
                              "t.add(TPE1(encoding=3, text='An artist'))\n"
                              "t.add(TALB(encoding=3, text='Not in INFO'))\n"
                              "t.add(COMM(encoding=3, lang='eng', desc='', text='Odd'))\n"
                              "t.add(TCON(encoding=3, text='Jazz'))\n"
                              "t.add(TDRC(encoding=3, text='2021'))\n"
                              "t.add(TCOP(encoding=3, text='(c) them'))\n"
                              "t.save(sys.argv[1])\n",
                              f.mp3});
    ASSERT_EQ(tagged.status, 0) << tagged.err;
    const std::string out = f.dir + "/out.wav";
    auto r = runCommand({GU_GUHOST_PATH, "decode", f.mp3, out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Through a pipe the same bytes arrive.
    auto piped = runCommand({GU_GUHOST_PATH, "decode", f.mp3, "-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // A pipe cannot be rewound to fill in sizes afterwards, so equal bytes mean that the header
    // was already right when it was sent.
    EXPECT_EQ(piped.out, gutest::readFile(out));
    for (const std::string &path : {out}) {
        auto tags = ffprobeTags(path);
        EXPECT_EQ(tags["title"], "Song title");
        EXPECT_EQ(tags["artist"], "An artist");
        EXPECT_EQ(tags["comment"], "Odd");
        EXPECT_EQ(tags["genre"], "Jazz");
        EXPECT_EQ(tags["date"], "2021");
        EXPECT_EQ(tags["copyright"], "(c) them");
        EXPECT_EQ(tags.count("album"), 0u) << "INFO has no album item";
        // A second, independent reader has to find the chunk as well.
        auto title = runCommand({"sndfile-metadata-get", "--str-title", path});
        EXPECT_NE(title.out.find("Song title"), std::string::npos) << title.out;
    }
    // The samples are those of a file without tag.
    auto plain = f.dir + "/plain.wav";
    auto untagged = f.dir + "/untagged.mp3";
    // Same samples and bit rate as the tagged file, so the decoded sound must be equal and the tag
    // is the only difference.
    runCommand({"lame", "--quiet", "-b", "128", f.wav, untagged});
    ASSERT_EQ(runCommand({GU_GUHOST_PATH, "decode", untagged, plain}).status, 0);
    std::string with = gutest::readFile(out), without = gutest::readFile(plain);
    // Bytes 0 to 7 are "RIFF" and the total size, which grows with the added chunk, so the
    // comparison starts at 8 and runs to the end of the shorter file.
    EXPECT_EQ(with.substr(8, without.size() - 8), without.substr(8)) << "header and samples as without the tag";
    // The first "LIST" starts exactly where the file without a tag ends, so the chunk is appended
    // behind the samples.
    EXPECT_EQ(with.find("LIST"), without.size());
}

TEST(GuhostWavInfo, EncodeTakesTheInputsInfo)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("GuhostWavInfoEncode");
    const std::string snd = f.dir + "/snd.wav";
    // Writes a copy with the texts in it and leaves the plain WAV alone for the ffmpeg steps
    // below.
    ASSERT_EQ(runCommand({"sndfile-metadata-set", "--str-title", "Sndfile title", "--str-artist", "Sndfile artist",
                          "--str-comment", "A note", "--str-album", "skipped", f.wav, snd})
                  .status, 0);
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::string expect;
    };
    const Case cases[] = {
        {"ID3v1", {}, "COMM=A note\nTIT2=Sndfile title\nTPE1=Sndfile artist\nversion=1.1\n"},
        {"ID3v2.3", {"--id3v2", "2.3"}, "COMM=A note\nTIT2=Sndfile title\nTPE1=Sndfile artist\nversion=2.3\n"},
        // An option replaces its field only.
        {"--title wins", {"--title", "Mine", "--genre", "Rock"},
         "COMM=A note\nTCON=Rock\nTIT2=Mine\nTPE1=Sndfile artist\nversion=1.1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Four letters are enough for a name. Both ID3 cases give ID3v.mp3, which works because
        // each file is checked before the next case writes it again.
        std::string mp3 = f.dir + "/" + std::string(c.name).substr(0, 4) + ".mp3";
        std::vector<std::string> cmd = {GU_GUHOST_PATH, "encode"};
        cmd.insert(cmd.end(), c.options.begin(), c.options.end());
        cmd.push_back(snd);
        cmd.push_back(mp3);
        auto r = runCommand(cmd);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(mutagenTags(mp3), c.expect);
    }
    // On a pipe the chunk follows the samples: in time for ID3v1.
    auto piped = runCommand({GU_GUHOST_PATH, "encode", "-", f.dir + "/piped.mp3"}, gutest::readFile(snd));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(mutagenTags(f.dir + "/piped.mp3"), cases[0].expect);
    // An ID3v2 tag stands at the front and is out before the chunk arrives. The run still succeeds
    // with a warning, and the tag keeps the title from the option but nothing from the WAV.
    auto late = runCommand({GU_GUHOST_PATH, "encode", "--id3v2", "2.4", "--title", "T", "-", f.dir + "/late.mp3"},
                           gutest::readFile(snd));
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_NE(late.err.find("too late for the ID3v2 tag"), std::string::npos) << late.err;
    EXPECT_EQ(mutagenTags(f.dir + "/late.mp3"), "TIT2=T\nversion=2.4\n");

    // ffmpeg's list before the samples.
    const std::string ff = f.dir + "/ff.wav";
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-i", f.wav, "-metadata", "title=By ffmpeg", ff}).status, 0);
    ASSERT_EQ(runCommand({GU_GUHOST_PATH, "encode", ff, f.dir + "/ff.mp3"}).status, 0);
    EXPECT_NE(mutagenTags(f.dir + "/ff.mp3").find("TIT2=By ffmpeg\n"), std::string::npos);

    // A genre of 40 bytes goes into a field of 32 on a whole character.
    std::string genre;
    // Each character takes two bytes, so a cut at an odd place would leave half a character.
    for (int k = 0; k < 20; k++) genre += "\xc3\xa9";  // e acute
    const std::string long_genre = f.dir + "/genre.wav";
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-i", f.wav, "-metadata", "genre=" + genre, long_genre}).status, 0);
    // Version 2.4 is needed here because ID3v1 has no room for a free genre text.
    ASSERT_EQ(runCommand({GU_GUHOST_PATH, "encode", "--id3v2", "2.4", long_genre, f.dir + "/genre.mp3"}).status, 0);
    // Fifteen characters, or 30 bytes, are expected. Sixteen would fill all 32 bytes of the field,
    // and 31 bytes would end in the middle of the sixteenth.
    EXPECT_NE(mutagenTags(f.dir + "/genre.mp3").find("TCON=" + genre.substr(0, 30) + "\n"), std::string::npos);
}

// A sox WAV file's format and samples with before between "fmt " and
// "data" and after following the samples.
std::string spliced(const std::string &wav, const std::string &before, const std::string &after)
{
    size_t at = wav.find("data");
    const unsigned char *p = (const unsigned char *)wav.data() + at + 4;
    size_t size = p[0] | p[1] << 8 | p[2] << 16 | (size_t)p[3] << 24;
    std::string body = wav.substr(8, at - 8) + before + chunk("data", wav.substr(at + 8, size)) + after;
    return "RIFF" + le32(body.size()) + body;
}

// Lists behind Adobe's "_PMX" XMP chunk (odd and even, before and after the
// samples) and behind an empty item: the texts ffprobe and libsndfile show
// reach both tags, from a file and through a pipe.
TEST(GuhostWavInfo, ListsBehindXmpAndEmptyItems)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("GuhostWavInfoXmp");
    const std::string sox = gutest::readFile(f.wav);
    const std::string xmp_odd = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF /></x:xmpmeta>";
    ASSERT_EQ(xmp_odd.size() % 2, 1u);
    const std::string items = chunk("INAM", std::string("Behind it\0", 10)) + chunk("IART", std::string("Adobe\0", 6)) +
                              chunk("ICMT", std::string("A note\0", 7));
    const std::string list = chunk("LIST", "INFO" + items);
    const std::string empty_first = chunk("LIST", "INFO" + std::string("IGNR") + le32(0) + items);
    struct Case {
        const char *name;
        std::string wav;
        bool before;  // the list stands before the samples
    };
    const Case cases[] = {
        {"_PMX odd, before", spliced(sox, chunk("_PMX", xmp_odd) + list, ""), true},
        {"_PMX even, before", spliced(sox, chunk("_PMX", xmp_odd + " ") + list, ""), true},
        {"_PMX odd, after", spliced(sox, "", chunk("_PMX", xmp_odd) + list), false},
        {"_PMX even, after", spliced(sox, "", chunk("_PMX", xmp_odd + " ") + list), false},
        {"empty item, before", spliced(sox, empty_first, ""), true},
        {"empty item, after", spliced(sox, "", empty_first), false},
    };
    const std::string want = "COMM=A note\nTIT2=Behind it\nTPE1=Adobe\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = f.dir + "/in.wav";
        gutest::writeFile(wav, c.wav);
        auto tags = ffprobeTags(wav);
        EXPECT_EQ(tags["title"], "Behind it");
        EXPECT_EQ(tags["artist"], "Adobe");
        EXPECT_EQ(tags["comment"], "A note");
        EXPECT_EQ(sndfileText("--str-title", wav), "Behind it");
        EXPECT_EQ(sndfileText("--str-artist", wav), "Adobe");
        EXPECT_EQ(sndfileText("--str-comment", wav), "A note");
        for (const std::string version : {"", "2.3"}) {
            const std::string mp3 = f.dir + "/out.mp3";
            std::vector<std::string> cmd = {GU_GUHOST_PATH, "encode"};
            if (!version.empty()) cmd.insert(cmd.end(), {"--id3v2", version});
            cmd.insert(cmd.end(), {wav, mp3});
            auto r = runCommand(cmd);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(mutagenTags(mp3), want + "version=" + (version.empty() ? "1.1" : version) + "\n");
        }
        // Through a pipe a list before the samples reaches an ID3v2 tag,
        // one after them the ID3v1 tag written at the end.
        std::vector<std::string> cmd = {GU_GUHOST_PATH, "encode"};
        if (c.before) cmd.insert(cmd.end(), {"--id3v2", "2.3"});
        cmd.insert(cmd.end(), {"-", f.dir + "/piped.mp3"});
        auto r = runCommand(cmd, c.wav);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(mutagenTags(f.dir + "/piped.mp3"), want + (c.before ? "version=2.3\n" : "version=1.1\n"));
    }
}

// ffmpeg writes its list before the samples on a pipe too: a real ffmpeg
// pipe into guhost encode gives its title to either tag, without a word.
TEST(GuhostWavInfo, FfmpegPipeGivesItsTitle)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("GuhostWavInfoFfmpegPipe");
    for (const std::string version : {"", "2.3", "2.4"}) {
        SCOPED_TRACE(version);
        const std::string mp3 = f.dir + "/piped" + version + ".mp3";
        std::string pipeline = "ffmpeg -v error -i '" + f.wav +
                               "' -metadata title='Piped title' -metadata artist='Someone' -f wav - | '" +
                               GU_GUHOST_PATH + "' encode " + (version.empty() ? "" : "--id3v2 " + version + " ") +
                               "- '" + mp3 + "'";
        auto r = runCommand({"/bin/sh", "-c", pipeline});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string tags = mutagenTags(mp3);
        EXPECT_NE(tags.find("TIT2=Piped title\nTPE1=Someone\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("version=" + (version.empty() ? std::string("1.1") : version)), std::string::npos) << tags;
        auto probed = ffprobeTags(mp3);
        EXPECT_EQ(probed["title"], "Piped title");
        EXPECT_EQ(probed["artist"], "Someone");
    }
}

}  // namespace
