// Song info in LIST/INFO chunks: the written bytes on annotated layouts,
// pads and word alignment, the chunk search before and after the samples,
// rewrites and refusals, Shift_JIS texts under a Japanese locale, and
// files that ffprobe, libsndfile and mutagen's chunk walker read alike.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"
#include "riffBytes.h"
#include "guWave_Wav.h"
#include "kanjiSupport.h"

namespace {

using gutest::readFile;
using gutest::ffprobeTags;
using gutest::runCommand;
using gutest::sndfileText;

using gutest::chunk;
using gutest::le32;

// The canonical 44-byte header of 8-bit mono, then frames data bytes;
// after follows the samples, before stands between "fmt " and "data".
std::string wav8(unsigned long frames, const std::string &after = "", const std::string &before = "")
{
    // The 16 bytes are format tag 1 (PCM), 1 channel, 8000 frames and 8000 bytes a second, 1 byte
    // a frame and 8 bits a sample. The strings carry an explicit length because they hold NUL
    // bytes, which would end a plain literal early.
    std::string fmt = std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(8000) +
                      std::string("\x01\x00\x08\x00", 4);
    // With neither before nor after, the body is 4 + 24 + 8 + frames bytes: 4036 for 4000 frames,
    // so the samples begin at byte 44 of the file. Anything passed in before moves them, and info8
    // no longer describes such a file.
    std::string body = "WAVE" + chunk("fmt ", fmt) + before + chunk("data", std::string(frames, '\x80')) + after;
    return "RIFF" + le32(body.size()) + body;
}

// XMP packets as Adobe's writers and exiftool store them in a "_PMX"
// chunk, of odd and of even size.
const std::string kXmpOdd = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
// One blank turns the 87 bytes of kXmpOdd into 88, so the two packets differ in whether a pad byte
// follows. It must stay below kXmpOdd, since constants of one file are initialised in the order
// they stand.
const std::string kXmpEven = kXmpOdd + ' ';

// Describes a file from wav8 without going through the header reader. A frame is one byte here, so
// length is also the byte count of the samples, and 44 + length is where they end. It holds only
// while no chunk stands before "data".
guWaveInfo info8(unsigned long frames)
{
    guWaveInfo w;
    guInitWaveInfo(&w);
    w.header_size = 44;
    w.samp_bit = 8;
    w.num_channel = 1;
    w.samp_rate = 8000;
    w.length = (long)frames;
    return w;
}

// Takes the little-endian size at offset 4. That is the RIFF size of a whole file, but equally the
// size of any chunk when the string begins at that chunk's id, as the LIST check further down uses
// it.
unsigned long riffSize(const std::string &bytes)
{
    const unsigned char *p = (const unsigned char *)bytes.data() + 4;
    // The top byte is widened before its shift, because as an int a value of 0x80 or more would
    // run into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned long)p[3] << 24;
}

// A song info started from guInitSongInfo, with texts and mask bits set together so that a test
// cannot fill one and forget the other. Tests that want them apart write to info directly.
struct Song {
    guSongInfo info;
    Song() { guInitSongInfo(&info); }
    // The field must be a 128-byte text of this same object's info, since the bit goes into this
    // info's mask. Returning the object lets calls be chained.
    Song &set(char *field, long bit, const std::string &text)
    {
        // Cuts to 127 characters and a NUL, so no text given here can overrun its field.
        snprintf(field, 128, "%s", text.c_str());
        info.info_mask |= bit;
        return *this;
    }
};

// A scratch file holding bytes, open for update.
struct File {
    std::string path;
    FILE *fp = nullptr;
    // The bytes are written and closed first, then the file is opened with "r+b", which keeps the
    // contents and starts at position 0. "w+b" would empty it again.
    File(const std::string &dir, const std::string &name, const std::string &bytes)
        : path(dir + "/" + name)
    {
        gutest::writeFile(path, bytes);
        fp = fopen(path.c_str(), "r+b");
    }
    ~File() { close(); }
    // Setting fp to null makes a second call harmless: a test may close early and the destructor
    // still runs. The file itself stays on disk, so other programs can read it afterwards.
    void close()
    {
        if (fp != nullptr) fclose(fp);
        fp = nullptr;
    }
    // readFile goes by the path and not through fp, so what is still in the stream's buffer must
    // be flushed first. It works after close() as well.
    std::string bytes()
    {
        if (fp != nullptr) fflush(fp);
        return readFile(path);
    }
};

// The texts are converted according to LANG, so each test starts from a fixed value of it and the
// caller's value is put back afterwards.
class WavInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is asked for under the running test's name, as the tests share plain file
        // names such as read.wav and base.wav.
        dir_ = gutest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const char *lang = getenv("LANG");
        had_lang_ = lang != nullptr;
        // Copied into a string because the pointer from getenv need not survive the setenv that
        // follows.
        if (had_lang_) lang_ = lang;
        setenv("LANG", "C.UTF-8", 1);
    }
    // Runs even when an ASSERT leaves the test early, so a Japanese LANG set inside a test does
    // not reach the next one. An unset variable is removed again and not set to an empty text.
    void TearDown() override
    {
        if (had_lang_) {
            setenv("LANG", lang_.c_str(), 1);
        } else {
            unsetenv("LANG");
        }
    }
    // Writes the song after the frames of a fresh 8-bit file; the bytes.
    std::string written(const std::string &name, unsigned long frames, Song &song, int *result = nullptr)
    {
        // The scratch file keeps its name and contents after the return, and one test hands it to
        // ffprobe. The bytes are taken while the stream is still open, and the destructor closes
        // it afterwards.
        File f(dir_, name, wav8(frames));
        guWaveInfo w = info8(frames);
        int r = guWriteWavSongInfo(&w, &song.info, f.fp);
        if (result != nullptr) *result = r;
        return f.bytes();
    }
    // What guGetWavSongInfo reads from a file at position 0.
    int readBack(const std::string &bytes, guSongInfo *out)
    {
        // Each call overwrites the same read.wav, so the file holds only the bytes of the latest
        // call.
        File f(dir_, "read.wav", bytes);
        return guGetWavSongInfo(out, f.fp);
    }
    std::string dir_;
    std::string lang_;
    bool had_lang_ = false;
};

