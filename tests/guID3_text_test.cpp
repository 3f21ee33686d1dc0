// ID3v2 text frames as locale texts and numbers, and whole tags to and from
// song info: bodies checked byte for byte, tags written by mutagen read
// back, and host texts that fill their fields without a NUL.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "guID3.h"
#include "guID3Support.h"
#include "guMemory.h"
#include "guTestSupport.h"
#include "guWave.h"

namespace {

using gutest::fileBytes;
using gutest::fileWith;

// Fixture for tests that build or read a single tag in root_. Tests that need more than one
// header, or one per table row, make local ones and free those themselves, since TearDown frees
// root_ alone.
class ID3Text : public ::testing::Test {
protected:
    // The texts compared below are UTF-8 bytes, so a UTF-8 locale is named before any conversion
    // runs; the last argument replaces a LANG already set.
    void SetUp() override { setenv("LANG", "en_US.UTF-8", 1); }
    void TearDown() override { guFreeID3Header(&root_); }
    // Zeroed by the braces, so TearDown can free it even in a test that never touches it, such as
    // the table-driven ones.
    guID3Header root_{};
};

// The tag's bytes as guWriteID3Header puts them in a file.
std::string written(guID3Header *root)
{
    FILE *fp = fileWith("");
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this one hands
    // back the bytes.
    EXPECT_GT(guWriteID3Header(root, fp), 0);
    std::string bytes = fileBytes(fp);
    fclose(fp);
    return bytes;
}

// The body of the first frame of a written 2.3/2.4 tag.
std::string firstBody(guID3Header *root)
{
    std::string tag = written(root);
    // The tag header takes bytes 0 to 9 and the frame id 10 to 13, so the size stands at 14 to 17,
    // two flag bytes follow and the body starts at 20. This holds only for a tag without an
    // extended header whose first frame exists. In 2.3 the size is a plain big-endian number: 00
    // 00 00 0E gives 14.
    long size = ((unsigned char)tag[14] << 24) | ((unsigned char)tag[15] << 16) | ((unsigned char)tag[16] << 8) |
                (unsigned char)tag[17];
    // In 2.4 each size byte carries seven bits: 00 00 01 48 gives 1 * 128 + 72 = 200, where the
    // plain reading above would give 328.
    if (root->version == 4)
        size = ((tag[14] & 0x7f) << 21) | ((tag[15] & 0x7f) << 14) | ((tag[16] & 0x7f) << 7) | (tag[17] & 0x7f);
    return tag.substr(20, (size_t)size);
}

// Reads a tag from bytes into root.
void readTag(guID3Header *root, const std::string &bytes)
{
    FILE *fp = fileWith(bytes);
    // A failing ASSERT leaves this helper only, not the test that called it. Callers pass a zeroed
    // header, or one freshly made by the fixture, and free it afterwards.
    ASSERT_GT(guReadID3Header(root, fp), 0);
    fclose(fp);
}

guSongInfoV2 songInfo(long mask)
{
    guSongInfoV2 info;
    guInitSongInfoV2(&info);
    // The mask names both the tag versions allowed and the fields that count. It is set after the
    // init call so that it stands as given; the test then fills the matching fields.
    info.info_mask = mask;
    return info;
}

TEST_F(ID3Text, TitleGoesOutAsUtf16WithMark)
{
    guInitID3Header(&root_, 3, 0);
    guSongInfoV2 info = songInfo(GU_SONG_ID3V23_MASK | GU_SONG_TITLE_MASK);
    strcpy(info.title, "Hi");
    ASSERT_EQ(guAppendID3SongInfo(&root_, &info), 1);
    guID3TextFrame *f = (guID3TextFrame *)guFindID3FrameFromHeader(&root_, "TIT2");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->encoding, 1);
    EXPECT_EQ(f->bom_flag, 1);
    // One encoding byte, two for the mark and four for "Hi" in UTF-16 make 7. The string_len
    // checked next counts the four text bytes alone.
    EXPECT_EQ(f->header.size, 7);
    EXPECT_EQ(f->string_len, 4);
    EXPECT_EQ(firstBody(&root_), std::string("\x01\xff\xfe" "H\0i\0", 7));
}

