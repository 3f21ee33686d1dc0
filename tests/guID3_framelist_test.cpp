// The ID3v2 frame list as files hold it: frames of damaged ids kept and
// written back, the frame-by-frame read of an unsynchronised tag and of one
// claiming more than the file holds, tags read without any temporary file,
// the tag size a read reports, the sizes a written tag refuses, tags of
// very many frames, and roots copied by value or never initialised.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "guBase.h"
#include "guID3.h"
#include "guID3Support.h"
#include "guWave.h"

using namespace gutest;

namespace {

}  // namespace

// A frame whose id is not A-Z/0-9 but whose header and size fit the tag is
// held as bytes: the frames after it are read, and the tag goes back byte
// for byte.
TEST(ID3FrameList, FramesAfterADamagedIdAreKept)
{
    std::string title = frame23("TIT2", std::string("\x00Title", 6));
    std::string album = frame23("TALB", std::string("\x00" "Album", 6));
    struct Case {
        const char *name;
        int version;
        std::string frames;
        std::vector<std::string> dump;
    } cases[] = {
        {"lower-case id between two frames", 3,
         title + frame23("tit2", std::string("\x00lower", 6)) + album,
         {"version=2.3", "TALB enc=0 text=Album", "TIT2 enc=0 text=Title", "tit2 (no body)"}},
        // a 2.2 id in a 2.3 tag would find the text row by its prefix
        {"2.2 id first in a 2.3 tag", 3,
         frame23(std::string("TT2\0", 4), std::string("\x00\xFF\x01junk", 7)) + title,
         {"version=2.3", "TIT2 enc=0 text=Title", "TT2 (no body)"}},
        {"id with a blank in a 2.4 tag", 4,
         frame24("TIT2", std::string("\x03Title", 6)) + frame24("T XX", "raw") +
             frame24("TALB", std::string("\x03" "Album", 6)),
         {"version=2.4", "T XX (no body)", "TALB enc=3 text=Album", "TIT2 enc=3 text=Title"}},
        {"2.2 tag", 2, frame22("TT2", std::string("\x00Title", 6)) + frame22("t\x01z", "abc") +
                           frame22("TAL", std::string("\x00" "Album", 6)),
         {"version=2.2", "TAL enc=0 text=Album", "TT2 enc=0 text=Title", "t\x01z (no body)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &padding : {std::string(), std::string(20, '\0')}) {
            std::string tag = id3Tag(c.version, 0, c.frames + padding);
            File f(tag + "\xFF\xFB\x90\x00");
            Root r;
            ASSERT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
            EXPECT_EQ(dumpTag(&r.h), c.dump);
            EXPECT_EQ(writeTag(&r.h), tag);
            // a copy keeps the bytes too
            Root copy;
            EXPECT_GT(guCopyID3Header(&copy.h, &r.h), 0);
            EXPECT_EQ(writeTag(&copy.h), tag);
        }
    }
}

// A frame that overruns the tag still ends the list; what came before stays.
TEST(ID3FrameList, OverrunEndsTheList)
{
    std::string title = frame23("TIT2", std::string("\x00Title", 6));
    std::string tag = id3Tag(3, 0, title + "tit2" + be32(500) + std::string(2, '\0') + "abc");
    File f(tag);
    Root r;
    ASSERT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
    EXPECT_EQ(dumpTag(&r.h), (std::vector<std::string>{"version=2.3", "TIT2 enc=0 text=Title"}));
    // the overrunning bytes become padding of the same length
    EXPECT_EQ(writeTag(&r.h), id3Tag(3, 0, title + std::string(tag.size() - 10 - title.size(), '\0')));
}

// The public frame-by-frame read of an unsynchronised 2.2/2.3 tag goes on
// behind the stuffing of each frame and gives what the whole-tag read gives.
TEST(ID3FrameList, FrameByFrameReadOfAnUnsynchronisedTag)
{
    struct Case {
        int version;
        std::string plain;
    } cases[] = {
        {3, frame23("TIT2", std::string("\x00\xFF\xE1\xFF", 4)) + frame23("PRIV", std::string("o\x00\xFF\x00", 4)) +
                frame23("MCDI", std::string("\xFF\xE0\xFF\x00", 4)) + frame23("TALB", std::string("\x00\xFF\xFF", 3)) +
                std::string(6, '\0')},
        {2, frame22("TT2", std::string("\x00\xFF\xE1", 3)) + frame22("TAL", std::string("\x00\xFF\xF0x", 4)) +
                std::string(4, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        std::string stuffed = unsynchronised(c.plain);
        ASSERT_GT(stuffed.size(), c.plain.size());
        std::string tag = id3Tag(c.version, GU_ID3_TAG_FLAG_UNSYNC, stuffed);

        File whole(tag);
        Root r;
        ASSERT_EQ(guReadID3Header(&r.h, whole.fp), (long)tag.size());
        std::vector<std::string> want = dumpTag(&r.h);
        ASSERT_EQ(want.size(), c.version == 3 ? 5u : 3u);

        File direct(tag);
        Root d;
        guInitID3Header(&d.h, c.version, 0);
        d.h.header.flag1 = GU_ID3_TAG_FLAG_UNSYNC;
        d.h.header.size = (long)stuffed.size();
        ASSERT_EQ(fseek(direct.fp, 10, SEEK_SET), 0);
        long remain = (long)stuffed.size();
        long total = 0;
        for (int i = 0; i < 10 && remain > 0; i++) {
            long n = guReadID3ChildFrame(&d.h, 1, remain, 0, 1, direct.fp);
            if (n <= 0) break;
            total += n;
            remain -= n;
            EXPECT_EQ(ftell(direct.fp), 10 + total);
        }
        EXPECT_EQ(total, (long)stuffed.size());
        EXPECT_EQ(dumpTag(&d.h), want);
        // frames made plain take fewer bytes than the file gave them: no
        // rewrite passes over them, and the child writer, which puts them
        // out plain, leaves the root saying so for the tag header
        for (guChunk *ch = d.h.child; ch != nullptr; ch = ch->next) EXPECT_EQ(ch->offset, -1);
        File out;
        EXPECT_GT(guWriteID3ChildFrame(&d.h, 0, 1, 1, NULL, out.fp), 0);
        EXPECT_EQ(d.h.header.flag1 & GU_ID3_TAG_FLAG_UNSYNC, 0);
        // written as every tag is, plain: frames held as bytes included
        EXPECT_EQ(writeTag(&d.h), writeTag(&r.h));
        // and all at once through the same reader
        rewind(direct.fp);
        fseek(direct.fp, 10, SEEK_SET);
        Root once;
        guInitID3Header(&once.h, c.version, 0);
        once.h.header.flag1 = GU_ID3_TAG_FLAG_UNSYNC;
        once.h.header.size = (long)stuffed.size();
        EXPECT_EQ(guReadID3ChildFrame(&once.h, 0, 0, 0, 1, direct.fp), (long)stuffed.size());
        EXPECT_EQ(dumpTag(&once.h), want);
    }
}

// The tag is read into memory and parsed there: with no temporary folder at
// all, frames no row describes keep their bytes.
TEST(ID3FrameList, ReadWithoutATemporaryFolder)
{
    const char *old = getenv("TMPDIR");
    std::string saved = old != nullptr ? old : "";
    std::string tag = id3Tag(3, 0, frame23("MCDI", "cdtoc") + frame23("XYZ1", std::string("\x01\x02\x00\x03", 4)) +
                                       frame23("TIT2", std::string("\x00T", 2)) + std::string(8, '\0'));
    File f(tag);
    setenv("TMPDIR", "/nonexistent/no/such/folder", 1);
    Root r;
    long n = guReadID3Header(&r.h, f.fp);
    if (old != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    ASSERT_EQ(n, (long)tag.size());
    EXPECT_EQ(dumpTag(&r.h), (std::vector<std::string>{"version=2.3", "MCDI (no body)", "TIT2 enc=0 text=T",
                                                        "XYZ1 (no body)"}));
    EXPECT_EQ(writeTag(&r.h), tag);
}

// After a read the root's size is the bytes the tag takes in the file, so
// a plug-in finds the audio behind it.
TEST(ID3FrameList, HeaderSizeIsTheTagsBytesInTheFile)
{
    std::string plain = frame23("TIT2", std::string("\x00\xFF\xE1\xFF", 4)) + std::string(4, '\0');
    std::string unsynced = id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC, unsynchronised(plain));
    std::string ext = id3Tag(3, GU_ID3_TAG_FLAG_EXTENDED, be32(6) + std::string(6, '\0') + plain);
    std::string cut = id3Tag(3, 0, plain + std::string(100, '\0')).substr(0, 30);
    for (const std::string *tag : {&unsynced, &ext, &cut}) {
        File f(*tag);
        Root r;
        long n = guReadID3Header(&r.h, f.fp);
        ASSERT_EQ(n, (long)tag->size());
        EXPECT_EQ(guGetID3HeaderSize(&r.h), n);
        EXPECT_EQ(ftell(f.fp), guGetID3HeaderSize(&r.h));
    }
}

// A tag whose size does not fit the header's 28 bits is refused whole; an
// empty root is written as padding and left as it was.
TEST(ID3FrameList, WrittenSizesFitTwentyEightBits)
{
    Root r;
    guInitID3Header(&r.h, 3, 0);
    r.h.header.size = 0x10000000L; // 2^28
    File out;
    EXPECT_EQ(guWriteID3Header(&r.h, out.fp), 0);
    EXPECT_EQ(ftell(out.fp), 0);
    EXPECT_EQ(r.h.header.size, 0x10000000L);

    r.h.header.size = 0x0FFFFFFFL - 20;
    guID3Frame *t = guAppendID3Frame(&r.h, "TIT2", 0);
    ASSERT_NE(t, nullptr);
    setFrameText(&r.h, t, 0, "past the limit");
    ASSERT_GT(r.h.header.size, 0x0FFFFFFFL);
    File out2;
    EXPECT_EQ(guWriteID3Header(&r.h, out2.fp), 0);
    EXPECT_EQ(ftell(out2.fp), 0);

    Root empty;
    guInitID3Header(&empty.h, 4, 0);
    guID3Header before = empty.h;
    long n = 0;
    std::string bytes = writeTag(&empty.h, &n);
    EXPECT_EQ(n, (long)bytes.size());
    EXPECT_GT(n, 10);
    EXPECT_EQ(memcmp(&before, &empty.h, sizeof before), 0);
}

// A data frame whose caller set `data` as the frame's whole body, without
// the byte count, is written from `data`, not as zeros.
TEST(ID3FrameList, DataFrameWithoutItsByteCount)
{
    Root r;
    guInitID3Header(&r.h, 3, 0);
    guID3DataFrame *w = (guID3DataFrame *)guAppendID3Frame(&r.h, "WOAR", 0);
    ASSERT_NE(w, nullptr);
    const char url[] = "http://example.org/";
    long len = (long)strlen(url);
    w->data = (unsigned char *)xguMalloc(len + 1);
    memcpy(w->data, url, (size_t)len + 1);
    guSetID3FrameContentSize((guID3Frame *)w, len, 1);
    std::string want = id3Tag(3, 0, frame23("WOAR", url));
    EXPECT_EQ(writeTag(&r.h), want);
    Root copy;
    EXPECT_GT(guCopyID3Header(&copy.h, &r.h), 0);
    EXPECT_EQ(writeTag(&copy.h), want);
}

// Size bytes with bit 7 set make no tag: the reader gives 0 and leaves the
// file where the bytes begin, for the caller to search them as junk.
TEST(ID3FrameList, SizeThatIsNotSyncSafeIsNoTag)
{
    for (const char *size : {"\x00\x00\x81\x7f", "\x80\x00\x00\x00", "\x00\x00\x00\xff"}) {
        std::string bytes = std::string("ID3\x03\x00\x00", 6) + std::string(size, 4) + "\xFF\xFB\x90\x00";
        File f(bytes);
        Root r;
        EXPECT_EQ(guReadID3Header(&r.h, f.fp), 0);
        EXPECT_EQ(ftell(f.fp), 0);
        EXPECT_EQ(r.h.child, nullptr);
    }
}

// A header claiming the largest tag in a 22-byte file: read frame by frame,
// the reader counts the bytes that are there and stops at the file's end.
TEST(ID3FrameList, FrameByFrameReadCountsOnlyBytesThatExist)
{
    std::string frames = frame23("TIT2", std::string("\x00T", 2));
    std::string bytes = id3Tag(3, 0, frames);
    bytes.replace(6, 4, "\x7F\x7F\x7F\x7F"); // 0x0FFFFFFF bytes
    ASSERT_EQ(bytes.size(), 22u);
    for (long max_count : {1L, 0L}) {
        SCOPED_TRACE(max_count);
        File f(bytes);
        Root r;
        guInitID3Header(&r.h, 3, 0);
        r.h.header.size = 0x0FFFFFFFL;
        ASSERT_EQ(fseek(f.fp, 10, SEEK_SET), 0);
        long remain = r.h.header.size;
        long total = 0;
        for (int i = 0; i < 4 && remain > 0; i++) {
            long n = guReadID3ChildFrame(&r.h, max_count, remain, 0, 1, f.fp);
            if (n <= 0) break;
            total += n;
            remain -= n;
        }
        EXPECT_EQ(total, (long)frames.size());
        EXPECT_EQ(ftell(f.fp), 22);
        EXPECT_EQ(dumpTag(&r.h), (std::vector<std::string>{"version=2.3", "TIT2 enc=0 text=T"}));
    }
}

// Opening a tag of very many small frames costs time linear in their
// number: reading, mapping to song info, copying, writing and freeing.
// 200,000 frames took minutes while each was linked behind a walk along
// all the frames before it.
TEST(ID3FrameList, ManyFramesInLinearTime)
{
    const int count = 200000;
    std::string frames = frame23("TIT2", std::string("\x00Title", 6));
    for (int i = 0; i < count; i++) frames += frame23("TXXX", std::string("\x00k\x00v", 4));
    std::string tag = id3Tag(3, 0, frames);
    File f(tag);
    auto started = std::chrono::steady_clock::now();
    Root r;
    ASSERT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
    guSongInfoV2 info;
    ASSERT_EQ(guParseID3SongInfo(&r.h, &info), 1);
    Root copy;
    EXPECT_GT(guCopyID3Header(&copy.h, &r.h), 0);
    std::string written = writeTag(&copy.h);
    guFreeID3Header(&copy.h);
    guFreeID3Header(&r.h);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30.0);
    EXPECT_STREQ(info.title, "Title");
    EXPECT_EQ(written, tag);
}

namespace {

// A 2.3 tag whose last frame is followed by 5 bytes, which the root keeps.
std::string tagWithStrayRest()
{
    return id3Tag(3, 0, frame23("TIT2", std::string("\x00T", 2)) + "\x01\x02\x03\x04\x05");
}

}  // namespace

// A root copied by value shares neither frames nor what the library keeps
// for the root: freed, written and read into after its original was freed,
// it never looks into the records released with the original (the
// sanitizer build checks each step).
TEST(ID3FrameList, RootCopiedByValueOutlivesItsOriginal)
{
    std::string tag = tagWithStrayRest();
    File f(tag);
    Root a;
    ASSERT_EQ(guReadID3Header(&a.h, f.fp), (long)tag.size());
    ASSERT_NE(a.h.ownership, nullptr); // the 5 bytes are kept for the root
    guID3Header b = a.h;
    guID3Header c = a.h;
    guFreeID3Header(&a.h);

    b.child = nullptr; // the frames were the original's
    File out;
    EXPECT_EQ(guWriteID3ChildFrame(&b, 0, 0, 1, nullptr, out.fp), 0);
    EXPECT_EQ(out.bytes(), "");
    EXPECT_EQ(guFreeID3Header(&b), 1);

    // read into with the original's frames still named: they are not
    // followed (they were freed), the copy reads a tree of its own
    File again(tag);
    ASSERT_EQ(guReadID3Header(&c, again.fp), (long)tag.size());
    EXPECT_EQ(dumpTag(&c), (std::vector<std::string>{"version=2.3", "TIT2 enc=0 text=T"}));
    EXPECT_EQ(guFreeID3Header(&c), 1);
}

// A read is a valid first call on a record of any bytes: one never
// initialised is zeroed, not followed; one the library read into before
// has its frames freed (LeakSanitizer checks).
TEST(ID3FrameList, ReadIntoARecordOfAnyBytes)
{
    std::string tag = tagWithStrayRest();
    for (int fill : {0x00, 0xA5, 0xFF}) {
        SCOPED_TRACE(fill);
        guID3Header *h = (guID3Header *)malloc(sizeof(guID3Header));
        ASSERT_NE(h, nullptr);
        memset(h, fill, sizeof *h);
        for (int round = 0; round < 2; round++) {
            File f(tag);
            ASSERT_EQ(guReadID3Header(h, f.fp), (long)tag.size());
            EXPECT_EQ(dumpTag(h), (std::vector<std::string>{"version=2.3", "TIT2 enc=0 text=T"}));
        }
        guFreeID3Header(h);
        free(h);
    }
}

namespace {

// Bytes of every value, 0xFF before 0x00 and 0xE0 among them, so that
// unsynchronisation has work to do.
std::string binary(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (char)(seed >> 16);
        if (i % 97 == 0) s[i] = '\xFF';
    }
    return s;
}

guID3Frame *findFrame(guID3Header *root, const char *id)
{
    for (guChunk *c = root->child; c != nullptr; c = c->next)
        if (memcmp(((guID3Frame *)c)->header.type, id, 4) == 0) return (guID3Frame *)c;
    return nullptr;
}

}  // namespace

// The largest body of a tag keeps the buffer the tag was read into; every
// body, the largest of each kind included, holds its bytes, and the tree
// goes back byte for byte (as plain bytes where the file stuffed them).
TEST(ID3FrameList, LargestBodyHoldsItsBytes)
{
    const std::string pic = binary(70000, 1);
    const std::string title = frame23("TIT2", std::string("\x00Title", 6));
    const std::string small = binary(300, 2);
    const std::string apic_body = std::string("\x00image/png\x00\x03", 12) + std::string("d\x00", 2) + pic;
    const std::string apic24 = frame24("APIC", std::string("\x03image/png\x00\x03", 12) + std::string("d\x00", 2) + pic);
    const std::string plain23 = title + frame23("APIC", apic_body) + frame23("PRIV", "me" + std::string(1, '\0') + small);
    struct Case {
        const char *name;
        std::string tag;
        std::string written;  // what the tree writes back
        const char *id;       // the frame of the large body
        std::string body;     // its bytes as the tree holds them
    } cases[] = {
        {"picture", id3Tag(3, 0, plain23 + std::string(40, '\0')), "", "APIC", pic},
        {"private data", id3Tag(3, 0, title + frame23("PRIV", "me" + std::string(1, '\0') + pic)), "", "PRIV",
         "me" + std::string(1, '\0') + pic},
        {"object", id3Tag(3, 0, frame23("GEOB", std::string("\x00x/y\x00" "f\x00" "d\x00", 9) + pic) + title),
         "", "GEOB", pic},
        // the decompressed size counts in the frame; the rest is held raw
        {"compressed picture", id3Tag(3, 0, title + frame23("APIC", be32(90000) + pic, 0, 0x80)), "", "APIC", pic},
        {"text larger than the picture", id3Tag(3, 0, frame23("TXXX", "\x00k" + std::string(1, '\0') + std::string(90000, 'v')) +
                                                      frame23("APIC", apic_body)),
         "", "APIC", pic},
        {"2.2 picture", id3Tag(2, 0, frame22("TT2", std::string("\x00T", 2)) +
                                         frame22("PIC", std::string("\x00PNG\x03" "d\x00", 7) + pic)),
         "", "PIC ", pic},
        {"unsynchronised 2.3 tag", id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC, unsynchronised(plain23)),
         id3Tag(3, 0, plain23 + std::string(unsynchronised(plain23).size() - plain23.size(), '\0')), "APIC", pic},
        {"2.4 frame unsynchronised", id3Tag(4, 0, frame24("APIC", unsynchronised(apic24.substr(10)), 0, 0x02)),
         id3Tag(4, 0, apic24 + std::string(unsynchronised(apic24.substr(10)).size() - (apic24.size() - 10), '\0')),
         "APIC", pic},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        File f(c.tag + "\xFF\xFB\x90\x00");
        Root r;
        ASSERT_EQ(guReadID3Header(&r.h, f.fp), (long)c.tag.size());
        guID3Frame *fr = findFrame(&r.h, c.id);
        ASSERT_NE(fr, nullptr);
        const unsigned char *data;
        long size;
        if (memcmp(c.id, "PRIV", 4) == 0) {
            data = ((guID3DataFrame *)fr)->data;
            size = ((guID3DataFrame *)fr)->data_len;
        } else {
            data = ((guID3MimeDataFrame *)fr)->data;
            size = (long)((guID3MimeDataFrame *)fr)->data_size;
        }
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(size, (long)c.body.size());
        EXPECT_EQ(memcmp(data, c.body.data(), c.body.size()), 0);
        EXPECT_EQ(data[size], 0);
        std::string want = c.written.empty() ? c.tag : c.written;
        EXPECT_TRUE(writeTag(&r.h) == want);
        Root copy;
        EXPECT_GT(guCopyID3Header(&copy.h, &r.h), 0);
        EXPECT_TRUE(writeTag(&copy.h) == want);
    }
}

