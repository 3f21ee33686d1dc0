// Song-info and wave-info records: initialise, copy, compare and print, in
// both song-info layouts, texts that fill their fields included.
#include "guWave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "guBase.h"

namespace {

// Everything a print call writes to its stream.
template <typename Info, typename Show>
std::string shown(const Info *info, const char *prefix, Show show, int *result = nullptr)
{
    char *data = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&data, &size);
    int rc = show(info, prefix, fp);
    // open_memstream brings data and size up to date only on a flush or close, so the stream is
    // closed before either is read. The buffer then belongs to the caller and is freed once it has
    // been copied.
    fclose(fp);
    // Built from size, not up to the first NUL, so a stray NUL byte in the output would make the
    // comparison fail.
    std::string out(data, size);
    free(data);
    if (result != nullptr)
        *result = rc;
    return out;
}

std::string shownV2(const guSongInfoV2 *info, const char *prefix = nullptr)
{
    return shown(info, prefix, guShowSongInfoV2);
}

// Cuts the value to width - 1 characters and ends it with a NUL; bytes of the field beyond that
// NUL keep what they held. The "%s" keeps percent signs in the value as plain text.
void setText(char *field, size_t width, const char *value)
{
    snprintf(field, width, "%s", value);
}

// sizeof has to see the array member itself, which is why this is a macro: a function would
// receive a pointer and lose the width. The same SET thus fits genre in both layouts, 128 bytes in
// the first and 32 in the second.
#define SET(rec, field, value) setText((rec).field, sizeof((rec).field), value)

// A second-layout record with its numbers and printable texts filled with short, distinct values,
// so a field printed under the wrong label or in the wrong place shows up. Tests narrow info_mask
// or change single fields from here.
guSongInfoV2 fullV2()
{
    guSongInfoV2 r;
    guInitSongInfoV2(&r);
    // 0x1f7fff sets bits 0 to 14 and 16 to 20 and leaves 0x8000 clear. The tag version bit is
    // added on top; it must not affect compare or print.
    r.info_mask = 0x1f7fff | GU_SONG_ID3V23_MASK;
    r.track = 3;
    r.track_total = 12;
    r.disc = 1;
    r.disc_total = 2;
    r.tempo = 120;
    SET(r, title, "T");
    SET(r, artist, "Ar");
    SET(r, album, "Al");
    SET(r, genre, "G");
    SET(r, album_artist, "AA");
    SET(r, release, "2001");
    SET(r, copyright, "C");
    SET(r, engineer, "E");
    SET(r, publisher, "P");
    SET(r, composer, "Co");
    SET(r, software, "S");
    SET(r, lyricist, "L");
    SET(r, subject, "Su");
    SET(r, isrc, "I");
    SET(r, comment, "Cm");
    return r;
}

}  // namespace

TEST(guWaveInfo, InitAndCopy)
{
    guWaveInfo info;
    // Filled with junk first, so a field that the initialiser skips cannot pass by happening to be
    // zero.
    memset(&info, 0xab, sizeof info);
    ASSERT_EQ(guInitWaveInfo(&info), 1);
    EXPECT_STREQ(info.file_type, "");
    EXPECT_STREQ(info.file_desc, "");
    EXPECT_STREQ(info.file_filter, "");
    EXPECT_EQ(info.header_size, 0);
    EXPECT_EQ(info.bit_rate, 0);
    EXPECT_EQ(info.length, 0);
    EXPECT_EQ(info.samp_bit, 16);
    EXPECT_EQ(info.num_channel, 1);
    EXPECT_EQ(info.samp_rate, 8000.0);
    // The string check above is satisfied by a NUL in the first byte; this one shows that clearing
    // reaches byte 127 as well.
    EXPECT_EQ(info.file_desc[127], 0);

    snprintf(info.file_type, sizeof info.file_type, "wav");
    // This length needs more than 32 bits, so a copy that went through an int would lose its upper
    // part.
    info.length = 1234567890123L;
    guWaveInfo copy;
    ASSERT_EQ(guCopyWaveInfo(&copy, &info), 1);
    EXPECT_EQ(memcmp(&copy, &info, sizeof info), 0);
    // Copying a record onto itself is allowed and counts as success.
    EXPECT_EQ(guCopyWaveInfo(&copy, &copy), 1);
    EXPECT_EQ(guInitWaveInfo(nullptr), 0);
    EXPECT_EQ(guCopyWaveInfo(nullptr, &info), 0);
    EXPECT_EQ(guCopyWaveInfo(&copy, nullptr), 0);
}