TEST_F(ID3Text, CommentAfterEmptyDescriptionParsesBack)
{
    guInitID3Header(&root_, 3, 0);
    guSongInfoV2 info = songInfo(GU_SONG_ID3V23_MASK | GU_SONG_COMMENT_MASK);
    strcpy(info.comment, "ok");
    ASSERT_EQ(guAppendID3SongInfo(&root_, &info), 1);
    // Encoding 1, three zero language bytes, then the empty description as a mark and a two-byte
    // NUL, then a second mark and "ok": 1 + 3 + 4 + 2 + 4 = 14. Both strings carry their own mark.
    // The length is passed because the literal holds NULs that would end it early.
    EXPECT_EQ(firstBody(&root_), std::string("\x01\0\0\0\xff\xfe\0\0\xff\xfeo\0k\0", 14));
    guID3Header back{};
    readTag(&back, written(&root_));
    guSongInfoV2 out;
    ASSERT_EQ(guParseID3SongInfo(&back, &out), 1);
    EXPECT_STREQ(out.comment, "ok");
    EXPECT_EQ(out.info_mask, GU_SONG_ID3V23_MASK | GU_SONG_COMMENT_MASK);
    guFreeID3Header(&back);
}

TEST_F(ID3Text, NumberTexts)
{
    struct Case {
        int encoding;
        std::string text;
        long mask;
        int track, total;
    };
    // A part sets its mask bit only when it gives a number above zero: "0/5" yields just the total
    // and "ab" nothing. A leading space is skipped, and a track number too large for an int is
    // held at 2147483647 while its total is still read.
    const Case cases[] = {
        {0, "3/12", GU_SONG_TRACK_MASK | GU_SONG_TRACK_TOTAL_MASK, 3, 12},
        {0, "0/5", GU_SONG_TRACK_TOTAL_MASK, 0, 5},
        {0, "ab", 0, 0, 0},
        {1, "12/15", GU_SONG_TRACK_MASK | GU_SONG_TRACK_TOTAL_MASK, 12, 15},
        {0, " 7", GU_SONG_TRACK_MASK, 7, 0},
        {0, "99999999999/2", GU_SONG_TRACK_MASK | GU_SONG_TRACK_TOTAL_MASK, 2147483647, 2},
    };
    for (const Case &c : cases) {
        guID3Header root{};
        guInitID3Header(&root, 3, 0);
        guID3Frame *f = guAppendID3Frame(&root, "TRCK", 1);
        gutest::setFrameText(&root, f, c.encoding, c.text);
        guID3Header back{};
        readTag(&back, written(&root));
        guSongInfoV2 out;
        guParseID3SongInfo(&back, &out);
        // The version bit comes from the tag itself, so it is taken out and the table can list the
        // number fields alone.
        EXPECT_EQ(out.info_mask & ~GU_SONG_ID3V23_MASK, c.mask) << c.text;
        // A number is compared only where its mask bit says it was read.
        if (c.mask & GU_SONG_TRACK_MASK) {
            EXPECT_EQ(out.track, c.track) << c.text;
        }
        if (c.mask & GU_SONG_TRACK_TOTAL_MASK) {
            EXPECT_EQ(out.track_total, c.total) << c.text;
        }
        guFreeID3Header(&back);
        guFreeID3Header(&root);
    }
}

TEST_F(ID3Text, FourLetterTitleTrackAndTempoZero)
{
    // The literals are split where the next character would join the escape: "A" is a hex digit
    // after \xfe, and "3" and "0" are octal digits after \0.
    std::string body = gutest::frame23("TIT2", std::string("\x01\xff\xfe" "A\0b\0c\0d\0", 11)) +
                       gutest::frame23("TRCK", std::string("\0" "3/12", 5)) +
                       gutest::frame23("TBPM", std::string("\0" "0", 2));
    readTag(&root_, gutest::id3Tag(3, 0, body));
    guSongInfoV2 out;
    ASSERT_EQ(guParseID3SongInfo(&root_, &out), 1);
    EXPECT_STREQ(out.title, "Abcd");
    EXPECT_EQ(out.track, 3);
    EXPECT_EQ(out.track_total, 12);
    // A tempo of zero that stands in the tag counts as read and sets its mask bit, unlike a track
    // number of zero.
    EXPECT_EQ(out.tempo, 0);
    EXPECT_EQ(out.info_mask, GU_SONG_ID3V23_MASK | GU_SONG_TITLE_MASK | GU_SONG_TRACK_MASK |
                                 GU_SONG_TRACK_TOTAL_MASK | GU_SONG_TEMPO_MASK);
}

