// ID3v1 tags: fresh tags, the genre table, reading from and appending to
// files, and tags exchanged with mutagen in both directions.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"
#include "mpegCodec.h"

namespace {

const char kPython[] = "/usr/bin/python3";  // Debian's mutagen lives here

// Views the tag as raw memory, so one comparison covers all of its fields. The expected strings
// are 128 bytes long, so this also holds the struct to the size of a tag on disk.
std::string bytesOf(const mpegID3Tag &tag) { return std::string(reinterpret_cast<const char *>(&tag), sizeof(tag)); }

// An ID3v1 field that is full has no terminator, so the length is passed in. Zero bytes inside the
// field are kept and take part in comparisons.
std::string field(const char *p, size_t n) { return std::string(p, n); }

// Cuts first and pads second, so the result is exactly n bytes for a text of any length.
// sampleTag() relies on that when it copies 30 bytes out of the result. For example,
// padded("Tone", 30, '\0') gives 4 letters and 26 zero bytes.
std::string padded(const std::string &text, size_t n, char pad = ' ')
{
    std::string s = text.substr(0, n);
    s.resize(n, pad);
    return s;
}

TEST(ID3v1, FreshTag)
{
    mpegID3Tag tag;
    // The filler makes a byte that mpegInitID3Tag leaves untouched show up in the comparison
    // below.
    memset(&tag, 0x55, sizeof(tag));
    EXPECT_EQ(mpegInitID3Tag(&tag), 1);
    // The mark takes 3 bytes, the blank fields 30 + 30 + 30 + 4 + 30 = 124 and the genre 1, which
    // makes 128. Genre 148 is the number of "Unknown Genre", not zero, because 0 is "Blues".
    std::string expected = "TAG" + std::string(124, ' ') + std::string(1, (char)148);
    EXPECT_EQ(bytesOf(tag), expected);
    EXPECT_STREQ(mpegGetID3TagGenre(&tag), "Unknown Genre");
    EXPECT_EQ(mpegGetID3TagGenreNumber(&tag), MPEG_ID3_UNKNOWN_GENRE);
    EXPECT_EQ(mpegInitID3Tag(nullptr), 0);
}

TEST(ID3v1, GenreByNumber)
{
    // The numbers sit on both sides of the table's edges: 148 is the last with a name, while 149
    // and -1 are the first ones outside it and must give a null pointer, not the unknown name.
    struct {
        int number;
        const char *name;  // nullptr: none
    } cases[] = {{0, "Blues"},       {17, "Rock"},      {40, "Alt"},      {132, "BritPop"},
                 {133, "Afro-Punk"}, {134, "Polsk Punk"}, {147, "Synthpop"}, {148, "Unknown Genre"},
                 {149, nullptr},     {-1, nullptr},     {255, nullptr},   {1000, nullptr}};
    for (const auto &c : cases) {
        const char *name = mpegGetID3TagGenreString(c.number);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.number;
        } else {
            ASSERT_NE(name, nullptr) << c.number;
            EXPECT_STREQ(name, c.name);
        }
    }
    // Every number has a distinct name; 133 is one word.
    for (int i = 0; i < MPEG_ID3_NUM_GENRES; i++) {
        ASSERT_NE(mpegGetID3TagGenreString(i), nullptr) << i;
        // Comparing each name only with the lower numbers covers every pair once.
        for (int j = 0; j < i; j++) EXPECT_STRNE(mpegGetID3TagGenreString(i), mpegGetID3TagGenreString(j));
    }
    EXPECT_EQ(strchr(mpegGetID3TagGenreString(133), ' '), nullptr);
}