// 0xff6 has ten bits set, with bits 0 and 3 clear, which agrees with the ten items that
// EveryItemReadByOtherPrograms writes and reads back.
TEST_F(WavInfo, MaskIsTheTableBits) { EXPECT_EQ(guGetWavSongInfoMask(), 0xff6); }

TEST_F(WavInfo, WrittenBytes)
{
    Song title;
    title.set(title.info.title, GU_SONG_TITLE_MASK, "abcd");
    int r = 0;
    std::string got = written("title.wav", 4000, title, &r);
    EXPECT_EQ(r, 1);
    // The item's size of 5 counts the NUL but not the pad, while the list's size does count the
    // pad: 4 for "INFO", 8 for the item's header, 5 and 1 make 18.
    std::string expect = wav8(4000) + "LIST" + le32(18) + "INFO" + "INAM" + le32(5) +
                         std::string("abcd\0\0", 6);  // text, NUL and the pad byte
    // wav8 counted only its own 4036 bytes. The list chunk adds 8 + 18 = 26, which gives 4062, and
    // the file is 8 bytes longer than that, 4070.
    expect.replace(4, 4, le32(4062));
    EXPECT_EQ(got, expect);
    EXPECT_EQ(got.size(), 4070u);

    // Album has no item: an empty list, twelve bytes.
    Song album;
    // The album bit is flagged but yields no item. The call still reports success, and the chunk
    // is only its 8-byte header and "INFO".
    album.set(album.info.album, GU_SONG_ALBUM_MASK, "Album");
    got = written("album.wav", 4000, album, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(got.substr(4044), "LIST" + le32(4) + "INFO");
    EXPECT_EQ(riffSize(got), 4036ul + 12);

    // A mask of 0 writes nothing; a flagged empty text writes no item.
    Song none;
    // The text is put in without its mask bit: the mask decides what is written, and the unchanged
    // file includes an unchanged RIFF size.
    snprintf(none.info.title, 128, "unflagged");
    got = written("none.wav", 4000, none, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(got, wav8(4000));
    Song empty;
    empty.set(empty.info.title, GU_SONG_TITLE_MASK, "").set(empty.info.artist, GU_SONG_ARTIST_MASK, "xy");
    got = written("empty.wav", 4000, empty, &r);
    // The artist's item takes 8 + 3 + 1 bytes, the 12 in the sum. The empty title adds nothing to
    // it, not even an item of size 0.
    EXPECT_EQ(got.substr(4044), "LIST" + le32(4 + 12) + "INFO" + "IART" + le32(3) + std::string("xy\0\0", 4));
}

TEST_F(WavInfo, WriteTextInfoCountsThePad)
{
    File f(dir_, "items.bin", "");
    // The returned count is what the item takes up in the file, 8 + 5 + 1, so that a caller can
    // add the counts up to the list's size.
    EXPECT_EQ(writeTextInfo("INAM", "abcd", f.fp), 14ul);   // 5 bytes and a pad
    EXPECT_EQ(writeTextInfo("IART", "abc", f.fp), 12ul);    // 4 bytes, none
    EXPECT_EQ(writeTextInfo("ICMT", "", f.fp), 0ul);
    // A text is taken to 127 characters whatever follows in its field.
    std::string full(200, 'x');
    // 127 characters and the NUL are 128 bytes, already even, so no pad is added and the item
    // takes 136.
    EXPECT_EQ(writeTextInfo("ICMT", full.c_str(), f.fp), 8ul + 128);
    std::string bytes = f.bytes();
    // The first two items fill 14 + 12 = 26 bytes, and the long ICMT starts right behind them, so
    // the empty text left no bytes in between.
    EXPECT_EQ(bytes.substr(0, 26), "INAM" + le32(5) + std::string("abcd\0\0", 6) + "IART" + le32(4) +
                                       std::string("abc\0", 4));
    EXPECT_EQ(bytes.size(), 26u + 136);
}

TEST_F(WavInfo, OddDataGetsItsPadFirst)
{
    Song song;
    song.set(song.info.title, GU_SONG_TITLE_MASK, "T");
    int r = 0;
    std::string got = written("odd.wav", 4001, song, &r);
    EXPECT_EQ(r, 1);
    // 4046 is the header, 4001 samples and one pad. Then come 8 bytes of LIST header, 4 of "INFO"
    // and 10 for the item "T" with its NUL.
    ASSERT_EQ(got.size(), 4046u + 8 + 4 + 10);
    EXPECT_EQ(got[4045], '\0');
    EXPECT_EQ(got.substr(4046, 4), "LIST");
    // The RIFF size includes the pad after the samples, although the data chunk's own size does
    // not.
    EXPECT_EQ(riffSize(got), got.size() - 8);
}

TEST_F(WavInfo, RewriteWithAShorterChunkCutsTheFile)
{
    Song longer, shorter;
    // These texts make a list chunk of 8 + 4 + 110 + 18 = 140 bytes, against 22 for the shorter
    // song, so a rewrite without a cut would leave 118 stale bytes behind the new list.
    longer.set(longer.info.title, GU_SONG_TITLE_MASK, std::string(100, 'L'))
        .set(longer.info.comment, GU_SONG_COMMENT_MASK, "a comment");
    shorter.set(shorter.info.title, GU_SONG_TITLE_MASK, "S");
    File f(dir_, "rewrite.wav", wav8(400));
    guWaveInfo w = info8(400);
    ASSERT_EQ(guWriteWavSongInfo(&w, &longer.info, f.fp), 1);
    // The stream is not rewound between the two calls. The second has to land directly after the
    // samples again and replace the first list, not follow it.
    ASSERT_EQ(guWriteWavSongInfo(&w, &shorter.info, f.fp), 1);
    std::string got = f.bytes();
    EXPECT_EQ(got, wav8(400) .replace(4, 4, le32(436 + 22)) + "LIST" + le32(14) + "INFO" + "INAM" +
                       le32(2) + std::string("S\0", 2));
    guSongInfo back;
    ASSERT_EQ(readBack(got, &back), 1);
    EXPECT_EQ(back.info_mask, GU_SONG_TITLE_MASK);
    EXPECT_STREQ(back.title, "S");
}

TEST_F(WavInfo, Refusals)
{
    Song song;
    song.set(song.info.title, GU_SONG_TITLE_MASK, "T");
    guWaveInfo w = info8(10);
    File f(dir_, "refuse.wav", wav8(10));
    // The null and zero-length cases share one open stream, and the size check further down covers
    // them all: a refusal must also leave the file as it was.
    EXPECT_EQ(guWriteWavSongInfo(nullptr, &song.info, f.fp), 0);
    EXPECT_EQ(guWriteWavSongInfo(&w, nullptr, f.fp), 0);
    EXPECT_EQ(guAddWavSongInfo(&song.info, nullptr), 0);
    guWaveInfo no_length = w;
    no_length.length = 0;
    EXPECT_EQ(guWriteWavSongInfo(&no_length, &song.info, f.fp), 0);
    // A chunk that would end beyond 4 GiB cannot be counted by the RIFF size.
    // (0xFFFFFFF8 + 14 bytes of list: one beyond.)
    ASSERT_EQ(guSeekFile64(f.fp, 0xFFFFFFF8LL, SEEK_SET), 0);
    EXPECT_EQ(guAddWavSongInfo(&song.info, f.fp), 0);
    ASSERT_EQ(guSeekFile(f.fp, 0, SEEK_END), 0);
    // Seeking beyond the end does not lengthen a file, only a write there would. The end still
    // being at 44 + 10 bytes therefore shows that the refused calls wrote nothing.
    EXPECT_EQ(guTellFile(f.fp), (long)wav8(10).size()) << "nothing written";
    f.close();

    // A stream that takes no bytes reports the failure.
    FILE *ro = fopen((dir_ + "/refuse.wav").c_str(), "rb");
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(guWriteWavSongInfo(&w, &song.info, ro), 0);
    fclose(ro);
    // On Linux every write to this device fails with "no space left". Where it cannot be opened,
    // this part is passed over.
    FILE *full = fopen("/dev/full", "r+b");
    if (full != nullptr) {
        // Without a buffer the error comes up at the write itself. With one, small writes would
        // seem to succeed and fail only at the flush, after the result was returned.
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(guAddWavSongInfo(&song.info, full), 0);
        fclose(full);
    }
}

TEST_F(WavInfo, ReadingLists)
{
    // An item of odd size, left without its pad so that each case can add or omit it. icmt below
    // has an even size and needs none.
    const std::string iart = "IART" + le32(5) + std::string("Arts\0", 5);
    const std::string icmt = "ICMT" + le32(4) + std::string("Cmt\0", 4);
    const std::string empty_inam = "INAM" + le32(0);
    struct Case {
        const char *name;
        std::string file;
        int result;
        // In the rows with result 0 this is -1 and is not compared, since the loop goes on to the
        // next case before it looks at the mask.
        long mask;
        const char *artist, *comment;
    };
    const Case cases[] = {
        // The pad byte after an odd item is stepped over.
        {"pad after IART", wav8(10, chunk("LIST", "INFO" + iart + '\0' + icmt)), 1,
         GU_SONG_ARTIST_MASK | GU_SONG_COMMENT_MASK, "Arts", "Cmt"},
        // Unpadded odd items are read as well.
        {"no pad", wav8(10, chunk("LIST", "INFO" + iart + icmt)), 1,
         GU_SONG_ARTIST_MASK | GU_SONG_COMMENT_MASK, "Arts", "Cmt"},
        // An unknown item is passed over and counted: the walk stops at the
        // list's end, before the chunk behind it.
        {"unknown item", wav8(10, chunk("LIST", "INFO" + chunk("IPRD", "Album") + icmt) + chunk("ICOP", "xx")), 1,
         GU_SONG_COMMENT_MASK, "", "Cmt"},
        // Associated data lists come before INFO in cue-marked files.
        {"adtl first", wav8(10, chunk("LIST", "adtl" + chunk("labl", std::string(9, 'l'))) + chunk("LIST", "INFO" + icmt)), 1,
         GU_SONG_COMMENT_MASK, "", "Cmt"},
        // ffmpeg's list stands between "fmt " and "data".
        {"before data", wav8(9, "", chunk("LIST", "INFO" + iart)), 1, GU_SONG_ARTIST_MASK, "Arts", ""},
        // An id need not begin with a letter: Adobe's XMP chunk is passed
        // over whole, with the pad byte after an odd size, wherever it is.
        {"_PMX odd, after", wav8(10, chunk("_PMX", kXmpOdd) + chunk("LIST", "INFO" + iart)), 1,
         GU_SONG_ARTIST_MASK, "Arts", ""},
        {"_PMX even, after", wav8(10, chunk("_PMX", kXmpEven) + chunk("LIST", "INFO" + iart)), 1,
         GU_SONG_ARTIST_MASK, "Arts", ""},
        {"_PMX odd, before", wav8(10, "", chunk("_PMX", kXmpOdd) + chunk("LIST", "INFO" + iart)), 1,
         GU_SONG_ARTIST_MASK, "Arts", ""},
        {"_PMX even, before", wav8(10, "", chunk("_PMX", kXmpEven) + chunk("LIST", "INFO" + iart)), 1,
         GU_SONG_ARTIST_MASK, "Arts", ""},
        // Writers that leave the pad out are read as well.
        {"_PMX odd, no pad", wav8(10, chunk("_PMX", kXmpOdd, false) + chunk("LIST", "INFO" + iart)), 1,
         GU_SONG_ARTIST_MASK, "Arts", ""},
        // An empty item is passed like any other: the items behind it count.
        {"empty INAM first", wav8(10, chunk("LIST", "INFO" + empty_inam + iart + icmt)), 1,
         GU_SONG_ARTIST_MASK | GU_SONG_COMMENT_MASK, "Arts", "Cmt"},
        {"empty INAM before data", wav8(10, "", chunk("LIST", "INFO" + empty_inam + iart + icmt)), 1,
         GU_SONG_ARTIST_MASK | GU_SONG_COMMENT_MASK, "Arts", "Cmt"},
        {"no LIST", wav8(10, chunk("JUNK", "abc")), 0, -1, "", ""},
        {"LIST cut in its type", wav8(10, "LIST" + le32(4) + "IN"), 0, -1, "", ""},
        // A size beyond the file or of 4 GiB ends the search.
        {"chunk past the end", wav8(10, "JUNK" + le32(0xFFFFFFF0UL) + "LIST"), 0, -1, "", ""},
        {"item of 4 GiB", wav8(10, chunk("LIST", "INFO" + icmt + "IART" + le32(0xFFFFFFFFUL) + "Zz")), 1,
         GU_SONG_COMMENT_MASK | GU_SONG_ARTIST_MASK, "Zz", "Cmt"},
        {"list cut inside an item", wav8(10, "LIST" + le32(100) + "INFO" + icmt + "IART" + le32(50) + "Ar"), 1,
         GU_SONG_COMMENT_MASK | GU_SONG_ARTIST_MASK, "Ar", "Cmt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        guSongInfo info;
        // The fill tells two things apart: after a failure the caller's struct must still hold it,
        // and after a success the fields that had no item must have been reset, not left as they
        // were.
        memset(&info, 0x55, sizeof info);
        EXPECT_EQ(readBack(c.file, &info), c.result);
        if (c.result == 0) {
            EXPECT_EQ((unsigned char)info.title[0], 0x55) << "untouched";
            continue;
        }
        EXPECT_EQ(info.info_mask, c.mask);
        // No item carries a track, so the 1 can only be a default set by the reader over the fill.
        EXPECT_EQ(info.track, 1);
        EXPECT_STREQ(info.title, "");
        EXPECT_STREQ(info.album, "");
        EXPECT_STREQ(info.artist, c.artist);
        EXPECT_STREQ(info.comment, c.comment);
    }
}

TEST_F(WavInfo, ReadThroughWaveInfo)
{
    Song song;
    // Written after 301 samples, an odd count, so the list starts at 44 + 301 + 1 = 346 and the
    // reader must allow for the pad behind the samples.
    song.set(song.info.comment, GU_SONG_COMMENT_MASK, "after the samples");
    std::string bytes = written("wi.wav", 301, song);
    File f(dir_, "wi2.wav", bytes);
    guWaveInfo w = info8(301);
    guSongInfo back;
    EXPECT_EQ(guReadWavSongInfo(&w, &back, f.fp), 1);
    EXPECT_STREQ(back.comment, "after the samples");
    File plain(dir_, "plain.wav", wav8(301));
    // Here the file ends where a list could begin, so the same wave info leads to nothing and the
    // result is 0.
    EXPECT_EQ(guReadWavSongInfo(&w, &back, plain.fp), 0);
    guWaveInfo bad = w;
    // A header size of 0 is refused even though the file behind f.fp does hold a readable list.
    bad.header_size = 0;
    EXPECT_EQ(guReadWavSongInfo(&bad, &back, f.fp), 0);
    EXPECT_EQ(guGetWavSongInfo(nullptr, f.fp), 0);
}

TEST_F(WavInfo, LongItemKeepsTheWalk)
{
    // 2000 bytes of text: the field keeps 127, the walk goes on past it.
    std::string items = chunk("ICMT", std::string(2000, 'c') + '\0') + chunk("INAM", std::string("Name\0", 5));
    guSongInfo info;
    // The first item is 2001 bytes with its NUL, followed by a pad. Only a step by the item's
    // stated size, not by the bytes kept, arrives at INAM.
    ASSERT_EQ(readBack(wav8(10, chunk("LIST", "INFO" + items)), &info), 1);
    EXPECT_EQ(std::string(info.comment), std::string(127, 'c'));
    EXPECT_STREQ(info.title, "Name");
}

TEST_F(WavInfo, JapaneseTextsInShiftJis)
{
    // Set in the running test and before the write: the conversion follows the LANG of the moment,
    // as the switch back to C.UTF-8 further down also shows.
    setenv("LANG", "ja_JP.UTF-8", 1);
    const std::string title = "日本語のタイトル";
    Song song;
    song.set(song.info.title, GU_SONG_TITLE_MASK, title);
    std::string bytes = written("ja.wav", 100, song);
    std::string sjis = gutest::iconvOrDie("UTF-8", "CP932", title);
    // The list begins at 44 + 100 = 144, and its header and "INFO" take 12 more. Eight characters
    // are 16 bytes in CP932, so the item's size is 17, counted after the conversion and not from
    // the 24 bytes of UTF-8.
    EXPECT_EQ(bytes.substr(144 + 12, 8 + sjis.size() + 1), "INAM" + le32(sjis.size() + 1) + sjis + '\0');
    guSongInfo back;
    ASSERT_EQ(readBack(bytes, &back), 1);
    EXPECT_EQ(std::string(back.title), title);

    // 60 kanji fill 120 bytes of Shift_JIS but 180 of UTF-8: the field keeps
    // whole characters.
    std::string many;
    // At 3 bytes each, 42 kanji or 126 bytes are the most that fit below the NUL. A cut at exactly
    // 127 would leave the first byte of a 43rd.
    for (int k = 0; k < 60; k++) many += "漢";
    std::string item = chunk("INAM", gutest::iconvOrDie("UTF-8", "CP932", many) + '\0');
    ASSERT_EQ(readBack(wav8(10, chunk("LIST", "INFO" + item)), &back), 1);
    std::string got = back.title;
    EXPECT_LE(got.size(), 127u);
    EXPECT_GE(got.size(), 120u);
    // Comparing with the start of the source shows that nothing was replaced or dropped on the
    // way. The size bounds above keep an empty or much too short text from passing.
    EXPECT_EQ(got, many.substr(0, got.size()));
    EXPECT_TRUE(gutest::validUtf8(got));
    // 70 kanji are 140 bytes of Shift_JIS: the 127 kept end inside one.
    many.clear();
    // Here the cut falls before the conversion: 127 bytes are 63 characters and the lead byte of
    // one more. That lone byte must neither make the conversion fail nor end up in the text.
    for (int k = 0; k < 70; k++) many += "字";
    item = chunk("INAM", gutest::iconvOrDie("UTF-8", "CP932", many) + '\0');
    ASSERT_EQ(readBack(wav8(10, chunk("LIST", "INFO" + item)), &back), 1);
    got = back.title;
    EXPECT_GE(got.size(), 120u);
    EXPECT_EQ(got, many.substr(0, got.size()));
    EXPECT_TRUE(gutest::validUtf8(got));

    // Elsewhere the bytes pass unchanged.
    setenv("LANG", "C.UTF-8", 1);
    bytes = written("utf8.wav", 100, song);
    // The item's size is now 25, the 24 bytes of UTF-8 and the NUL.
    EXPECT_NE(bytes.find("INAM" + le32(title.size() + 1) + title + '\0'), std::string::npos);
    if (gutest::haveProgram("ffprobe")) {
        auto r = runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                             "default=nw=1:nk=1", dir_ + "/utf8.wav"});
        EXPECT_EQ(r.out, title + "\n");
    }
}

// ---- against ffprobe, libsndfile and mutagen ----

const char *const kMutagenWalk = R"PY(
import os, sys
from mutagen._riff import RiffFile
path = sys.argv[1]
with open(path, "rb") as f:
    riff = RiffFile(f)
    print("riff", riff.root.data_size + 8 == os.path.getsize(path))
    for c in riff.root.subchunks():
        print("chunk", c.id, c.data_size)
        if c.id == "LIST":
            for s in c.subchunks():
                print("item", s.id, s.read().rstrip(b"\0").decode())
)PY";

