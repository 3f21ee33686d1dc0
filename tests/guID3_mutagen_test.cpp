// ID3v2 tags against an independent implementation: tags mutagen writes are
// read here with the same frames and texts, tags written here are read by
// mutagen the same way, and hand-made fixtures read alike in both.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "guBase.h"
#include "guDebugCapture.h"
#include "guID3.h"
#include "guID3Support.h"
#include "guTestSupport.h"
#include "mpegFixtures.h"

using namespace gutest;

namespace {

// The import runs in this one interpreter, so a mutagen installed for another Python does not
// count and the tests skip.
bool haveMutagen()
{
    return runCommand({"/usr/bin/python3", "-c", "import mutagen"}).status == 0;
}

// Gives the dump lines that are compared with mutagenDump. A file that won't open gives an empty
// list and leaves *result untouched.
std::vector<std::string> readWithUs(const std::string &path, long *result = nullptr)
{
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == NULL) return {};
    Root r;
    long n = guReadID3Header(&r.h, fp);
    if (result) *result = n;
    fclose(fp);
    return dumpTag(&r.h);
}

// The audio goes wherever the tag writer left the file position, so it lands directly behind the
// tag. A failed open ends only this helper; the calling test goes on.
void writeWithUs(guID3Header *h, const std::string &path, const std::string &audio = "")
{
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_GT(guWriteID3Header(h, fp), 0);
    fwrite(audio.data(), 1, audio.size(), fp);
    fclose(fp);
}

// Takes ASCII only, since each character becomes itself plus a zero byte. "Front" gives 2 bytes of
// mark, 10 of text and 2 of terminator, 14 in all.
std::string utf16leWithMark(const std::string &ascii)
{
    std::string s = "\xFF\xFE";
    for (char c : ascii) s += std::string(1, c) + '\0';
    return s + std::string(2, '\0');
}

// Fills the picture fields directly and then reports their total as the content size. The
// description must arrive with its mark and terminator, because description_len counts them as
// frame content.
void setPicture(guID3Header *root, guID3Frame *frame, const std::string &desc_raw, const std::string &data)
{
    guID3MimeDataFrame *m = (guID3MimeDataFrame *)frame;
    // Version 2.2 pictures carry a fixed three-letter format where later versions have a
    // NUL-terminated MIME type.
    bool pic = root->version == 2;
    m->encoding = 1;
    if (pic) {
        memcpy(m->format, "PNG", 3);
    } else {
        // The array size includes the NUL, so mime_type_len is 10 for the nine letters, and the
        // terminator counts as part of the frame. The byte set after it lies outside that length.
        const char mime[] = "image/png";
        m->mime_type = (unsigned char *)xguMalloc(sizeof mime + 1);
        memcpy(m->mime_type, mime, sizeof mime);
        m->mime_type[sizeof mime] = 0;
        m->mime_type_len = (long)sizeof mime;
    }
    m->data_type = 3;
    // Two zero bytes follow the description outside its counted length, enough to end a UTF-16
    // text.
    m->description = (unsigned char *)xguMalloc((long)desc_raw.size() + 2);
    memcpy(m->description, desc_raw.data(), desc_raw.size());
    m->description[desc_raw.size()] = m->description[desc_raw.size() + 1] = 0;
    m->description_len = (long)desc_raw.size();
    m->data = (unsigned char *)xguMalloc((long)data.size() + 1);
    memcpy(m->data, data.data(), data.size());
    m->data_size = (long)data.size();
    // The sum must cover every field. With the "Front" description and 8 data bytes, a 2.3 frame
    // has 1 + 10 + 1 + 14 + 8 = 34 bytes, and a 2.2 frame has 27.
    long size = 1 + (pic ? 3 : (long)m->mime_type_len) + 1 + (long)m->description_len + (long)m->data_size;
    guSetID3FrameContentSize(frame, size, 1);
}