TEST(guSongInfo, InitAndCopyTakeAllBytes)
{
    // Both layouts are laid over one block of GU_SONG_INFO_SIZE bytes, so the checks cover each
    // byte of it, whether or not a named field owns it.
    std::vector<unsigned char> block(GU_SONG_INFO_SIZE, 0xab), other(GU_SONG_INFO_SIZE);
    auto *v2 = reinterpret_cast<guSongInfoV2 *>(block.data());
    auto *v1 = reinterpret_cast<guSongInfo *>(block.data());
    ASSERT_EQ(guInitSongInfoV2(v2), 1);
    EXPECT_EQ(block, std::vector<unsigned char>(GU_SONG_INFO_SIZE, 0));
    // Filled again with a different value, otherwise the zeros left by the first initialiser would
    // let the second pass without doing anything.
    memset(block.data(), 0xcd, block.size());
    ASSERT_EQ(guInitSongInfo(v1), 1);
    EXPECT_EQ(block, std::vector<unsigned char>(GU_SONG_INFO_SIZE, 0));

    // Because 7 is odd, the low byte of i * 7 takes 256 different values before it repeats; i = 37
    // gives 259, stored as 3. A shifted or shortened copy therefore does not match.
    for (size_t i = 0; i < block.size(); i++)
        block[i] = (unsigned char)(i * 7);
    ASSERT_EQ(guCopySongInfoV2(reinterpret_cast<guSongInfoV2 *>(other.data()), v2), 1);
    EXPECT_EQ(other, block) << "reserved bytes and padding travel too";
    // Cleared so that the second copy has to produce the match itself.
    std::fill(other.begin(), other.end(), 0);
    ASSERT_EQ(guCopySongInfo(reinterpret_cast<guSongInfo *>(other.data()), v1), 1);
    EXPECT_EQ(other, block);

    EXPECT_EQ(guInitSongInfo(nullptr), 0);
    EXPECT_EQ(guInitSongInfoV2(nullptr), 0);
    EXPECT_EQ(guCopySongInfo(nullptr, v1), 0);
    EXPECT_EQ(guCopySongInfo(v1, nullptr), 0);
    EXPECT_EQ(guCopySongInfoV2(nullptr, v2), 0);
    EXPECT_EQ(guCopySongInfoV2(v2, nullptr), 0);
}

// The rule checked here: the low 12 bits of both masks must agree, and then only fields whose bit
// is set are compared, texts by case and up to their NUL.
TEST(guSongInfo, FirstLayoutCompare)
{
    struct Case {
        const char *what;
        long mask_a, mask_b;
        // A lambda that captures nothing converts to a plain function pointer, so each row can
        // carry its own edit of b.
        void (*change)(guSongInfo &b);
        int equal;
    };
    // In the last row 0x1002 and 0x8000002 both come to 2 under 0xfff, so the masks agree and only
    // the equal titles are compared. In the row on bytes after the NUL, "Title" ends at byte 5, so
    // the change at byte 100 goes unseen.
    const Case cases[] = {
        {"same", 0xfff, 0xfff, [](guSongInfo &) {}, 1},
        {"masks differ in 0x800 only", 0xfff, 0x7ff, [](guSongInfo &) {}, 0},
        {"source differs, bit set", 0x100, 0x100, [](guSongInfo &b) { SET(b, source, "y"); }, 0},
        {"source differs, bit clear", 0x0, 0x0, [](guSongInfo &b) { SET(b, source, "y"); }, 1},
        {"track differs", 0x1, 0x1, [](guSongInfo &b) { b.track = 4; }, 0},
        {"track differs, bit clear", 0x2, 0x2, [](guSongInfo &b) { b.track = 4; }, 1},
        {"case matters", 0x2, 0x2, [](guSongInfo &b) { SET(b, title, "TITLE"); }, 0},
        {"bytes after the NUL", 0x2, 0x2, [](guSongInfo &b) { b.title[100] = 'z'; }, 1},
        {"comment differs", 0x800, 0x800, [](guSongInfo &b) { SET(b, comment, "d"); }, 0},
        {"bits above 0xfff ignored", 0x1002, 0x8000002, [](guSongInfo &) {}, 1},
    };
    for (const Case &c : cases) {
        guSongInfo a;
        guInitSongInfo(&a);
        a.track = 3;
        SET(a, title, "Title");
        SET(a, source, "x");
        SET(a, comment, "c");
        // Copied after the fields are filled and before the masks are set, so a and b differ only
        // by what the row asks for.
        guSongInfo b = a;
        a.info_mask = c.mask_a;
        b.info_mask = c.mask_b;
        c.change(b);
        EXPECT_EQ(guEqSongInfo(&a, &b), c.equal) << c.what;
    }
    guSongInfo a;
    guInitSongInfo(&a);
    EXPECT_EQ(guEqSongInfo(&a, nullptr), 0);
    EXPECT_EQ(guEqSongInfo(nullptr, &a), 0);
    EXPECT_EQ(guEqSongInfo(&a, &a), 1);
}

