// Byte-level behaviour of the ID3v2 code: sync-safe numbers, the
// unsynchronisation scheme, frame headers of each version, frame bodies,
// and whole tags read and written.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "guBase.h"
#include "guID3.h"
#include "guID3Support.h"

using namespace gutest;

namespace {

// Puts a zero byte after each character, which is right for ASCII only. The zero is appended as a
// char, because a "\0" literal would count as an empty string and add nothing.
std::string utf16le(const std::string &ascii)
{
    std::string s;
    for (char c : ascii) s += std::string(1, c) + '\0';
    return s;
}

// The same with the zero byte first, for big-endian text.
std::string utf16be(const std::string &ascii)
{
    std::string s;
    for (char c : ascii) s += std::string(1, '\0') + c;
    return s;
}

// Walks the root's child list to the frame at zero-based place n. A list that ends earlier gives
// null, so callers assert on the result before using it.
guChunk *nth(guID3Header *h, int n)
{
    guChunk *c = h->child;
    while (c && n-- > 0) c = c->next;
    return c;
}

// The type field is read as four bytes of fixed length, with no reliance on a terminator.
// Three-letter ids of version 2.2 therefore come back with their trailing blank, as in "TT2 ".
std::string idOf(guChunk *c)
{
    return std::string(((guID3Frame *)c)->header.type, 4);
}

}  // namespace

TEST(ID3SyncSafe, WritesAndReads)
{
    // Seven bits go into each byte, high part first: 257 is 2 * 128 + 1, so 02 01, and 1000 is 7 *
    // 128 + 104, so 07 68. 0x0FFFFFFF is the largest value that fits. Strings holding zero bytes
    // need an explicit length, or they would end at the first zero.
    struct { long value; std::string bytes; } cases[] = {
        {257, std::string("\x00\x00\x02\x01", 4)},
        {0x0FFFFFFF, "\x7F\x7F\x7F\x7F"},
        {0x10000000, std::string(4, '\0')},  // bits above 27 are lost
        {1000, std::string("\x00\x00\x07\x68", 4)},
    };
    for (auto &c : cases) {
        File f;
        EXPECT_EQ(guWriteID3SyncSafeLong32(c.value, f.fp), 4);
        EXPECT_EQ(f.bytes(), c.bytes) << c.value;
        File r(c.bytes);
        // Starting from -1 shows a reader that reports success without storing anything, even for
        // the case whose value is 0.
        long v = -1;
        EXPECT_EQ(guReadID3SyncSafeLong32(&v, r.fp), 4);
        EXPECT_EQ(v, c.value & 0x0FFFFFFF);
    }
    // A short file gives the number of bytes it had, here 2, so callers must compare the result
    // with 4 before they use the value.
    File shortf("\x01\x02");
    long v = 77;
    EXPECT_EQ(guReadID3SyncSafeLong32(&v, shortf.fp), 2);
    EXPECT_EQ(v, 77);  // untouched on a short read
}

TEST(ID3Unsync, WriteInsertsStuffing)
{
    // A zero byte is inserted after 0xFF when the next byte is 00 or has its top three bits set,
    // as E0 has. FF 41 could not be taken for either and stays as it is.
    struct { std::string in, out; } cases[] = {
        {std::string("\xFF\x00", 2), std::string("\xFF\x00\x00", 3)},
        {"\xFF\xE0", std::string("\xFF\x00\xE0", 3)},
        {"\xFF\x41", "\xFF\x41"},
    };
    for (auto &c : cases) {
        File f;
        long inserted = 0;
        long n = guWriteID3UnsynchronizedBuffer((const unsigned char *)c.in.data(), (long)c.in.size(),
                                                1, 1, 0, 1, nullptr, &inserted, f.fp);
        // The result counts the bytes that reached the file, stuffing included, while the inserted
        // counter holds the stuffing alone. A caller needs both to keep its sizes right.
        EXPECT_EQ(n, (long)c.out.size());
        EXPECT_EQ(f.bytes(), c.out);
        EXPECT_EQ(inserted, (long)(c.out.size() - c.in.size()));
    }
    // a 0xFF ending one call is carried into the next through last
    File f;
    // The first call ends in FF and cannot know what follows, so nothing is inserted yet and 1 is
    // returned. The second call sees FF in last, puts a zero before its own zero and returns 2.
    // The same variable must be handed to each call in turn, or the pair at the seam goes out
    // unstuffed.
    char last = 0;
    long inserted = 0;
    const unsigned char ff = 0xFF, zero = 0x00;
    EXPECT_EQ(guWriteID3UnsynchronizedBuffer(&ff, 1, 1, 1, 0, 1, &last, &inserted, f.fp), 1);
    EXPECT_EQ(guWriteID3UnsynchronizedBuffer(&zero, 1, 1, 1, 0, 1, &last, &inserted, f.fp), 2);
    EXPECT_EQ(f.bytes(), std::string("\xFF\x00\x00", 3));
    EXPECT_EQ(inserted, 1);
    // An empty buffer writes nothing and returns 0, although last was set by the calls before.
    EXPECT_EQ(guWriteID3UnsynchronizedBuffer(&ff, 0, 1, 1, 0, 1, &last, &inserted, f.fp), 0);
}

TEST(ID3Unsync, ReadDropsStuffing)
{
    // The length asked for counts bytes after the stuffing is gone, while the result counts bytes
    // taken from the file. To deliver FF 00 the reader must therefore consume all three of FF 00
    // 00.
    struct { std::string in; long out_len; std::string kept; long consumed; } cases[] = {
        {std::string("\xFF\x00\x00", 3), 2, std::string("\xFF\x00", 2), 3},
        {std::string("\xFF\x00\xE0", 3), 2, "\xFF\xE0", 3},
        {"\xFF\x41", 2, "\xFF\x41", 2},
    };
    for (auto &c : cases) {
        File f(c.in);
        unsigned char buf[8] = {0};
        long removed = 0;
        EXPECT_EQ(guReadID3UnsynchronizedBuffer(buf, c.out_len, 0, 1, 1, 0, 1, nullptr, &removed, f.fp),
                  c.consumed);
        EXPECT_EQ(std::string((char *)buf, (size_t)c.out_len), c.kept);
    }
    File f(std::string("\x00\x41", 2));
    // last stands for a previous read that ended in FF. The leading 00 is then stuffing: it is
    // dropped, 0x41 is delivered in its place and two bytes are consumed.
    char last = (char)0xFF;
    unsigned char b = 0;
    long removed = 0;
    EXPECT_EQ(guReadID3UnsynchronizedBuffer(&b, 1, 0, 1, 1, 0, 1, &last, &removed, f.fp), 2);
    EXPECT_EQ(b, 0x41);
    EXPECT_EQ(removed, 1);
    // An empty file and a request for no bytes both give 0, and the pointers for the carried byte
    // and the counter may be null.
    File empty("");
    EXPECT_EQ(guReadID3UnsynchronizedBuffer(&b, 1, 0, 1, 1, 0, 1, nullptr, nullptr, empty.fp), 0);
    EXPECT_EQ(guReadID3UnsynchronizedBuffer(&b, 0, 0, 1, 1, 0, 1, nullptr, nullptr, empty.fp), 0);
}

