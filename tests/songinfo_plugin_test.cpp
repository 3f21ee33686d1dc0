// Song info through both plug-ins' records: each set replaces the last,
// decplug answers what was set until the next open reads the file's tags,
// and encplug writes the last song info as the file's ID3v2 or ID3v1 tag.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "decstreamSupport.h"
#include "guID3Support.h"
#include "guTestSupport.h"
#include "guWave.h"

namespace {

using decstream::InputPlugin;

// The title bit is added to whatever mask holds, so each record carries at least a title. A mask
// of 0 leaves out both ID3v2 version bits, which is how the tests ask for an ID3v1 tag. strcpy has
// no bound, so a title must fit the record's array.
guSongInfoV2 songInfo(long mask, const char *title)
{
    guSongInfoV2 info;
    guInitSongInfoV2(&info);
    info.info_mask = mask | GU_SONG_TITLE_MASK;
    strcpy(info.title, title);
    return info;
}

// Each test gets a folder named after itself, so tests do not share files. Within one test, every
// encode call writes the same out.mp3 over the last one and hands back its bytes, so a test that
// needs the file later writes those bytes under another name.
class SongInfoPlugins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before a test loads a plug-in, so both see a UTF-8 locale whatever the caller's
        // environment says.
        setenv("LANG", "en_US.UTF-8", 1);
        dir_ = gutest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    guSongInfoV2 get(const guPluginRec &rec, void *inst)
    {
        guSongInfoV2 out;
        // Zeroed first, so a field the plug-in leaves alone compares as empty and not as stack
        // garbage.
        memset(&out, 0, sizeof(out));
        EXPECT_EQ(rec.get_song_info(inst, &out), 1);
        return out;
    }
    // An encplug file of a quarter second of silence, with the song info
    // set before open (and, when given, after it).
    std::string encode(const std::vector<guSongInfoV2> &before, const guSongInfoV2 *during, int *during_result)
    {
        InputPlugin enc(GU_ENCPLUG_PATH);
        const guPluginRec &rec = enc.rec();
        void *inst = rec.init_instance();
        rec.set_sample_rate(inst, 44100);
        rec.set_channel(inst, 2);
        // Each record is set in turn on one instance, so a list of two tests replacement. The loop
        // variable is a copy, which keeps the caller's list out of the plug-in's reach.
        for (guSongInfoV2 info : before) EXPECT_EQ(rec.set_song_info(inst, &info), 1);
        std::string path = dir_ + "/out.mp3";
        EXPECT_EQ(rec.open(inst, path.c_str()), 1);
        // A quarter second at 44100 Hz is 11025 samples per channel, so two channels need 22050
        // shorts; write is given that total, not the count per channel.
        std::vector<short> silence(2 * 11025, 0);
        rec.write(inst, silence.data(), (long)silence.size());
        // A caller that passes during must pass during_result as well, since it is written without
        // a check.
        if (during != nullptr) {
            guSongInfoV2 info = *during;
            *during_result = rec.set_song_info(inst, &info);
        }
        // The file is read back after close, because close is what appends an ID3v1 tag.
        EXPECT_EQ(rec.close(inst), 1);
        rec.free_instance(inst);
        return gutest::readFile(path);
    }
    std::string dir_;
};

