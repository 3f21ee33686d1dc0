// ID3v1 items as locale texts, the tag to and from song info, and the tag
// and frame-header printers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "guID3Support.h"
#include "guWave.h"
#include "mpegCodec.h"
#include "mpegDecode.h"

namespace {

// Takes the length because a tag field is fixed in width and may fill it without a terminating
// NUL. The copy keeps padding blanks and zero bytes, so comparisons cover the whole field.
std::string field(const char *p, size_t n) { return std::string(p, n); }

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// LANG decides which code the texts of a tag are taken in and stored in, so it is set before the
// tag is touched. Each test starts from a freshly initialised tag; loops inside a test go on using
// the same one.
class ID3v1Items : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LANG", "en_US.UTF-8", 1);
        mpegInitID3Tag(&tag_);
    }
    mpegID3Tag tag_;
};

// Catches what mpegShowID3TagInfo prints in an unnamed temporary file that vanishes on fclose. The
// prefix is handed on untouched, NULL included.
std::string printed(const mpegID3Tag *tag, const char *prefix)
{
    FILE *fp = tmpfile();
    mpegShowID3TagInfo(tag, prefix, fp);
    std::string out = gutest::fileBytes(fp);
    fclose(fp);
    return out;
}

TEST_F(ID3v1Items, FreshTagItemsAreEmptyAndPresent)
{
    // An empty item is there, only blanks and tabs are blank; the song
    // info keeps neither, nor genre 148.
    char buf[MPEG_ID3_ITEM_SIZE];
    for (int item : {MPEG_ID3_TITLE, MPEG_ID3_ARTIST, MPEG_ID3_ALBUM, MPEG_ID3_YEAR, MPEG_ID3_COMMENT}) {
        // Primed so that an empty result proves the call wrote the buffer.
        strcpy(buf, "x");
        EXPECT_EQ(mpegGetID3TagItem(&tag_, item, buf), 1) << item;
        EXPECT_STREQ(buf, "") << item;
    }
    ASSERT_EQ(mpegGetID3TagItem(&tag_, MPEG_ID3_GENRE, buf), 1);
    EXPECT_STREQ(buf, "Unknown Genre");
    ASSERT_EQ(mpegGetID3TagItem(&tag_, MPEG_ID3_GENRE_NUMBER, buf), 1);
    EXPECT_STREQ(buf, "148");
    // 8 is no item number the getter knows, and it answers 0 as it does for a blank item.
    EXPECT_EQ(mpegGetID3TagItem(&tag_, 8, buf), 0);
    guSongInfo info;
    ASSERT_EQ(mpegCopyID3TagToSongInfo(&info, &tag_), 1);
    EXPECT_EQ(info.info_mask, 0);
    EXPECT_EQ(printed(&tag_, "> "), "> Title: \n> Artist: \n> Album: \n> Genre: Unknown Genre\n> Year: \n> Comment: \n");
    // Two bytes are enough to turn the item from empty, which returns 1, into blank, which returns
    // 0.
    memcpy(tag_.artist, "\t ", 2);
    EXPECT_EQ(mpegGetID3TagItem(&tag_, MPEG_ID3_ARTIST, buf), 0) << "blank";
    mpegCopyID3TagToSongInfo(&info, &tag_);
    EXPECT_EQ(info.info_mask, 0);
}

TEST_F(ID3v1Items, TrackByteFollowsID3v11)
{
    // The comment must be exactly 30 bytes, since the loop copies that many. Byte 28 being zero
    // marks byte 29 as the track: "\0\x07" gives 7, and 0xc8 gives 200, not -56, so the byte is
    // read unsigned. With 30 blanks byte 28 is not zero, so the blank in byte 29 is not taken for
    // track 32.
    struct Case {
        std::string comment;  // 30 bytes
        long mask;
        int track;
    };
    const Case cases[] = {
        {std::string("abcd", 4) + std::string(24, '\0') + std::string("\0\x07", 2),
         GU_SONG_COMMENT_MASK | GU_SONG_TRACK_MASK, 7},
        {std::string(28, ' ') + std::string("\0\xc8", 2), GU_SONG_TRACK_MASK, 200},
        {std::string(30, ' '), 0, 0},
    };
    for (const Case &c : cases) {
        memcpy(tag_.comment, c.comment.data(), 30);
        guSongInfo info;
        mpegCopyID3TagToSongInfo(&info, &tag_);
        EXPECT_EQ(info.info_mask, c.mask);
        // Without its mask bit a member carries no value to compare; info is not initialised here
        // before the copy.
        if (c.mask & GU_SONG_TRACK_MASK) {
            EXPECT_EQ(info.track, c.track);
        }
        if (c.mask & GU_SONG_COMMENT_MASK) {
            EXPECT_STREQ(info.comment, "abcd");
        }
    }
}