// Each row starts from two equal full records, takes bits away from or adds them to either mask,
// and then edits b.
TEST(guSongInfo, SecondLayoutCompare)
{
    struct Case {
        const char *what;
        long add_a, add_b;  // extra bits on the full record's mask
        long drop_a, drop_b;
        void (*change)(guSongInfoV2 &b);
        int equal;
    };
    // Bits follow three patterns. For disc and tempo only the first record's bit decides: with it
    // clear, disc 1 against 9 is still equal. For most other fields the bits must agree and the
    // values are compared. For lyricist and ISRC the bits must agree but differing texts still
    // count as equal. Swapping the arguments can therefore change the answer.
    const Case cases[] = {
        {"same", 0, 0, 0, 0, [](guSongInfoV2 &) {}, 1},
        {"disc bit in b only", 0, 0, GU_SONG_DISC_MASK, 0, [](guSongInfoV2 &b) { b.disc = 9; }, 1},
        {"disc bit in a only, discs differ", 0, 0, 0, GU_SONG_DISC_MASK,
         [](guSongInfoV2 &b) { b.disc = 9; }, 0},
        {"disc bit in a only, discs equal", 0, 0, 0, GU_SONG_DISC_MASK, [](guSongInfoV2 &) {}, 1},
        {"tempo bit in b only", 0, 0, GU_SONG_TEMPO_MASK, 0, [](guSongInfoV2 &b) { b.tempo = 1; }, 1},
        {"disc total differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { b.disc_total = 7; }, 0},
        {"tempo differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { b.tempo = 90; }, 0},
        {"track total differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { b.track_total = 13; }, 0},
        {"track total bit in b only", 0, 0, GU_SONG_TRACK_TOTAL_MASK, 0, [](guSongInfoV2 &) {}, 0},
        {"lyricist differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { SET(b, lyricist, "other"); }, 1},
        {"isrc differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { SET(b, isrc, "other"); }, 1},
        {"lyricist bit in a only", 0, 0, 0, GU_SONG_LYRICIST_MASK, [](guSongInfoV2 &) {}, 0},
        {"isrc bit in b only", 0, 0, GU_SONG_ISRC_MASK, 0, [](guSongInfoV2 &) {}, 0},
        {"album artist differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { SET(b, album_artist, "x"); }, 0},
        {"composer differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { SET(b, composer, "x"); }, 0},
        {"publisher differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { SET(b, publisher, "x"); }, 0},
        {"album artist differs, bits clear", 0, 0, GU_SONG_ALBUM_ARTIST_MASK,
         GU_SONG_ALBUM_ARTIST_MASK, [](guSongInfoV2 &b) { SET(b, album_artist, "x"); }, 1},
        {"reserved bytes differ", 0, 0, 0, 0, [](guSongInfoV2 &b) { b.reserved[5] = 1; }, 1},
        {"genre differs", 0, 0, 0, 0, [](guSongInfoV2 &b) { SET(b, genre, "Rock"); }, 0},
        {"tag version bits ignored", GU_SONG_ID3V24_MASK, 0, 0, 0, [](guSongInfoV2 &) {}, 1},
    };
    for (const Case &c : cases) {
        guSongInfoV2 a = fullV2();
        guSongInfoV2 b = a;
        // The drop is applied last, so a bit named in both add and drop ends up clear.
        a.info_mask = (a.info_mask | c.add_a) & ~c.drop_a;
        b.info_mask = (b.info_mask | c.add_b) & ~c.drop_b;
        c.change(b);
        EXPECT_EQ(guEqSongInfoV2(&a, &b), c.equal) << c.what;
    }
    guSongInfoV2 a = fullV2();
    EXPECT_EQ(guEqSongInfoV2(&a, nullptr), 0);
    EXPECT_EQ(guEqSongInfoV2(nullptr, &a), 0);
}

// The order of lines is fixed by the print function, not by the order of the mask bits, and totals
// share the line of their number.
TEST(guSongInfo, PrintsFlaggedFieldsInOrder)
{
    guSongInfoV2 r = fullV2();
    EXPECT_EQ(shownV2(&r),
              "Title: T\nArtist: Ar\nAlbum Artist: AA\nAlbum: Al\nGenre: G\nRelease: 2001\n"
              "Track: 3 / 12\nDisc: 1 / 2\nTempo: 120\nComposer: Co\nCopyright: C\n"
              "Engineer: E\nISRC: I\nSoftware: S\nSubject: Su\nComment: Cm\n")
        << "publisher and lyricist are never printed";

    // The record stays full throughout, so a missing line is due to the mask alone. A total prints
    // only beside its own number: the track total bit alone gives nothing, while both track bits
    // give "Track: 3 / 12".
    struct Case {
        long mask;
        const char *out;
    } cases[] = {
        {GU_SONG_TRACK_TOTAL_MASK, ""},
        {GU_SONG_TRACK_MASK, "Track: 3\n"},
        {GU_SONG_TRACK_MASK | GU_SONG_TRACK_TOTAL_MASK, "Track: 3 / 12\n"},
        {GU_SONG_DISC_TOTAL_MASK, ""},
        {GU_SONG_DISC_MASK, "Disc: 1\n"},
        {GU_SONG_TEMPO_MASK | GU_SONG_SOURCE_MASK | GU_SONG_LYRICIST_MASK, "Tempo: 120\n"},
        {GU_SONG_COMMENT_MASK | GU_SONG_TITLE_MASK, "Title: T\nComment: Cm\n"},
    };
    for (const Case &c : cases) {
        r.info_mask = c.mask;
        EXPECT_EQ(shownV2(&r), c.out) << std::hex << c.mask;
    }
    // A negative track is printed as it stands and is not taken to mean that no track is set.
    r.track = -5;
    r.info_mask = GU_SONG_TRACK_MASK;
    EXPECT_EQ(shownV2(&r), "Track: -5\n");
}

TEST(guSongInfo, PrefixIsWrittenAsItIs)
{
    guSongInfoV2 r = fullV2();
    r.info_mask = GU_SONG_TITLE_MASK | GU_SONG_TRACK_MASK;
    EXPECT_EQ(shownV2(&r, "  "), "  Title: T\n  Track: 3\n");
    // The prefix must never serve as a format string: %s and %n would then read arguments that
    // were not passed, and %n would write through one. Here it comes out unchanged before each
    // line, with %% still two characters.
    EXPECT_EQ(shownV2(&r, "%s%n%d%%: "), "%s%n%d%%: Title: T\n%s%n%d%%: Track: 3\n");
    EXPECT_EQ(shownV2(&r, ""), "Title: T\nTrack: 3\n");
}

TEST(guSongInfo, EmptyMaskPrintsOnlyTheDebugLine)
{
    // Static, because the print callback is a plain function pointer and its lambda cannot capture
    // a local variable. It is cleared in case the test runs more than once in a process.
    static std::string lines;
    lines.clear();
    guSetPrintFunc([](const char *text) { lines += text; });
    guSetDebugLevel(10);
    guSongInfoV2 r = fullV2();
    r.info_mask = 0;
    int rc = 0;
    EXPECT_EQ(shown(&r, "  ", guShowSongInfoV2, &rc), "");
    EXPECT_EQ(rc, 1);
    // Neither bit belongs to a printed field, so the stream stays empty although the mask is not
    // zero. The debug line shows the mask in decimal: 33554432 + 32768 = 33587200.
    r.info_mask = 0x2000000 | 0x8000;
    EXPECT_EQ(shown(&r, "  ", guShowSongInfoV2, &rc), "");
    // The debug level and print function outlive this test, so both are reset before later tests
    // run.
    guSetDebugLevel(0);
    guSetPrintFunc(nullptr);
    EXPECT_NE(lines.find("guShowSongInfoV2"), std::string::npos) << lines;
    EXPECT_NE(lines.find("song_info->info_mask = 0\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("song_info->info_mask = 33587200\n"), std::string::npos) << lines;

    // A null record gives 0 even though the stream is null too, whereas an empty mask above gives
    // 1.
    EXPECT_EQ(guShowSongInfoV2(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(guShowSongInfo(nullptr, nullptr, nullptr), 0);
}

// One hundred characters fit the first layout's genre but not the second's, so the full text
// appears only if the print uses the first layout's widths. The source bit is set as well, to show
// that it adds no line.
TEST(guSongInfo, FirstLayoutPrintsItsOwnWidths)
{
    guSongInfo r;
    guInitSongInfo(&r);
    std::string genre(100, 'g');
    SET(r, genre, genre.c_str());
    SET(r, source, "never shown");
    r.info_mask = GU_SONG_GENRE_MASK | GU_SONG_SOURCE_MASK;
    EXPECT_EQ(shown(&r, "> ", guShowSongInfo), "> Genre: " + genre + "\n");

    guSongInfo b = r;
    // Index 99 is the last of the hundred letters, so everything before it is equal and the
    // compare has to go that far to find the difference.
    b.genre[99] = 'h';  // beyond the second layout's 32 bytes of genre
    EXPECT_EQ(guEqSongInfo(&r, &b), 0);
}

// A host may hand texts that fill their fields without a NUL, in a block of
// exactly the record's size: compare and print stay inside each field (the
// sanitizer build sees any read past the block).
TEST(guSongInfo, UnterminatedTextsStayInsideTheirFields)
{
    // Writes only letters from byte 12 on, starting with 'a' + 12 = 'm', so no text gets a NUL and
    // no newline slips in. The mask and numbers are set afterwards, over whatever the fill or
    // malloc left there.
    auto fill = [](unsigned char *block) {
        for (size_t i = 12; i < GU_SONG_INFO_SIZE; i++)
            block[i] = (unsigned char)('a' + i % 26);
    };
    {
        auto *a = static_cast<guSongInfoV2 *>(malloc(GU_SONG_INFO_SIZE));
        auto *b = static_cast<guSongInfoV2 *>(malloc(GU_SONG_INFO_SIZE));
        fill(reinterpret_cast<unsigned char *>(a));
        a->info_mask = 0x1f7fff;
        a->track = 1;
        a->track_total = 2;
        a->disc = 3;
        a->disc_total = 4;
        a->tempo = 5;
        // Copied once the numbers are in place, so both blocks agree in all their bytes before
        // single ones are changed.
        memcpy(b, a, GU_SONG_INFO_SIZE);
        EXPECT_EQ(guEqSongInfoV2(a, b), 1);
        // The same bytes read as the first layout: the low 12 bits of 0x1f7fff are all set, so
        // each first-layout field with a bit takes part, again with no NUL to stop at.
        EXPECT_EQ(guEqSongInfo(reinterpret_cast<guSongInfo *>(a), reinterpret_cast<guSongInfo *>(b)), 1);
        // The last byte of a full field counts, so the compare may not give up the final position
        // to an assumed NUL.
        b->comment[127] = '!';
        EXPECT_EQ(guEqSongInfoV2(a, b), 0);
        // Put back first, so that the padding byte is the only difference left and the result
        // shows that padding is ignored.
        b->comment[127] = a->comment[127];
        b->padding[0] = '!';
        EXPECT_EQ(guEqSongInfoV2(a, b), 1);

        std::string out = shownV2(a);
        size_t lines = 0, pos = 0;
        // Counts newlines, each search starting just past the last one found. As the filled texts
        // hold none, the count equals the number of printed fields, the same 16 that the full
        // record prints.
        for (size_t end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1)
            lines++;
        EXPECT_EQ(lines, 16u);
        // The expected text is built with an explicit width, since the field has no NUL to end it.
        // The newline straight after it shows that printing stopped at the field's edge and did
        // not run into the next field.
        EXPECT_NE(out.find("Genre: " + std::string(a->genre, 32) + "\n"), std::string::npos);
        EXPECT_NE(out.find("Comment: " + std::string(a->comment, 128) + "\n"), std::string::npos);
        EXPECT_NE(out.find("ISRC: " + std::string(a->isrc, 24) + "\n"), std::string::npos);
        EXPECT_NE(out.find("Album Artist: " + std::string(a->album_artist, 96) + "\n"),
                  std::string::npos);
        free(a);
        free(b);
    }
    {
        auto *a = static_cast<guSongInfo *>(malloc(GU_SONG_INFO_SIZE));
        auto *b = static_cast<guSongInfo *>(malloc(GU_SONG_INFO_SIZE));
        fill(reinterpret_cast<unsigned char *>(a));
        a->info_mask = 0xfff;
        a->track = 7;
        memcpy(b, a, GU_SONG_INFO_SIZE);
        EXPECT_EQ(guEqSongInfo(a, b), 1);
        // Byte 127 is the last of the first layout's genre, so the compare must cover the whole
        // field and not just the 32 bytes that the second layout gives it.
        b->genre[127] = '!';
        EXPECT_EQ(guEqSongInfo(a, b), 0);
        std::string out = shown(a, nullptr, guShowSongInfo);
        EXPECT_NE(out.find("Genre: " + std::string(a->genre, 128) + "\n"), std::string::npos);
        EXPECT_NE(out.find("Comment: " + std::string(a->comment, 128) + "\n"), std::string::npos);
        free(a);
        free(b);
    }
}
