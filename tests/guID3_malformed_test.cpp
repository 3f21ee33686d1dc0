// Malformed ID3v2 tags fail cleanly or read as partial tags: no crash, no
// read past a buffer, the file left just after the tag; the sanitizer build
// runs the same cases.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "guBase.h"
#include "guID3.h"
#include "guID3Support.h"

using namespace gutest;

namespace {

// What one read of a damaged tag gave: the reader's return value, the file position it left, and
// the number of top-level frames it kept.
struct Outcome {
    long result;
    long position;
    long frames;
};

// Reads bytes as a tag, checks the file position, writes the tree back and
// reads that again: whatever was kept must survive its own round trip.
Outcome readTag(const std::string &bytes)
{
    FILE *fp = fileWith(bytes);
    guID3Header h;
    // The root starts zeroed, so the frame walk and the free below meet an empty child list when
    // the reader adds nothing.
    memset(&h, 0, sizeof h);
    Outcome o;
    o.result = guReadID3Header(&h, fp);
    o.position = ftell(fp);
    o.frames = 0;
    for (guChunk *c = h.child; c != NULL; c = c->next) o.frames++;
    // A tag may claim far more than the file holds, so the result is bounded by the bytes that
    // exist, not by the size field.
    EXPECT_LE(o.result, (long)bytes.size());
    if (o.result > 0) {
        EXPECT_EQ(o.position, o.result);
    }
    FILE *out = tmpfile();
    long written = guWriteID3Header(&h, out);
    if (written > 0) {
        // a tag keeps the bytes it took in the file; one without frames or
        // size gets padding, and the root stays as it was
        if (h.header.size > 0) {
            EXPECT_EQ(written, guGetID3HeaderSize(&h));
        } else {
            EXPECT_GT(written, guGetID3HeaderSize(&h));
        }
        // The output file began empty, so the position equals every byte put out, and a writer
        // that reports a wrong count shows up here.
        EXPECT_EQ(written, ftell(out));
        // Going from writing to reading on one stream needs a repositioning call in between.
        rewind(out);
        guID3Header again;
        memset(&again, 0, sizeof again);
        long n = guReadID3Header(&again, out);
        // Only a tree with frames must read back in full; a tag of nothing but padding is read
        // again without a check on its result.
        if (o.frames > 0) {
            EXPECT_EQ(n, written);
        }
        guFreeID3Header(&again);
    }
    fclose(out);
    guFreeID3Header(&h);
    fclose(fp);
    return o;
}

// The frame list read straight from a file through the child reader, where
// unsynchronisation is undone byte by byte while reading.
void readDirect(const std::string &frames, int version, int flags)
{
    FILE *fp = fileWith(frames);
    guID3Header h;
    guInitID3Header(&h, version, 0);
    // There is no tag header in this file, so the flags and the size that it would supply are set
    // by hand.
    h.header.flag1 = (unsigned char)flags;
    h.header.size = (long)frames.size();
    guReadID3ChildFrame(&h, 0, (long)frames.size(), 0, 1, fp);
    // Reads stop at the end of a file but seeks can pass it, so this catches a skip by a frame's
    // claimed size.
    EXPECT_LE(ftell(fp), (long)frames.size());
    FILE *out = tmpfile();
    guWriteID3Header(&h, out);
    fclose(out);
    guFreeID3Header(&h);
    fclose(fp);
}

}  // namespace

