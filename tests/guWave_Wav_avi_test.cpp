// AVI structure and indexes: hand-made files on annotated layouts (header
// and stream parts, formats, OpenDML super and standard indexes, idx1 with
// relative and absolute offsets), hostile sizes and cut files, and files
// by ffmpeg (AVI 1.0, also with JUNK at the start of "movi", and OpenDML
// past 1 GiB, also rewritten into avilib's form) against ffprobe's streams
// and packets.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "guBase.h"
#include "guMemory.h"
#include "guDebugCapture.h"
#include "guTestSupport.h"
#include "riffBytes.h"
#include "guWave_Wav_avi.h"

namespace {

using gutest::runCommand;

using gutest::chunk;
using gutest::le16;
using gutest::le32;
using gutest::le64;
// The four type bytes are part of the payload, so the size field is the body length plus 4 and a
// list takes 12 bytes before its first child.
std::string list(const std::string &type, const std::string &body) { return chunk("LIST", type + body); }

// avih: 10 values and 4 reserved, streams as given; extra bytes appended.
std::string avih(unsigned long streams, size_t extra = 0)
{
    // Ten 32-bit values and 16 reserved bytes make the standard 56-byte body, 64 with the chunk
    // header. The tests' result of 88 rests on this: 12 for RIFF, 12 for the hdrl LIST and these
    // 64.
    std::string b = le32(100000) + le32(0) + le32(0) + le32(0x10) + le32(3) + le32(0) + le32(streams) +
                    le32(0) + le32(64) + le32(48) + std::string(16, '\0') + std::string(extra, 'x');
    return chunk("avih", b);
}

std::string strh(const char *kind, const char *handler, size_t extra = 0)
{
    // Exactly four bytes are taken from kind and from handler, so a handler of zero bytes survives
    // and both literals must hold at least four characters. The fields add up to 56 bytes before
    // any extra.
    std::string b = std::string(kind, 4) + std::string(handler, 4) + le32(0) + le16(0) + le16(0) + le32(0) +
                    le32(1) + le32(10) + le32(0) + le32(3) + le32(0) + le32(0xffffffff) + le32(0) +
                    le16(0) + le16(0) + le16(64) + le16(48) + std::string(extra, 'y');
    return chunk("strh", b);
}

std::string bitmapInfo(size_t extra = 0)
{
    // Forty bytes in total, matching the size in the first field; 9216 is 64 * 48 pixels at 3
    // bytes. Extra bytes lengthen the body but leave that first field at 40.
    return le32(40) + le32(64) + le32(48) + le16(1) + le16(24) + "MJPG" + le32(9216) + le32(0) + le32(0) +
           le32(0) + le32(0) + std::string(extra, 'z');
}

std::string waveFormat(unsigned channels, unsigned long rate, unsigned align, unsigned bits)
{
    // The 16-byte PCM form without cbSize. The byte rate is derived, so 8000 at align 4 gives
    // 32000.
    return le16(1) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// An OpenDML index chunk: super entries are (offset, size, duration),
// standard ones (offset, size).
std::string superIndex(const char *chunk_id, const std::vector<std::vector<uint64_t>> &entries,
                       unsigned long count = 0)
{
    // The header is 24 bytes, and the first field gives the entry length in 32-bit words: 4 words,
    // 16 bytes. A count of 0 means the true number of entries; another value is written as it
    // stands and may disagree with them.
    std::string b = le16(4) + std::string(1, '\0') + std::string(1, '\0') +
                    le32(count ? count : entries.size()) + std::string(chunk_id, 4) + std::string(12, '\0');
    for (const auto &e : entries) b += le64(e[0]) + le32((unsigned long)e[1]) + le32((unsigned long)e[2]);
    return chunk("indx", b);
}
std::string stdIndex(const char *fcc, const char *chunk_id, uint64_t base,
                     const std::vector<std::pair<unsigned long, unsigned long>> &entries, unsigned long count = 0)
{
    // Same 24-byte header size as the super index, but entries are 2 words (8 bytes), the type
    // byte is 1 and the 64-bit base replaces reserved bytes. Entry offsets count from the base to
    // the chunk's contents, and bit 31 of a size marks a chunk that is not a key frame. The count
    // works as in superIndex, which lets a test claim more entries than it writes.
    std::string b = le16(2) + std::string(1, '\0') + std::string(1, '\x01') +
                    le32(count ? count : entries.size()) + std::string(chunk_id, 4) + le64(base) + le32(0);
    for (const auto &e : entries) b += le32(e.first) + le32(e.second);
    return chunk(fcc, b);
}

uint64_t le32At(const std::string &b, size_t at)
{
    uint64_t v = 0;
    for (int k = 3; k >= 0; k--) v = (v << 8) | (unsigned char)b[at + k];
    return v;
}

std::string riffAvi(const std::string &hdrl_body, const std::string &rest)
{
    // The RIFF size counts the AVI type but not the first 8 bytes, so it is the file length minus
    // 8.
    std::string body = "AVI " + list("hdrl", hdrl_body) + rest;
    return "RIFF" + le32(body.size()) + body;
}

// Whatever is passed in follows strf inside the strl, where the tests put a stream's own index
// chunk. Without it the list is 124 bytes: 12 + 64 + 48.
std::string videoStrl(const std::string &after = "") { return list("strl", strh("vids", "MJPG") + chunk("strf", bitmapInfo()) + after); }
std::string audioStrl(const std::string &after = "") { return list("strl", strh("auds", "\0\0\0\0") + chunk("strf", waveFormat(2, 8000, 4, 16)) + after); }

// Owns the stream and closes it at scope end. Pass it on as fp, since a copied File would close
// the same pointer twice.
struct File {
    explicit File(const std::string &bytes) : fp(gutest::fileWith(bytes)) {}
    ~File() { fclose(fp); }
    FILE *fp;
};

// Header, streams and indexes of one file, released at the end.
struct Avi {
    guAviHeader header;
    // Stays null when the header or the stream list can't be read; tests check it before they
    // index into it.
    guAviStreamInfo *streams = nullptr;
    guAviOldIndex old_index;
    int header_result = 0;
    // Result of the index reader, compared by the tests with the number of indexed chunks over the
    // streams. It stays 0 when an earlier step failed.
    long total = 0;
    explicit Avi(FILE *fp)
    {
        // Both structs are zeroed before anything can fail, because the destructor looks at them
        // even when the constructor returned early.
        memset(&header, 0, sizeof header);
        memset(&old_index, 0, sizeof old_index);
        // The three readers depend on each other in this order: the stream reader takes the filled
        // header, and the index reader takes both. The first failure ends the chain.
        header_result = guReadAviHeader(&header, fp);
        if (header_result == 0) return;
        streams = guReadAviStreamInfos(&header, fp);
        if (streams != nullptr) total = guReadAviStdIndex(&header, streams, &old_index, fp);
    }
    ~Avi()
    {
        guFreeAviStreamInfos(&header, streams);
        // The idx1-form array is released here on its own, apart from the stream infos.
        if (old_index.aIndex != nullptr) _xguFree(old_index.aIndex);
    }
    // (content offset, size, key) of every standard-index entry of a stream.
    std::vector<std::vector<uint64_t>> entries(unsigned long s) const
    {
        // Needs non-null streams and s below the stream count; neither is checked here. Entries
        // come out in record order, then file order, so they are not sorted by offset.
        std::vector<std::vector<uint64_t>> out;
        for (unsigned long k = 0; k < streams[s].num_std_index; k++) {
            const guAviIndexChunk &r = streams[s].std_index_list[k];
            uint64_t base = guC64ToULong(&r.qwBaseOffset, 0);
            for (unsigned long j = 0; j < r.nEntriesInUse; j++) {
                // The size word carries two things. For example 20 | 0x80000000 becomes size 20
                // with key 0, while a plain 100 becomes size 100 with key 1.
                unsigned long size = r.aIndex.std_index[j].dwSize;
                out.push_back({base + r.aIndex.std_index[j].dwOffset, size & 0x7fffffffUL, (size >> 31) ? 0u : 1u});
            }
        }
        return out;
    }
};

class AviTest : public ::testing::Test {
protected:
    // Looks in the captured debug output, which lets a test tell apart failures that share the
    // same return value.
    bool printed(const std::string &text) const { return debug_.has(text); }
    gutest::DebugCapture debug_{1};
};

TEST_F(AviTest, HeaderFailures)
{
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Each row is expected to fail one step later in the parse than the row before, up to the two
    // that fail on the avih body. The RIFF size of 20 in two rows is more than the 16 bytes that
    // follow it, yet the missing list is what must be reported. The last row keeps only the
    // 12-byte RIFF start, then claims 56 bytes of avih and supplies 3.
    const Case cases[] = {
        {"not RIFF", "RIFX" + le32(4) + "AVI ", "Can't find RIFF chunk."},
        {"not AVI", "RIFF" + le32(4) + "WAVE", "Can't find AVI chunk."},
        {"chunk first", "RIFF" + le32(20) + "AVI " + chunk("JUNK", "abcd"), "Can't find first LIST chunk."},
        {"movi first", "RIFF" + le32(20) + "AVI " + list("movi", ""), "Can't find header list (hdrl)."},
        {"no avih", riffAvi(chunk("strh", "x"), ""), "Can't find 'avih'."},
        // A short avih would have its values read from what follows.
        {"avih of 40", riffAvi(chunk("avih", std::string(40, '\0')) + videoStrl(), ""), "Can't read header contents."},
        {"avih cut", riffAvi("", "").substr(0, 12) + "LIST" + le32(100) + "hdrl" + "avih" + le32(56) + "abc",
         "Can't read header contents."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a message left by an earlier case could satisfy the check below.
        debug_.clear();
        File f(c.bytes);
        guAviHeader h;
        EXPECT_EQ(guReadAviHeader(&h, f.fp), 0);
        EXPECT_TRUE(printed(c.message));
    }
}

TEST_F(AviTest, LongerHeadersAreSkipped)
{
    // avih and strh of 64 bytes: 8 bytes skipped each; the index chunk
    // behind the stream header is still found.
    std::string strl = list("strl", strh("vids", "MJPG", 8) + chunk("strf", bitmapInfo()) +
                                        stdIndex("ix00", "00dc", 0, {{100, 5}}));
    File f(riffAvi(avih(1, 8) + strl, ""));
    guAviHeader h;
    // The result stays 88, as for a 56-byte avih, although this one has 64. The 8 skipped bytes
    // show in the file position of 96, not in the return value.
    ASSERT_EQ(guReadAviHeader(&h, f.fp), 88);
    EXPECT_EQ(ftell(f.fp), 12 + 12 + 8 + 64);
    EXPECT_EQ(h.avih_size, 64ul);
    EXPECT_EQ(h.dwStreams, 1ul);
    EXPECT_EQ(h.dwWidth, 64ul);
    guAviStreamInfo *s = guReadAviStreamInfos(&h, f.fp);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0].strh_size, 64ul);
    EXPECT_EQ(std::string(s[0].index_chunk.fcc, 4), "ix00");
    EXPECT_EQ(s[0].index_chunk.nEntriesInUse, 1ul);
    EXPECT_EQ(s[0].format.video.biWidth, 64);
    EXPECT_EQ(guIsAviStreamValid(&s[0]), 1);
    // The readers are called directly here rather than through Avi, so the test has to release the
    // streams itself.
    guFreeAviStreamInfos(&h, s);
}

TEST_F(AviTest, AudioFormatBodies)
{
    struct Case {
        size_t body;
        long result;
        unsigned bits, cb;
    };
    const Case cases[] = {
        {20, 20, 16, 7},   // 18 bytes read with bits and cbSize, 2 skipped
        {18, 18, 16, 0},   // 14 read, bits from block align 4 / 2 channels
        {16, 16, 16, 0},
        {12, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // The full source is 34 bytes: 16 of format, a cbSize of 7, then filler. Cutting it at 20
        // leaves cbSize and two filler bytes; cutting at 18 still leaves cbSize in the body, yet
        // the expected cb is 0.
        std::string body = (waveFormat(2, 8000, 4, 16) + le16(7) + std::string(16, 'q')).substr(0, c.body);
        // The bit depth sits at offset 14. Writing 99 there proves that the expected 16 is worked
        // out as 4 / 2 * 8 and not read from the file.
        if (c.body == 18 || c.body == 16) body.replace(14, 2, le16(99));  // ignored bits
        // Bytes after the body make an overrun possible, so the position check further down can
        // catch a reader that goes too far.
        File f(body + "NEXT");
        guAviStreamInfo s;
        memset(&s, 0, sizeof s);
        // The body length comes from strf_size, not from the file, so it has to be set before the
        // call, with the stream standing at the body.
        s.strf_size = c.body;
        guAviAudioFormat a;
        memset(&a, 0, sizeof a);
        EXPECT_EQ(guReadAviStreamAudioFormat(&s, &a, f.fp), c.result);
        // A refused body leaves no fields worth checking.
        if (c.result == 0) continue;
        EXPECT_EQ(ftell(f.fp), (long)c.body);
        EXPECT_EQ(a.nChannels, 2);
        EXPECT_EQ(a.nSamplesPerSec, 8000ul);
        EXPECT_EQ(a.wBitsPerSample, c.bits);
        EXPECT_EQ(a.cbSize, c.cb);
    }
    // A body of 14 to 19 bytes without channels gives no bits: refused.
    File zero(le16(1) + le16(0) + le32(8000) + le32(8000) + le16(4) + le16(16));
    guAviStreamInfo s;
    memset(&s, 0, sizeof s);
    s.strf_size = 16;
    guAviAudioFormat a;
    EXPECT_EQ(guReadAviStreamAudioFormat(&s, &a, zero.fp), 0);
}

TEST_F(AviTest, VideoAndDVBodies)
{
    guAviStreamInfo s;
    memset(&s, 0, sizeof s);
    guAviVideoFormat v;
    s.strf_size = 1064;
    // 40 + 1024 bytes match the strf_size of 1064. The reader takes the fields and must also step
    // over the rest, so that it ends where NEXT begins.
    File big(bitmapInfo(1024) + "NEXT");
    EXPECT_EQ(guReadAviStreamVideoFormat(&s, &v, big.fp), 1064);
    EXPECT_EQ(ftell(big.fp), 1064);
    EXPECT_EQ(v.biWidth, 64);
    EXPECT_EQ(v.biHeight, 48);
    EXPECT_EQ(v.biBitCount, 24);
    // The four letters MJPG read as a little-endian number: 4d, 4a, 50, 47 from the lowest byte
    // up.
    EXPECT_EQ(v.biCompression, 0x47504a4dul);
    s.strf_size = 36;
    // The file holds 44 bytes, enough for a 40-byte read, so the refusal has to come from
    // strf_size being 36 and has to happen before reading.
    File short_body(bitmapInfo().substr(0, 36) + "NEXTNEXT");
    EXPECT_EQ(guReadAviStreamVideoFormat(&s, &v, short_body.fp), 0);
    EXPECT_EQ(ftell(short_body.fp), 0) << "nothing read past the body";

    guAviDVInfo dv;
    // Six values numbered 1 to 6 and 32 zero bytes make 56. Checking the first and the sixth shows
    // a field that is shifted or of the wrong width.
    std::string dv_body = le32(1) + le32(2) + le32(3) + le32(4) + le32(5) + le32(6) + std::string(32, '\0');
    File dvf(dv_body);
    s.strf_size = 56;
    EXPECT_EQ(guReadAviStreamDVInfo(&s, &dv, dvf.fp), 56);
    EXPECT_EQ(dv.dwDVAAuxSrc, 1ul);
    EXPECT_EQ(dv.dwDVVAuxCtl, 6ul);
    s.strf_size = 40;
    // The successful read left the stream at 56; going back to 0 makes the position check after
    // the refusal meaningful.
    rewind(dvf.fp);
    EXPECT_EQ(guReadAviStreamDVInfo(&s, &dv, dvf.fp), 0);
    EXPECT_EQ(ftell(dvf.fp), 0);
}

TEST_F(AviTest, StreamKindsAndPresetIds)
{
    std::string txts = list("strl", strh("txts", "\0\0\0\0") + chunk("strf", "abc"));
    // Four streams in the order audio, video, text, video. The second has an unrelated odd-sized
    // chunk ahead of its index, and that index is empty, so only its id and tag matter.
    std::string hdrl = avih(4) + audioStrl() + videoStrl(chunk("odd ", "12345") + stdIndex("indx", "00db", 0, {})) +
                       txts + videoStrl();
    File f(riffAvi(hdrl, ""));
    guAviHeader h;
    ASSERT_EQ(guReadAviHeader(&h, f.fp), 88);
    guAviStreamInfo *s = guReadAviStreamInfos(&h, f.fp);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s[0].index_chunk.dwChunkId, 4), "00wb");
    EXPECT_TRUE(guIsAviStreamAudio(&s[0]));
    EXPECT_EQ(s[0].format.audio.nChannels, 2);
    // The 5-byte chunk is passed over with its pad byte; the indx keeps its id.
    EXPECT_EQ(std::string(s[1].index_chunk.fcc, 4), "indx");
    // The id follows the index chunk in the file. The pattern for preset ids, two digits of the
    // stream number and a kind as in 03db below, would have given 01db.
    EXPECT_EQ(std::string(s[1].index_chunk.dwChunkId, 4), "00db");
    EXPECT_TRUE(guIsAviStreamVideo(&s[1]));
    EXPECT_TRUE(guIsAviStreamSubtitle(&s[2]));
    // A text stream gets no preset id, so the four bytes stay zero.
    EXPECT_EQ(std::string(s[2].index_chunk.dwChunkId, 4), std::string(4, '\0'));
    EXPECT_EQ(std::string(s[3].index_chunk.dwChunkId, 4), "03db");
    EXPECT_FALSE(guIsAviStreamIAVS(&s[3]));
    EXPECT_FALSE(guIsAviStreamVideo(nullptr));
    guAviStreamInfo v;
    memset(&v, 0, sizeof v);
    // With every other field zero, strl_size alone decides: 67 is refused and 68 is the smallest
    // accepted value.
    v.strl_size = 67;
    EXPECT_EQ(guIsAviStreamValid(&v), 0);
    v.strl_size = 68;
    EXPECT_EQ(guIsAviStreamValid(&v), 1);
    guFreeAviStreamInfos(&h, s);
}