TEST_F(SongInfoPlugins, DecplugAnswersWhatWasSetLast)
{
    InputPlugin dec(GU_DECPLUG_PATH);
    const guPluginRec &rec = dec.rec();
    void *inst = rec.init_instance();
    EXPECT_EQ(get(rec, inst).info_mask, 0);  // a new instance's blank tag
    guSongInfoV2 v23 = songInfo(GU_SONG_ID3V23_MASK | GU_SONG_ARTIST_MASK, "first");
    strcpy(v23.artist, "someone");
    guSongInfoV2 v24 = songInfo(GU_SONG_ID3V24_MASK, "second");
    guSongInfoV2 v1 = songInfo(0, "third");
    EXPECT_EQ(rec.set_song_info(inst, &v23), 1);
    EXPECT_EQ(rec.set_song_info(inst, &v24), 1);
    guSongInfoV2 out = get(rec, inst);
    EXPECT_EQ(out.info_mask, GU_SONG_ID3V24_MASK | GU_SONG_TITLE_MASK);  // no artist left over
    EXPECT_STREQ(out.title, "second");
    // Going from a record with a version bit to one without shows that the old bit is cleared, not
    // merged in.
    EXPECT_EQ(rec.set_song_info(inst, &v1), 1);
    out = get(rec, inst);
    EXPECT_EQ(out.info_mask, GU_SONG_TITLE_MASK);
    EXPECT_STREQ(out.title, "third");
    EXPECT_EQ(rec.set_song_info(inst, nullptr), 0);
    rec.free_instance(inst);
}

TEST_F(SongInfoPlugins, DecplugOpenReadsTheFileThenSetWins)
{
    std::string path = dir_ + "/v1.mp3";
    // No version bit here, so encode leaves an ID3v1 tag for decplug to find.
    guSongInfoV2 tagged = songInfo(GU_SONG_GENRE_MASK, "in the file");
    strcpy(tagged.genre, "Jazz");
    gutest::writeFile(path, encode({tagged}, nullptr, nullptr));
    InputPlugin dec(GU_DECPLUG_PATH);
    const guPluginRec &rec = dec.rec();
    void *inst = rec.init_instance();
    guSongInfoV2 before = songInfo(GU_SONG_ID3V23_MASK, "set before open");
    rec.set_song_info(inst, &before);
    ASSERT_EQ(rec.open(inst, path.c_str()), 1);
    guSongInfoV2 out = get(rec, inst);
    // The ID3v2.3 bit set before open must be gone: the mask now describes the file's ID3v1 tag
    // alone.
    EXPECT_EQ(out.info_mask, GU_SONG_TITLE_MASK | GU_SONG_GENRE_MASK);
    EXPECT_STREQ(out.title, "in the file");
    EXPECT_STREQ(out.genre, "Jazz");
    guSongInfoV2 after = songInfo(GU_SONG_ID3V23_MASK, "set after open");
    rec.set_song_info(inst, &after);
    out = get(rec, inst);
    EXPECT_EQ(out.info_mask, GU_SONG_ID3V23_MASK | GU_SONG_TITLE_MASK);
    EXPECT_STREQ(out.title, "set after open");
    rec.close(inst);
    rec.free_instance(inst);
}

TEST_F(SongInfoPlugins, EncplugWritesOnlyTheLastSongInfo)
{
    std::string v24 = encode({songInfo(GU_SONG_ID3V23_MASK, "old"), songInfo(GU_SONG_ID3V24_MASK, "new")}, nullptr,
                             nullptr);
    ASSERT_GT(v24.size(), 10u);
    // The byte after "ID3" is the tag's major version, 4 for ID3v2.4.
    EXPECT_EQ(v24.substr(0, 4), "ID3\x04");
    EXPECT_EQ(v24.find("o\0l\0d", 0), std::string::npos);
    EXPECT_NE(v24.substr(v24.size() - 128, 3), "TAG");  // no ID3v1 behind an ID3v2 tag

    std::string v1 = encode({songInfo(GU_SONG_ID3V24_MASK, "old"), songInfo(0, "new")}, nullptr, nullptr);
    EXPECT_NE(v1.substr(0, 3), "ID3");
    // An ID3v1 tag fills the last 128 bytes of a file, and its title follows "TAG" directly.
    EXPECT_EQ(v1.substr(v1.size() - 128, 6), "TAGnew");
}