// The frames of a tag whose bytes are held as the file has them keep the
// file positions of their headers, wherever the tag begins; a tag whose
// bytes were changed in memory (stuffing dropped, an extended header
// stepped over, a 2.4 frame made plain) has none to keep.
TEST(ID3FrameList, FramePositionsAreFilePositions)
{
    std::string title = frame23("TIT2", std::string("\x00\xFF\xE1", 3));
    std::string album = frame23("TALB", std::string("\x00" "Album", 6));
    std::string odd = frame23("XYZ1", "raw");
    std::string plain = title + odd + album;
    struct Case {
        const char *name;
        std::string tag;
        bool kept;
    } cases[] = {
        {"plain", id3Tag(3, 0, plain + std::string(30, '\0')), true},
        {"plain, a few stray bytes after the frames", id3Tag(3, 0, plain + "\x01\x02\x03"), true},
        // padding is a null id; the bytes after it are not header fields
        {"plain, padding with flag bytes", id3Tag(3, 0, plain + std::string(9, '\0') + "\xFF" + std::string(10, '\0')),
         true},
        {"unsynchronised without stuffing", id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC, album + album), true},
        {"unsynchronised", id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC, unsynchronised(plain)), false},
        {"extended header", id3Tag(3, GU_ID3_TAG_FLAG_EXTENDED, be32(6) + std::string(6, '\0') + plain), false},
        {"2.4 frame flagged unsynchronised", id3Tag(4, 0, frame24("TIT2", std::string("\x03T", 2), 0, 0x02)), false},
    };
    const std::string junk = "junk!!!";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        File f(junk + c.tag + "\xFF\xFB\x90\x00");
        ASSERT_EQ(fseek(f.fp, (long)junk.size(), SEEK_SET), 0);
        Root r;
        ASSERT_EQ(guReadID3Header(&r.h, f.fp), (long)c.tag.size());
        long at = (long)junk.size() + 10;
        for (guChunk *ch = r.h.child; ch != nullptr; ch = ch->next) {
            EXPECT_EQ(ch->offset, c.kept ? at : -1) << std::string(((guID3Frame *)ch)->header.type, 4);
            at += guGetID3FrameSize((guID3Frame *)ch, nullptr);
        }
        EXPECT_EQ(writeTag(&r.h).size(), c.tag.size());
    }
}