// idx1 of three entries: 00dc at 4 (key), 01wb at 1000, 00dc at 2000,
// each offset from base; extra entries after them, front before them.
std::string idx1(unsigned long base, const std::vector<std::string> &extra = {}, const std::string &front = "")
{
    std::string b = front + "00dc" + le32(0x10) + le32(base + 4) + le32(100) + "01wb" + le32(0x10) + le32(base + 1000) +
                    le32(50) + "00dc" + le32(0) + le32(base + 2000) + le32(70);
    for (const std::string &e : extra) b += e;
    return chunk("idx1", b);
}

// A "movi" list holding those three chunks where idx1 says, behind a JUNK
// chunk (or a "rec " list) of lead bytes, header included, when lead is
// not 0.
std::string moviOfThree(size_t lead, bool rec = false)
{
    std::string b = !lead ? "" : rec ? list("rec ", std::string(lead - 12, '\0')) : chunk("JUNK", std::string(lead - 8, '\0'));
    b += chunk("00dc", std::string(100, 'v'));
    b += chunk("JUNK", std::string(1000 - 4 - 108 - 8, '\0'));
    b += chunk("01wb", std::string(50, 'a'));
    b += chunk("JUNK", std::string(2000 - 1000 - 58 - 8, '\0'));
    b += chunk("00dc", std::string(70, 'v'));
    return list("movi", b);
}