TEST_F(ID3Text, LongTitlesAreCutOnWholeCharacters)
{
    std::string ascii(150, 'x');
    std::string kana;
    for (int i = 0; i < 150; i++) kana += "\xe3\x81\x82";  // three UTF-8 bytes each
    struct Case {
        int encoding;
        std::string title;
        size_t bytes;
    };
    // At most 127 bytes fit before the closing NUL. ASCII fills them all; the kana take three
    // bytes each, so 42 of them give 126 and the 43rd is dropped whole instead of leaving its
    // first byte behind.
    const Case cases[] = {{0, ascii, 127}, {1, kana, 126}, {3, kana, 126}};
    for (const Case &c : cases) {
        guID3Header root{};
        guInitID3Header(&root, 4, 0);
        gutest::setFrameText(&root, guAppendID3Frame(&root, "TIT2", 1), c.encoding, c.title);
        guSongInfoV2 out;
        // Parsed straight from the frames in memory, with no write and read between.
        guParseID3SongInfo(&root, &out);
        EXPECT_EQ(strlen(out.title), c.bytes) << c.encoding;
        EXPECT_EQ(std::string(out.title), c.title.substr(0, c.bytes)) << c.encoding;
        guFreeID3Header(&root);
    }
}

TEST_F(ID3Text, Latin1TextsBecomeUtf8)
{
    readTag(&root_, gutest::id3Tag(3, 0, gutest::frame23("TPE1", std::string("\0Caf\xe9", 5))));
    char buf[16];
    ASSERT_EQ(guFindID3TextFrameStringToLocaleCode(&root_, "TPE1", buf, sizeof(buf)), 1);
    // The single Latin-1 byte E9 becomes the UTF-8 pair C3 A9.
    EXPECT_STREQ(buf, "Caf\xc3\xa9");
}

TEST_F(ID3Text, ShrinkingATitleShrinksFrameAndTag)
{
    guInitID3Header(&root_, 3, 0);
    guID3Frame *f = guAppendID3TextFrameStringFromLocaleCode(&root_, "TIT2", 1, 1, "abcdefghij");
    ASSERT_NE(f, nullptr);
    long frame_before = f->header.size, root_before = root_.header.size;
    ASSERT_EQ(guSetID3TextFrameStringFromLocaleCode(f, 1, "ab"), 1);
    // Ten characters take 20 bytes in UTF-16 and two take 4, so 16 go; the encoding byte and the
    // mark stay. The setter is given only the frame, yet the root's size must drop by the same
    // amount or the tag's length would no longer match its frames.
    EXPECT_EQ(frame_before - f->header.size, 16);
    EXPECT_EQ(root_before - root_.header.size, 16);
}

