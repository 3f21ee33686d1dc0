// 2.4 tags whose frame sizes some writers put as plain 32-bit numbers, not
// sync-safe ones: such a tag is read with plain sizes throughout when only
// they walk its frame list cleanly, by the library as by guhost info and
// mutagen; tags that walk cleanly sync-safe read sync-safe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guID3.h"
#include "guID3Support.h"
#include "guTestSupport.h"
#include "guWave.h"
#include "mpegFixtures.h"

using namespace gutest;

namespace {

bool haveMutagen()
{
    return runCommand({"/usr/bin/python3", "-c", "import mutagen"}).status == 0;
}

// A 2.4 frame with its size written as a plain big-endian number.
std::string plainFrame(const std::string &id, const std::string &body, int flag2 = 0)
{
    return id + be32((long)body.size()) + std::string(1, '\0') + std::string(1, (char)flag2) + body;
}

std::string letters(size_t n, char first = 'A')
{
    std::string s;
    for (size_t i = 0; i < n; i++) s += (char)(first + i % 26);
    return s;
}

// Reads the tag at the start of path; *kept tells whether every frame kept
// its file position (the tag held as the file has it).
std::vector<std::string> readWithUs(const std::string &path, bool *kept = nullptr)
{
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == NULL) return {};
    Root r;
    EXPECT_GT(guReadID3Header(&r.h, fp), 0);
    fclose(fp);
    if (kept != nullptr) {
        *kept = r.h.child != NULL;
        for (guChunk *c = r.h.child; c != NULL; c = c->next) *kept = *kept && c->offset >= 0;
    }
    return dumpTag(&r.h);
}

// The title of the fixture: 299 capitals, so that the TIT2 size read
// sync-safe (172) lands inside it on four bytes that look like a frame id.
const std::string kTitle = letters(299);

// The tag a writer of plain sizes puts before the audio, byte by byte.
const std::string kPlainTag = std::string("ID3\x04\x00\x00", 6) + std::string("\x00\x00\x02\x57", 4) + // size 343
                              "TIT2" + std::string("\x00\x00\x01\x2C", 4) + // 300 plain; 172 sync-safe
                              std::string("\x00\x00", 2) + std::string(1, '\0') + kTitle + // flags, Latin-1
                              "TPE1" + std::string("\x00\x00\x00\x07", 4) + std::string("\x00\x00", 2) +
                              std::string(1, '\0') + "Artist" +
                              "TALB" + std::string("\x00\x00\x00\x06", 4) + std::string("\x00\x00", 2) +
                              std::string(1, '\0') + "Album";