TEST_F(ID3v1Items, SongInfoToTag)
{
    guSongInfo info;
    guInitSongInfo(&info);
    info.info_mask = GU_SONG_TRACK_MASK;
    info.track = 200;
    mpegCopySongInfoToID3Tag(&tag_, &info);
    // The explicit length 2 keeps the zero byte, at which a plain literal would end. A track
    // without a comment leaves 28 blanks, then 0 and 0xc8.
    EXPECT_EQ(field(tag_.comment, 30), std::string(28, ' ') + std::string("\0\xc8", 2));
    // Tracks outside 1 to 255 do not fit the byte and are dropped. Cut to a byte, -56 would come
    // out as 200 and 256 as 0. The tag still holds track 200 from above, so the 30 blanks also
    // show that an old track is cleared.
    for (int track : {0, 256, -56}) {
        info.track = track;
        mpegCopySongInfoToID3Tag(&tag_, &info);
        EXPECT_EQ(field(tag_.comment, 30), std::string(30, ' ')) << track;
    }
    info.info_mask = GU_SONG_TITLE_MASK | GU_SONG_GENRE_MASK | GU_SONG_RELEASE_MASK;
    strcpy(info.title, std::string(40, 'x').c_str());
    // Lower case on purpose: the genre is found without regard to case, as number 17.
    strcpy(info.genre, "rock");
    strcpy(info.release, "2024-05-17");
    mpegCopySongInfoToID3Tag(&tag_, &info);
    EXPECT_EQ(field(tag_.title, 30), std::string(30, 'x'));
    EXPECT_EQ(tag_.genre, 17);
    EXPECT_EQ(field(tag_.year, 4), "2024");
    // Shorter than the 30 x stored before, so the blanks expected below prove that nothing of the
    // old title stays behind.
    strcpy(info.title, "abc");
    strcpy(info.genre, "no such genre");
    mpegCopySongInfoToID3Tag(&tag_, &info);
    EXPECT_EQ(field(tag_.title, 30), "abc" + std::string(27, ' '));
    EXPECT_EQ(tag_.genre, MPEG_ID3_UNKNOWN_GENRE);
}

TEST_F(ID3v1Items, TextsOutsideJapaneseLocales)
{
    // UTF-8 that fits ISO-8859-1 goes in as ISO-8859-1, anything else as
    // its UTF-8 bytes, cut on whole characters.
    ASSERT_EQ(mpegSetID3TagItem(&tag_, MPEG_ID3_TITLE, "Caf\xc3\xa9"), 1);
    // The two UTF-8 bytes of the last letter became the single byte 0xe9, and padding starts right
    // after it.
    EXPECT_EQ(field(tag_.title, 5), "Caf\xe9 ");
    std::string greek;
    for (int i = 0; i < 16; i++) greek += "\xce\xb1";  // 32 bytes
    mpegSetID3TagItem(&tag_, MPEG_ID3_ARTIST, greek.c_str());
    EXPECT_EQ(field(tag_.artist, 30), greek.substr(0, 30));
    // 1 + 8 * 4 = 33 bytes for a field of 30. Seven of the four-byte characters end at byte 29;
    // the eighth is dropped whole and a blank fills the last byte.
    mpegSetID3TagItem(&tag_, MPEG_ID3_ALBUM, "a\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5"
                                             "\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5");
    EXPECT_EQ(field(tag_.album, 30), "a" + std::string("\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5"
                                                      "\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5") +
                                         std::string(1, ' '));
    guSongInfo info;
    // Reading judges each field by itself: the title is no valid UTF-8 and is converted, while the
    // artist beside it is valid and stays. Items set one at a time can leave such a mixture in a
    // tag.
    mpegCopyID3TagToSongInfo(&info, &tag_);
    EXPECT_STREQ(info.title, "Caf\xc3\xa9");  // ISO-8859-1 back to UTF-8
    EXPECT_EQ(std::string(info.artist), greek.substr(0, 30));  // valid UTF-8 stays
    // Whole characters into the 31-byte item too: 15 two-byte characters
    // of ISO-8859-1 make 30 bytes of UTF-8, the 16th would not fit.
    memcpy(tag_.title, std::string(30, '\xe9').data(), 30);
    char buf[MPEG_ID3_ITEM_SIZE];
    mpegGetID3TagItem(&tag_, MPEG_ID3_TITLE, buf);
    EXPECT_EQ(strlen(buf), 30u);
    mpegCopyID3TagToSongInfo(&info, &tag_);
    EXPECT_EQ(strlen(info.title), 60u);  // into the field's room, not 31 bytes
}