TEST_F(ID3Text, AppendRules)
{
    guInitID3Header(&root_, 3, 0);
    const unsigned char text[] = "abc";
    // Encoding 3, UTF-8, exists only from 2.4 on, so a 2.3 root refuses it. A refused append must
    // leave no empty frame behind, which the child check confirms; the same goes for an empty
    // text.
    EXPECT_EQ(guAppendID3TextFrameString(&root_, "TIT2", 1, 3, text, 3), nullptr);
    EXPECT_EQ(root_.child, nullptr);
    EXPECT_EQ(guAppendID3TextFrameStringFromLocaleCode(&root_, "TIT2", 1, 1, ""), nullptr);
    EXPECT_EQ(root_.child, nullptr);
    // Version 2.2 ids come from the version table.
    guID3Header v22{};
    guInitID3Header(&v22, 2, 0);
    guSongInfoV2 info = songInfo(GU_SONG_ID3V22_MASK | GU_SONG_TITLE_MASK | GU_SONG_RELEASE_MASK |
                                 GU_SONG_COMMENT_MASK | GU_SONG_TRACK_MASK | GU_SONG_TEMPO_MASK);
    strcpy(info.title, "t");
    // The 2.2 frame TYE holds a year only, so the full date is cut to "2024".
    strcpy(info.release, "2024-05-17");
    strcpy(info.comment, "c");
    info.track = 5;
    info.tempo = 0;  // no TBPM for tempo 0
    ASSERT_EQ(guAppendID3SongInfo(&v22, &info), 1);
    std::string ids;
    // 2.2 ids have three letters, so three bytes of the type are taken. The frames come in the
    // order they were appended, and none appears for the tempo.
    for (guChunk *c = v22.child; c != nullptr; c = c->next) ids += std::string(c->header.type, 3) + " ";
    EXPECT_EQ(ids, "TT2 TYE COM TRK ");
    char year[48];
    // Lookups use the four-letter id even on a 2.2 root: TDRC finds the TYE frame, and TRCK below
    // finds TRK.
    guFindID3TextFrameStringToLocaleCode(&v22, "TDRC", year, sizeof(year));
    EXPECT_STREQ(year, "2024");
    char track[8];
    guFindID3TextFrameStringToLocaleCode(&v22, "TRCK", track, sizeof(track));
    EXPECT_STREQ(track, "5");
    guFreeID3Header(&v22);
}

TEST_F(ID3Text, VersionChoice)
{
    struct Case {
        long bits;
        int result, version;
    };
    // The highest version named in the mask wins, whatever order the bits are given in, and an
    // empty root is moved to it from 2. With no version bit the call returns 0, and the root keeps
    // its version and gets no frame.
    const Case cases[] = {
        {GU_SONG_ID3V23_MASK | GU_SONG_ID3V22_MASK, 1, 3},
        {GU_SONG_ID3V22_MASK | GU_SONG_ID3V23_MASK | GU_SONG_ID3V24_MASK, 1, 4},
        {0, 0, 2},
    };
    for (const Case &c : cases) {
        guID3Header root{};
        guInitID3Header(&root, 2, 0);
        guSongInfoV2 info = songInfo(c.bits | GU_SONG_RELEASE_MASK);
        strcpy(info.release, "2024");
        EXPECT_EQ(guAppendID3SongInfo(&root, &info), c.result) << c.bits;
        EXPECT_EQ(root.version, c.version) << c.bits;
        EXPECT_EQ(root.child != nullptr, c.result == 1) << c.bits;
        guFreeID3Header(&root);
    }
    // A root holding frames keeps its version: its frames carry its ids.
    guInitID3Header(&root_, 3, 0);
    guAppendID3TextFrameStringFromLocaleCode(&root_, "TIT2", 1, 1, "x");
    guSongInfoV2 info = songInfo(GU_SONG_ID3V24_MASK | GU_SONG_TITLE_MASK);
    strcpy(info.title, "y");
    // The mask asks for 2.4 only and the root is a 2.3 one with a frame in it, so the call is
    // refused instead of mixing versions.
    EXPECT_EQ(guAppendID3SongInfo(&root_, &info), 0);
    EXPECT_EQ(root_.version, 3);
}

TEST_F(ID3Text, HandMadeTags)
{
    struct Case {
        const char *name;
        std::string tag;
        std::string title;
    };
    // UTF-16 without a mark is read big-endian, the same as with FE FF: 00 4E 00 6F is "No".
    // Encoding 2 never has a mark, and its 03 A9 is the Greek capital omega, CE A9 in UTF-8. Of
    // several texts parted by NULs the first one is taken.
    const Case cases[] = {
        {"2.2", gutest::id3Tag(2, 0, gutest::frame22("TT2", std::string("\0Old", 4))), "Old"},
        {"UTF-16 FE FF", gutest::id3Tag(3, 0, gutest::frame23("TIT2", std::string("\x01\xfe\xff\0B\0e", 7))), "Be"},
        {"UTF-16 without mark", gutest::id3Tag(3, 0, gutest::frame23("TIT2", std::string("\x01\0N\0o", 5))), "No"},
        {"UTF-16BE", gutest::id3Tag(4, 0, gutest::frame24("TIT2", std::string("\x02\x03\xa9", 3))), "\xce\xa9"},
        {"NUL-separated", gutest::id3Tag(4, 0, gutest::frame24("TIT2", std::string("\x03one\0two", 8))), "one"},
    };
    for (const Case &c : cases) {
        guID3Header root{};
        readTag(&root, c.tag);
        guSongInfoV2 out;
        guParseID3SongInfo(&root, &out);
        EXPECT_EQ(std::string(out.title), c.title) << c.name;
        EXPECT_TRUE(out.info_mask & GU_SONG_TITLE_MASK) << c.name;
        guFreeID3Header(&root);
    }
}