TEST(ID3PlainSizes, TagBeforeLameAudioReadsEveryFrame)
{
    ASSERT_EQ(kPlainTag.size(), 353u);
    if (!haveProgram("lame")) GTEST_SKIP() << "lame is not installed";
    std::string dir = scratchDir("id3_plain_sizes");
    std::string mp3 = lameEncode(dir, "a.mp3", writeTestWav(dir, "a", 44100, 2, 0.5), {"-b", "128"});
    ASSERT_FALSE(mp3.empty());
    std::string path = dir + "/plain.mp3";
    writeFile(path, kPlainTag + readFile(mp3));
    const std::vector<std::string> frames = {"version=2.4", "TALB enc=0 text=Album", "TIT2 enc=0 text=" + kTitle,
                                             "TPE1 enc=0 text=Artist"};
    bool kept = true;
    EXPECT_EQ(readWithUs(path, &kept), frames);
    EXPECT_FALSE(kept);  // the sizes are held sync-safe: a rewrite writes the tag whole
    if (haveMutagen()) {
        EXPECT_EQ(mutagenDump(path), frames);
    }

    CommandResult r = runCommand({GU_GUHOST_PATH, "info", path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string title = kTitle.substr(0, sizeof(guSongInfoV2::title) - 1);
    size_t at = r.out.find("tag: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), "tag: id3v2.4\ntitle: " + title + "\nartist: Artist\nalbum: Album\n");
    // and the audio behind the tag is found as in the file without it
    CommandResult bare = runCommand({GU_GUHOST_PATH, "info", mp3});
    EXPECT_EQ(r.out.substr(0, at), bare.out.substr(0, bare.out.find("tag: ")));
}

struct SizeCase {
    const char *name;
    std::string body;                 // the tag's frames and padding
    std::vector<std::string> frames;  // what is read, after the version line
    bool kept;                        // the frames keep their file positions
    bool mutagen;                     // mutagen reads the same frames
};

std::vector<SizeCase> sizeCases()
{
    const std::string title200 = std::string(1, '\0') + std::string(199, 'T');  // 00 00 01 48 sync-safe
    // a TALB body that, read sync-safe, runs to the tag's end, and holds at
    // 338, where the TIT2 size read plain (0x148) lands, a TPE1 header whose
    // plain size runs to the tag's end too: both walks fit (its zeros show
    // as text separators)
    const std::string decoy =
        std::string(1, '\0') + std::string(117, 'a') + plainFrame("TPE1", std::string(2, 'p'));
    // UTF-16 big-endian text: a size read sync-safe lands on a zero byte of it
    std::string be = "\x01\xFE\xFF";
    for (char c : letters(149)) be += std::string(1, '\0') + c;
    const std::string dli = syncSafe(300) + unsynchronised(std::string(1, '\0') + std::string(150, '\xFF') +
                                                           std::string(149, 'u'));
    std::string yDiaereses;  // 0xFF in Latin-1, as UTF-8
    for (int i = 0; i < 150; i++) yDiaereses += "\xC3\xBF";
    const std::string junk = std::string("junk", 4);
    return {
        {"plain sizes all below 128: the same either way",
         plainFrame("TIT2", std::string("\x00Title", 6)) + plainFrame("TPE1", std::string("\x00" "Artist", 7)) +
             std::string(20, '\0'),
         {"TIT2 enc=0 text=Title", "TPE1 enc=0 text=Artist"}, true, true},
        {"sync-safe sizes whose plain reading walks too",
         frame24("TIT2", title200) + frame24("TALB", decoy),
         {"TALB enc=0 text=" + std::string(117, 'a') + "TPE1|||\x02||pp",
          "TIT2 enc=0 text=" + std::string(199, 'T')},
         true, false},
        {"plain sizes of several long frames, some with a byte of 0x80 or more",
         plainFrame("TIT2", std::string(1, '\0') + letters(299)) +     // 00 00 01 2C
             plainFrame("TPE1", std::string(1, '\0') + letters(199, 'B')) +  // 00 00 00 C8
             plainFrame("TALB", std::string(1, '\0') + letters(149, 'C')) +  // 00 00 00 96
             plainFrame("COMM", std::string("\x00" "eng" "\x00", 5) + letters(140)) +  // 00 00 00 91
             std::string(30, '\0'),
         {"COMM enc=0 lang=eng desc= text=" + letters(140), "TALB enc=0 text=" + letters(149, 'C'),
          "TIT2 enc=0 text=" + letters(299), "TPE1 enc=0 text=" + letters(199, 'B')},
         false, true},
        {"plain sizes, a UTF-16 title that a sync-safe size enters on a zero byte",
         plainFrame("TIT2", be) + plainFrame("TPE1", std::string("\x00" "Artist", 7)),
         {"TIT2 enc=1 text=" + letters(149), "TPE1 enc=0 text=Artist"}, false, true},
        {"plain sizes, a frame unsynchronised with a data length indicator",
         plainFrame("TIT2", dli, 0x03) + plainFrame("TALB", std::string(1, '\0') + letters(130)),
         {"TALB enc=0 text=" + letters(130), "TIT2 enc=0 text=" + yDiaereses + std::string(149, 'u')},
         false, true},
        {"plain sizes, junk after the frames: neither walk fits",
         plainFrame("TIT2", std::string(1, '\0') + std::string(299, 'x')) +
             plainFrame("TPE1", std::string("\x00" "Artist", 7)) + junk,
         {"TIT2 enc=0 text=" + std::string(299, 'x'), "TPE1 enc=0 text=Artist"}, false, false},
        {"sync-safe sizes, a damaged id: neither walk fits",
         frame24("TIT2", title200) + frame24("tit2", std::string("\x00t", 2)) +
             frame24("TALB", std::string("\x00" "Album", 6)),
         {"TALB enc=0 text=Album", "TIT2 enc=0 text=" + std::string(199, 'T'), "tit2 (no body)"}, true, false},
    };
}

TEST(ID3PlainSizes, SizesReadPerTag)
{
    std::string dir = scratchDir("id3_plain_size_table");
    bool mutagen = haveMutagen();
    for (const SizeCase &c : sizeCases()) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/tag.mp3";
        writeFile(path, id3Tag(4, 0, c.body) + std::string(16, '\0'));
        std::vector<std::string> frames = {"version=2.4"};
        frames.insert(frames.end(), c.frames.begin(), c.frames.end());
        bool kept = !c.kept;
        EXPECT_EQ(readWithUs(path, &kept), frames);
        EXPECT_EQ(kept, c.kept);
        if (mutagen && c.mutagen) {
            EXPECT_EQ(mutagenDump(path), frames);
        }
    }
}

// An extended header before plain sizes: the walk starts behind it.
TEST(ID3PlainSizes, PlainSizesBehindAnExtendedHeader)
{
    std::string body = syncSafe(6) + std::string("\x01\x00", 2) +  // extended header: 6 bytes, no flags
                       plainFrame("TIT2", std::string(1, '\0') + kTitle) +
                       plainFrame("TPE1", std::string("\x00" "Artist", 7));
    File f(id3Tag(4, GU_ID3_TAG_FLAG_EXTENDED, body));
    Root r;
    ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
    EXPECT_EQ(dumpTag(&r.h),
              (std::vector<std::string>{"version=2.4", "TIT2 enc=0 text=" + kTitle, "TPE1 enc=0 text=Artist"}));
}

}  // namespace