TEST_F(ID3v1Items, OneCodeForTheWholeTag)
{
    // ISO-8859-1 when every text fits it, else UTF-8 for every text: a
    // reader takes a tag in one code.
    const std::string e = "\xc3\xa9", greek = "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac";
    // The *_field texts leave out the padding, which the checks add as 30 or 28 minus their size.
    // They must not be longer than that, or the unsigned subtraction wraps.
    struct Case {
        const char *name;
        std::string title, artist, comment;
        std::string title_field, artist_field, comment_field;  // stored, blanks after
    };
    const Case cases[] = {
        {"all fit", "Titl" + e, "Caf" + e, "x", "Titl\xe9", "Caf\xe9", "x"},
        {"one does not", "Titl" + e, greek, "x", "Titl" + e, greek, "x"},
        {"the comment does not", "Titl" + e, "ok", "\xe2\x9c\x93", "Titl" + e, "ok", "\xe2\x9c\x93"},
        // No UTF-8: taken for ISO-8859-1, so it fits, or becomes UTF-8.
        {"Latin-1 bytes", "Caf\xe9", "ok", "x", "Caf\xe9", "ok", "x"},
        {"Latin-1 bytes beside Greek", "Caf\xe9", greek, "x", "Caf" + e, greek, "x"},
        // Cut on whole characters of the tag's code: 14 of the 15 two-byte
        // characters fit 30 bytes after the "a", 13 fit 28 with a track.
        {"UTF-8 cut", "a" + repeat(e, 15), greek, "b" + repeat(e, 14), "a" + repeat(e, 14), greek, "b" + repeat(e, 13)},
    };
    // The tag is carried from case to case, so the padding checks also show that "ok" wipes out
    // the 16 bytes of Greek stored before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        guSongInfo info;
        guInitSongInfo(&info);
        info.info_mask = GU_SONG_TITLE_MASK | GU_SONG_ARTIST_MASK | GU_SONG_COMMENT_MASK | GU_SONG_TRACK_MASK;
        strcpy(info.title, c.title.c_str());
        strcpy(info.artist, c.artist.c_str());
        strcpy(info.comment, c.comment.c_str());
        // A track in every case takes the last two bytes, which leaves 28 for the comment.
        info.track = 3;
        ASSERT_EQ(mpegCopySongInfoToID3Tag(&tag_, &info), 1);
        EXPECT_EQ(field(tag_.title, 30), c.title_field + std::string(30 - c.title_field.size(), ' '));
        EXPECT_EQ(field(tag_.artist, 30), c.artist_field + std::string(30 - c.artist_field.size(), ' '));
        EXPECT_EQ(field(tag_.comment, 28), c.comment_field + std::string(28 - c.comment_field.size(), ' '));
        EXPECT_EQ(tag_.comment[29], 3);
    }
}