TEST_F(SongInfoPlugins, EncplugWhileOpen)
{
    guSongInfoV2 late = songInfo(GU_SONG_ID3V24_MASK, "late");
    int result = -1;
    std::string with_v2 = encode({songInfo(GU_SONG_ID3V23_MASK, "early")}, &late, &result);
    EXPECT_EQ(result, 0);  // the ID3v2 tag is written already
    // The title is stored with two bytes per character. The length 9 is needed because the literal
    // holds zero bytes: five letters and the four zeros between them.
    EXPECT_NE(with_v2.find(std::string("e\0a\0r\0l\0y", 9)), std::string::npos);
    EXPECT_NE(with_v2.substr(with_v2.size() - 128, 3), "TAG");

    // With nothing set before open no ID3v2 tag is written, so the late record is still accepted.
    // It ends up as ID3v1 although its mask asks for ID3v2.4.
    std::string v1_only = encode({}, &late, &result);
    EXPECT_EQ(result, 1);  // it becomes the ID3v1 tag close appends
    EXPECT_EQ(v1_only.substr(v1_only.size() - 128, 7), "TAGlate");
}

TEST_F(SongInfoPlugins, BothAnswerTheirTagsAndNameGenreNumbers)
{
    InputPlugin enc(GU_ENCPLUG_PATH);
    const guPluginRec &rec = enc.rec();
    void *inst = rec.init_instance();
    guSongInfoV2 info = songInfo(GU_SONG_ID3V24_MASK | GU_SONG_GENRE_MASK, "t");
    // ID3 may give a genre as a number in brackets, and 17 is Rock. The plug-in is expected to
    // answer with the name, while the mask comes back unchanged.
    strcpy(info.genre, "(17)");
    rec.set_song_info(inst, &info);
    guSongInfoV2 out = get(rec, inst);
    EXPECT_EQ(out.info_mask, info.info_mask);
    EXPECT_STREQ(out.genre, "Rock");
    guSongInfoV2 v1 = songInfo(GU_SONG_GENRE_MASK, "t");
    strcpy(v1.genre, "Rock");
    rec.set_song_info(inst, &v1);
    out = get(rec, inst);
    EXPECT_EQ(out.info_mask, v1.info_mask);
    EXPECT_STREQ(out.genre, "Rock");
    rec.free_instance(inst);
}

// In a Japanese locale an ID3v1 tag holds Shift_JIS: song info with a text
// it cannot hold is refused by both plug-ins, before and after open, and
// leaves a blank tag; an ID3v2 tag takes it.
TEST_F(SongInfoPlugins, TextsTheID3v1CodeCannotHoldAreRefused)
{
    setenv("LANG", "ja_JP.UTF-8", 1);
    guSongInfoV2 cafe = songInfo(GU_SONG_ARTIST_MASK, "\xe6\x97\xa5");
    strcpy(cafe.artist, "Caf\xc3\xa9");
    for (const char *path : {GU_DECPLUG_PATH, GU_ENCPLUG_PATH}) {
        SCOPED_TRACE(path);
        InputPlugin plugin(path);
        const guPluginRec &rec = plugin.rec();
        void *inst = rec.init_instance();
        guSongInfoV2 first = songInfo(0, "first");
        EXPECT_EQ(rec.set_song_info(inst, &first), 1);
        guSongInfoV2 info = cafe;
        EXPECT_EQ(rec.set_song_info(inst, &info), 0);
        guSongInfoV2 kept = get(rec, inst);
        EXPECT_EQ(kept.info_mask, GU_SONG_TITLE_MASK) << "the refused set leaves the last one";
        EXPECT_STREQ(kept.title, "first");
        info.info_mask |= GU_SONG_ID3V23_MASK;
        EXPECT_EQ(rec.set_song_info(inst, &info), 1);
        EXPECT_STREQ(get(rec, inst).artist, "Caf\xc3\xa9");
        rec.free_instance(inst);
    }
    int result = -1;
    std::string file = encode({songInfo(0, "before")}, &cafe, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(file.substr(file.size() - 128, 9), "TAGbefore") << "the tag set before open";
}

}  // namespace