// mutagen always reads 2.2 frames under their 2.3 ids
std::vector<std::string> withV23Ids(std::vector<std::string> lines)
{
    static const char *extra[][2] = {{"TXX", "TXXX"}, {"PIC", "APIC"}, {"COM", "COMM"}};
    guID3Header v23;
    // This root only serves the id lookup and gets no frames.
    guInitID3Header(&v23, 3, 0);
    for (std::string &l : lines) {
        size_t sp = l.find(' ');
        std::string id = l.substr(0, sp);
        // Ids that don't have three letters are already in the later form and stay as they are.
        if (id.size() != 3) continue;
        const char *to = guGetID3CurrentVersionTypeId(&v23, id.c_str());
        // These pairs override whatever the version table answered for the same id.
        for (auto &e : extra)
            if (id == e[0]) to = e[1];
        if (to != nullptr) l = to + l.substr(sp);
    }
    // Renaming changes the order: TT2 sorts after TRK, but TIT2 sorts before TRCK. The first line
    // is not a frame and stays on top, so the list must hold at least that line.
    std::sort(lines.begin() + 1, lines.end());
    return lines;
}

// The two percent marks are filled in by specFor. The picture data holds FF 00 and FF FF pairs, so
// a reader that wrongly undoes unsynchronisation would change it.
const char *kSpec = R"({"padding": 200, "frames": [
  {"id": "TIT2", "encoding": 0, "text": "Héllo wörld"},
  {"id": "TPE1", "encoding": 1, "text": "Ärtist ✓ 𝄞"},
  {"id": "TALB", "encoding": %ALB%, "text": "Album 日本語"},
  {"id": "TCON", "encoding": %CON%, "text": "Rock"},
  {"id": "TRCK", "encoding": 0, "text": "3/12"},
  {"id": "TDRC", "encoding": 0, "text": "2001"},
  {"id": "COMM", "encoding": 1, "lang": "deu", "desc": "Beschreibung", "text": "Kommentar ß"},
  {"id": "TXXX", "encoding": 1, "desc": "key", "text": "välue"},
  {"id": "APIC", "encoding": 1, "mime": "image/png", "type": 3, "desc": "Cover ü",
   "data": "89504e470d0a1a0a00ff00ff00e0ffff"}
]})";

// Both placeholders must be present in the text, each five characters long; a failed find would
// make replace throw.
std::string specFor(int version)
{
    std::string s = kSpec;
    // 2.4 may carry UTF-16BE (2) and UTF-8 (3); 2.3 only 0 and 1
    s.replace(s.find("%ALB%"), 5, version == 4 ? "2" : "1");
    s.replace(s.find("%CON%"), 5, version == 4 ? "3" : "0");
    return s;
}

}  // namespace

TEST(ID3Mutagen, TagsMutagenWritesReadTheSame)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    std::string dir = scratchDir("id3_mutagen_read");
    for (int version : {3, 4}) {
        std::string path = dir + "/m" + std::to_string(version) + ".mp3";
        ASSERT_TRUE(mutagenWrite(path, version, specFor(version)));
        std::vector<std::string> theirs = mutagenDump(path);
        // One heading line plus nine frames make ten lines, so two equally incomplete dumps can't
        // pass as a match.
        ASSERT_GT(theirs.size(), 9u) << version;
        long n = 0;
        EXPECT_EQ(readWithUs(path, &n), theirs) << version;
        EXPECT_EQ(n, (long)readFile(path).size());  // padding included
        // and what we write back of it reads the same in mutagen
        FILE *fp = fopen(path.c_str(), "rb");
        Root r;
        // readWithUs hands back only text lines, so the tag is read once more to have a tree to
        // write.
        ASSERT_GT(guReadID3Header(&r.h, fp), 0);
        fclose(fp);
        std::string back = dir + "/back" + std::to_string(version) + ".mp3";
        writeWithUs(&r.h, back);
        EXPECT_EQ(mutagenDump(back), theirs) << version;
        EXPECT_EQ(readFile(back), readFile(path)) << version;  // byte for byte
    }
}