TEST_F(ID3Text, CommentWithoutDescriptionWins)
{
    // The first comment has the description "iTunNORM" and the text " 0000"; the second has an
    // empty description. The second must win although it comes later.
    std::string body = gutest::frame23("COMM", std::string("\0eng" "iTunNORM\0 0000", 18)) +
                       gutest::frame23("COMM", std::string("\0eng\0" "real", 9));
    readTag(&root_, gutest::id3Tag(3, 0, body));
    guSongInfoV2 out;
    guParseID3SongInfo(&root_, &out);
    EXPECT_STREQ(out.comment, "real");
    guID3Header one{};
    // With no undescribed comment in the tag, the one described as "d" is used after all.
    readTag(&one, gutest::id3Tag(3, 0, gutest::frame23("COMM", std::string("\0engd\0text", 10))));
    guParseID3SongInfo(&one, &out);
    EXPECT_STREQ(out.comment, "text");
    guFreeID3Header(&one);
}

// Every text filling its field without a NUL, in a record at the very end
// of its allocation: under AddressSanitizer a read past a field shows.
TEST_F(ID3Text, FullFieldsStayWithinTheirBytes)
{
    // Allocated at exactly the size of the record, so that nothing of the heap block lies behind
    // its last field.
    guSongInfoV2 *info = static_cast<guSongInfoV2 *>(malloc(sizeof(guSongInfoV2)));
    memset(info, 'a', sizeof(*info));
    // The memset also filled the mask and the numbers with 'a' bytes. The mask is therefore set
    // anew, and the track, disc and tempo are left out of it.
    info->info_mask = (0x1f7fff & ~(GU_SONG_TRACK_MASK | GU_SONG_DISC_MASK | GU_SONG_TEMPO_MASK)) | GU_SONG_ID3V24_MASK;
    guInitID3Header(&root_, 4, 0);
    ASSERT_EQ(guAppendID3SongInfo(&root_, info), 1);
    guSongInfoV2 out;
    guParseID3SongInfo(&root_, &out);
    // The texts come back cut short to leave room for the NUL that the parse puts at the end of
    // each field.
    EXPECT_EQ(strlen(out.title), 127u);
    EXPECT_EQ(std::string(out.title), std::string(127, 'a'));
    EXPECT_EQ(strlen(out.genre), 31u);
    EXPECT_EQ(strlen(out.release), 47u);
    EXPECT_EQ(strlen(out.isrc), 23u);
    free(info);
}