TEST_F(AviTest, OldIndexRelativeAndAbsolute)
{
    const std::string hdrl = avih(2) + videoStrl() + audioStrl();
    const long movi_pos = 12 + 8 + (long)list("hdrl", hdrl).size() - 8 + 8;  // offset of "movi"
    struct Case {
        const char *name;
        bool absolute;
        size_t lead;  // JUNK at the start of "movi"
        bool rec;     // a "rec " list there instead, indexed first
    };
    // From "movi" behind JUNK, the first offset is far above 20: only the
    // chunk found at the offset tells the two forms apart.
    const Case cases[] = {{"from movi", false, 0, false},
                          {"absolute", true, 0, false},
                          {"from movi behind JUNK", false, 2048, false},
                          {"absolute behind JUNK", true, 2048, false},
                          {"from movi, rec first", false, 2048, true},
                          {"absolute, rec first", true, 2048, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long shift = (c.absolute ? (unsigned long)movi_pos : 0) + c.lead;
        // An odd chunk before idx1 has its pad byte.
        const std::string rec = c.rec ? "rec " + le32(0) + le32(shift - c.lead + 4) + le32(c.lead - 8) : "";
        std::string rest = moviOfThree(c.lead, c.rec) + chunk("odd ", "123") +
                           idx1(shift, {"07wb" + le32(0x10) + le32(30) + le32(1), "rec " + le32(0) + le32(40) + le32(1),
                                        "ix00" + le32(0) + le32(50) + le32(1)}, rec);
        File f(riffAvi(hdrl, rest));
        Avi avi(f.fp);
        ASSERT_EQ(avi.total, 3);
        EXPECT_EQ(std::string(avi.old_index.fcc, 4), "idx1");
        EXPECT_EQ(avi.old_index.size, (c.rec ? 7ul : 6ul) * 16);
        ASSERT_EQ(avi.streams[0].num_std_index, 1ul);
        const guAviIndexChunk &v = avi.streams[0].std_index_list[0];
        EXPECT_EQ(std::string(v.fcc, 4), "indx");
        EXPECT_EQ(std::string(v.dwChunkId, 4), "00dc");
        EXPECT_EQ(v.nEntriesInUse, 2ul);
        EXPECT_EQ(v.cb, 2ul * 8 + 24);
        EXPECT_EQ(v.wLongsPerEntry, 2);
        EXPECT_EQ(v.bIndexType, 1);
        EXPECT_EQ(guC64ToULong(&v.qwBaseOffset, 0), c.absolute ? 0ul : (unsigned long)movi_pos);
        EXPECT_EQ(v.aIndex.std_index[0].dwOffset, shift + 12);
        EXPECT_EQ(v.aIndex.std_index[0].dwSize, 100ul);
        EXPECT_EQ(v.aIndex.std_index[1].dwOffset, shift + 2008);
        EXPECT_EQ(v.aIndex.std_index[1].dwSize, 70ul | 0x80000000ul);
        const guAviIndexChunk &a = avi.streams[1].std_index_list[0];
        EXPECT_EQ(std::string(a.dwChunkId, 4), "01wb");
        ASSERT_EQ(a.nEntriesInUse, 1ul);
        EXPECT_EQ(a.aIndex.std_index[0].dwOffset, shift + 1008);
        // Each seek stands at its chunk's header.
        for (unsigned long s = 0; s < 2; s++) {
            guAviIndexChunk *r = &avi.streams[s].std_index_list[0];
            for (unsigned long e = 0; e < r->nEntriesInUse; e++) {
                ASSERT_EQ(guSeekAviChunkByStdIndex(r, (long)e, f.fp), 0);
                char id[4];
                ASSERT_EQ(fread(id, 1, 4, f.fp), 4u);
                EXPECT_EQ(std::string(id, 4), std::string(r->dwChunkId, 4)) << s << "/" << e;
            }
        }
        guAviIndexChunk *first = const_cast<guAviIndexChunk *>(&v);
        ASSERT_EQ(guSeekAviChunkByStdIndex(first, 0, f.fp), 0);
        EXPECT_EQ(ftell(f.fp), movi_pos + 4 + (long)c.lead);
        EXPECT_EQ(guSeekAviChunkByStdIndex(first, 2, f.fp), -1);
        EXPECT_EQ(ftell(f.fp), movi_pos + 4 + (long)c.lead) << "the stream stays";
    }
}

TEST_F(AviTest, NoIndexAtAll)
{
    File f(riffAvi(avih(1) + videoStrl(), list("movi", std::string(10, '\0'))));
    Avi avi(f.fp);
    // A missing index is not a failure of the file: the streams are still returned and just the
    // total is 0.
    ASSERT_NE(avi.streams, nullptr);
    EXPECT_EQ(avi.total, 0);
}

TEST_F(AviTest, SuperIndexOfTwoStandardIndexes)
{
    // Super index in the strl; ix00 chunks of 3 and 2 entries behind movi.
    // ffmpeg's super-index entries give the size of the whole ix00 chunk,
    // avilib's (transcode, gpac) its cb, without id and size; a size that
    // says nothing is no bound either: the chunk's own cb and the file are.
    struct Case {
        const char *name;
        uint64_t (*size)(size_t whole);  // the entry's dwSize
    };
    const Case cases[] = {{"whole chunk", [](size_t whole) { return (uint64_t)whole; }},
                          {"cb only", [](size_t whole) { return (uint64_t)whole - 8; }},
                          {"zero", [](size_t) { return (uint64_t)0; }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string hdrl_tmp = avih(1) + videoStrl(superIndex("00dc", {{0, 0, 0}, {0, 0, 0}}));
        const size_t head = 12 + list("hdrl", hdrl_tmp).size();
        std::string movi = list("movi", std::string(400, '\0'));
        std::string ix_a = stdIndex("ix00", "00dc", 1000, {{12, 10}, {300, 20 | 0x80000000u}, {100, 30}});
        std::string ix_b = stdIndex("ix00", "00dc", 2000, {{8, 40}, {50, 50}});
        const uint64_t off_a = head + movi.size(), off_b = off_a + ix_a.size();
        std::string hdrl = avih(1) + videoStrl(superIndex(
                                         "00dc", {{off_a, c.size(ix_a.size()), 3}, {off_b, c.size(ix_b.size()), 2}}));
        File f(riffAvi(hdrl, movi + ix_a + ix_b));
        Avi avi(f.fp);
        ASSERT_EQ(avi.total, 5);
        ASSERT_EQ(avi.streams[0].num_std_index, 2ul);
        EXPECT_EQ(avi.old_index.size, 5ul * 16);
        const unsigned long offsets[] = {1012, 1100, 1300, 2008, 2050};
        const unsigned long sizes[] = {10, 30, 20, 40, 50};
        for (int k = 0; k < 5; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(std::string(avi.old_index.aIndex[k].ckid, 4), "00dc");
            EXPECT_EQ(avi.old_index.aIndex[k].dwChunkOffset, offsets[k]);
            EXPECT_EQ(avi.old_index.aIndex[k].dwChunkLength, sizes[k]);
            EXPECT_EQ(avi.old_index.aIndex[k].dwFlags, k == 2 ? 0ul : 0x10ul);
        }
        EXPECT_EQ(guSeekAviChunkByStdIndex(&avi.streams[0].std_index_list[1], 1, f.fp), 0);
        EXPECT_EQ(ftell(f.fp), 2050 - 8);
    }
    // A standard index whose cb cannot hold its entries, whatever the
    // super-index entry says, and one cut by the end of the file.
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut by the file" : "entries beyond cb");
        std::string hdrl_tmp = avih(1) + videoStrl(superIndex("00dc", {{0, 0, 0}}));
        const size_t head = 12 + list("hdrl", hdrl_tmp).size();
        std::string ix = stdIndex("ix00", "00dc", 1000, {{12, 10}, {300, 20}, {100, 30}});
        if (cut) ix.resize(ix.size() - 4);
        else ix.replace(4, 4, le32(24 + 16));  // room for 2 of the 3
        std::string hdrl = avih(1) + videoStrl(superIndex("00dc", {{head, 1u << 20, 3}}));
        File f(riffAvi(hdrl, ix));
        Avi avi(f.fp);
        ASSERT_NE(avi.streams, nullptr);
        EXPECT_EQ(avi.total, 0);
        EXPECT_EQ(avi.streams[0].num_std_index, 0ul);
    }
    // Super-index entries that point into bytes an index took already
    // would let a small file give entries without end: the same index
    // twice, an index whose entries spell another index's header, the own
    // index of another stream in the header list.  Such a stream gets no
    // index; the others keep theirs.
    {
        SCOPED_TRACE("the same index twice, one inside another");
        const std::string inner = stdIndex("ix00", "00dc", 0, {});  // 32 bytes: 4 entries' room
        std::vector<std::pair<unsigned long, unsigned long>> entries = {{12, 10}, {300, 20}};
        for (size_t k = 0; k < inner.size(); k += 8)
            entries.push_back({(unsigned long)le32At(inner, k), (unsigned long)le32At(inner, k + 4)});
        std::string hdrl_tmp = avih(1) + videoStrl(superIndex("00dc", {{0, 0, 0}, {0, 0, 0}}));
        const size_t head = 12 + list("hdrl", hdrl_tmp).size();
        std::string ix = stdIndex("ix00", "00dc", 1000, entries);
        for (uint64_t second : {(uint64_t)head, (uint64_t)head + 32 + 16}) {
            std::string hdrl = avih(1) + videoStrl(superIndex("00dc", {{head, ix.size(), 6}, {second, 32, 0}}));
            File f(riffAvi(hdrl, ix));
            Avi avi(f.fp);
            ASSERT_NE(avi.streams, nullptr);
            EXPECT_EQ(avi.total, 0);
        }
    }
    {
        SCOPED_TRACE("another stream's own index");
        auto file = [](uint64_t at) {
            std::string hdrl = avih(2) + videoStrl(stdIndex("ix00", "00dc", 1000, {{12, 4}, {40, 8}})) +
                               audioStrl(superIndex("01wb", {{at, 48, 2}}));
            return riffAvi(hdrl, "");
        };
        const std::string probe = file(0);
        const uint64_t own = probe.find("ix00");
        ASSERT_NE(own, std::string::npos);
        File f(file(own));
        Avi avi(f.fp);
        ASSERT_NE(avi.streams, nullptr);
        EXPECT_EQ(avi.total, 2) << "the video stream's own index only";
        EXPECT_EQ(avi.streams[1].num_std_index, 0ul);
    }
}

TEST_F(AviTest, OwnStandardIndexAndSeek)
{
    File f(riffAvi(avih(1) + videoStrl(stdIndex("ix00", "00dc", 10000, {{12, 4}, {40, 8}})), ""));
    Avi avi(f.fp);
    ASSERT_EQ(avi.total, 2);
    ASSERT_EQ(avi.streams[0].num_std_index, 1ul);
    guAviIndexChunk *r = &avi.streams[0].std_index_list[0];
    // The list's record must have an array separate from the stream's index_chunk, since a shared
    // one would leave a dangling pointer as soon as either was released.
    EXPECT_NE(r->aIndex.std_index, avi.streams[0].index_chunk.aIndex.std_index) << "own copy";
    EXPECT_EQ(guSeekAviChunkByStdIndex(r, 0, f.fp), 0);
    // 10000 + 12 - 8. The file is just 260 bytes long, so the position comes from the index alone
    // and is not compared with the file's end.
    EXPECT_EQ(ftell(f.fp), 10004);
    EXPECT_EQ(guSeekAviChunkByStdIndex(nullptr, 0, f.fp), -1);
    EXPECT_EQ(guSeekAviChunkByStdIndex(r, -1, f.fp), -1);
    EXPECT_EQ(ftell(f.fp), 10004);
}

TEST_F(AviTest, HostileSizes)
{
    // Stream counts the header list cannot hold.
    {
        debug_.clear();
        File f(riffAvi(avih(0xFFFFFFFFul) + videoStrl(), ""));
        guAviHeader h;
        // The header still reads well with this count; the refusal belongs to the stream reader.
        ASSERT_EQ(guReadAviHeader(&h, f.fp), 88);
        EXPECT_EQ(guReadAviStreamInfos(&h, f.fp), nullptr);
        EXPECT_TRUE(printed("Too many streams"));
    }
    // A header list that claims 2 GiB in a small file: the file bounds it.
    {
        debug_.clear();
        std::string bytes = riffAvi(avih(20000000) + videoStrl(), "");
        // Offset 16 is the size field of the hdrl LIST, right after the 12-byte RIFF start and the
        // LIST id. The claimed size would leave about 107 bytes for each of the 20000000 streams,
        // so the count looks plausible until the file length is considered.
        bytes.replace(16, 4, le32(0x7FFFFFF0ul));
        File f(bytes);
        guAviHeader h;
        ASSERT_EQ(guReadAviHeader(&h, f.fp), 88);
        EXPECT_EQ(guReadAviStreamInfos(&h, f.fp), nullptr);
        EXPECT_TRUE(printed("Too many streams"));
    }
    // A strl whose size runs past its hdrl.
    {
        std::string strl = videoStrl();
        // Offset 4 is the size field of the strl. The 6000 zero bytes behind hdrl mean the file
        // does hold 5000 more bytes, so the limit tested is the enclosing list and not the end of
        // the file.
        strl.replace(4, 4, le32(5000));
        File f(riffAvi(avih(1) + strl, std::string(6000, '\0')));
        Avi avi(f.fp);
        EXPECT_EQ(avi.header_result, 88);
        EXPECT_EQ(avi.streams, nullptr);
    }
    // Entries the chunk cannot hold; idx1 of 4 GiB; super entries pointing
    // past the end and back at the super index.
    {
        File f(riffAvi(avih(1) + videoStrl(stdIndex("ix00", "00dc", 0, {{12, 4}}, 0xFFFFFFFFul)),
                       "idx1" + le32(0xFFFFFFFFul) + "00dc" + le32(0x10) + le32(4) + le32(9)));
        Avi avi(f.fp);
        ASSERT_NE(avi.streams, nullptr);
        // The false count is not trimmed to the one entry that is present: the index ends up empty
        // with no array, and the total of 1 comes from idx1 instead.
        EXPECT_EQ(avi.streams[0].index_chunk.nEntriesInUse, 0ul);
        EXPECT_EQ(avi.streams[0].index_chunk.aIndex.any, nullptr);
        EXPECT_EQ(avi.total, 1) << "the idx1 entry the file holds";
    }
    for (bool at_super : {false, true}) {
        SCOPED_TRACE(at_super ? "at the super index" : "past the end");
        const size_t strl_at = 12 + 12 + avih(2).size();
        // With avih at 64 bytes the strl starts at 88, and its index chunk at 88 + 12 + 64 + 48 =
        // 212. Pointing there makes the super index name itself where a standard index is
        // expected.
        const size_t indx_at = strl_at + 12 + strh("vids", "MJPG").size() + chunk("strf", bitmapInfo()).size();
        uint64_t target = at_super ? indx_at : 1ull << 40;
        std::string bad = videoStrl(superIndex("00dc", {{target, 64, 1}}));
        std::string good = audioStrl(stdIndex("ix01", "01wb", 0, {{12, 4}}));
        File f(riffAvi(avih(2) + bad + good, ""));
        Avi avi(f.fp);
        ASSERT_NE(avi.streams, nullptr);
        EXPECT_EQ(avi.streams[0].num_std_index, 0ul);
        EXPECT_EQ(avi.streams[0].std_index_list, nullptr);
        EXPECT_EQ(avi.streams[1].num_std_index, 1ul) << "the other stream keeps its list";
        EXPECT_EQ(avi.total, 1);
    }
}

// ---- files by ffmpeg against ffprobe ----

std::vector<std::map<std::string, std::string>> ffprobeRows(const std::vector<std::string> &args)
{
    // The compact form without section names prints one line per stream or packet, such as
    // index=0|codec_type=video. Each line becomes a map from name to text.
    std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    cmd.push_back("-of");
    cmd.push_back("compact=p=0");
    auto r = runCommand(cmd);
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::map<std::string, std::string> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            size_t eq = field.find('=');
            // Splits at the first equals sign, so a value may contain others. A name that is not
            // in a row later reads as an empty string through the map's operator[].
            if (eq != std::string::npos) row[field.substr(0, eq)] = field.substr(eq + 1);
        }
        rows.push_back(row);
    }
    return rows;
}