// Lets a test skip itself where these programs are not installed, so that a missing tool does not
// count as a failure.
bool haveReaders()
{
    return gutest::haveProgram("ffprobe") && gutest::haveProgram("sndfile-metadata-get") &&
           gutest::haveProgram("sndfile-metadata-set");
}

TEST_F(WavInfo, EveryItemReadByOtherPrograms)
{
    if (!haveReaders()) GTEST_SKIP() << "needs ffprobe and sndfile-programs";
    Song song;
    // With their NULs the texts have both odd and even sizes, for instance 10 for the title, 7 for
    // the artist and 5 for the genre, so a wrong pad would throw a reader off at the items behind
    // it.
    song.set(song.info.title, GU_SONG_TITLE_MASK, "Title odd")  // even length text
        .set(song.info.artist, GU_SONG_ARTIST_MASK, "Artist")
        .set(song.info.comment, GU_SONG_COMMENT_MASK, "A comment")
        .set(song.info.genre, GU_SONG_GENRE_MASK, "Jazz")
        .set(song.info.release, GU_SONG_RELEASE_MASK, "2001")
        .set(song.info.copyright, GU_SONG_COPYRIGHT_MASK, "(c) us")
        .set(song.info.engineer, GU_SONG_ENGINEER_MASK, "Engineer")
        .set(song.info.source, GU_SONG_SOURCE_MASK, "Src")
        .set(song.info.software, GU_SONG_SOFTWARE_MASK, "guhost")
        .set(song.info.subject, GU_SONG_SUBJECT_MASK, "Subject x");
    // One even and one odd count of samples, the second with a pad between the data and the list.
    for (unsigned long frames : {4000ul, 4001ul}) {
        SCOPED_TRACE(frames);
        std::string path = dir_ + "/all" + std::to_string(frames) + ".wav";
        gutest::writeFile(path, written("tmp.wav", frames, song));
        auto tags = ffprobeTags(path);
        EXPECT_EQ(tags["title"], "Title odd");
        EXPECT_EQ(tags["artist"], "Artist");
        EXPECT_EQ(tags["comment"], "A comment");
        EXPECT_EQ(tags["genre"], "Jazz");
        // ffprobe shows the items it knows under general names, such as "date" for the release and
        // "encoder" for the software. The others keep their chunk ids, as IENG does below.
        EXPECT_EQ(tags["date"], "2001");
        EXPECT_EQ(tags["copyright"], "(c) us");
        EXPECT_EQ(tags["encoder"], "guhost");
        EXPECT_EQ(tags["IENG"], "Engineer");
        EXPECT_EQ(tags["ISRC"], "Src");
        EXPECT_EQ(tags["ISBJ"], "Subject x");
        EXPECT_EQ(sndfileText("--str-title", path), "Title odd");
        EXPECT_EQ(sndfileText("--str-artist", path), "Artist");
        EXPECT_EQ(sndfileText("--str-comment", path), "A comment");
        EXPECT_EQ(sndfileText("--str-copyright", path), "(c) us");
        EXPECT_EQ(sndfileText("--str-date", path), "2001");

        const std::string bytes = readFile(path);
        // The search finds the list's own id, because the samples are all 0x80 and the header has
        // no such text. The size read there is 4 + 160 = 164 for these ten items.
        const unsigned long list_size = riffSize(bytes.substr(bytes.find("LIST")));
        auto walk = runCommand({"/usr/bin/python3", "-c", kMutagenWalk, path});
        ASSERT_EQ(walk.status, 0) << walk.err;
        // The first line says that the RIFF size plus 8 is the file's length. The data size is
        // 4001 in the odd case, without the pad, and the items have to come in exactly this order.
        EXPECT_EQ(walk.out, "riff True\nchunk fmt 16\nchunk data " + std::to_string(frames) +
                                "\nchunk LIST " + std::to_string(list_size) +
                                "\nitem INAM Title odd\nitem IART Artist\nitem ICMT A comment\nitem IGNR Jazz\n"
                                "item ICRD 2001\nitem ICOP (c) us\nitem IENG Engineer\nitem ISRC Src\n"
                                "item ISFT guhost\nitem ISBJ Subject x\n");
    }
}