TEST(ID3Unsync, ULong32IsBigEndianInTheFile)
{
    File f;
    // The number goes out high byte first and passes through the stuffing rule: FF is followed by
    // 00, so one zero is added and four bytes become five.
    EXPECT_EQ(guWriteID3UnsynchronizedULong32(0x01FF00E0, 1, nullptr, nullptr, f.fp), 5);
    EXPECT_EQ(f.bytes(), std::string("\x01\xFF\x00\x00\xE0", 5));
    rewind(f.fp);
    unsigned char b[4];
    long removed = 0;
    EXPECT_EQ(guReadID3UnsynchronizedULong32(b, 1, nullptr, &removed, f.fp), 5);
    // The reader stores the low byte first, the reverse of the file's order. Joining the bytes by
    // shifts gives the number without depending on the host's own order.
    uint32_t v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    EXPECT_EQ(v, 0x01FF00E0u);
    EXPECT_EQ(removed, 1);
}

TEST(ID3FrameHeader, SizesOfEachVersion)
{
    // content is the frame's size field less the extra fields that its flags announce, and
    // header_bytes includes those fields. In 2.3 the flags E0 add 4 + 1 + 1 bytes, so 30 leaves 24
    // and the header takes 16. In 2.4 the flags 41 add a group byte and a four-byte length, so 20
    // leaves 15; the flags 48 without a length add one byte and leave 19. Version 2.2 has a
    // six-byte header and no flags: 00 01 05 is 261.
    struct {
        int version;
        std::string header;
        long header_bytes;
        std::string type;
        long content;
    } cases[] = {
        {2, std::string("TT2\x00\x01\x05", 6), 6, "TT2 ", 261},
        {4, "TIT2" + syncSafe(20) + std::string("\x00\x41", 2) + "G" + syncSafe(15), 15, "TIT2", 15},
        {4, "TIT2" + syncSafe(20) + std::string("\x00\x48", 2) + "G", 11, "TIT2", 19},
        {3, "TIT2" + be32(30) + std::string("\x00\xE0", 2) + be32(1000) + "EG", 16, "TIT2", 24},
    };
    for (auto &c : cases) {
        Root r;
        guInitID3Header(&r.h, c.version, 0);
        // The filler gives the frame a body to point at, since the reader refuses a size that runs
        // past the end of the file.
        File f(c.header + std::string(300, 'x'));
        guID3FrameHeader h;
        EXPECT_EQ(guReadID3FrameHeader((guChunk *)&r.h, &h, 0, f.fp), c.header_bytes) << c.version;
        EXPECT_EQ(std::string(h.type, 4), c.type);
        EXPECT_EQ(h.size, c.content);
        // the frame in a tree: its header size is what was read, the
        // standards' size field counts the extra fields too
        guID3Frame *fr = guCreateID3Frame(&r.h, c.type.substr(0, c.version == 2 ? 3 : 4).c_str());
        ASSERT_NE(fr, nullptr);
        // Flags and tail are copied before the header size is asked for, because the extra fields
        // are counted from them.
        fr->header.flag2 = h.flag2;
        fr->header.tail = h.tail;
        EXPECT_EQ(guGetID3FrameHeaderSize((guChunk *)fr), c.header_bytes);
        fr->header.size = h.size;
        File w;
        // Writing must add the extra fields back onto header.size, so that the bytes match the
        // header that was read.
        EXPECT_EQ(guWriteID3FrameHeader((guChunk *)fr, &fr->header, 0, w.fp), c.header_bytes);
        EXPECT_EQ(w.bytes(), c.header.substr(0, (size_t)c.header_bytes));
    }
    Root r;
    guInitID3Header(&r.h, 3, 0);
    guID3FrameHeader h;
    File v23("TIT2" + be32(30) + std::string("\x00\xE0", 2) + be32(1000) + "EG" + std::string(40, 'x'));
    guReadID3FrameHeader((guChunk *)&r.h, &h, 0, v23.fp);
    // The 2.3 extra fields come in the order decompressed size, encryption method, group id.
    // Mixing up the order would still give the right header size, so the values are checked too.
    EXPECT_EQ(h.tail.v23.decompressed_size, 1000);
    EXPECT_EQ(h.tail.v23.encryption_method, 'E');
    EXPECT_EQ(h.tail.v23.group_id, 'G');
}

TEST(ID3FrameHeader, RefusesFramesThatCannotFit)
{
    Root r;
    guInitID3Header(&r.h, 3, 0);
    guID3FrameHeader h;
    // The frame claims 100 bytes but only five follow, so the reader gives 0 instead of a size
    // that later reads would trust.
    File past("TIT2" + be32(100) + std::string(2, '\0') + "short");
    EXPECT_EQ(guReadID3FrameHeader((guChunk *)&r.h, &h, 0, past.fp), 0);
    // The flag 80 calls for a four-byte field, yet the size is 3. Subtracting would leave a
    // negative content size, so the header is refused.
    File under("TIT2" + be32(3) + std::string("\x00\x80", 2) + be32(9) + "xxxx");
    EXPECT_EQ(guReadID3FrameHeader((guChunk *)&r.h, &h, 0, under.fp), 0);  // size below its fields
    File cut("TIT");
    EXPECT_EQ(guReadID3FrameHeader((guChunk *)&r.h, &h, 0, cut.fp), 0);
}

TEST(ID3VersionIds, CurrentForms)
{
    // A type is mapped to the form the root's version uses: the year is TDRC in 2.4, TYER in 2.3
    // and TYE in 2.2. The comment id comes back padded to four characters in 2.2, unlike TYE and
    // TRC. APIC gives null although it is a real frame id, so null means "no mapping" and not "no
    // such frame".
    struct { int version; const char *in; const char *out; } cases[] = {
        {4, "TYER", "TDRC"}, {2, "TDRC", "TYE"}, {2, "TSRC", "TRC"}, {2, "COMM", "COM "},
        {3, "TDRC", "TYER"}, {3, "TT2", "TIT2"}, {4, "APIC", nullptr}, {3, "XXXX", nullptr},
    };
    for (auto &c : cases) {
        guID3Header h;
        guInitID3Header(&h, c.version, 0);
        const char *got = guGetID3CurrentVersionTypeId(&h, c.in);
        if (c.out == nullptr)
            EXPECT_EQ(got, nullptr) << c.in;
        else
            EXPECT_STREQ(got, c.out) << c.in;
    }
    guID3Header h;
    guInitID3Header(&h, 4, 0);
    EXPECT_EQ(guGetID3CurrentVersionTypeId(&h, nullptr), nullptr);
}