// Base 16 accepts the 0x prefix that ffprobe puts before codec tags.
unsigned long hexValue(const std::string &text) { return strtoul(text.c_str(), nullptr, 16); }

// The idx1-form index holds every entry, sorted by offset: derived from
// OpenDML indexes it points at the contents, read from idx1 (from_movi:
// the file's own) at the chunk headers from "movi".
void checkSortedOldIndex(const Avi &avi, bool from_movi = false)
{
    // Converts the file's own idx1 offsets to content positions. The base of a record built from
    // such an idx1 is the position of movi, and 8 steps over the chunk header: movi at 320 and
    // offset 4 give 332. An index derived from OpenDML already holds content positions and needs
    // no shift.
    const uint64_t shift = from_movi ? guC64ToULong(&avi.streams[0].std_index_list[0].qwBaseOffset, 0) + 8 : 0;
    std::vector<uint64_t> all;
    for (unsigned long i = 0; i < avi.header.dwStreams; i++)
        for (auto &e : avi.entries(i)) all.push_back(e[0]);
    // Entries were collected stream by stream, while the old index interleaves the streams by
    // position.
    std::sort(all.begin(), all.end());
    // An ASSERT in a helper leaves the helper and not the test, so the calling test carries on
    // after a mismatch.
    ASSERT_EQ(avi.old_index.size, all.size() * 16);
    for (size_t k = 0; k < all.size(); k++) ASSERT_EQ(avi.old_index.aIndex[k].dwChunkOffset + shift, all[k]) << k;
}