TEST(ID3Mutagen, TagsWeWriteReadTheSameInMutagen)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    std::string dir = scratchDir("id3_mutagen_write");
    for (int version : {2, 3, 4}) {
        Root r;
        ASSERT_EQ(guInitID3Header(&r.h, version, 0), 1);
        // The ids are given in their later form, and the last argument 1 has them turned into
        // those of the root's version, so TIT2 becomes TT2 in a 2.2 tag. Calls with 0 name the
        // version's own id themselves.
        setFrameText(&r.h, guAppendID3Frame(&r.h, "TIT2", 1), 0, "Tïtle");
        setFrameText(&r.h, guAppendID3Frame(&r.h, "TPE1", 1), 1, "Ärtist 𝄞");
        setFrameText(&r.h, guAppendID3Frame(&r.h, "TALB", 1), 1, "Album 日本", "", true);
        setFrameText(&r.h, guAppendID3Frame(&r.h, "TCON", 1), version == 4 ? 3 : 0, "Jazz");
        setFrameText(&r.h, guAppendID3Frame(&r.h, "TRCK", 1), 0, "5/9");
        setFrameText(&r.h, guAppendID3Frame(&r.h, "TYER", 1), 0, "1999");
        setFrameText(&r.h, guAppendID3Frame(&r.h, "TSRC", 1), 0, "USABC9900001");
        setFrameText(&r.h, guAppendID3Frame(&r.h, "COMM", 1), 1, "A comment", "desc");
        setFrameText(&r.h, guAppendID3Frame(&r.h, version == 2 ? "TXX" : "TXXX", 0), 0, "v", "k");
        setPicture(&r.h, guAppendID3Frame(&r.h, version == 2 ? "PIC" : "APIC", 0),
                   utf16leWithMark("Front"), std::string("\x89PNG\xFF\x00\xFF\xE0", 8));
        guAppendID3Frame(&r.h, "TPUB", 1);  // left empty: must not be written
        std::string path = dir + "/w" + std::to_string(version) + ".mp3";
        writeWithUs(&r.h, path, std::string("\xFF\xFB\x90\x00", 4));
        std::vector<std::string> ours = dumpTag(&r.h);
        // The empty TPUB frame is still in the tree but not in the file, so its line has to go
        // before the dumps are compared.
        ours.erase(std::remove_if(ours.begin(), ours.end(),
                                  [](const std::string &l) { return l.rfind("TPB", 0) == 0 || l.rfind("TPUB", 0) == 0; }),
                   ours.end());
        EXPECT_EQ(mutagenDump(path), withV23Ids(ours)) << version;
        // The 4 is the audio written behind the tag. The rest must be exactly the root's size, so
        // the skipped empty frame may not be counted there.
        EXPECT_EQ((long)readFile(path).size(), guGetID3HeaderSize(&r.h) + 4);
        // and we read our own file back the same
        EXPECT_EQ(readWithUs(path), ours) << version;
    }
}

TEST(ID3Mutagen, HandMadeFixturesReadAlike)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    std::string dir = scratchDir("id3_mutagen_fixtures");
    // Both texts carry encoding byte 1, and only the mark tells the byte order: FF FE here, FE FF
    // in the next one.
    std::string le("\x01\xFF\xFE" "A\0r\0t\0", 9);
    std::string be = std::string("\x01\xFE\xFF\0B\0e", 7);
    // Sizes are set by hand where versions differ. In unsync23 the size 4 counts 00 FF E1 FF,
    // although six bytes lie in the file. In dli24 the size 9 counts the four length bytes and
    // five stuffed bytes, and the length 4 is what remains after undoing. The extended header size
    // 6 leaves out its own four bytes in 2.3 and includes them in 2.4.
    std::vector<std::pair<std::string, std::string>> fixtures = {
        {"v22", id3Tag(2, 0, frame22("TT2", std::string("\x00Title", 6)) + frame22("TP1", le) +
                                 frame22("TAL", be) +
                                 frame22("COM", std::string("\x00", 1) + "eng" + "d" + std::string(1, '\0') + "note") +
                                 std::string(16, '\0'))},
        // "\xFF\xE1\xFF" stuffed before E1, and after the closing 0xFF that
        // meets the next frame's id: both stuffing bytes fall inside the frame
        {"unsync23", id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC,
                            "TIT2" + be32(4) + std::string(2, '\0') +
                                std::string("\x00\xFF\x00\xE1\xFF\x00", 6) +
                                frame23("TALB", std::string("\x00" "Alb", 4)))},
        {"ext23", id3Tag(3, GU_ID3_TAG_FLAG_EXTENDED, be32(6) + std::string(6, '\0') +
                                                          frame23("TIT2", std::string("\x00Ttl", 4)))},
        {"ext24", id3Tag(4, GU_ID3_TAG_FLAG_EXTENDED, syncSafe(6) + "\x01" + std::string(1, '\0') +
                                                          frame24("TIT2", std::string("\x03Ttl", 4)))},
        {"dli24", id3Tag(4, 0, "TIT2" + syncSafe(9) + std::string("\x00\x03", 2) + syncSafe(4) +
                                   std::string("\x00\xFF\x00\xE0Z", 5) +
                                   frame24("TPE1", std::string("\x03Me", 3)))},
        {"be_bom", id3Tag(3, 0, frame23("TIT2", be) + frame23("TPE1", le))},
    };
    for (auto &fx : fixtures) {
        std::string path = dir + "/" + fx.first + ".mp3";
        // zeros after the tag: mutagen reads a whole tag's size after an
        // extended header, so the file must hold that much
        writeFile(path, fx.second + std::string(16, '\0'));
        std::vector<std::string> theirs = mutagenDump(path);
        ASSERT_GT(theirs.size(), 1u) << fx.first;
        long n = 0;
        EXPECT_EQ(withV23Ids(readWithUs(path, &n)), theirs) << fx.first;
        // The zeros appended to the file must not count, while the sixteen inside the v22 tag
        // must.
        EXPECT_EQ(n, (long)fx.second.size()) << fx.first;
    }
}