TEST(ID3v1, SetAndGetGenreNumber)
{
    // The stored value is expected both as the return value and in the genre byte. The
    // out-of-range inputs must be caught before they are narrowed to a byte: 256 would otherwise
    // become 0, which is "Blues", and -1 would become 255.
    struct {
        int in, stored;
    } cases[] = {{0, 0}, {17, 17}, {147, 147}, {148, 148}, {149, 148}, {200, 148}, {255, 148}, {-1, 148}, {256, 148}};
    for (const auto &c : cases) {
        mpegID3Tag tag;
        mpegInitID3Tag(&tag);
        EXPECT_EQ(mpegSetID3TagGenreNumber(&tag, c.in), c.stored) << c.in;
        EXPECT_EQ(tag.genre, c.stored) << c.in;
        EXPECT_EQ(mpegGetID3TagGenreNumber(&tag), c.stored);
    }
    // A genre byte from another program beyond the table reads as unknown.
    for (int byte : {149, 200, 255}) {
        mpegID3Tag tag;
        mpegInitID3Tag(&tag);
        // The byte is set directly because mpegSetID3TagGenreNumber would already have turned it
        // into 148, and the getters would never meet a value beyond the table.
        tag.genre = (unsigned char)byte;
        EXPECT_EQ(mpegGetID3TagGenreNumber(&tag), 148) << byte;
        EXPECT_STREQ(mpegGetID3TagGenre(&tag), "Unknown Genre") << byte;
    }
    // Only the setter reports a null tag as -1. The getters answer as they do for an unknown
    // genre, so their callers get a usable number and name.
    EXPECT_EQ(mpegSetID3TagGenreNumber(nullptr, 3), -1);
    EXPECT_EQ(mpegGetID3TagGenreNumber(nullptr), 148);
    EXPECT_STREQ(mpegGetID3TagGenre(nullptr), "Unknown Genre");
}

TEST(ID3v1, SetGenreByName)
{
    // Letter case is ignored, but the whole name has to match: "Rock " with its trailing space is
    // unknown. An unknown name is stored as 148 and is not treated as an error.
    struct {
        const char *name;
        int number;
    } cases[] = {{"rock", 17},          {"ROCK", 17},           {"Rock", 17},           {"classic rock", 1},
                 {"Unknown Genre", 148}, {"unknown genre", 148}, {"Not A Genre", 148},   {"", 148},
                 {"Rock ", 148},         {"rock & roll", 78},    {"jpop", 146},          {"BLUES", 0},
                 {"afro-punk", 133}};
    for (const auto &c : cases) {
        mpegID3Tag tag;
        mpegInitID3Tag(&tag);
        // No case expects 5, so a call that returns the right number without storing it still
        // fails the second check.
        tag.genre = 5;
        EXPECT_EQ(mpegSetID3TagGenre(&tag, c.name), c.number) << c.name;
        EXPECT_EQ(tag.genre, c.number) << c.name;
    }
    mpegID3Tag tag;
    mpegInitID3Tag(&tag);
    // A null name is an error, unlike the empty name above, which counts as unknown and gives 148.
    EXPECT_EQ(mpegSetID3TagGenre(&tag, nullptr), -1);
    EXPECT_EQ(mpegSetID3TagGenre(nullptr, "rock"), -1);
    EXPECT_EQ(tag.genre, 148);
}

// A recognisable tag: every field differs from a fresh one.
mpegID3Tag sampleTag()
{
    mpegID3Tag tag;
    mpegInitID3Tag(&tag);
    memcpy(tag.title, padded("Title", 30).data(), 30);
    memcpy(tag.artist, padded("Artist", 30).data(), 30);
    memcpy(tag.album, padded("Album", 30).data(), 30);
    memcpy(tag.year, "2001", 4);
    // This field is padded with zeros, not spaces, because ID3v1.1 recognises a track number in
    // byte 29 only when byte 28 is zero.
    memcpy(tag.comment, padded("Note", 30, '\0').data(), 30);
    tag.comment[29] = 7;  // ID3v1.1 track
    tag.genre = 17;
    return tag;
}