// The seek stands at each chunk's header, with its id and size: every
// entry, or the first, middle and last of each index record.
void checkSeeks(FILE *fp, const Avi &avi, bool every)
{
    for (unsigned long i = 0; i < avi.header.dwStreams; i++) {
        const guAviStreamInfo *s = &avi.streams[i];
        for (unsigned long k = 0; k < s->num_std_index; k++) {
            guAviIndexChunk *r = &s->std_index_list[k];
            const long n = (long)r->nEntriesInUse;
            std::vector<long> picks = {0L, n / 2, n - 1};
            if (every) {
                picks.clear();
                for (long e = 0; e < n; e++) picks.push_back(e);
            }
            for (long e : picks) {
                if (e < 0) continue;
                SCOPED_TRACE("stream " + std::to_string(i) + " record " + std::to_string(k) + " entry " + std::to_string(e));
                ASSERT_EQ(guSeekAviChunkByStdIndex(r, e, fp), 0);
                EXPECT_EQ((uint64_t)ftello(fp), guC64ToULong(&r->qwBaseOffset, 0) + r->aIndex.std_index[e].dwOffset - 8);
                char id[4];
                unsigned long size = 0;
                ASSERT_EQ(fread(id, 1, 4, fp), 4u);
                ASSERT_EQ(guFReadULONG(&size, 1, fp), 1);
                EXPECT_EQ(std::string(id, 4), std::string(r->dwChunkId, 4));
                EXPECT_EQ(size, r->aIndex.std_index[e].dwSize & 0x7fffffffUL);
            }
        }
    }
}

