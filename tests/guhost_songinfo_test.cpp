// Song info through guhost as a person uses it: encode options become tags
// that mutagen and ffprobe read back, tags of mutagen and ffmpeg show in
// guhost info, Japanese locales get their codes, and the host's own copy of
// the record matches the library's.
#include <gtest/gtest.h>
#include <stddef.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "../host/guhostSongInfo.h"
#include "guTestSupport.h"
#include "guWave.h"
#include "kanjiSupport.h"
#include "mpegFixtures.h"
#include "riffBytes.h"

namespace {

using gutest::ffprobeTags;
using gutest::runCommand;

const char kPython[] = "/usr/bin/python3";  // Debian's mutagen lives here
// Helper script run as a child: read PATH prints a key, a tab and the value per line; tag PATH
// VERSION JSON writes a tag with mutagen.
const std::string kPeers = std::string(GU_TEST_DATA_DIR) + "/songinfo_peers.py";

// guhost keeps its own copy of the record, so both must agree byte for byte. Offset and size are
// compared field by field at compile time; a mismatch stops the build with the field's name as the
// message.
#define GU_SAME_FIELD(field)                                                  \
    static_assert(offsetof(guhost::SongInfo, field) == offsetof(guSongInfoV2, field) && \
                      sizeof(guhost::SongInfo::field) == sizeof(guSongInfoV2::field),  \
                  #field)
GU_SAME_FIELD(info_mask);
GU_SAME_FIELD(track);
GU_SAME_FIELD(title);
GU_SAME_FIELD(artist);
GU_SAME_FIELD(album);
GU_SAME_FIELD(genre);
GU_SAME_FIELD(album_artist);
GU_SAME_FIELD(release);
GU_SAME_FIELD(reserved);
GU_SAME_FIELD(track_total);
GU_SAME_FIELD(disc);
GU_SAME_FIELD(disc_total);
GU_SAME_FIELD(tempo);
GU_SAME_FIELD(copyright);
GU_SAME_FIELD(engineer);
GU_SAME_FIELD(publisher);
GU_SAME_FIELD(composer);
GU_SAME_FIELD(software);
GU_SAME_FIELD(lyricist);
GU_SAME_FIELD(subject);
GU_SAME_FIELD(isrc);
GU_SAME_FIELD(comment);
GU_SAME_FIELD(padding);
#undef GU_SAME_FIELD
// Catches a field appended to one record after the last one listed, which the checks by field
// would not see.
static_assert(sizeof(guhost::SongInfo) == sizeof(guSongInfoV2), "one record size");

TEST(GuhostSongInfo, HostMasksAreTheLibrarys)
{
    // The host's constant stands left and the library's right. Names need not match: the host's
    // publisher bit is the library's SOURCE mask.
    const long pairs[][2] = {
        {guhost::kSongTrack, GU_SONG_TRACK_MASK},         {guhost::kSongTitle, GU_SONG_TITLE_MASK},
        {guhost::kSongArtist, GU_SONG_ARTIST_MASK},       {guhost::kSongAlbum, GU_SONG_ALBUM_MASK},
        {guhost::kSongGenre, GU_SONG_GENRE_MASK},         {guhost::kSongRelease, GU_SONG_RELEASE_MASK},
        {guhost::kSongCopyright, GU_SONG_COPYRIGHT_MASK}, {guhost::kSongPublisher, GU_SONG_SOURCE_MASK},
        {guhost::kSongSoftware, GU_SONG_SOFTWARE_MASK},   {guhost::kSongComment, GU_SONG_COMMENT_MASK},
        {guhost::kSongAlbumArtist, GU_SONG_ALBUM_ARTIST_MASK}, {guhost::kSongComposer, GU_SONG_COMPOSER_MASK},
        {guhost::kSongLyricist, GU_SONG_LYRICIST_MASK},   {guhost::kSongIsrc, GU_SONG_ISRC_MASK},
        {guhost::kSongTrackTotal, GU_SONG_TRACK_TOTAL_MASK}, {guhost::kSongDisc, GU_SONG_DISC_MASK},
        {guhost::kSongDiscTotal, GU_SONG_DISC_TOTAL_MASK}, {guhost::kSongTempo, GU_SONG_TEMPO_MASK},
        {guhost::kSongID3v22, GU_SONG_ID3V22_MASK},       {guhost::kSongID3v23, GU_SONG_ID3V23_MASK},
        {guhost::kSongID3v24, GU_SONG_ID3V24_MASK},
    };
    for (const auto &p : pairs) EXPECT_EQ(p[0], p[1]);
}

// KEY<TAB>VALUE lines into a map.
std::map<std::string, std::string> keyed(const std::string &text, char sep)
{
    // Text after the last line end is left out, and so are lines without the separator. A key that
    // comes twice keeps its later value.
    std::map<std::string, std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        size_t at = line.find(sep);
        if (at == std::string::npos) continue;
        size_t value = at + 1;
        // With a colon as separator one blank after it is dropped, so "title: x" gives "x"; a
        // tab-separated value keeps its blanks.
        if (sep == ':' && value < line.size() && line[value] == ' ') value++;
        out[line.substr(0, at)] = line.substr(value);
    }
    return out;
}

std::map<std::string, std::string> mutagenRead(const std::string &path)
{
    // Reading a missing key with [] gives an empty text and adds the key, so checks with count or
    // size have to come before such a read.
    return keyed(runCommand({kPython, kPeers, "read", path}).out, '\t');
}

std::vector<std::string> envFor(const std::string &lang)
{
    // A filled LC_ALL would outrank LANG, so it is emptied. LOCPATH makes glibc look for locales
    // in the tests' own folder, so the Japanese ones need not be installed on the system. The
    // program comes last, so callers append its arguments.
    return {"/usr/bin/env", "LANG=" + lang, "LC_ALL=", "LOCPATH=" + gutest::testLocaleDir(), GU_GUHOST_PATH};
}

gutest::CommandResult guhost(const std::vector<std::string> &args, const std::string &lang = "en_US.UTF-8")
{
    std::vector<std::string> argv = envFor(lang);
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}

// The song-info lines of guhost info (after the stream's own six).
std::string songLines(const std::string &path, const std::string &lang = "en_US.UTF-8")
{
    auto r = guhost({"info", path}, lang);
    EXPECT_EQ(r.status, 0) << r.err;
    // Returns everything from the tag line to the end, so a caller's comparison also catches an
    // extra or misplaced line.
    size_t at = r.out.find("tag: ");
    return at == std::string::npos ? "" : r.out.substr(at);
}

// Gives a test its own folder and half a second of stereo sound to encode. The folder carries the
// test's name, so the tests of this fixture do not overwrite each other's files.
class GuhostSongInfoFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gutest::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
        dir_ = gutest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        wav_ = gutest::writeTestWav(dir_, "in", 44100, 2, 0.5);
    }
    std::string encode(const std::string &name, const std::vector<std::string> &options,
                       const std::string &lang = "en_US.UTF-8")
    {
        std::vector<std::string> args{"encode"};
        args.insert(args.end(), options.begin(), options.end());
        std::string out = dir_ + "/" + name;
        args.push_back(wav_);
        args.push_back(out);
        auto r = guhost(args, lang);
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }
    // A tagless MPEG file made by ffmpeg, for others' tags to go on.
    std::string plain(const std::string &name)
    {
        std::string out = dir_ + "/" + name;
        // Version 0 keeps ffmpeg from writing its ID3v2 tag, and -write_xing 0 leaves out the info
        // frame it puts before the sound.
        auto r = runCommand({"ffmpeg", "-v", "error", "-y", "-i", wav_, "-id3v2_version", "0", "-write_xing", "0", out});
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }
    std::string dir_, wav_;
};