// Every text is filled to its last byte with no NUL, so the copy has to stop at the size of the
// member and not at a terminator. The block is just as large as guSongInfoV2, though it is passed
// as a guSongInfo.
TEST_F(ID3v1Items, HostTextsFillingTheirFields)
{
    guSongInfoV2 *v2 = static_cast<guSongInfoV2 *>(malloc(sizeof(guSongInfoV2)));
    memset(v2, 'g', sizeof(*v2));
    // Has to follow the memset, which fills the mask with 'g' bytes as well.
    v2->info_mask = GU_SONG_TITLE_MASK | GU_SONG_GENRE_MASK | GU_SONG_RELEASE_MASK | GU_SONG_COMMENT_MASK;
    ASSERT_EQ(mpegCopySongInfoToID3Tag(&tag_, reinterpret_cast<guSongInfo *>(v2)), 1);
    EXPECT_EQ(field(tag_.title, 30), std::string(30, 'g'));
    EXPECT_EQ(tag_.genre, MPEG_ID3_UNKNOWN_GENRE);
    free(v2);
}

TEST_F(ID3v1Items, Printers)
{
    mpegSetID3TagItem(&tag_, MPEG_ID3_TITLE, "T");
    mpegSetID3TagItem(&tag_, MPEG_ID3_GENRE, "Jazz");
    mpegSetID3TagItem(&tag_, MPEG_ID3_COMMENT, "c");
    tag_.comment[28] = 0;
    tag_.comment[29] = (char)200;
    // A prefix of "%s " must come out literally, so it is never used as a format. The track line
    // carries no prefix, and its byte prints as 200 although char may be signed.
    EXPECT_EQ(printed(&tag_, "%s "),
              "%s Title: T\n%s Artist: \n%s Album: \n%s Genre: Jazz\n%s Year: \n%s Comment: c\nTrack: 200\n");
    // The track follows an empty comment, not a blank one.
    mpegSetID3TagItem(&tag_, MPEG_ID3_COMMENT, "");
    tag_.comment[28] = 0;
    tag_.comment[29] = 5;
    EXPECT_EQ(printed(&tag_, NULL), "Title: T\nArtist: \nAlbum: \nGenre: Jazz\nYear: \nComment: \nTrack: 5\n");
    // A leading tab makes the comment blank instead of empty. Its line then disappears and takes
    // the track line with it, though bytes 28 and 29 still hold track 5.
    tag_.comment[0] = '\t';
    EXPECT_EQ(printed(&tag_, NULL), "Title: T\nArtist: \nAlbum: \nGenre: Jazz\nYear: \n");

    struct Case {
        mpegHeader header;
        int result;
        std::string text;
    };
    mpegHeader joint{};
    joint.version = 1;
    joint.layer = 1;
    joint.mode = 1;
    joint.bit_rate = 128000;
    joint.samp_rate = 44100;
    mpegHeader mono = joint;
    mono.version = 0;
    mono.layer = 2;
    mono.mode = 3;
    mono.copyright = 1;
    mono.original = 1;
    mono.bit_rate = 64000;
    mono.samp_rate = 48000;
    mpegHeader v25 = joint;
    // Version 2 is refused: the printer returns 0 and writes nothing at all.
    v25.version = 2;
    const Case cases[] = {
        {joint, 1, "MPEG 1.0 Layer III  Joint Stereo  \nBit Rate: 128kbit/sec  Sampling Rate: 44.1kHz\n"},
        {mono, 1, "MPEG 2.0 Layer II  Copyrighted  Original  Single Channel  \n"
                  "Bit Rate: 64kbit/sec  Sampling Rate: 48.0kHz\n"},
        {v25, 0, ""},
    };
    for (const Case &c : cases) {
        FILE *fp = tmpfile();
        EXPECT_EQ(mpegShowHeaderInfo(&c.header, NULL, fp), c.result);
        EXPECT_EQ(gutest::fileBytes(fp), c.text);
        fclose(fp);
    }
}

// The name replaces the number in the same buffer and may be longer, as "17" becomes "Rock", hence
// the size argument. 147 is the last number with a name here; 148, "(RX)" and "17 " with its
// trailing blank are no such number and stay as they are.
TEST(ID3v2Genre, NumbersBecomeNames)
{
    struct Case {
        const char *text, *name;
    };
    const Case cases[] = {{"(17)", "Rock"}, {"17", "Rock"}, {"(0)Blues", "Blues"}, {"147", "Synthpop"},
                          {"148", "148"},   {"(RX)", "(RX)"}, {"Rock", "Rock"},     {"17 ", "17 "}};
    for (const Case &c : cases) {
        char genre[32];
        strcpy(genre, c.text);
        mpegNameID3v2Genre(genre, sizeof(genre));
        EXPECT_STREQ(genre, c.name) << c.text;
    }
}