// Header, stream and index fields of an ffmpeg file against ffprobe, and
// the seek to the first, middle and last entry of every index record.
void checkAgainstFfprobe(const std::string &path, FILE *fp, const Avi &avi)
{
    auto streams = ffprobeRows({"-show_entries",
                                "stream=index,codec_type,codec_tag,width,height,sample_rate,channels,bits_per_sample",
                                path});
    ASSERT_EQ(streams.size(), avi.header.dwStreams);
    for (size_t i = 0; i < streams.size(); i++) {
        SCOPED_TRACE("stream " + std::to_string(i));
        auto &row = streams[i];
        guAviStreamInfo *s = &avi.streams[i];
        if (row["codec_type"] == "video") {
            EXPECT_TRUE(guIsAviStreamVideo(s));
            EXPECT_EQ(s->format.video.biCompression, hexValue(row["codec_tag"]));
            EXPECT_EQ(std::to_string(s->format.video.biWidth), row["width"]);
            EXPECT_EQ(std::to_string(s->format.video.biHeight), row["height"]);
        } else {
            EXPECT_EQ(row["codec_type"], "audio");
            EXPECT_TRUE(guIsAviStreamAudio(s));
            EXPECT_EQ(s->format.audio.wFormatTag, hexValue(row["codec_tag"]));
            EXPECT_EQ(std::to_string(s->format.audio.nSamplesPerSec), row["sample_rate"]);
            EXPECT_EQ(std::to_string(s->format.audio.nChannels), row["channels"]);
            EXPECT_EQ(std::to_string(s->format.audio.wBitsPerSample), row["bits_per_sample"]);
        }
    }
    auto packets = ffprobeRows({"-show_entries", "packet=stream_index,pos,size,flags", path});
    std::vector<std::vector<std::vector<uint64_t>>> expect(streams.size());
    for (auto &p : packets) {
        size_t s = std::stoul(p["stream_index"]);
        ASSERT_LT(s, expect.size());
        expect[s].push_back({std::stoull(p["pos"]), std::stoull(p["size"]), p["flags"][0] == 'K' ? 1u : 0u});
    }
    size_t total = 0;
    for (size_t i = 0; i < streams.size(); i++) {
        SCOPED_TRACE("stream " + std::to_string(i));
        auto got = avi.entries(i);
        total += got.size();
        // ffprobe lists no packet for a zero-size chunk.
        got.erase(std::remove_if(got.begin(), got.end(), [](const std::vector<uint64_t> &e) { return e[1] == 0; }),
                  got.end());
        ASSERT_EQ(got.size(), expect[i].size());
        for (size_t k = 0; k < got.size(); k++) {
            if (got[k] != expect[i][k]) {
                ADD_FAILURE() << "entry " << k << ": " << got[k][0] << "/" << got[k][1] << "/" << got[k][2]
                              << " vs " << expect[i][k][0] << "/" << expect[i][k][1] << "/" << expect[i][k][2];
                break;
            }
        }
    }
    EXPECT_EQ((size_t)avi.total, total);
    checkSeeks(fp, avi, false);
}