// Lists behind Adobe's XMP chunk and behind an empty item, before and
// after the samples: the texts ffprobe and libsndfile show.
TEST_F(WavInfo, ListsBehindXmpAndEmptyItemsAsPeersRead)
{
    if (!haveReaders()) GTEST_SKIP() << "needs ffprobe and sndfile-programs";
    // All three items have odd sizes, 7, 7 and 5, so each is followed by a pad.
    const std::string items = chunk("INAM", std::string("Behind\0", 7)) + chunk("IART", std::string("Artist\0", 7)) +
                              chunk("ICMT", std::string("Note\0", 5));
    const std::string list = chunk("LIST", "INFO" + items);
    // The genre's item has a size of 0 and stands in front. It must neither end the walk nor set
    // the genre bit, which the exact mask in the loop checks.
    const std::string empty_first = chunk("LIST", "INFO" + std::string("IGNR") + le32(0) + items);
    struct Case {
        const char *name;
        std::string file;
    };
    const Case cases[] = {
        {"_PMX odd, after", wav8(11, chunk("_PMX", kXmpOdd) + list)},
        {"_PMX even, after", wav8(10, chunk("_PMX", kXmpEven) + list)},
        {"_PMX odd, before", wav8(10, "", chunk("_PMX", kXmpOdd) + list)},
        {"_PMX even, before", wav8(11, "", chunk("_PMX", kXmpEven) + list)},
        {"empty item, after", wav8(10, empty_first)},
        {"empty item, before", wav8(10, "", empty_first)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/peer.wav";
        gutest::writeFile(path, c.file);
        guSongInfo info;
        // readBack works on a copy of its own with the same bytes, so the outside programs get a
        // peer.wav that this library has not opened.
        ASSERT_EQ(readBack(c.file, &info), 1);
        EXPECT_EQ(info.info_mask, GU_SONG_TITLE_MASK | GU_SONG_ARTIST_MASK | GU_SONG_COMMENT_MASK);
        auto tags = ffprobeTags(path);
        // The key serves twice, as ffprobe's tag name and as the end of the sndfile option,
        // "--str-title" for one. A tag that ffprobe does not show reads as an empty text and fails
        // the comparison.
        for (const auto &[key, ours] : std::map<std::string, std::string>{
                 {"title", info.title}, {"artist", info.artist}, {"comment", info.comment}}) {
            EXPECT_EQ(ours, tags[key]) << key;
            EXPECT_EQ(ours, sndfileText("--str-" + key, path)) << key;
        }
        // Ties the result to a known text, beyond the agreement of the three readers.
        EXPECT_STREQ(info.title, "Behind");
    }
}

// ffmpeg puts its list before the samples; a new one goes after them and
// the old one becomes JUNK, so that every reader takes the new texts and
// none of the old (ffprobe and libsndfile would take the items of both).
TEST_F(WavInfo, RewrittenFfmpegListIsTheOneRead)
{
    if (!haveReaders() || !gutest::haveProgram("ffmpeg") || !gutest::haveProgram("sox"))
        GTEST_SKIP() << "needs ffmpeg, sox and sndfile-programs";
    const std::string base = dir_ + "/base.wav", ff = dir_ + "/ff.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", base, "synth", "0.1", "sine", "440"}).status, 0);
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-i", base, "-metadata", "title=FF Title", "-metadata",
                          "artist=FF Artist", ff})
                  .status, 0);
    const std::string before = readFile(ff);
    const size_t old_list = before.find("LIST");
    // This also fails when there is no list at all, since npos is greater than any position.
    ASSERT_LT(old_list, before.find("data"));
    // Both rounds work on the same file. The first has to disable ffmpeg's list. The second finds
    // that chunk already JUNK and has to replace the list of the first round by a shorter one.
    for (const char *title : {"New title", "Newer"}) {
        SCOPED_TRACE(title);
        Song song;
        song.set(song.info.title, GU_SONG_TITLE_MASK, title);
        FILE *fp = fopen(ff.c_str(), "r+b");
        ASSERT_NE(fp, nullptr);
        guWaveInfo w;
        guInitWaveInfo(&w);
        // The header is read from the file here, because ffmpeg's list before the samples moves
        // them away from byte 44.
        ASSERT_EQ(guReadWavInfo(&w, fp), 1);
        ASSERT_EQ(guWriteWavSongInfo(&w, &song.info, fp), 1);
        guSongInfo back;
        ASSERT_EQ(guReadWavSongInfo(&w, &back, fp), 1);
        EXPECT_STREQ(back.title, title);
        // Closed before the file is read by path and by the other programs, so that they see
        // everything that was written.
        fclose(fp);
        const std::string bytes = readFile(ff);
        // Only the four bytes of the id may change. With its size kept, the chunk is still stepped
        // over correctly and the samples stay where they are.
        EXPECT_EQ(bytes.substr(old_list, 8), "JUNK" + before.substr(old_list + 4, 4)) << "same size";
        EXPECT_EQ(bytes.substr(old_list + 8, before.find("data") - old_list - 8),
                  before.substr(old_list + 8, before.find("data") - old_list - 8));
        EXPECT_EQ(riffSize(bytes), bytes.size() - 8);
        ASSERT_EQ(readBack(bytes, &back), 1);
        EXPECT_EQ(back.info_mask, GU_SONG_TITLE_MASK);
        EXPECT_STREQ(back.title, title);
        auto tags = ffprobeTags(ff);
        EXPECT_EQ(tags["title"], title);
        // Counted and not looked up by value, so that an artist shown with an empty text would be
        // noticed too.
        EXPECT_EQ(tags.count("artist"), 0u);
        EXPECT_EQ(sndfileText("--str-title", ff), title);
        EXPECT_EQ(sndfileText("--str-artist", ff), "");
    }
}