namespace {

// Writes a read tree back over the tag it came from, as an editor that
// rewrites in place does: edit changes the tree first (none: NULL), then the
// frames go out through the child writer with the rewrite flag, zeros up to
// the tag's old end and the tag header with the old size.  Gives what the
// child writer reported; *skipped tells whether it passed over any frame.
long rewriteInPlace(const std::string &path, bool *skipped, const std::function<void(guID3Header *)> &edit = nullptr)
{
    FILE *fp = fopen(path.c_str(), "r+b");
    if (fp == NULL) return -1;
    Root r;
    long size = guReadID3Header(&r.h, fp);
    long body = r.h.header.size;
    long n = -1;
    if (size > 0 && fseek(fp, 10, SEEK_SET) == 0) {
        if (edit) edit(&r.h);
        DebugCapture trace(10);
        n = guWriteID3ChildFrame(&r.h, 0, 1, 1, NULL, fp);
        *skipped = trace.has("rewrite not required");
        long end = ftell(fp);
        EXPECT_LE(end, size);  // the audio after the tag is not touched
        if (end < size) {
            EXPECT_EQ(guWriteID3ContentRest(NULL, 0, size - end, 0, 0, fp), size - end);
        }
        rewind(fp);
        unsigned char head[6] = {'I', 'D', '3', r.h.version, r.h.revision, r.h.header.flag1};
        fwrite(head, 1, sizeof head, fp);
        guWriteID3SyncSafeLong32(body, fp);
    }
    fclose(fp);
    return n;
}

}  // namespace