TEST(ID3Sizes, TagSizeCountsHeaderAndFooter)
{
    guID3Header h;
    guInitID3Header(&h, 2, 0);
    // header.size leaves out the ten-byte header and the footer. The whole tag is thus 1000 + 10
    // bytes, and ten more when the footer flag is set.
    h.header.size = 1000;
    EXPECT_EQ(guGetID3HeaderSize(&h), 1010);
    guInitID3Header(&h, 4, 0);
    h.header.size = 1000;
    h.header.flag1 = GU_ID3_TAG_FLAG_FOOTER;
    EXPECT_EQ(guGetID3HeaderSize(&h), 1020);
}

TEST(ID3Rows, FrameIdsFindTheirKinds)
{
    // The rows are fixed positions in the table, so inserting or moving an entry there means
    // updating these numbers. TXXX has a row of its own, apart from the one that TIT2 finds. The
    // padded three-letter ids also have rows of their own, separate from their four-letter forms.
    struct { const char *id; int row; } cases[] = {
        {"TIT2", 5}, {"TXXX", 2}, {"WCOM", 6}, {"UFID", 7}, {"GEOB", 15},
        {"TXX ", 1}, {"COMM", 9}, {"COM ", 8}, {"PIC ", 13}, {"APIC", 14}, {"PRIV", 16}, {"USER", 10},
    };
    for (auto &c : cases)
        EXPECT_EQ(guFindID3FrameInfoTable("ID3", c.id), &gu_id3_frame_info_list[c.row]) << c.id;
    // A null row is how an unknown id is reported; such a frame can still be kept, as the MCDI
    // test further down shows.
    EXPECT_EQ(guFindID3FrameInfoTable("ID3", "MCDI"), nullptr);
    EXPECT_EQ(gu_id3_file_spec.num_list, 17);
}

TEST(ID3Tag, ElevenByteTagWithOneEmptyTitle)
{
    // The smallest text frame is a ten-byte header and an encoding byte, which makes 11, or 0B in
    // the size field. With the tag's own header, 21 bytes are read.
    std::string tag = std::string("ID3\x03\x00\x00\x00\x00\x00\x0B", 10) + "TIT2" + be32(1) +
                      std::string(2, '\0') + std::string(1, '\0');
    File f(tag + "audio");
    Root r;
    EXPECT_EQ(guReadID3Header(&r.h, f.fp), 21);
    // The stream must stop right at "audio", since whoever reads the sound next starts from there.
    EXPECT_EQ(ftell(f.fp), 21);
    EXPECT_EQ(r.h.header.size, 11);
    ASSERT_NE(r.h.child, nullptr);
    EXPECT_EQ(r.h.child->next, nullptr);
    guID3TextFrame *t = (guID3TextFrame *)r.h.child;
    EXPECT_EQ(idOf(r.h.child), "TIT2");
    EXPECT_EQ(t->string_len, 0);
    long n = 0;
    EXPECT_EQ(writeTag(&r.h, &n), tag);
    EXPECT_EQ(n, 21);
}

TEST(ID3Tag, MissingMarkerLeavesPositionAlone)
{
    // When the marker is missing the position returns to the start, even after a partial match
    // such as "ID", so another format can be tried. Once "ID3" has matched, the three marker bytes
    // and the version byte stay consumed, which gives position 4 for versions 5 and 1 and for a
    // file cut off after the version.
    struct { std::string bytes; long pos; } cases[] = {
        {"TAG" + std::string(125, 'x'), 0},
        {"ID", 0},
        {std::string("ID3\x05\x00\x00", 6) + std::string(10, '\0'), 4},
        {std::string("ID3\x01\x00\x00", 6) + std::string(10, '\0'), 4},
        {"ID3\x03", 4},
    };
    for (auto &c : cases) {
        File f(c.bytes);
        Root r;
        EXPECT_EQ(guReadID3Header(&r.h, f.fp), 0);
        EXPECT_EQ(ftell(f.fp), c.pos) << c.bytes.substr(0, 4);
    }
}

TEST(ID3Tag, SizeFieldAndWrittenHeader)
{
    Root r;
    ASSERT_EQ(guInitID3Header(&r.h, 3, 0), 1);
    guID3Frame *f = guAppendID3Frame(&r.h, "TIT2", 1);
    ASSERT_NE(f, nullptr);
    // An appended frame counts with its ten-byte header at once, before it has any content.
    EXPECT_EQ(r.h.header.size, 10);
    setFrameText(&r.h, f, 0, "Title");
    // The text adds six bytes, one for the encoding and five for "Title". The root's size follows
    // without a separate call, and 16 appears as 10 hex in the header.
    EXPECT_EQ(r.h.header.size, 10 + 6);
    std::string out = writeTag(&r.h);
    EXPECT_EQ(out.substr(0, 10), std::string("ID3\x03\x00\x00\x00\x00\x00\x10", 10));
    EXPECT_EQ(out.substr(10), frame23("TIT2", std::string(1, '\0') + "Title"));

    Root big;
    guInitID3Header(&big.h, 4, 0);
    guID3Frame *p = guAppendID3Frame(&big.h, "PRIV", 0);
    // A PRIV frame is filled by hand here, so its content size has to be set afterwards. 247 bytes
    // and a ten-byte header make 257, the smallest kind of total that shows whether the size field
    // is sync-safe: 02 01 and not 01 01.
    guID3DataFrame *d = (guID3DataFrame *)p;
    d->data = (unsigned char *)xguMalloc(248);
    memset(d->data, 'p', 247);
    d->data_len = 247;
    guSetID3FrameContentSize(p, 247, 1);
    EXPECT_EQ(big.h.header.size, 257);
    EXPECT_EQ(writeTag(&big.h).substr(6, 4), std::string("\x00\x00\x02\x01", 4));
}

TEST(ID3Tag, EmptyRootIsWrittenWithPadding)
{
    Root r;
    guInitID3Header(&r.h, 3, 0);
    // A root without frames still yields a tag with a body of zeros, so the size field must cover
    // that padding although the root itself says 0.
    long n = 0;
    std::string out = writeTag(&r.h, &n);
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(n, (long)out.size());
    EXPECT_EQ(out.substr(0, 6), std::string("ID3\x03\x00\x00", 6));
    EXPECT_EQ(out.substr(6, 4), syncSafe((long)out.size() - 10));
    EXPECT_EQ(out.substr(10), std::string(out.size() - 10, '\0'));
    // the root is left as it was: the padding is the writer's
    EXPECT_EQ(r.h.header.size, 0);
    EXPECT_EQ(r.h.child, nullptr);
    // A second write gives the same bytes, which would fail if the first had added its padding to
    // the root.
    EXPECT_EQ(writeTag(&r.h), out);
}