// Shift_JIS tags in a Japanese UTF-8 locale.
class ID3v1Japanese : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LANG", "ja_JP.UTF-8", 1);
        mpegInitID3Tag(&tag_);
    }
    // The environment belongs to the whole process, so a test that sets no LANG of its own would
    // otherwise run under the Japanese one.
    void TearDown() override { setenv("LANG", "en_US.UTF-8", 1); }
    mpegID3Tag tag_;
};

// Two bytes here against three in UTF-8: texts grow by half when read and shrink when stored,
// which the byte counts below rest on.
const std::string kSjisHi = "\x93\xfa";       // 日 in Shift_JIS
const std::string kUtf8Hi = "\xe6\x97\xa5";  // and in UTF-8

TEST_F(ID3v1Japanese, ShiftJisReadsAsUtf8IntoTheFieldsRoom)
{
    memcpy(tag_.title, repeat(kSjisHi, 15).data(), 30);
    guSongInfo info;
    mpegCopyID3TagToSongInfo(&info, &tag_);
    EXPECT_EQ(std::string(info.title), repeat(kUtf8Hi, 15));  // 45 bytes: the whole title
    char buf[MPEG_ID3_ITEM_SIZE];
    ASSERT_EQ(mpegGetID3TagItem(&tag_, MPEG_ID3_TITLE, buf), 1);
    EXPECT_EQ(std::string(buf), repeat(kUtf8Hi, 10));  // 30 bytes of whole characters
}

TEST_F(ID3v1Japanese, TextsShiftJisCannotHoldAreRefused)
{
    // Stored as they are they would read back as half-width kana.
    ASSERT_EQ(mpegSetID3TagItem(&tag_, MPEG_ID3_TITLE, "Before"), 1);
    EXPECT_EQ(mpegSetID3TagItem(&tag_, MPEG_ID3_TITLE, "Caf\xc3\xa9"), 0);
    EXPECT_EQ(field(tag_.title, 7), "Before ") << "the field as it was";
    guSongInfo info;
    guInitSongInfo(&info);
    info.info_mask = GU_SONG_TITLE_MASK | GU_SONG_ARTIST_MASK | GU_SONG_TRACK_MASK;
    strcpy(info.title, kUtf8Hi.c_str());
    // The title converts and the artist does not. The copy must then refuse the whole tag, so no
    // field may be written before every text has been converted.
    strcpy(info.artist, "Caf\xc3\xa9");
    info.track = 4;
    mpegID3Tag before = tag_;
    EXPECT_EQ(mpegCopySongInfoToID3Tag(&tag_, &info), 0);
    EXPECT_EQ(memcmp(&tag_, &before, sizeof(before)), 0) << "the tag as it was";
    strcpy(info.artist, "Cafe");
    EXPECT_EQ(mpegCopySongInfoToID3Tag(&tag_, &info), 1);
    EXPECT_EQ(field(tag_.artist, 5), "Cafe ");
}

TEST_F(ID3v1Japanese, Utf8IsStoredAsShiftJisCutOnWholeCharacters)
{
    // 1 + 15 * 2 = 31 bytes in Shift_JIS, one too many. 14 characters end at byte 29 and a blank
    // follows, so no half character is left at the end.
    ASSERT_EQ(mpegSetID3TagItem(&tag_, MPEG_ID3_TITLE, ("a" + repeat(kUtf8Hi, 15)).c_str()), 1);
    EXPECT_EQ(field(tag_.title, 30), "a" + repeat(kSjisHi, 14) + " ");
    guSongInfo info;
    guInitSongInfo(&info);
    info.info_mask = GU_SONG_COMMENT_MASK | GU_SONG_TRACK_MASK;
    // 2 + 14 * 2 = 30 bytes would fill the field, but the track leaves 28: 2 + 13 * 2 = 28 fits
    // without a blank.
    strcpy(info.comment, ("ab" + repeat(kUtf8Hi, 14)).c_str());
    info.track = 9;
    mpegCopySongInfoToID3Tag(&tag_, &info);
    EXPECT_EQ(field(tag_.comment, 30), "ab" + repeat(kSjisHi, 13) + std::string("\0\x09", 2));
}

}  // namespace