bool haveFfmpeg() { return gutest::haveProgram("ffmpeg") && gutest::haveProgram("ffprobe"); }

// Offsets of the chunks of id (lists: of that list type) from `from` to
// `end` of bytes, inside lists too; a walk that runs out of bytes stops.
std::vector<size_t> chunksOf(const std::string &b, const std::string &id, size_t from = 12,
                             size_t end = std::string::npos)
{
    std::vector<size_t> found;
    end = std::min(end, b.size());
    while (end - from >= 8 && from < end) {
        const std::string cid = b.substr(from, 4);
        const uint64_t size = le32At(b, from + 4);
        const bool is_list = (cid == "LIST" || cid == "RIFF") && end - from >= 12;
        if (cid == id || (is_list && b.substr(from + 8, 4) == id)) found.push_back(from);
        if (is_list) {
            auto inner = chunksOf(b, id, from + 12, (size_t)std::min<uint64_t>(end, from + 8 + size));
            found.insert(found.end(), inner.begin(), inner.end());
        }
        from += 8 + size + (size & 1);
    }
    return found;
}

// An ffmpeg AVI 1.0 file with a JUNK chunk of junk bytes (header
// included) at the start of "movi", as writers that align their data put
// one: the sizes around it and idx1's offsets from "movi" grow by as much.
std::string withJunkAtMoviStart(std::string b, size_t junk)
{
    const std::vector<size_t> movi = chunksOf(b, "movi"), idx1 = chunksOf(b, "idx1");
    if (movi.size() != 1 || idx1.size() != 1) return "";
    const size_t at = idx1[0];
    for (uint64_t e = 0; e < le32At(b, at + 4) / 16; e++) {
        const size_t field = at + 8 + e * 16 + 8;
        b.replace(field, 4, le32(le32At(b, field) + junk));
    }
    b.replace(4, 4, le32(le32At(b, 4) + junk));
    b.replace(movi[0] + 4, 4, le32(le32At(b, movi[0] + 4) + junk));
    b.insert(movi[0] + 12, chunk("JUNK", std::string(junk - 8, '\0')));
    return b;
}