// A list added at the end of the file leaves no list before it, wherever
// the earlier ones stand.
TEST_F(WavInfo, ListAddedAtTheEndIsTheOnlyOne)
{
    const std::string old_before = chunk("LIST", "INFO" + chunk("IART", std::string("Old\0", 4)));
    const std::string old_after = chunk("LIST", "INFO" + chunk("ICMT", std::string("Older\0", 6)));
    // The label begins with a 4-byte number, the cue point it belongs to, and its text follows. It
    // is a LIST too, so the id alone does not tell whether a list is song info.
    const std::string adtl = chunk("LIST", "adtl" + chunk("labl", std::string("\1\0\0\0x\0", 6)));
    // The order is "fmt ", the XMP chunk with its pad, the artist list, 11 samples and a pad, the
    // comment list, then the label list. Each old song list is thus behind something that has to
    // be stepped over.
    const std::string file = wav8(11, old_after + adtl, chunk("_PMX", kXmpOdd) + old_before);
    File f(dir_, "end.wav", file);
    Song song;
    song.set(song.info.title, GU_SONG_TITLE_MASK, "At the end");
    // The stream is still at position 0, as File opened it, and no wave info is given.
    ASSERT_EQ(guAddWavSongInfo(&song.info, f.fp), 1);
    const std::string bytes = f.bytes();
    ASSERT_GT(bytes.size(), file.size());
    std::string expect = file;
    expect.replace(expect.find(old_before), 4, "JUNK");
    expect.replace(expect.find(old_after), 4, "JUNK");
    // The comparison starts at byte 8 because the RIFF size in front of it grows with the new
    // list.
    EXPECT_EQ(bytes.substr(8, file.size() - 8), expect.substr(8)) << "only the two ids changed";
    // With both song lists renamed, the first "LIST" in the file must be the label list at its old
    // place.
    EXPECT_EQ(bytes.find("LIST"), expect.find(adtl)) << "other lists stay";
    guSongInfo back;
    ASSERT_EQ(readBack(bytes, &back), 1);
    EXPECT_EQ(back.info_mask, GU_SONG_TITLE_MASK);
    EXPECT_STREQ(back.title, "At the end");
}