TEST(ID3Tag, FramesWithoutContentBecomePadding)
{
    Root r;
    guInitID3Header(&r.h, 4, 0);
    // The empty TALB frame has already added ten bytes to the root's size. It is not written, but
    // its room stays as zeros at the end, so the tag keeps the length that guGetID3HeaderSize
    // reports: 10 + 12 + 10.
    guAppendID3Frame(&r.h, "TALB", 0);  // never given a text
    guID3Frame *t = guAppendID3Frame(&r.h, "TIT2", 0);
    setFrameText(&r.h, t, 3, "x");
    std::string out = writeTag(&r.h);
    EXPECT_EQ((long)out.size(), guGetID3HeaderSize(&r.h));
    EXPECT_EQ(out.substr(10, 12), frame24("TIT2", std::string("\x03x", 2)));
    EXPECT_EQ(out.substr(22), std::string(10, '\0'));
}

TEST(ID3Tag, AppendUsesTheVersionsForm)
{
    Root v4;
    guInitID3Header(&v4.h, 4, 0);
    guID3Frame *a = guAppendID3Frame(&v4.h, "TYER", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(idOf((guChunk *)a), std::string("TDRC"));
    // With 1 as the last argument an existing frame is returned and no second one is made; with 0
    // a new frame is added each time. The search uses the mapped id, so TYER finds the TDRC frame.
    EXPECT_EQ(guAppendID3Frame(&v4.h, "TYER", 1), a);
    EXPECT_NE(guAppendID3Frame(&v4.h, "TYER", 0), a);
    // An id without a mapping is used as it was given, so frames such as APIC can still be
    // appended.
    guID3Frame *pic = guAppendID3Frame(&v4.h, "APIC", 1);
    EXPECT_EQ(idOf((guChunk *)pic), "APIC");
    // An empty id and a null root give null, so the result has to be tested before it is cast to a
    // frame type.
    EXPECT_EQ(guAppendID3Frame(&v4.h, "", 1), nullptr);
    EXPECT_EQ(guAppendID3Frame(nullptr, "TIT2", 1), nullptr);
    EXPECT_EQ(guFindID3Frame((guChunk *)&v4.h, "TDRC"), a);
    EXPECT_EQ(guFindID3Frame((guChunk *)&v4.h, "APIC"), nullptr);  // not in the id table

    Root v2;
    guInitID3Header(&v2.h, 2, 0);
    // In 2.2 the year takes its three-letter id and the frame header is only six bytes, which is
    // also what the root's size grows by.
    guID3Frame *y = guAppendID3Frame(&v2.h, "TYER", 1);
    EXPECT_EQ(std::string(y->header.type, 3), "TYE");
    EXPECT_EQ(guGetID3FrameHeaderSize((guChunk *)y), 6);
    EXPECT_EQ(v2.h.header.size, 6);
    // A three-letter id is padded with a blank when stored, and that padded form is what the frame
    // table must be asked for.
    guID3Frame *txx = guAppendID3Frame(&v2.h, "TXX", 0);
    EXPECT_EQ(guFindID3FrameInfoTable("ID3", "TXX "), &gu_id3_frame_info_list[1]);
    EXPECT_EQ(idOf((guChunk *)txx), "TXX ");
}

TEST(ID3Tag, InitRefusesOtherVersions)
{
    guID3Header h;
    // Filling the struct with a pattern makes it visible that a refused version leaves it
    // untouched. It also shows that a successful call clears the child pointer itself and does not
    // count on zeroed memory.
    memset(&h, 0x5A, sizeof h);
    EXPECT_EQ(guInitID3Header(&h, 1, 0), 0);
    EXPECT_EQ(guInitID3Header(&h, 5, 0), 0);
    EXPECT_EQ(h.version, 0x5A);
    EXPECT_EQ(guInitID3Header(nullptr, 3, 0), 0);
    EXPECT_EQ(guInitID3Header(&h, 4, 1), 1);
    EXPECT_EQ(h.child, nullptr);
    EXPECT_EQ(h.revision, 1);
}

TEST(ID3Tag, WritingRefusesRootsWithoutMarkerOrVersion)
{
    Root r;
    guInitID3Header(&r.h, 3, 0);
    // The version is changed after a valid start, since guInitID3Header would turn 5 down. Nothing
    // at all may be written, because a partial header would spoil the file.
    r.h.version = 5;
    EXPECT_EQ(writeTag(&r.h), "");
    // Starting over restores the version, so the broken marker is the only reason left for the
    // refusal.
    guInitID3Header(&r.h, 3, 0);
    r.h.header.type[0] = 'X';
    EXPECT_EQ(writeTag(&r.h), "");
}

TEST(ID3Tag, PaddingIsOneFrameWrittenBackWhole)
{
    for (int version : {3, 4}) {
        std::string t2 = std::string(1, '\0') + "Hi";
        // The 300 zeros become one null frame: ten bytes count as its header and 290 as its
        // content. Padding thus stays in the list as a frame, and code that walks the children has
        // to expect it.
        std::string frames = (version == 3 ? frame23("TIT2", t2) : frame24("TIT2", t2)) +
                             std::string(300, '\0');
        std::string tag = id3Tag(version, 0, frames);
        File f(tag);
        Root r;
        EXPECT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
        guChunk *pad = nth(&r.h, 1);
        ASSERT_NE(pad, nullptr);
        EXPECT_TRUE(guIsID3NullFrameHeader(((guID3Frame *)pad)->header.type));
        EXPECT_EQ(((guID3Frame *)pad)->header.size, 290);
        EXPECT_EQ(writeTag(&r.h), tag);
    }
}

TEST(ID3Tag, RereadReleasesEarlierFrames)
{
    std::string tag = id3Tag(3, 0, frame23("TIT2", std::string("\x00One", 4)) +
                                       frame23("TALB", std::string("\x00Two", 4)));
    File f(tag);
    Root r;
    EXPECT_GT(guReadID3Header(&r.h, f.fp), 0);
    rewind(f.fp);
    // The root already holds frames at the second read. They have to be replaced, not joined,
    // which is why the dump has three lines: the version and two frames.
    EXPECT_GT(guReadID3Header(&r.h, f.fp), 0);  // the sanitizer build checks for leaks
    EXPECT_EQ(dumpTag(&r.h).size(), 3u);
}

// Bytes a read kept for the root (a tail too short for a frame) go with
// its frames: a root initialised afresh in the same place writes only its own.
TEST(ID3Tag, FreedRootKeepsNothingOfItsRead)
{
    // Five zero bytes are too few for a ten-byte frame header, so they cannot become a padding
    // frame and are held by the root itself.
    std::string tag = id3Tag(3, 0, frame23("TIT2", std::string("\x00One", 4)) + std::string(5, '\0'));
    File f(tag);
    Root r;
    ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
    guFreeID3Header(&r.h);
    ASSERT_EQ(guInitID3Header(&r.h, 3, 0), 1);
    guID3Frame *title = guAppendID3Frame(&r.h, "TIT2", 1);
    ASSERT_NE(title, nullptr);
    setFrameText(&r.h, title, 0, "Two");
    // The five extra bytes give leftovers a place to go. If freeing the root had not dropped what
    // the read kept, the old tail would be written after the new frame.
    r.h.header.size += 5;  // room the new tag leaves after its frame
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    guWriteID3ChildFrame(&r.h, 0, 0, 1, NULL, out);
    EXPECT_EQ(fileBytes(out), frame23("TIT2", std::string("\x00Two", 4)));
    fclose(out);
}

TEST(ID3Tag, CopyGivesAnIndependentTree)
{
    // The picture body is an encoding byte, a terminated MIME type, the picture type 3, an empty
    // description that is just its terminator, and 100 bytes of data.
    std::string body = std::string("\x00", 1) + "image/png" + std::string(1, '\0') + "\x03" +
                       std::string(1, '\0') + std::string(100, '\xAB');
    // The frames cover text with a byte order mark, a comment with language and description, a
    // picture and a link. Each kind holds its content in different fields, and the copy has to
    // duplicate them all.
    std::string tag = id3Tag(3, 0, frame23("TIT2", std::string("\x01\xFF\xFE", 3) + utf16le("Ab")) +
                                       frame23("COMM", std::string("\x00", 1) + "eng" + "d" +
                                                           std::string(1, '\0') + "text") +
                                       frame23("APIC", body) + frame23("WOAR", "http://x"));
    File f(tag);
    Root src;
    ASSERT_GT(guReadID3Header(&src.h, f.fp), 0);
    Root dst;
    EXPECT_GT(guCopyID3Header(&dst.h, &src.h), 0);
    EXPECT_EQ(dumpTag(&dst.h), dumpTag(&src.h));
    // The source is released before the copy is written. A pointer shared between the two trees
    // would now lead to freed memory.
    guFreeID3Header(&src.h);
    EXPECT_EQ(writeTag(&dst.h), tag);
    EXPECT_EQ(guCopyID3Header(&dst.h, nullptr), 0);
}

TEST(ID3Body, Utf16MarksAndByteOrders)
{
    // The mark decides the byte order: FF FE needs no swap and FE FF does. Without a mark the text
    // is taken as big-endian, whether the encoding byte is 1 or 2. The flags record what was
    // found, so that writing can restore it.
    struct { std::string body; int bom, swap; } cases[] = {
        {std::string("\x01\xFF\xFE\x41\x00\x42\x00", 7), 1, 0},
        {std::string("\x01\xFE\xFF\x00\x41\x00\x42", 7), 1, 1},
        {std::string("\x01\x00\x41\x00\x42", 5), 0, 1},
        {std::string("\x02\x00\x41\x00\x42", 5), 0, 1},
    };
    for (auto &c : cases) {
        std::string tag = id3Tag(3, 0, frame23("TIT2", c.body));
        File f(tag);
        Root r;
        ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
        guID3TextFrame *t = (guID3TextFrame *)r.h.child;
        EXPECT_EQ(t->bom_flag, c.bom);
        EXPECT_EQ(t->swap_flag, c.swap);
        // The length is in bytes and leaves the mark out: two units make 4.
        ASSERT_EQ(t->string_len, 4);
        uint16_t u[2];
        // The units are already in host order here. memcpy reads them without assuming that the
        // buffer is aligned for 16-bit access.
        memcpy(u, t->string, 4);
        EXPECT_EQ(u[0], 0x41);
        EXPECT_EQ(u[1], 0x42);
        EXPECT_EQ(writeTag(&r.h), tag);  // mark and byte order restored
    }
}

TEST(ID3Body, OddAndEmptyTexts)
{
    // Text comes from the file without a terminator, with half a unit or with half a mark. In the
    // second case 41 00 is kept and the lone 42 is dropped, so the length is 2.
    struct { std::string body; long len; } cases[] = {
        {std::string(1, '\0'), 0},                        // encoding byte only
        {std::string("\x01\xFF\xFE\x41\x00\x42", 6), 2},  // odd UTF-16: the half unit is dropped
        {std::string("\x01\xFF", 2), 0},
        {std::string("\x00No end", 7), 6},
    };
    for (auto &c : cases) {
        File f(id3Tag(3, 0, frame23("TIT2", c.body)));
        Root r;
        ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
        guID3TextFrame *t = (guID3TextFrame *)r.h.child;
        EXPECT_EQ(t->string_len, c.len);
        // Two zero bytes follow the text whatever its encoding, so code that scans for a
        // terminator stops for UTF-16 as well as for Latin-1.
        EXPECT_EQ(t->string[c.len], 0);
        EXPECT_EQ(t->string[c.len + 1], 0);
    }
}

TEST(ID3Body, DescriptionAndValue)
{
    std::string latin = std::string(1, '\0') + "desc" + std::string(1, '\0') + "val";
    std::string wide = std::string("\x01\xFF\xFE", 3) + utf16le("de") + std::string(2, '\0') +
                       "\xFF\xFE" + utf16le("va");
    // The value has its own mark, and its byte order is the opposite of the description's. Each
    // string must be turned by its own mark; using the first one for both would give 0x7600
    // instead of 'v'.
    std::string other = std::string("\x01\xFF\xFE", 3) + utf16le("de") + std::string(2, '\0') +
                        "\xFE\xFF" + utf16be("va");
    for (const std::string &body : {latin, wide, other}) {
        File f(id3Tag(3, 0, frame23("TXXX", body)));
        Root r;
        ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
        guID3DescTextFrame *t = (guID3DescTextFrame *)r.h.child;
        ASSERT_NE(t->value, nullptr);
        if (t->encoding == 0) {
            EXPECT_STREQ((char *)t->value, "val");
        } else {
            uint16_t u;
            memcpy(&u, t->value, 2);
            EXPECT_EQ(u, 'v');
        }
    }
    // USER has a language but no description, so a zero inside its text does not split it.
    // "terms", the zero and "x" stay one string of 7 bytes, and value remains null.
    File u(id3Tag(3, 0, frame23("USER", std::string(1, '\0') + "eng" + "terms" + std::string(1, '\0') + "x")));
    Root r;
    ASSERT_GT(guReadID3Header(&r.h, u.fp), 0);
    guID3LangTextFrame *t = (guID3LangTextFrame *)r.h.child;
    EXPECT_EQ(t->value, nullptr);
    EXPECT_EQ(std::string(t->lang, 3), "eng");
    EXPECT_EQ(t->string_len, 7);
}

TEST(ID3Body, PictureFieldsAndRoundTrip)
{
    std::string body = std::string(1, '\0') + "image/png" + std::string(1, '\0') + "\x03" +
                       std::string(1, '\0') + std::string(100, '\x5A');
    for (int version : {3, 4}) {
        std::string tag = id3Tag(version, 0, version == 3 ? frame23("APIC", body) : frame24("APIC", body));
        File f(tag);
        Root r;
        ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
        guID3MimeDataFrame *m = (guID3MimeDataFrame *)r.h.child;
        // Both string lengths count their terminator: "image/png" is 9 + 1, and the empty
        // description is 1. Whoever works out the content size must not add it again.
        EXPECT_EQ(m->mime_type_len, 10);
        EXPECT_STREQ((char *)m->mime_type, "image/png");
        EXPECT_EQ(m->data_type, 3);
        EXPECT_EQ(m->description_len, 1);
        EXPECT_EQ(m->data_size, 100);
        EXPECT_EQ(writeTag(&r.h), tag);
    }
    // a UTF-16 description ends at a zero unit at an even place
    std::string wide = std::string("\x01", 1) + "image/jpeg" + std::string(1, '\0') + "\x03" +
                       "\xFF\xFE" + std::string("\x00\x01", 2) + std::string(2, '\0') + "DATA";
    File f(id3Tag(3, 0, frame23("APIC", wide)));
    Root r;
    ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
    guID3MimeDataFrame *m = (guID3MimeDataFrame *)r.h.child;
    // The unit 00 01 starts with a zero byte, so a search for a single zero would end the
    // description too soon. The six bytes are the mark, that unit and the two-byte terminator, and
    // "DATA" begins right after.
    EXPECT_EQ(m->description_len, 6);
    EXPECT_EQ(std::string((char *)m->data, (size_t)m->data_size), "DATA");
}

TEST(ID3Body, DataKeepsFFZeroWithoutUnsync)
{
    // FF 00 is plain data here because neither the tag nor the frame says it is unsynchronised.
    // Dropping the zero would damage binary content.
    std::string tag = id3Tag(3, 0, frame23("PRIV", std::string("own\x00\xFF\x00\x01", 7)));
    File f(tag);
    Root r;
    ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
    guID3DataFrame *d = (guID3DataFrame *)r.h.child;
    EXPECT_EQ(std::string((char *)d->data, (size_t)d->data_len), std::string("own\x00\xFF\x00\x01", 7));
    EXPECT_EQ(writeTag(&r.h), tag);
}

TEST(ID3Fixtures, Version22Tag)
{
    // A 2.2 picture names its format with three letters and no terminator, unlike the MIME string
    // of later versions. A reader that looked for a zero there would swallow the picture type and
    // the description.
    std::string pic = std::string(1, '\0') + "PNG" + "\x03" + "cover" + std::string(1, '\0') + "\x89PNG";
    std::string frames = frame22("TT2", std::string("\x00Title", 6)) +
                         frame22("TP1", std::string("\x01\xFF\xFE", 3) + utf16le("Art")) +
                         frame22("COM", std::string("\x00", 1) + "eng" + "d" + std::string(1, '\0') + "note") +
                         frame22("TXX", std::string("\x00", 1) + "key" + std::string(1, '\0') + "v") +
                         frame22("PIC", pic) + std::string(20, '\0');
    std::string tag = id3Tag(2, 0, frames);
    File f(tag + "audio");
    Root r;
    EXPECT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
    // The dump lists frames by id and not in file order, so it checks content; the comparison with
    // the written tag checks the order.
    std::vector<std::string> want = {"version=2.2",
                                     "COM enc=0 lang=eng desc=d text=note",
                                     "PIC enc=0 mime=PNG type=3 desc=cover data=89504e47",
                                     "TP1 enc=1 text=Art",
                                     "TT2 enc=0 text=Title",
                                     "TXX enc=0 desc=key text=v"};
    EXPECT_EQ(dumpTag(&r.h), want);
    EXPECT_EQ(writeTag(&r.h), tag);
    // The search takes the four-letter id and maps it to the root's version, so TIT2 finds the 2.2
    // title.
    EXPECT_EQ(idOf((guChunk *)guFindID3FrameFromHeader(&r.h, "TIT2")), "TT2 ");
}

TEST(ID3Fixtures, UnsynchronisedVersion23Tag)
{
    // TIT2 Latin-1 "\xFF\xE1" ends in 0xFF before the next frame's id:
    // stuffing follows both 0xFF bytes, the second one inside the tag only.
    std::string plain = frame23("TIT2", std::string("\x00\xFF\xE1\xFF", 4)) +
                        frame23("PRIV", std::string("o\x00\xFF\x00", 4)) + std::string(10, '\0');
    std::string stuffed = unsynchronised(plain);
    std::string tag = id3Tag(3, GU_ID3_TAG_FLAG_UNSYNC, stuffed);
    // The two bytes after the tag look like the start of an audio frame. The read must leave them
    // alone, although its last bytes went through the unstuffing code.
    File f(tag + "\xFF\xFB");
    Root r;
    EXPECT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
    EXPECT_EQ(ftell(f.fp), (long)tag.size());
    // The root remembers how many bytes were dropped, since its frames no longer add up to the
    // size the tag has in the file.
    EXPECT_EQ(r.h.unsync_count, (long)(stuffed.size() - plain.size()));
    std::vector<std::string> want = {"version=2.3", "PRIV data=6f00ff00", "TIT2 enc=0 text=ÿáÿ"};
    EXPECT_EQ(dumpTag(&r.h), want);
    // the tag's size is the bytes it takes in the file
    EXPECT_EQ(guGetID3HeaderSize(&r.h), (long)tag.size());
    // written back plain (we never unsynchronise), the stuffing's room
    // becoming padding
    EXPECT_EQ(writeTag(&r.h), id3Tag(3, 0, plain + std::string(stuffed.size() - plain.size(), '\0')));
}

TEST(ID3Fixtures, ExtendedHeadersAreSteppedOver)
{
    std::string t = frame23("TIT2", std::string("\x00" "Ext", 4));
    // 2.3: size 6 excludes itself; flags and padding size follow
    std::string ext23 = be32(6) + std::string(2, '\0') + be32(0);
    std::string tag23 = id3Tag(3, GU_ID3_TAG_FLAG_EXTENDED, ext23 + t);
    // 2.4: sync-safe size 6 includes itself, one flag byte count and flags
    std::string ext24 = syncSafe(6) + "\x01" + std::string(1, '\0');
    std::string t4 = frame24("TIT2", std::string("\x00" "Ext", 4));
    std::string tag24 = id3Tag(4, GU_ID3_TAG_FLAG_EXTENDED, ext24 + t4);
    for (auto *tag : {&tag23, &tag24}) {
        File f(*tag);
        Root r;
        EXPECT_EQ(guReadID3Header(&r.h, f.fp), (long)tag->size());
        ASSERT_EQ(dumpTag(&r.h).size(), 2u);
        EXPECT_EQ(dumpTag(&r.h)[1], "TIT2 enc=0 text=Ext");
        // The flag is cleared because the extended header itself is not kept. A tag written with
        // the flag still set would have its first frame taken for one.
        EXPECT_EQ(r.h.header.flag1 & GU_ID3_TAG_FLAG_EXTENDED, 0);
    }
    // an extended header larger than the tag leaves no frames
    File bad(id3Tag(3, GU_ID3_TAG_FLAG_EXTENDED, be32(1000) + t));
    Root r;
    EXPECT_EQ(guReadID3Header(&r.h, bad.fp), 0);
    EXPECT_EQ(r.h.child, nullptr);
}

TEST(ID3Fixtures, DataLengthIndicatorAndFrameUnsync)
{
    // 2.4 TIT2 with a data length indicator and its own unsynchronisation
    std::string text = std::string("\x00\xFF\xE0Z", 4);
    // One zero is stuffed between FF and E0, so the four text bytes take five in the file. The
    // frame's size field is 9 with the length field, while the indicator says 4. The flags 03
    // announce both the unsynchronisation and the indicator.
    std::string stored = std::string("\x00\xFF\x00\xE0Z", 5);
    std::string fr = "TIT2" + syncSafe(4 + (long)stored.size()) + std::string("\x00\x03", 2) +
                     syncSafe((long)text.size()) + stored;
    std::string next = frame24("TALB", std::string("\x03" "Alb", 4));
    std::string tag = id3Tag(4, 0, fr + next);
    File f(tag);
    Root r;
    EXPECT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
    std::vector<std::string> want = {"version=2.4", "TALB enc=3 text=Alb", "TIT2 enc=0 text=ÿàZ"};
    EXPECT_EQ(dumpTag(&r.h), want);
    guID3Frame *t = (guID3Frame *)r.h.child;
    // After the read the size is that of the unstuffed text, and the kept indicator makes the
    // header 10 + 4 bytes.
    EXPECT_EQ(t->header.size, 4);
    EXPECT_EQ(t->header.tail.v24.decompressed_size, 4);
    EXPECT_EQ(guGetID3FrameHeaderSize((guChunk *)t), 14);
    // When written back, the frame keeps its indicator but loses the unsynchronisation flag, and
    // its size field becomes 4 + 4. The byte freed by the stuffing turns into padding at the end,
    // so the tag keeps its length.
    std::string plain = "TIT2" + syncSafe(8) + std::string("\x00\x01", 2) + syncSafe(4) + text;
    EXPECT_EQ(writeTag(&r.h), id3Tag(4, 0, plain + next + std::string(1, '\0')));
}

TEST(ID3Fixtures, TagLevelUnsyncInVersion24AndFooter)
{
    // In this version the frame's size field counts the stuffed bytes, 4 here, so the content
    // shrinks to 3 once the zero is gone.
    std::string stored = frame24("TIT2", std::string("\x00\xFF\x00\xF0", 4));
    std::string tag = id3Tag(4, GU_ID3_TAG_FLAG_UNSYNC | GU_ID3_TAG_FLAG_FOOTER, stored);
    // The footer repeats the header's version, flags and size behind the reversed marker. It is
    // not part of the size field, yet it has to be consumed, or the audio would seem to start with
    // it.
    std::string footer = "3DI" + tag.substr(3, 7);
    File f(tag + footer + "audio");
    Root r;
    EXPECT_EQ(guReadID3Header(&r.h, f.fp), (long)(tag.size() + 10));
    EXPECT_EQ(ftell(f.fp), (long)(tag.size() + 10));
    EXPECT_EQ(dumpTag(&r.h)[1], "TIT2 enc=0 text=ÿð");
    std::string plain = frame24("TIT2", std::string("\x00\xFF\xF0", 3)) + std::string(1, '\0');
    std::string out = writeTag(&r.h);
    // The footer is built anew from the written header, so both agree that the unsynchronisation
    // flag is gone.
    EXPECT_EQ(out, id3Tag(4, GU_ID3_TAG_FLAG_FOOTER, plain) + "3DI" + id3Tag(4, GU_ID3_TAG_FLAG_FOOTER, plain).substr(3, 7));
    EXPECT_EQ((long)out.size(), guGetID3HeaderSize(&r.h));
    EXPECT_EQ(guGetID3HeaderSize(&r.h), (long)(tag.size() + footer.size()));
}

TEST(ID3Fixtures, CompressedFramesStayOpaque)
{
    // The content of a compressed frame is never unpacked, so any bytes will do, and 40 is merely
    // carried along as the decompressed size. In 2.3 the flag is 80; in 2.4 it is 08, joined here
    // by 01 for the length field.
    std::string raw = std::string("\x78\x9C\x01\x02\x03", 5);
    std::string fr23 = "TIT2" + be32(4 + (long)raw.size()) + std::string("\x00\x80", 2) + be32(40) + raw;
    std::string fr24 = "APIC" + syncSafe(4 + (long)raw.size()) + std::string("\x00\x09", 2) + syncSafe(40) + raw;
    for (auto &tag : {id3Tag(3, 0, fr23), id3Tag(4, 0, fr24)}) {
        File f(tag);
        Root r;
        ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
        // Callers have to ask this before they use the frame's typed fields, because its content
        // is still in stored form.
        EXPECT_TRUE(guIsID3FrameOpaque((guID3Frame *)r.h.child));
        EXPECT_EQ(writeTag(&r.h), tag);
        // A copy must carry the raw content and the extra header fields too, or it could not be
        // written the same way.
        Root c;
        guCopyID3Header(&c.h, &r.h);
        EXPECT_EQ(writeTag(&c.h), tag);
    }
}

TEST(ID3Fixtures, UnknownFramesKeepTheirContent)
{
    std::string t = frame23("TIT2", std::string("\x00T", 2));
    // MCDI has no row in the frame table, so its content is kept as raw bytes and written back in
    // its place. The eight zeros are fewer than a frame header and must come back as well.
    std::string tag = id3Tag(3, 0, frame23("MCDI", "cdtoc") + t + std::string(8, '\0'));
    File f(tag);
    Root r;
    ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
    EXPECT_EQ(writeTag(&r.h), tag);
}

TEST(ID3Fixtures, PlainSizesInVersion24Tags)
{
    // a 200-byte body whose size is written 00 00 00 C8: no sync-safe number
    std::string body = std::string(1, '\0') + std::string(199, 'a');
    std::string plain = "TIT2" + be32(200) + std::string(2, '\0') + body;
    // a 130-byte body: 00 00 00 82 read sync-safe is 2, which lands on no frame
    std::string body2 = std::string(1, '\0') + std::string(129, 'b');
    std::string plain2 = "TALB" + be32(130) + std::string(2, '\0') + body2;
    // The third frame has a proper sync-safe size, so one tag mixes both kinds and the choice has
    // to be made for each frame. With the wrong size, the next header would be looked for in the
    // middle of a body.
    File f(id3Tag(4, 0, plain + plain2 + frame24("TPE1", std::string("\x00P", 2))));
    Root r;
    ASSERT_GT(guReadID3Header(&r.h, f.fp), 0);
    std::vector<std::string> d = dumpTag(&r.h);
    // The lines are the version and the three frames, sorted by id, which is why TALB stands
    // before TIT2.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[1], "TALB enc=0 text=" + std::string(129, 'b'));
    EXPECT_EQ(d[2], "TIT2 enc=0 text=" + std::string(199, 'a'));
    EXPECT_EQ(d[3], "TPE1 enc=0 text=P");
    // written back with sync-safe sizes
    EXPECT_EQ(writeTag(&r.h), id3Tag(4, 0, frame24("TIT2", body) + frame24("TALB", body2) +
                                           frame24("TPE1", std::string("\x00P", 2))));
}

TEST(ID3Body, Utf16WithoutMarkIsWrittenBigEndian)
{
    // The frame is set up with a mark and then stripped of it. Its sizes are put right by hand:
    // one encoding byte and two units make 5, and the frame header brings the root to 15.
    Root r;
    guInitID3Header(&r.h, 3, 0);
    guID3Frame *f = guAppendID3Frame(&r.h, "TIT2", 1);
    setFrameText(&r.h, f, 1, "AB");
    guID3TextFrame *t = (guID3TextFrame *)f;
    t->bom_flag = 0;  // a mark-less text whose byte order was never set
    t->swap_flag = 0;
    guSetID3FrameContentSize(f, 1 + 4, 0);
    f->header.size = 5;
    r.h.header.size = 15;
    std::string out = writeTag(&r.h);
    // Without a mark a reader takes the text as big-endian, so the writer turns the units even
    // though swap_flag is 0.
    EXPECT_EQ(out.substr(10), frame23("TIT2", std::string("\x01\x00\x41\x00\x42", 5)));
}

namespace {
// The print function receives only the text and no context, so the output has to be gathered in a
// global. It grows with each call and must be cleared before each case.
std::string g_trace;
void collect(const char *text) { g_trace += text; }
}  // namespace

TEST(ID3Traces, FailuresAndStepsAtTheirLevels)
{
    std::string pic = std::string(1, '\x01') + "image/png" + std::string(1, '\0') + "\x03" + "\xFF\xFE" +
                      std::string("d\0\0\0", 4) + "DATA";
    std::string tag = id3Tag(3, 0, frame23("TIT2", std::string("\x01\xFF\xFE" "A\0", 5)) +
                                       frame23("COMM", std::string("\x00" "eng" "d\0v", 7)) +
                                       frame23("APIC", pic) + std::string(12, '\0'));
    guSetPrintFunc(collect);
    // Each case names a line that must appear at its level and one that belongs to a higher level
    // and must not. The numbers follow from the tag: the title's body is 5 bytes, 12 zeros less a
    // ten-byte header leave 2, and 10 + 15 + 17 + 32 + 12 makes 86.
    struct { int level; const char *want; const char *absent; } cases[] = {
        {10, "guReadID3FrameHeader: size = 5\n", "guReadID3TextFrame: encoding = 1\n"},
        {10, "guSkipID3Frame: **** padding found ****, skiplen = 2\n", "guReadID3Header: done: total_nread"},
        {80, "guReadID3Header: done: total_nread = 86\n", "guGetID3CurrentVersionTypeId: i = "},
        {80, "guReadID3MimeDataFrame: len = 10, mime_type = image/png\n", nullptr},
        {100, "guReadID3TextFrame: encoding = 1\n", nullptr},
    };
    for (auto &c : cases) {
        g_trace.clear();
        guSetDebugLevel(c.level);
        File f(tag);
        Root r;
        EXPECT_EQ(guReadID3Header(&r.h, f.fp), (long)tag.size());
        // The tag is also written and appended to at this level, so the absent line has to stay
        // away from more than the read.
        writeTag(&r.h);
        guAppendID3Frame(&r.h, "TYER", 1);
        // Tracing is turned off before the checks, so that later calls add nothing to the text
        // being searched.
        guSetDebugLevel(-1);
        EXPECT_NE(g_trace.find(c.want), std::string::npos) << c.want;
        if (c.absent) {
            EXPECT_EQ(g_trace.find(c.absent), std::string::npos) << c.absent;
        }
    }
    g_trace.clear();
    guSetDebugLevel(10);
    // An unsupported version is reported at the lowest level used here, so a failed read leaves a
    // reason without the step-by-step lines.
    File bad(std::string("ID3\x07\x00\x00", 6) + std::string(4, '\0'));
    Root r;
    EXPECT_EQ(guReadID3Header(&r.h, bad.fp), 0);
    guSetDebugLevel(-1);
    // The print function and the level are shared by the whole process. Leaving them set would
    // send the output of later tests into g_trace.
    guSetPrintFunc(nullptr);
    EXPECT_NE(g_trace.find("guReadID3Header: unsupported version: 7\n"), std::string::npos);
}

TEST(ID3Body, TextsWithoutAHeldLengthEndAtTheirTerminator)
{
    Root r;
    guInitID3Header(&r.h, 3, 0);
    guID3Frame *t = guAppendID3Frame(&r.h, "TIT2", 1);
    setFrameText(&r.h, t, 0, "Title");
    ((guID3TextFrame *)t)->string_len = 0;  // a setter that only knows the documented fields
    // The second frame takes the UTF-16 path, where the end is a zero unit. A search for a single
    // zero byte would stop after the first letter, since each ASCII letter has a zero as its high
    // byte.
    guID3Frame *c = guAppendID3Frame(&r.h, "COMM", 1);
    setFrameText(&r.h, c, 1, "Text", "Desc");
    ((guID3LangTextFrame *)c)->string_len = 0;
    std::string out = writeTag(&r.h);
    // A length of 0 beside a filled string means that the length is unknown, not that the text is
    // empty, so the whole title must come out. The frame is 10 + 6 bytes long, which puts the
    // comment at offset 26.
    EXPECT_EQ(out.substr(10, 16), frame23("TIT2", std::string(1, '\0') + "Title"));
    // The description carries the mark and ends in a zero unit, while the value follows without a
    // mark of its own and without a terminator.
    std::string comm = std::string("\x01", 1) + "eng" + "\xFF\xFE" + utf16le("Desc") + std::string(2, '\0') + utf16le("Text");
    EXPECT_EQ(out.substr(26), frame23("COMM", comm));
}