TEST_F(AviTest, FfmpegAvi10Files)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    const std::string dir = gutest::scratchDir("AviFfmpeg10");
    struct Case {
        const char *name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"mjpeg_pcm", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=8000", "-t", "1", "-c:v", "mjpeg", "-c:a", "pcm_s16le",
                       "-metadata", "title=T"}},
        // Non-key frames; MP3 with its 30-byte strf; -vsync passthrough
        // keeps a dropped frame as a zero-size chunk.
        {"mpeg4_mp3", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                       "sine=sample_rate=22050", "-t", "2", "-c:v", "mpeg4", "-g", "5", "-bf", "0", "-c:a",
                       "libmp3lame"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name + ".avi";
        std::vector<std::string> cmd = {"ffmpeg", "-v", "error", "-y"};
        cmd.insert(cmd.end(), c.args.begin(), c.args.end());
        cmd.push_back(path);
        ASSERT_EQ(runCommand(cmd).status, 0);
        FILE *fp = fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        {
            Avi avi(fp);
            ASSERT_EQ(avi.header_result, 88);
            ASSERT_NE(avi.streams, nullptr);
            ASSERT_GT(avi.total, 0);
            EXPECT_EQ(avi.header.dwStreams, 2ul);
            checkAgainstFfprobe(path, fp, avi);
            checkSortedOldIndex(avi, true);
            if (std::string(c.name) == "mpeg4_mp3") {
                EXPECT_EQ(avi.streams[1].strf_size, 30ul) << "MP3's format with its extra bytes";
                auto video = avi.entries(0);
                EXPECT_TRUE(std::any_of(video.begin(), video.end(), [](const std::vector<uint64_t> &e) { return e[1] == 0; }))
                    << "a zero-size video chunk";
                EXPECT_TRUE(std::any_of(video.begin(), video.end(), [](const std::vector<uint64_t> &e) { return e[2] == 0; }))
                    << "non-key frames";
            }
        }
        fclose(fp);
        if (std::string(c.name) != "mjpeg_pcm") continue;
        const std::string bytes = gutest::readFile(path);
        // JUNK at the start of "movi": the first offset from "movi" is
        // then far above 20, and still every seek lands on its chunk.
        {
            SCOPED_TRACE("JUNK at the start of movi");
            const std::string padded_path = dir + "/junk_first.avi";
            const std::string padded = withJunkAtMoviStart(bytes, 2048);
            ASSERT_FALSE(padded.empty());
            gutest::writeFile(padded_path, padded);
            FILE *pfp = fopen(padded_path.c_str(), "rb");
            ASSERT_NE(pfp, nullptr);
            {
                Avi avi(pfp);
                ASSERT_NE(avi.streams, nullptr);
                ASSERT_GT(avi.total, 0);
                EXPECT_GT(avi.old_index.aIndex[0].dwChunkOffset, 20ul);
                checkAgainstFfprobe(padded_path, pfp, avi);
                checkSeeks(pfp, avi, true);
                checkSortedOldIndex(avi, true);
            }
            fclose(pfp);
        }
        // Cut every 64 bytes: a failure or a partial index, never more
        // entries than the whole file has.
        for (size_t cut = 0; cut < bytes.size(); cut += 64) {
            FILE *part = fmemopen((void *)bytes.data(), cut, "rb");
            ASSERT_NE(part, nullptr);
            {
                Avi avi(part);
                EXPECT_LE(avi.total, 18) << cut;
            }
            fclose(part);
        }
    }
}

// Rewrites an ffmpeg OpenDML file in place into the form avilib writes:
// every super-index entry's dwSize the standard index chunk's cb (ffmpeg's
// counts the chunk's id and size too), and the first RIFF's idx1 made JUNK.
bool toAvilibForm(const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "r+b");
    if (fp == nullptr) return false;
    std::string head(64 * 1024, '\0');
    head.resize(fread(&head[0], 1, head.size(), fp));
    bool ok = true;
    for (size_t at : chunksOf(head, "indx")) {
        for (uint64_t k = 0; k < le32At(head, at + 12); k++) {
            const size_t field = at + 32 + k * 16 + 8;
            const std::string size = le32(le32At(head, field) - 8);
            ok = ok && fseeko(fp, (off_t)field, SEEK_SET) == 0 && fwrite(size.data(), 1, 4, fp) == 4;
        }
    }
    const std::vector<size_t> movi = chunksOf(head, "movi");
    char id[4] = {};
    const off_t idx1 = movi.empty() ? 0 : (off_t)(movi[0] + 8 + le32At(head, movi[0] + 4));
    ok = ok && idx1 > 0 && fseeko(fp, idx1, SEEK_SET) == 0 && fread(id, 1, 4, fp) == 4 &&
         memcmp(id, "idx1", 4) == 0 && fseeko(fp, idx1, SEEK_SET) == 0 && fwrite("JUNK", 1, 4, fp) == 4;
    return fclose(fp) == 0 && ok;
}

TEST_F(AviTest, FfmpegOpenDmlPastOneGiB)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    const std::string dir = gutest::scratchDir("AviFfmpegOpenDml");
    struct statvfs st;
    if (statvfs(dir.c_str(), &st) != 0 || (uint64_t)st.f_bavail * st.f_frsize < (2ull << 30))
        GTEST_SKIP() << "the 1.15 GB OpenDML file needs 2 GiB free under " << dir;
    // 4 MiB gray frames for 11 s: a RIFF AVI of 1 GiB and an AVIX behind it,
    // super indexes with two standard indexes per stream.
    const std::string path = dir + "/opendml.avi";
    auto made = runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=2048x2048:r=25",
                            "-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "11", "-c:v", "rawvideo",
                            "-pix_fmt", "gray", "-c:a", "pcm_s16le", path});
    // The same file in avilib's form: super-index sizes without the
    // standard index chunks' headers, and no idx1 to fall back on.
    std::vector<std::vector<std::vector<uint64_t>>> ffmpeg_form;
    for (bool avilib : {false, true}) {
        SCOPED_TRACE(avilib ? "avilib form" : "ffmpeg form");
        if (avilib && !toAvilibForm(path)) {
            ADD_FAILURE() << "cannot rewrite " << path;
            break;
        }
        FILE *fp = made.status == 0 ? fopen(path.c_str(), "rb") : nullptr;
        if (fp == nullptr) {
            ADD_FAILURE() << "ffmpeg: " << made.err;
            break;
        }
        {
            Avi avi(fp);
            EXPECT_EQ(avi.header_result, 88);
            if (avi.streams != nullptr) {
                EXPECT_EQ(avi.total, 361);
                for (unsigned long i = 0; i < avi.header.dwStreams; i++) {
                    EXPECT_EQ(std::string(avi.streams[i].index_chunk.fcc, 4), "indx");
                    EXPECT_EQ(avi.streams[i].num_std_index, 2ul) << "RIFF AVI and AVIX";
                    if (!avilib) {
                        ffmpeg_form.push_back(avi.entries(i));
                    } else if (i < ffmpeg_form.size()) {
                        EXPECT_EQ(avi.entries(i), ffmpeg_form[i]) << "stream " << i;
                    }
                }
                checkAgainstFfprobe(path, fp, avi);
                checkSortedOldIndex(avi);
            } else {
                ADD_FAILURE() << "no streams";
            }
        }
        fclose(fp);
    }
    remove(path.c_str());
}

}  // namespace