TEST_F(WavInfo, ListsOfOtherWriters)
{
    if (!haveReaders() || !gutest::haveProgram("ffmpeg") || !gutest::haveProgram("sox"))
        GTEST_SKIP() << "needs ffmpeg, sox and sndfile-programs";
    std::string base = dir_ + "/base.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", base, "synth", "0.1", "sine", "440"}).status, 0);
    std::string snd = dir_ + "/snd.wav";
    // The album is given to see an item from another writer that this reader has no field bit for:
    // the exact mask below leaves it out while the other three are read.
    ASSERT_EQ(runCommand({"sndfile-metadata-set", "--str-title", "Odd", "--str-artist", "Even one",
                          "--str-album", "Skipped", "--str-comment", "Note", base, snd})
                  .status, 0);
    std::string ff = dir_ + "/ff.wav";
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-i", base, "-metadata", "title=From ffmpeg",
                          "-metadata", "artist=Someone", ff})
                  .status, 0);
    guSongInfo info;
    ASSERT_EQ(readBack(readFile(snd), &info), 1);
    EXPECT_EQ(info.info_mask, GU_SONG_TITLE_MASK | GU_SONG_ARTIST_MASK | GU_SONG_COMMENT_MASK);
    EXPECT_STREQ(info.title, "Odd");
    EXPECT_STREQ(info.artist, "Even one");
    EXPECT_STREQ(info.comment, "Note");
    ASSERT_EQ(readBack(readFile(ff), &info), 1);
    EXPECT_STREQ(info.title, "From ffmpeg");
    EXPECT_STREQ(info.artist, "Someone");
    // Only this one bit is tested, as the text behind it depends on the ffmpeg installed.
    EXPECT_TRUE(info.info_mask & GU_SONG_SOFTWARE_MASK) << "ffmpeg names itself in ISFT";
}

}  // namespace