// A tag whose bytes were changed in memory (stuffing dropped, an extended
// header stepped over, a 2.4 frame made plain) is rewritten whole, and one
// held as the file has it is passed over frame by frame; either way mutagen
// reads the frames it read before.
TEST(ID3Mutagen, TagsRewrittenInPlaceReadTheSame)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    std::string dir = scratchDir("id3_mutagen_rewrite");
    std::string pic = std::string("\x00image/png\x00\x03" "d\x00", 14) + std::string("\xFF\x00\x01\xFF\xE2\xFF", 6);
    std::string frames23 = frame23("APIC", pic) +
                           frame23("TALB", std::string("\x00" "Album", 6)) +
                           frame23("TIT2", std::string("\x00" "ab\xFF\xE1" "c", 6)) +
                           frame23("TPE1", std::string("\x00\xFF", 2));
    // sizes as plain numbers, as some writers put them (each followed by the
    // flags and the Latin-1 mark): read sync-safe, the TIT2 size (172) lands
    // inside its text
    std::string plain24 = "TIT2" + be32(300) + std::string(3, '\0') + std::string(299, 'T') + "TPE1" + be32(7) +
                          std::string(3, '\0') + "Artist" + "TALB" + be32(6) + std::string(3, '\0') + "Album";
    std::string frames24 = frame24("TIT2", std::string("\x03Title \xC3\xBF", 9)) +
                           frame24("TPE1", unsynchronised(std::string("\x00\xFF\xE1\xFF", 4)), 0, 0x02) +
                           frame24("APIC", unsynchronised(pic), 0, 0x02);
    struct Case {
        const char *name;
        std::string tag;
        bool skips;
    } cases[] = {
        {"unsynchronised 2.3", id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC, unsynchronised(frames23)), false},
        {"unsynchronised 2.3 with padding",
         id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC, unsynchronised(frames23) + std::string(20, '\0')), false},
        {"2.3 extended header", id3Tag(3, GU_ID3_TAG_FLAG_EXTENDED, be32(6) + std::string(6, '\0') + frames23), false},
        {"2.4 extended header",
         id3Tag(4, GU_ID3_TAG_FLAG_EXTENDED, syncSafe(6) + "\x01" + std::string(1, '\0') + frames24), false},
        {"2.4 frames unsynchronised", id3Tag(4, 0, frames24 + std::string(12, '\0')), false},
        {"2.4 plain frame sizes", id3Tag(4, 0, plain24 + std::string(12, '\0')), false},
        {"plain 2.3", id3Tag(3, 0, frames23 + std::string(30, '\0')), true},
    };
    const std::string audio = std::string("\xFF\xFB\x90\x00", 4) + std::string(60, '\x55');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/tag.mp3";
        writeFile(path, c.tag + audio);
        std::vector<std::string> theirs = mutagenDump(path);
        ASSERT_GT(theirs.size(), 3u);
        bool skipped = false;
        EXPECT_EQ(rewriteInPlace(path, &skipped), (long)c.tag.size() - 10);
        EXPECT_EQ(skipped, c.skips);
        std::string now = readFile(path);
        EXPECT_EQ(mutagenDump(path), theirs);
        EXPECT_EQ(withV23Ids(readWithUs(path)), theirs);
        ASSERT_EQ(now.size(), c.tag.size() + audio.size());
        EXPECT_EQ(now.substr(c.tag.size()), audio);
        if (c.skips) {
            EXPECT_TRUE(now.substr(0, c.tag.size()) == c.tag);
        }
    }
}

namespace {

// The first, a middle and the last frame of the tags below, by their 2.3
// ids (mutagen's names for 2.2 frames too).
const char *const kEdited[] = {"TIT2", "TPE1", "TALB"};

// A tag with padding in front of audio: written by mutagen for 2.3 and
// 2.4; mutagen writes no 2.2 tags, so that one is made by hand.
bool writeTaggedFile(const std::string &path, int version, const std::string &audio)
{
    writeFile(path, audio);
    if (version == 2) {
        std::string utf16 = utf16leWithMark("An artist name");
        std::string tag = id3Tag(2, 0, frame22("TT2", std::string(1, '\0') + "Original title") +
                                           frame22("TP1", "\x01" + utf16.substr(0, utf16.size() - 2)) +
                                           frame22("TAL", std::string(1, '\0') + "Album of songs") +
                                           std::string(64, '\0'));
        writeFile(path, tag + audio);
        return true;
    }
    std::string album = version == 4 ? "3" : "0";
    return mutagenWrite(path, version, R"({"padding": 64, "frames": [
      {"id": "TIT2", "encoding": 0, "text": "Original title"},
      {"id": "TPE1", "encoding": 1, "text": "An artist name"},
      {"id": "TALB", "encoding": )" + album + R"(, "text": "Album of songs"}]})");
}

// The dump with the text of the frame id replaced.
std::vector<std::string> withText(std::vector<std::string> lines, const std::string &id, const std::string &text)
{
    for (std::string &l : lines) {
        if (l.rfind(id + " ", 0) == 0) l = l.substr(0, l.find("text=") + 5) + text;
    }
    return lines;
}

}  // namespace