class TagFiles : public ::testing::Test {
protected:
    // The directory is requested under the running test's name, so the short file names used below
    // can repeat from test to test.
    void SetUp() override { dir = gutest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(TagFiles, ReadFromTheEnd)
{
    const std::string tag128 = bytesOf(sampleTag());
    // A tag counts only if it starts exactly 128 bytes before the end. In "TAG too early" ten
    // bytes follow the tag, so the last 128 bytes begin inside the title and show no mark.
    struct {
        const char *what;
        std::string contents;
        int result;
    } cases[] = {
        {"empty file", "", 0},
        {"shorter than a tag", tag128.substr(0, 100), 0},
        {"one byte short", tag128.substr(0, 127), 0},
        {"exactly a tag", tag128, 1},
        {"tag after audio", std::string(1000, '\xff') + tag128, 1},
        {"TAG too early", tag128 + std::string(10, '\0'), 0},
        {"no mark", std::string(300, 'x'), 0},
        {"lower-case mark", "tag" + tag128.substr(3), 0},
    };
    for (const auto &c : cases) {
        std::string p = path("t.mp3");
        gutest::writeFile(p, c.contents);
        FILE *fp = guOpenFile(p.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        mpegID3Tag tag;
        mpegInitID3Tag(&tag);
        // Taken before the read, so the failing cases can show that the caller's tag was not
        // partly overwritten.
        const std::string fresh = bytesOf(tag);
        EXPECT_EQ(mpegReadID3Tag(&tag, fp), c.result) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(bytesOf(tag), tag128) << c.what;
            EXPECT_EQ(guTellFile(fp), (long)c.contents.size()) << "left where the read ended";
        } else {
            EXPECT_EQ(bytesOf(tag), fresh) << c.what << ": the tag must stay as it was";
        }
        guCloseFile(fp);
    }
    EXPECT_EQ(mpegReadID3Tag(nullptr, stdin), 0);
    mpegID3Tag tag;
    EXPECT_EQ(mpegReadID3Tag(&tag, nullptr), 0);
}

TEST_F(TagFiles, ReadFromAPipeFindsNothing)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string tag128 = bytesOf(sampleTag());
    // With no reader yet, this write returns because a pipe buffers far more than 128 bytes.
    ASSERT_EQ(write(fds[1], tag128.data(), tag128.size()), (ssize_t)tag128.size());
    // Closing the write end gives the reader an end of file. While it stayed open, a read past the
    // 128 bytes would block forever.
    close(fds[1]);
    FILE *fp = fdopen(fds[0], "rb");
    ASSERT_NE(fp, nullptr);
    mpegID3Tag tag;
    mpegInitID3Tag(&tag);
    // A whole valid tag is waiting in the pipe, but a pipe cannot seek, so the place 128 bytes
    // before the end cannot be reached.
    EXPECT_EQ(mpegReadID3Tag(&tag, fp), 0);
    fclose(fp);
}

TEST_F(TagFiles, WriteAppendsAtTheEnd)
{
    std::string p = path("w.mp3");
    gutest::writeFile(p, "AUDIO");
    // The mode r+b allows writing and keeps the contents; wb would empty the file first.
    FILE *fp = guOpenFile(p.c_str(), "r+b");
    ASSERT_NE(fp, nullptr);
    mpegID3Tag tag = sampleTag();
    EXPECT_EQ(mpegWriteID3Tag(&tag, fp), 1);  // position at the start: still appended
    guCloseFile(fp);
    EXPECT_EQ(gutest::readFile(p), "AUDIO" + bytesOf(tag));
}

TEST_F(TagFiles, WriteMustBeginWithTheMark)
{
    // Two marks contain zero bytes, so they are copied below with memcpy and a fixed length of 3.
    // A string copy would stop at the first zero.
    const char *marks[] = {"TAX", "tag", "\0\0\0", "TA\0"};
    for (const char *mark : marks) {
        std::string p = path("m.mp3");
        gutest::writeFile(p, "AUDIO");
        FILE *fp = guOpenFile(p.c_str(), "r+b");
        ASSERT_NE(fp, nullptr);
        mpegID3Tag tag = sampleTag();
        memcpy(tag.tag, mark, 3);
        EXPECT_EQ(mpegWriteID3Tag(&tag, fp), 0) << mark;
        // Closing flushes the stream, so bytes wrongly left in its buffer would reach the file
        // before it is read back.
        guCloseFile(fp);
        EXPECT_EQ(gutest::readFile(p), "AUDIO") << "nothing written";
    }
    mpegID3Tag tag = sampleTag();
    EXPECT_EQ(mpegWriteID3Tag(nullptr, stdout), 0);
    EXPECT_EQ(mpegWriteID3Tag(&tag, nullptr), 0);
}

TEST_F(TagFiles, FailedWriteIsReported)
{
    std::string p = path("ro.mp3");
    gutest::writeFile(p, "AUDIO");
    // The stream is open for reading only, so the write itself fails.
    FILE *fp = guOpenFile(p.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    mpegID3Tag tag = sampleTag();
    EXPECT_EQ(mpegWriteID3Tag(&tag, fp), 0);
    guCloseFile(fp);
    // A full device: the buffered bytes fail when flushed.
    if (FILE *full = fopen("/dev/full", "wb")) {
        // The tag is smaller than the usual stdio buffer, so fwrite alone would report success
        // here. The result can be 0 only if the function flushes before it returns.
        EXPECT_EQ(mpegWriteID3Tag(&tag, full), 0);
        fclose(full);
    }
}

// An encoder writing to standard output appends its tag to a pipe.
TEST_F(TagFiles, WriteToAPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *fp = fdopen(fds[1], "wb");
    ASSERT_NE(fp, nullptr);
    mpegID3Tag tag = sampleTag();
    // Reading a tag needs a seek, but writing must do without one: on a pipe the tag goes out at
    // the current position and the call still succeeds.
    EXPECT_EQ(mpegWriteID3Tag(&tag, fp), 1);
    // This also closes fds[1], so it needs no close of its own.
    fclose(fp);
    // The buffer is larger than a tag, so surplus bytes would raise n above 128.
    char buf[256];
    ssize_t n = read(fds[0], buf, sizeof(buf));
    close(fds[0]);
    ASSERT_EQ(n, 128);
    EXPECT_EQ(std::string(buf, 128), bytesOf(tag));
}

// With -c the script itself takes the place of sys.argv[0], so the first element of args arrives
// as sys.argv[1].
gutest::CommandResult python(const std::string &script, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {kPython, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return gutest::runCommand(argv);
}

bool haveMutagen() { return python("import mutagen.id3", {}).status == 0; }

// mutagen writes the tag (from ID3v2 frames, its usual way) and we read it.
TEST_F(TagFiles, ReadsTagWrittenByMutagen)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is missing";
    // The v1=2 argument makes mutagen create an ID3v1 tag where the file has none. Its default
    // only updates one that already exists.
    const char *script = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TCON
t = ID3()
t.add(TIT2(encoding=0, text='A Title Longer Than Thirty Characters'))
t.add(TPE1(encoding=0, text='The Artist'))
t.add(TALB(encoding=0, text='Album'))
t.add(TDRC(encoding=0, text='1987'))
t.add(TRCK(encoding=0, text='9'))
t.add(TCON(encoding=0, text=sys.argv[2]))
t.save(sys.argv[1], v1=2)
)";
    struct {
        const char *genre;
        int number;
    } genres[] = {{"Rock", 17}, {"Afro-Punk", 133}, {"Synthpop", 147}};
    for (const auto &g : genres) {
        std::string p = path("mutagen.mp3");
        gutest::writeFile(p, std::string(2000, '\xff'));
        gutest::CommandResult r = python(script, {p, g.genre});
        ASSERT_EQ(r.status, 0) << r.err;
        FILE *fp = guOpenFile(p.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        mpegID3Tag tag;
        mpegInitID3Tag(&tag);
        ASSERT_EQ(mpegReadID3Tag(&tag, fp), 1);
        guCloseFile(fp);
        // The title has 37 characters and the field keeps the first 30, with no terminator.
        EXPECT_EQ(field(tag.title, 30), "A Title Longer Than Thirty Cha");
        // The zeros come from mutagen; a fresh tag holds spaces. Comparing all 30 bytes therefore
        // shows that the read replaced the whole field.
        EXPECT_EQ(field(tag.artist, 30), padded("The Artist", 30, '\0'));
        EXPECT_EQ(field(tag.album, 30), padded("Album", 30, '\0'));
        EXPECT_EQ(field(tag.year, 4), "1987");
        EXPECT_EQ(field(tag.comment, 29), std::string(29, '\0'));  // mutagen leaves it empty
        EXPECT_EQ(tag.comment[29], 9);
        EXPECT_EQ(mpegGetID3TagGenreNumber(&tag), g.number);
        EXPECT_STREQ(mpegGetID3TagGenre(&tag), g.genre);
    }
}

// A real MP3 from ffmpeg, with an ID3v2 tag in front and ID3v1 at the end.
TEST_F(TagFiles, ReadsTagWrittenByFfmpeg)
{
    if (!gutest::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
    std::string p = path("ffmpeg.mp3");
    // The sound is generated by ffmpeg's sine source, so no input file is needed. The -write_id3v1
    // option is required because the MP3 muxer writes only the ID3v2 tag by default.
    gutest::CommandResult r = gutest::runCommand(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-c:a",
         "libmp3lame", "-b:a", "64k", "-write_id3v1", "1", "-metadata", "title=Sine Title", "-metadata",
         "artist=Tone", "-metadata", "album=Alb", "-metadata", "date=2003", "-metadata",
         "comment=From ffmpeg", "-metadata", "track=5", "-metadata", "genre=Jazz", p});
    ASSERT_EQ(r.status, 0) << r.err;
    FILE *fp = guOpenFile(p.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    mpegID3Tag tag;
    mpegInitID3Tag(&tag);
    ASSERT_EQ(mpegReadID3Tag(&tag, fp), 1);
    guCloseFile(fp);
    EXPECT_EQ(field(tag.title, 30), padded("Sine Title", 30, '\0'));
    EXPECT_EQ(field(tag.artist, 30), padded("Tone", 30, '\0'));
    EXPECT_EQ(field(tag.album, 30), padded("Alb", 30, '\0'));
    EXPECT_EQ(field(tag.year, 4), "2003");
    // Only 29 bytes are compared as text, since the last byte of the comment carries the track: 11
    // letters, then 18 zeros.
    EXPECT_EQ(field(tag.comment, 29), padded("From ffmpeg", 29, '\0'));
    EXPECT_EQ(tag.comment[29], 5);
    EXPECT_STREQ(mpegGetID3TagGenre(&tag), "Jazz");
    EXPECT_EQ(tag.genre, 8);
}

// We append the tag and mutagen reads it back.
TEST_F(TagFiles, MutagenReadsOurTag)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is missing";
    // With no ID3v2 tag in the file, mutagen falls back to the ID3v1 tag at the end and presents
    // it as ID3v2 frames. A missing frame prints as a dash, so it shows up as a difference in the
    // output and not as a script error.
    const char *script = R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
for k in ('TIT2', 'TPE1', 'TALB', 'TDRC', 'TRCK', 'TCON'):
    print(k, t[k].text[0] if k in t else '-')
c = t.getall('COMM')
print('COMM', c[0].text[0] if c else '-')
)";
    struct {
        int genre;
        const char *name;
    } genres[] = {{17, "Rock"}, {133, "Afro-Punk"}, {0, "Blues"}};
    for (const auto &g : genres) {
        std::string p = path("ours.mp3");
        // The file is rewritten for each genre because mpegWriteID3Tag appends; otherwise the tags
        // would pile up.
        gutest::writeFile(p, std::string(3000, '\xff'));
        FILE *fp = guOpenFile(p.c_str(), "r+b");
        ASSERT_NE(fp, nullptr);
        mpegID3Tag tag = sampleTag();
        mpegSetID3TagGenreNumber(&tag, g.genre);
        ASSERT_EQ(mpegWriteID3Tag(&tag, fp), 1);
        guCloseFile(fp);
        gutest::CommandResult r = python(script, {p});
        ASSERT_EQ(r.status, 0) << r.err;
        // Title, artist and album were padded with spaces, and mutagen strips them. TRCK 7 comes
        // from the last byte of the comment field.
        std::string expected = "TIT2 Title\nTPE1 Artist\nTALB Album\nTDRC 2001\nTRCK 7\nTCON " +
                               std::string(g.name) + "\nCOMM Note\n";
        EXPECT_EQ(r.out, expected);
    }
}

// Our table against mutagen's: the same names but for the four entries
// where this family's list has always had its own spelling.
TEST(ID3v1, GenreTableAgreesWithMutagen)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is missing";
    // The slice stops at 149 names, so entries that mutagen lists beyond number 148 do not matter.
    gutest::CommandResult r = python("import mutagen._constants as c\nfor g in c.GENRES[:149]: print(g)\n", {});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> theirs;
    size_t start = 0;
    // Each name ends in a newline, so the loop also collects the last one and stops when no
    // newline is left.
    for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        theirs.push_back(r.out.substr(start, nl - start));
    // Checked before the loop, which indexes theirs by our genre numbers.
    ASSERT_EQ(theirs.size(), 149u);
    for (int i = 0; i < MPEG_ID3_NUM_GENRES; i++) {
        if (i == 40 || i == 81 || i == 85 || i == 148) continue;  // Alt, Folk/Rock, Bebob, Unknown Genre
        EXPECT_EQ(mpegGetID3TagGenreString(i), theirs[i]) << i;
    }
}

}  // namespace