struct Texts {
    const char *name;
    std::string text;
};
// The texts widen step by step: ASCII, ISO-8859-1, two-byte Greek, three-byte Japanese, and a
// four-byte character that takes a surrogate pair in UTF-16. The a after \x91 is written \x61,
// since a plain a would be read as another hex digit of the escape. The ID3v1 test takes the Greek
// text as kTexts[2], so its place matters.
const Texts kTexts[] = {
    {"ascii", "Plain Title"},
    {"latin", "Caf\xc3\xa9 \xc3\x91\x61nd\xc3\xba"},
    {"greek", "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac"},
    {"japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
    {"emoji", "Note \xf0\x9f\x8e\xb5"},
};

TEST_F(GuhostSongInfoFiles, OurID3v2TagsReadByPeers)
{
    for (const char *version : {"2.2", "2.3", "2.4"}) {
        for (const Texts &t : kTexts) {
            std::string path = encode(std::string(t.name) + version + ".mp3",
                                      {"--id3v2", version, "--title", t.text, "--artist", t.text, "--album", t.text,
                                       "--year", "2024-05-17", "--comment", t.text, "--track", "3/12", "--genre", t.text});
            std::string at = std::string(version) + " " + t.name;
            auto m = mutagenRead(path);
            EXPECT_EQ(m["version"], version) << at;
            // Version 2.2 has frame names of three letters; mutagen loads them under their
            // four-letter names, so one list serves the three versions.
            for (const char *id : {"TIT2", "TPE1", "TALB", "TCON", "COMM:"}) {
                EXPECT_EQ(m[id], t.text) << at << " " << id;
                // Encoding 1 is UTF-16 with a byte order mark. It is expected even for the ASCII
                // text, so the encoding must not depend on what the text holds.
                EXPECT_EQ(m[std::string(id) + ".enc"], "1") << at << " " << id;
            }
            EXPECT_EQ(m["TRCK"], "3/12") << at;
            // Before 2.4 the year frame holds four digits, so 2024-05-17 is cut to 2024; 2.4 keeps
            // the whole date.
            EXPECT_EQ(m["TDRC"], std::string(version) == "2.4" ? "2024-05-17" : "2024") << at;
            EXPECT_EQ(m.count("v1.TIT2"), 0u) << at;
            auto f = ffprobeTags(path);
            for (const char *key : {"title", "artist", "album", "comment", "genre"}) EXPECT_EQ(f[key], t.text) << at << key;
            EXPECT_EQ(f["track"], "3/12") << at;
            EXPECT_EQ(f["date"], std::string(version) == "2.4" ? "2024-05-17" : "2024") << at;
            auto d = runCommand({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
            EXPECT_EQ(d.status, 0) << at << d.err;
        }
    }
}

TEST_F(GuhostSongInfoFiles, OurID3v1TagsReadByPeers)
{
    for (const Texts &t : kTexts) {
        // Without --id3v2 the same options make an ID3v1 tag. Its genre is one byte, an index into
        // a fixed list, so a listed name is used here.
        std::string path = encode(std::string(t.name) + "v1.mp3", {"--title", t.text, "--artist", t.text, "--album", t.text,
                                                                    "--year", "2024", "--comment", t.text, "--track", "7",
                                                                    "--genre", "Rock"});
        auto m = mutagenRead(path);
        auto f = ffprobeTags(path);
        EXPECT_EQ(m.count("version"), 0u);
        // mutagen reads ISO-8859-1, ffprobe UTF-8: ours is ISO-8859-1 when
        // every text fits it, else UTF-8.
        std::string name = t.name;
        for (const char *id : {"TIT2", "TPE1", "TALB", "COMM"}) {
            if (name == "ascii" || name == "latin") {
                EXPECT_EQ(m[std::string("v1.") + id], t.text) << name << id;
            }
        }
        // In the latin file é is the single byte E9, which is not valid UTF-8 by itself, so
        // ffprobe's reading is not compared there.
        for (const char *key : {"title", "artist", "album", "comment"})
            if (name != "latin") {
                EXPECT_EQ(f[key], t.text) << name << key;
            }
        EXPECT_EQ(m["v1.TRCK"], "7");
        EXPECT_EQ(m["v1.TDRC"], "2024");
        EXPECT_EQ(f["genre"], "Rock");
        EXPECT_EQ(f["track"], "7");
        auto d = runCommand({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
        EXPECT_EQ(d.status, 0) << name << d.err;
    }
    // One text that does not fit makes the whole tag UTF-8, which ffprobe
    // (and guhost info) then show whole.
    const std::string greek = kTexts[2].text;
    // Titlé alone would fit ISO-8859-1 with é as E9. The Greek artist does not fit, so é has to be
    // stored as C3 A9 in the title and the comment too; a choice made per field would break what
    // ffprobe shows.
    std::string mixed = encode("mixed.mp3", {"--title", "Titl\xc3\xa9", "--artist", greek, "--comment", "Caf\xc3\xa9"});
    auto fm = ffprobeTags(mixed);
    EXPECT_EQ(fm["title"], "Titl\xc3\xa9");
    EXPECT_EQ(fm["artist"], greek);
    EXPECT_EQ(fm["comment"], "Caf\xc3\xa9");
    EXPECT_EQ(songLines(mixed), "tag: id3v1\ntitle: Titl\xc3\xa9\nartist: " + greek + "\ncomment: Caf\xc3\xa9\n");
    // The limits of ID3v1: a title field holds 30 bytes, so the 31st t is cut off; track 200 is
    // above 127 and must not come back negative; a genre that is not in the list is left out
    // without an error.
    std::string edge = encode("edge.mp3", {"--title", std::string(31, 't'), "--track", "200", "--genre", "Neither"});
    auto m = mutagenRead(edge);
    EXPECT_EQ(m["v1.TIT2"], std::string(30, 't'));
    EXPECT_EQ(m["v1.TRCK"], "200");
    EXPECT_EQ(m.count("v1.TCON"), 0u);
    auto f = ffprobeTags(edge);
    EXPECT_EQ(f["track"], "200");
    EXPECT_EQ(f.count("genre"), 0u);
    EXPECT_EQ(songLines(edge), "tag: id3v1\ntitle: " + std::string(30, 't') + "\ntrack: 200\n");
}

TEST_F(GuhostSongInfoFiles, VersionAloneGivesAnEmptyTag)
{
    std::string path = encode("empty.mp3", {"--id3v2", "2.3"});
    auto m = mutagenRead(path);
    EXPECT_EQ(m["version"], "2.3");
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(songLines(path), "tag: id3v2.3\n");
    EXPECT_EQ(songLines(encode("none.mp3", {})), "tag: none\n");
}

TEST_F(GuhostSongInfoFiles, InfoLinesPerTagKind)
{
    // The title is a, a backslash, b, a line end and c. info doubles the backslash and prints the
    // line end as a backslash and n, so a field stays on one line. The lines come in a fixed
    // order, not in that of the options, and 4/9 becomes a track and a track_total line.
    std::string v24 = encode("lines.mp3", {"--id3v2", "2.4", "--title", "a\\b\nc", "--genre", "Jazz", "--year", "1999",
                                           "--track", "4/9", "--artist", "x", "--album", "y", "--comment", "z"});
    EXPECT_EQ(songLines(v24), "tag: id3v2.4\ntitle: a\\\\b\\nc\nartist: x\nalbum: y\ngenre: Jazz\nrelease: 1999\n"
                              "track: 4\ntrack_total: 9\ncomment: z\n");
    std::string v1 = encode("lines1.mp3", {"--title", "a", "--track", "4", "--year", "1999"});
    EXPECT_EQ(songLines(v1), "tag: id3v1\ntitle: a\nrelease: 1999\ntrack: 4\n");
}

TEST_F(GuhostSongInfoFiles, MutagenTagsShownByInfo)
{
    for (int version : {3, 4}) {
        std::string path = plain("m" + std::to_string(version) + ".mp3");
        std::string year = version == 3 ? "TYER" : "TDRC";
        // A pair is the encoding number and the text: 0 is ISO-8859-1, 1 UTF-16 with a byte order
        // mark, 2 UTF-16 without one and 3 UTF-8. The last two came with 2.4, so the 2.3 file
        // takes 1 and 0 instead. Genre (17) is the old index form and has to show as Rock. The
        // comment described as iTunNORM must be passed over for the one with an empty description.
        std::string spec = "{\"TIT2\": [0, \"Caf\\u00e9\"], \"TPE1\": [1, \"\\u0395\\u03bb\"], \"TPE2\": [" +
                           std::string(version == 4 ? "2" : "1") + ", \"AA\"], \"TALB\": [" +
                           std::string(version == 4 ? "3" : "0") + ", \"Alb\"], \"TCON\": \"(17)\", \"" + year +
                           "\": \"2001\", \"TRCK\": \"3/12\", \"TPOS\": \"1/2\", \"TBPM\": \"120\", \"TCOM\": \"Co\", "
                           "\"TEXT\": \"Ly\", \"TCOP\": \"Cp\", \"TPUB\": \"Pu\", \"TENC\": \"En\", \"TSRC\": \"IS\", "
                           "\"COMM:1\": [0, \"iTunNORM\", \" 000\"], \"COMM:2\": [1, \"\", \"real\"]}";
        auto w = runCommand({kPython, kPeers, "tag", path, std::to_string(version), spec});
        ASSERT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(songLines(path), "tag: id3v2." + std::to_string(version) +
                                       "\ntitle: Caf\xc3\xa9\nartist: \xce\x95\xce\xbb\nalbum_artist: AA\nalbum: Alb\n"
                                       "genre: Rock\nrelease: 2001\ntrack: 3\ntrack_total: 12\ndisc: 1\ndisc_total: 2\n"
                                       "tempo: 120\ncomposer: Co\nlyricist: Ly\ncopyright: Cp\npublisher: Pu\n"
                                       "software: En\nisrc: IS\ncomment: real\n");
    }
    std::string v1 = plain("m1.mp3");
    auto w = runCommand({kPython, kPeers, "tag", v1, "1", "{\"TIT2\": \"Caf\\u00e9\", \"TRCK\": \"7\", \"TCON\": \"Rock\"}"});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(songLines(v1), "tag: id3v1\ntitle: Caf\xc3\xa9\ngenre: Rock\ntrack: 7\n");
}

TEST_F(GuhostSongInfoFiles, FfmpegTagsShownByInfo)
{
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::string tag;
    };
    const Case cases[] = {
        {"f23.mp3", {"-id3v2_version", "3"}, "id3v2.3"},
        {"f24.mp3", {"-id3v2_version", "4"}, "id3v2.4"},
        {"f1.mp3", {"-id3v2_version", "3", "-write_id3v1", "1"}, "id3v1"},
    };
    for (const Case &c : cases) {
        std::string out = dir_ + "/" + c.name;
        std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-i", wav_, "-metadata", "title=Caf\xc3\xa9",
                                      "-metadata", "artist=Art", "-metadata", "album=Alb", "-metadata", "date=2003",
                                      "-metadata", "comment=Com", "-metadata", "track=5", "-metadata", "genre=Rock"};
        // ffmpeg applies options to the output named after them, so the path has to come last.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(out);
        auto r = runCommand(args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.tag == "id3v1") {
            // ffmpeg writes ID3v1 texts only beside an ID3v2 tag: the
            // ID3v2 tag is taken off again.
            std::string bytes = gutest::readFile(out);
            // An ID3v2 tag is a 10-byte header plus the size in bytes 6 to 9, seven bits in each:
            // 00 00 02 01 means 2 * 128 + 1 = 257, so 267 bytes go. The mask also undoes the sign
            // extension of a negative char.
            size_t size = 10 + (size_t)((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 |
                                        (bytes[9] & 0x7f));
            gutest::writeFile(out, bytes.substr(size));
        }
        // Read after the cut, so ffprobe sees the same tag guhost does. The expected lines are
        // built from its answers, which makes this a comparison of two readers.
        auto f = ffprobeTags(out);
        // ffmpeg keeps the comment of an ID3v2 tag in a TXXX frame, which is
        // no comment to a reader of COMM.
        std::string comment = c.tag == "id3v1" ? "comment: " + f["comment"] + "\n" : "";
        EXPECT_EQ(songLines(out), "tag: " + c.tag + "\ntitle: " + f["title"] + "\nartist: " + f["artist"] + "\nalbum: " +
                                      f["album"] + "\ngenre: " + f["genre"] + "\nrelease: " + f["date"] +
                                      "\ntrack: " + f["track"] + "\n" + comment)
            << c.name;
    }
}

TEST_F(GuhostSongInfoFiles, BothTagsID3v2Wins)
{
    std::string path = plain("both.mp3");
    ASSERT_EQ(runCommand({kPython, kPeers, "tag", path, "3", "{\"TIT2\": \"two\"}"}).status, 0);
    // TAG and one make 6 bytes and the blanks bring them to 130; substr below cuts that to the 128
    // of an ID3v1 tag. Byte 127 is the genre, and 255 means none.
    std::string v1 = "TAGone" + std::string(124, ' ');
    v1[127] = (char)255;
    gutest::writeFile(path, gutest::readFile(path) + v1.substr(0, 128));
    auto m = mutagenRead(path);
    // Both tags must be there, or the last check would hold without a choice being made.
    ASSERT_EQ(m["v1.TIT2"], "one");
    ASSERT_EQ(m["TIT2"], "two");
    EXPECT_EQ(songLines(path), "tag: id3v2.3\ntitle: two\n");
}

TEST_F(GuhostSongInfoFiles, JapaneseLocales)
{
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xef\xbd\xb1";  // 日本語ｱ
    // cp932, the mapping the converter follows, as Python has it
    auto sjis = runCommand({kPython, "-c", "import sys; sys.stdout.buffer.write(sys.argv[1].encode('cp932'))", japanese});
    ASSERT_EQ(sjis.status, 0);
    std::string v1 = encode("ja.mp3", {"--title", japanese}, "ja_JP.UTF-8");
    std::string bytes = gutest::readFile(v1);
    // An ID3v1 tag is the last 128 bytes of the file, and the title starts behind the three
    // letters TAG.
    std::string tag = bytes.substr(bytes.size() - 128);
    EXPECT_EQ(tag.substr(3, sjis.out.size()), sjis.out);
    EXPECT_EQ(songLines(v1, "ja_JP.UTF-8"), "tag: id3v1\ntitle: " + japanese + "\n");
    // Outside Japanese locales the same bytes are no UTF-8: ISO-8859-1.
    EXPECT_NE(songLines(v1, "C"), "tag: id3v1\ntitle: " + japanese + "\n");

    // Half-width kana are left out: the converter widens them on the way
    // to EUC-JP.
    const std::string kanji = japanese.substr(0, 9);
    auto euc = runCommand({kPython, "-c", "import sys; sys.stdout.buffer.write(sys.argv[1].encode('euc_jp'))", kanji});
    // The title travels on the command line in EUC-JP, the code of this locale, so guhost has to
    // convert it before it writes the tag.
    std::string v2 = encode("euc.mp3", {"--id3v2", "2.3", "--title", euc.out}, "ja_JP.eucJP");
    auto m = mutagenRead(v2);
    EXPECT_EQ(m["TIT2"], kanji);
    EXPECT_EQ(songLines(v2, "ja_JP.eucJP"), "tag: id3v2.3\ntitle: " + euc.out + "\n");
    EXPECT_EQ(songLines(v2, "en_US.UTF-8"), "tag: id3v2.3\ntitle: " + kanji + "\n");
    EXPECT_EQ(songLines(v2, "C"), "tag: id3v2.3\ntitle: " + kanji + "\n");
    // EUC-JP into an ID3v1 tag: Shift_JIS there, UTF-8 for a UTF-8 host.
    std::string euc_v1 = encode("euc1.mp3", {"--title", euc.out}, "ja_JP.eucJP");
    EXPECT_EQ(songLines(euc_v1, "ja_JP.UTF-8"), "tag: id3v1\ntitle: " + kanji + "\n");
    // A Shift_JIS host: the backslash that ends a character stays single.
    const std::string so = "\xe3\x82\xbd\xe8\xa1\xa8";  // ソ表, both 0x5C at the end
    auto so_sjis = runCommand({kPython, "-c", "import sys; sys.stdout.buffer.write(sys.argv[1].encode('cp932'))", so});
    ASSERT_EQ(so_sjis.out, "\x83\x5c\x95\x5c");
    // A real backslash is added behind the two characters. info has to double that one and leave
    // alone the two 5C bytes that belong to characters, so it cannot escape byte by byte.
    std::string sjis_v2 = encode("sjis.mp3", {"--id3v2", "2.4", "--title", so_sjis.out + "\\"}, "ja_JP.SJIS");
    EXPECT_EQ(mutagenRead(sjis_v2)["TIT2"], so + "\\");
    EXPECT_EQ(songLines(sjis_v2, "ja_JP.SJIS"), "tag: id3v2.4\ntitle: " + so_sjis.out + "\\\\\n");
    // A UTF-16 title of another tagger reaches an EUC-JP host as EUC-JP.
    std::string other = plain("other.mp3");
    ASSERT_EQ(runCommand({kPython, kPeers, "tag", other, "4", "{\"TIT2\": [1, \"" + std::string("\\u65e5\\u672c\\u8a9e") +
                                                                  "\"]}"}).status, 0);
    EXPECT_EQ(songLines(other, "ja_JP.eucJP"), "tag: id3v2.4\ntitle: " + euc.out + "\n");
}

// Characters CP932 holds but JIS X 0208 does not (IBM and NEC
// extensions): a Shift_JIS host sees the whole title in CP932, an EUC-JP
// host the title as it is stored; never one with a character missing.
TEST_F(GuhostSongInfoFiles, JapaneseLocalesShowEveryCharacter)
{
    const std::string texts[] = {"\xe9\xab\x99\xe6\xa9\x8b",   // 髙橋
                                 "\xe5\xb1\xb1\xef\xa8\x91",   // 山﨑
                                 "\xe2\x85\xb0\xe2\x85\xb1"};  // ⅰⅱ
    // Goes up twice per text, so the tagged file and the encoded one have names of their own, ext0
    // to ext5.
    int n = 0;
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        std::string path = plain("ext" + std::to_string(n++) + ".mp3");
        ASSERT_EQ(runCommand({kPython, kPeers, "tag", path, "4", "{\"TIT2\": [3, \"" + text + "\"]}"}).status, 0);
        std::string lines = songLines(path, "ja_JP.SJIS");
        ASSERT_EQ(lines.compare(0, 20, "tag: id3v2.4\ntitle: "), 0) << lines;
        // The start checked above is 20 bytes, 13 for the tag line with its line end and 7 for the
        // title label with its blank. The 21st byte taken off is the last line end.
        std::string title = lines.substr(20, lines.size() - 21);
        // Decodes what info printed and compares characters, since CP932 has more than one code
        // for some of these. The bytes go over as hex digits because they are not valid UTF-8.
        auto back = runCommand({kPython, "-c", "import sys; sys.stdout.write(bytes.fromhex(sys.argv[1]).decode('cp932'))",
                                gutest::hexBytes(title)});
        EXPECT_EQ(back.out, text) << gutest::hexBytes(title);
        EXPECT_EQ(songLines(path, "ja_JP.eucJP"), "tag: id3v2.4\ntitle: " + text + "\n");
        // in an ID3v1 tag: CP932, left as it is for an EUC-JP host
        std::string v1 = encode("ext" + std::to_string(n++) + ".mp3", {"--title", text}, "ja_JP.UTF-8");
        std::string bytes = gutest::readFile(v1);
        // The title field starts 128 - 3 = 125 bytes from the end and is 30 bytes wide.
        std::string stored = bytes.substr(bytes.size() - 125, 30);
        // Takes off the padding, blanks or NUL bytes. The length 2 is needed, since a NUL would
        // end the literal early. A field of padding alone would give npos + 1 = 0, an empty text.
        stored.resize(stored.find_last_not_of(std::string(" \0", 2)) + 1);
        EXPECT_EQ(songLines(v1, "ja_JP.UTF-8"), "tag: id3v1\ntitle: " + text + "\n");
        EXPECT_EQ(songLines(v1, "ja_JP.SJIS"), "tag: id3v1\ntitle: " + stored + "\n");
        EXPECT_EQ(songLines(v1, "ja_JP.eucJP"), "tag: id3v1\ntitle: " + stored + "\n");
    }
}

TEST_F(GuhostSongInfoFiles, JapaneseID3v1RefusesWhatShiftJisCannotHold)
{
    // Stored as they are, such bytes would read back as half-width kana.
    const std::string out = dir_ + "/refused.mp3";
    // The title fits Shift_JIS and the é of the artist does not, so the message has to name the
    // artist. Status 1 sets this apart from the usage errors, which end with 2.
    auto r = guhost({"encode", "--title", "\xe6\x97\xa5", "--artist", "Caf\xc3\xa9", wav_, out}, "ja_JP.UTF-8");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "guhost: " + wav_ + ": the artist (--artist) cannot be written in Shift_JIS, the code of an ID3v1 "
                     "tag in this locale: give --id3v2 for an ID3v2 tag\n");
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output file";
    std::string v2 = encode("v2.mp3", {"--id3v2", "2.3", "--artist", "Caf\xc3\xa9"}, "ja_JP.UTF-8");
    EXPECT_EQ(mutagenRead(v2)["TPE1"], "Caf\xc3\xa9");
    // The same for a text of the input's LIST/INFO chunk, before the
    // samples (as ffmpeg writes it) and after them on a pipe: bytes no
    // Shift_JIS reader makes anything of stay as they are on the way in.
    const std::string before = dir_ + "/info_first.wav";
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-i", wav_, "-metadata", "artist=Caf\x80", before}).status, 0);
    std::string after = gutest::readFile(wav_);
    // The text ends in a NUL that belongs to the chunk, so its length 5 is given: without it the
    // string would stop after the 80 byte.
    after += gutest::chunk("LIST", "INFO" + gutest::chunk("IART", std::string("Caf\x80\0", 5)));
    // Bytes 4 to 7 of a WAV file hold its length less the first 8 bytes, so they are written anew
    // after the append.
    after.replace(4, 4, gutest::le32(after.size() - 8));
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string input, from;
    };
    const Case cases[] = {
        {"before the samples", {"encode", before, out}, "", before},
        {"after them, on a pipe", {"encode", "-", out}, after, "standard input"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = envFor("ja_JP.UTF-8");
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto refused = runCommand(argv, c.input);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "guhost: " + c.from +
                                   ": the artist (from its LIST/INFO chunk) cannot be written in Shift_JIS, the code "
                                   "of an ID3v1 tag in this locale: give --id3v2 for an ID3v2 tag\n");
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output file";
        // An option's field replaces the chunk's.
        argv.insert(argv.end() - 2, {"--artist", "ok"});
        EXPECT_EQ(runCommand(argv, c.input).status, 0);
        EXPECT_EQ(songLines(out, "ja_JP.UTF-8"), "tag: id3v1\nartist: ok\n");
        // The next case checks again that no output file is there.
        remove(out.c_str());
    }
}

TEST(GuhostSongInfoUsage, ErrorsWriteNothing)
{
    std::string dir = gutest::scratchDir("songinfo_usage");
    std::string wav = gutest::writeTestWav(dir, "in", 44100, 2, 0.1);
    // Each pair has to be refused: versions not on offer, texts that are too long, such as a title
    // of 128 characters where 127 pass below, and tracks that are zero, negative, cut short or too
    // large. 256 and 3/12 are well formed but need ID3v2, since an ID3v1 track is one byte and has
    // no total.
    const std::vector<std::string> cases[] = {
        {"--id3v2", "2.5"},
        {"--id3v2", "3"},
        {"--title", std::string(128, 'x')},
        {"--year", std::string(48, '1')},
        {"--genre", std::string(32, 'g')},
        {"--comment", std::string(128, 'c')},
        {"--track", "0"},
        {"--track", "3/0"},
        {"--track", "x"},
        {"--track", "-3"},
        {"--track", "3/"},
        {"--track", "99999999999"},
        {"--track", "256"},
        {"--track", "3/12"},
    };
    for (const auto &options : cases) {
        std::vector<std::string> args{"encode"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(wav);
        args.push_back(dir + "/out.mp3");
        auto r = guhost(args);
        EXPECT_EQ(r.status, 2) << options[1];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_EQ(r.err.rfind("guhost: ", 0), 0u) << r.err;
        // An empty text stands for no file or one without bytes. The cases share this path, so a
        // file written by one would show in the later ones as well.
        EXPECT_TRUE(gutest::readFile(dir + "/out.mp3").empty()) << options[1];
    }
    // What fits is taken: a track above 255 and a total go into ID3v2.
    for (const std::vector<std::string> &ok : {std::vector<std::string>{"--id3v2", "2.4", "--track", "256/300"},
                                               std::vector<std::string>{"--title", std::string(127, 'x')},
                                               std::vector<std::string>{"--track", "255"}}) {
        std::vector<std::string> args{"encode"};
        args.insert(args.end(), ok.begin(), ok.end());
        args.push_back(wav);
        args.push_back(dir + "/ok.mp3");
        EXPECT_EQ(guhost(args).status, 0) << ok[1];
    }
}

}  // namespace