// A tag editor's round: a frame's text set through the library and the tree
// rewritten in place over its own tag, keeping the tag's size.  Whatever
// frame changed, and whether its size did, mutagen reads the new text and
// every other frame as before, and the audio is untouched; a text that
// keeps the frame's size changes the file within that frame only.
TEST(ID3Mutagen, EditedTagsRewrittenInPlaceReadBack)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    if (!haveProgram("lame")) GTEST_SKIP() << "lame is not installed";
    std::string dir = scratchDir("id3_mutagen_edit");
    std::string wav = writeTestWav(dir, "s", 44100, 2, 0.5);
    std::string mp3 = lameEncode(dir, "s.mp3", wav, {"-b", "128"});
    ASSERT_FALSE(mp3.empty());
    const std::string audio = readFile(mp3);
    for (int version : {2, 3, 4}) {
        for (const char *id : kEdited) {
            for (bool same_length : {true, false}) {
                SCOPED_TRACE("2." + std::to_string(version) + " " + id + (same_length ? " same size" : " shorter"));
                std::string path = dir + "/tag.mp3";
                ASSERT_TRUE(writeTaggedFile(path, version, audio));
                const std::string before = readFile(path);
                const size_t tag_size = before.size() - audio.size();
                std::vector<std::string> theirs = mutagenDump(path);
                ASSERT_EQ(theirs.size(), 4u);
                std::string text;
                long frame_at = -1, frame_end = -1, size_before = -1;
                auto edit = [&](guID3Header *h) {
                    guID3Frame *f = guFindID3FrameFromHeader(h, id);
                    ASSERT_NE(f, nullptr);
                    ASSERT_EQ(f, (guID3Frame *)(strcmp(id, "TIT2") == 0 ? h->child
                                                : strcmp(id, "TPE1") == 0 ? h->child->next
                                                                          : h->child->next->next));
                    char old[64];
                    ASSERT_EQ(guGetID3TextFrameStringToLocaleCode(f, old, sizeof old), 1);
                    text = same_length ? std::string(old) : "Short";
                    if (same_length) std::reverse(text.begin(), text.end());
                    unsigned char encoding = 0;
                    ASSERT_NE(guGetID3TextFrameString(f, &encoding), nullptr);
                    frame_at = f->offset;
                    size_before = f->header.size;
                    frame_end = f->offset + guGetID3FrameHeaderSize((guChunk *)f) + f->header.size;
                    ASSERT_EQ(guSetID3TextFrameStringFromLocaleCode(f, encoding, text.c_str()), 1);
                    if (same_length && f->header.size < size_before) {
                        // mutagen ends its texts with a terminator, which the
                        // library does not write: a letter more for each
                        long unit = encoding == 1 || encoding == 2 ? 2 : 1;
                        text += std::string((size_t)((size_before - f->header.size) / unit), '!');
                        ASSERT_EQ(guSetID3TextFrameStringFromLocaleCode(f, encoding, text.c_str()), 1);
                    }
                    EXPECT_EQ(f->header.size == size_before, same_length);
                };
                bool skipped = false;
                EXPECT_GT(rewriteInPlace(path, &skipped, edit), 0);
                std::string now = readFile(path);
                ASSERT_EQ(now.size(), before.size());
                EXPECT_TRUE(now.substr(tag_size) == audio);
                EXPECT_EQ(mutagenDump(path), withText(theirs, id, text));
                EXPECT_EQ(withV23Ids(readWithUs(path)), withText(theirs, id, text));
                if (same_length) {
                    // the frames that did not change were passed over
                    EXPECT_TRUE(skipped);
                    size_t first = 0, last = now.size();
                    while (first < now.size() && now[first] == before[first]) first++;
                    while (last > 0 && now[last - 1] == before[last - 1]) last--;
                    EXPECT_GE((long)first, frame_at);
                    EXPECT_LE((long)last, frame_end);
                }
            }
        }
    }
}

// An unchanged tag rewritten in place writes nothing: the child writer
// succeeds in full through a stream that cannot write, and the file keeps
// every byte.
TEST(ID3Mutagen, UnchangedTagRewrittenInPlaceWritesNothing)
{
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is not installed";
    std::string dir = scratchDir("id3_mutagen_unchanged");
    const std::string audio = std::string("\xFF\xFB\x90\x00", 4) + std::string(400, '\x55');
    for (int version : {2, 3, 4}) {
        SCOPED_TRACE(version);
        std::string path = dir + "/tag.mp3";
        ASSERT_TRUE(writeTaggedFile(path, version, audio));
        const std::string before = readFile(path);
        FILE *fp = fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        Root r;
        long size = guReadID3Header(&r.h, fp);
        ASSERT_EQ(size, (long)(before.size() - audio.size()));
        ASSERT_EQ(fseek(fp, 10, SEEK_SET), 0);
        EXPECT_EQ(guWriteID3ChildFrame(&r.h, 0, 1, 1, NULL, fp), size - 10);
        EXPECT_EQ(ferror(fp), 0);
        EXPECT_EQ(ftell(fp), size);
        fclose(fp);
        EXPECT_TRUE(readFile(path) == before);
    }
}