TEST_F(ID3Text, MutagenTagsReadBack)
{
    std::string dir = gutest::scratchDir("id3_text_mutagen");
    for (int version : {3, 4}) {
        for (int enc : {0, 1, 2, 3}) {
            // Encodings 2 and 3 came with 2.4, so a 2.3 tag is tried with 0 and 1 only.
            if (version == 3 && enc >= 2) continue;
            std::string path = dir + "/v" + std::to_string(version) + "e" + std::to_string(enc) + ".id3";
            std::string e = std::to_string(enc);
            std::string text = enc == 0 ? "Caf\\u00e9" : "Caf\\u00e9 \\u65e5 \\ud83c\\udfb5";
            std::string json = "{\"frames\": [{\"id\": \"TIT2\", \"encoding\": " + e + ", \"text\": \"" + text +
                               "\"}, {\"id\": \"TPE2\", \"encoding\": " + e + ", \"text\": \"AA\"}," +
                               "{\"id\": \"TCON\", \"encoding\": " + e + ", \"text\": \"(17)\"}," +
                               "{\"id\": \"TPOS\", \"encoding\": " + e + ", \"text\": \"1/2\"}," +
                               "{\"id\": \"TSRC\", \"encoding\": " + e + ", \"text\": \"USXXX0000001\"}," +
                               "{\"id\": \"TPUB\", \"encoding\": " + e + ", \"text\": \"Pub\"}," +
                               "{\"id\": \"" + std::string(version == 3 ? "TYER" : "TDRC") + "\", \"encoding\": " +
                               e + ", \"text\": \"2001\"}]}";
            // The skip ends the whole test, not just this combination.
            if (!gutest::mutagenWrite(path, version, json)) GTEST_SKIP() << "mutagen not available";
            FILE *fp = fopen(path.c_str(), "rb");
            guID3Header root{};
            ASSERT_GT(guReadID3Header(&root, fp), 0) << path;
            fclose(fp);
            guSongInfoV2 out;
            guParseID3SongInfo(&root, &out);
            EXPECT_EQ(std::string(out.title), enc == 0 ? "Caf\xc3\xa9" : "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5") << path;
            EXPECT_STREQ(out.album_artist, "AA");
            // The genre is kept as the tag writes it; the number in brackets is not turned into a
            // name.
            EXPECT_STREQ(out.genre, "(17)");
            EXPECT_EQ(out.disc, 1);
            EXPECT_EQ(out.disc_total, 2);
            EXPECT_STREQ(out.isrc, "USXXX0000001");
            EXPECT_STREQ(out.publisher, "Pub");
            // The year sits in TYER in 2.3 and in TDRC in 2.4, and both arrive in the same field.
            EXPECT_STREQ(out.release, "2001");
            guFreeID3Header(&root);
        }
    }
}

// Encoding 0 is ISO-8859-1: a locale text it cannot hold is stored in the
// version's Unicode encoding instead, so that it reads back the same here
// and in mutagen; one it holds stays encoding 0.
TEST_F(ID3Text, EncodingZeroKeepsTextsItCannotHold)
{
    const std::string dir = gutest::scratchDir("id3_text_encoding0");
    const std::string cafe = "Caf\xc3\xa9", greek = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac";
    for (int version : {2, 3, 4}) {
        SCOPED_TRACE("2." + std::to_string(version));
        guID3Header root{};
        guInitID3Header(&root, version, 0);
        ASSERT_NE(guAppendID3TextFrameStringFromLocaleCode(&root, "TIT2", 1, 0, cafe.c_str()), nullptr);
        ASSERT_NE(guAppendID3TextFrameStringFromLocaleCode(&root, "TPE1", 1, 0, greek.c_str()), nullptr);
        // Set over a frame that held a text encoding 0 can hold.
        guID3Frame *album = guAppendID3TextFrameStringFromLocaleCode(&root, "TALB", 1, 0, "plain");
        // The frame was made with encoding 0, so setting the Greek text has to change the encoding
        // of an existing frame as well as its bytes.
        ASSERT_EQ(guSetID3TextFrameStringFromLocaleCode(album, 0, greek.c_str()), 1);
        // UTF-8 in 2.4, and UTF-16 with a mark in 2.2 and 2.3, which have no UTF-8.
        const std::string unicode = version == 4 ? "3" : "1";
        const std::string path = dir + "/v" + std::to_string(version) + ".id3";
        gutest::writeFile(path, written(&root));
        guID3Header back{};
        readTag(&back, gutest::readFile(path));
        guSongInfoV2 out;
        guParseID3SongInfo(&back, &out);
        EXPECT_EQ(std::string(out.title), cafe);
        EXPECT_EQ(std::string(out.artist), greek);
        EXPECT_EQ(std::string(out.album), greek);
        std::vector<std::string> theirs = gutest::mutagenDump(path);
        // An empty dump is taken to mean that mutagen gave nothing to compare with; the library's
        // own reading has been checked by then.
        if (!theirs.empty()) {
            // mutagen names 2.2 frames by their 2.3 ids.
            const std::vector<std::string> expect = {"version=2." + std::to_string(version),
                                                     "TALB enc=" + unicode + " text=" + greek,
                                                     "TIT2 enc=0 text=" + cafe,
                                                     "TPE1 enc=" + unicode + " text=" + greek};
            EXPECT_EQ(theirs, expect);
        }
        guFreeID3Header(&back);
        guFreeID3Header(&root);
    }
}

}  // namespace