TEST(ID3Malformed, SizesAndShortBodies)
{
    std::string ok = frame23("TIT2", std::string("\x00ok", 3));
    // Each position is the 10-byte tag header plus the bytes after it, which is also the length of
    // the file. For the COMM case that is 10 + 10 + 3 = 23, and for the 2.2 PIC case, whose frame
    // header has 6 bytes, 10 + 6 + 3 = 19.
    struct { const char *name; std::string bytes; long position; } cases[] = {
        {"tag past the file", id3Tag(3, 0, ok).substr(0, 6) + syncSafe(1000) + ok, 10 + (long)ok.size()},
        {"only a header", id3Tag(3, 0, ""), 10},
        {"huge tag size", std::string("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + ok, 10 + (long)ok.size()},
        {"frame larger than the tag", id3Tag(3, 0, "TIT2" + be32(0x7FFFFFFF) + std::string(2, '\0') + "x"), 21},
        {"frame of size 0xFFFFFFFF", id3Tag(3, 0, "TIT2" + be32(0xFFFFFFFFL) + std::string(2, '\0') + ok), 20 + (long)ok.size()},
        {"frame header cut", id3Tag(3, 0, "TIT2" + be32(1)), 18},
        {"COMM shorter than language", id3Tag(3, 0, frame23("COMM", std::string("\x00" "en", 3))), 23},
        {"APIC of an encoding byte", id3Tag(3, 0, frame23("APIC", std::string(1, '\x01'))), 21},
        {"APIC MIME unterminated", id3Tag(4, 0, frame24("APIC", std::string("\x00image/png", 10))), 30},
        {"APIC UTF-16 description odd", id3Tag(3, 0, frame23("APIC", std::string("\x01m\x00\x03\xFF\xFE\x41", 7))), 27},
        {"GEOB cut in the file name", id3Tag(3, 0, frame23("GEOB", std::string("\x01m\x00\xFF\xFE\x41\x00", 7))), 27},
        {"PIC shorter than its format", id3Tag(2, 0, frame22("PIC", std::string("\x00PN", 3))), 19},
        {"TXXX with only its encoding", id3Tag(3, 0, frame23("TXXX", std::string(1, '\x01'))), 21},
        {"TXXX UTF-16 odd, no value", id3Tag(3, 0, frame23("TXXX", std::string("\x01\xFF\xFE\x41\x00\x00", 6))), 26},
        {"2.4 size below its data length field", id3Tag(4, 0, "TIT2" + syncSafe(2) + std::string("\x00\x01", 2) + "ab"), 22},
        {"2.2 frame past the tag", id3Tag(2, 0, "TT2" + be24(0xFFFFFF) + "abc"), 19},
        {"extended header too large", id3Tag(3, 0x40, be32(0x7FFFFFF0) + ok), 14 + (long)ok.size()},
        {"extended header too small", id3Tag(4, 0x40, syncSafe(2) + ok), 14 + (long)ok.size()},
        {"unsync tag ending in 0xFF", id3Tag(3, 0x80, frame23("TIT2", std::string("\x00\xFF", 2))), 22},
        {"2.2 compressed tag", id3Tag(2, 0x40, frame22("TT2", std::string("\x00T", 2))), 18},
        {"garbage frame id", id3Tag(3, 0, std::string("\x01\x02\x03\x04", 4) + ok), 14 + (long)ok.size()},
        {"footer missing", id3Tag(4, 0x10, frame24("TIT2", std::string("\x03x", 2))), 22},
    };
    for (auto &c : cases) {
        // The checks inside readTag don't know the case, so its name has to be in the trace.
        SCOPED_TRACE(c.name);
        Outcome o = readTag(c.bytes);
        EXPECT_EQ(o.position, c.position);
    }
}

TEST(ID3Malformed, MutatedTagsNeverBreakTheReader)
{
    // The body is joined from pieces with explicit lengths because a plain literal would end at
    // its first NUL.
    std::string pic = std::string(1, '\x01') + "image/png" + std::string(1, '\0') + "\x03" +
                      "\xFF\xFE" + std::string("d\0", 2) + std::string(2, '\0') + std::string(40, '\xEE');
    std::string comm = std::string("\x01", 1) + "eng" + "\xFF\xFE" + std::string("d\0\0\0", 4) +
                       "\xFF\xFE" + std::string("v\0", 2);
    std::vector<std::string> seeds = {
        id3Tag(3, 0, frame23("TIT2", std::string("\x00Title", 6)) + frame23("COMM", comm) +
                         frame23("APIC", pic) + std::string(20, '\0')),
        id3Tag(4, 0x80, frame24("TXXX", std::string("\x03k\0v", 4)) + frame24("APIC", pic, 0, 0x03)),
        id3Tag(2, 0, frame22("TT2", std::string("\x01\xFF\xFE" "A\0", 5)) + frame22("PIC", std::string("\x00PNG\x03" "d\0xyz", 10))),
    };
    // The fixed seed makes one build produce the same edits on every run, so a failure can be
    // repeated.
    std::mt19937 rng(20261221);
    for (const std::string &seed : seeds) {
        for (int i = 0; i < 400; i++) {
            std::string b = seed;
            int edits = 1 + (int)(rng() % 4);
            for (int e = 0; e < edits; e++) {
                // Edits start at index 3, so the "ID3" mark survives and the reader gets as far as
                // the damaged part. With 40 bytes the index runs from 3 to 39.
                size_t at = 3 + rng() % (b.size() - 3);
                switch (rng() % 4) {
                case 0: b[at] = (char)rng(); break;
                case 1: b[at] = (char)0xFF; break;
                case 2: b.erase(at, 1 + rng() % 8); break;
                default: b.insert(at, std::string(1 + rng() % 4, (char)rng())); break;
                }
                // An erase can leave just the three mark bytes, and the next edit would then take
                // a remainder by zero; starting over from the seed prevents that.
                if (b.size() < 4) b = seed;
            }
            readTag(b);
            // Byte 3 is the version, which an edit may have changed; values other than 2 and 4 are
            // read as 3. The length check leaves at least one byte after the cut header.
            if (b.size() > 10) readDirect(b.substr(10), b[3] == 2 ? 2 : (b[3] == 4 ? 4 : 3), 0x80);
        }
    }
}
