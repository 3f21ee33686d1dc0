// Chunk trees and files: reading bounded runs of chunks (nested, unknown,
// truncated and oversized ones included), writing them back byte for byte,
// rewrite skips, pause points, zero fill, freeing and copying.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "chunkTestFormat.h"
#include "guBase.h"
#include "guDebugCapture.h"
#include "guTestSupport.h"
#include "guChunk.h"

namespace {

using tf::as;
using tf::chunk;
using tf::childTypes;
using tf::sizeOf;

// flag 1 selects the format without margins in the container callbacks.
constexpr int kPlain = 1;
constexpr int kMargins = 0;

using gutest::DebugCapture;

struct File {
    FILE *fp;
    explicit File(const std::string &bytes) : fp(gutest::fileWith(bytes)) {}
    ~File()
    {
        if (fp != nullptr) fclose(fp);
    }
    long tell() const { return ftell(fp); }
};

struct ChunkFileTest : testing::Test {
    tf::Root root;
    const guChunkFileSpec *spec = &tf::plain_spec;
    int flag = kPlain;
    void SetUp() override { tf::reset(); }
    void TearDown() override { guFreeChunk(spec, root.g()); }
    void useMargins()
    {
        spec = &tf::spec;
        flag = kMargins;
    }
    // Reads bytes as the content of the root; the root's size is theirs
    // unless given.
    long read(File &file, const std::string &bytes, long root_size = -1)
    {
        root.chunk.header.size = root_size < 0 ? (long)bytes.size() : root_size;
        return guReadChildChunk(spec, root.g(), 0, 0, 0, flag, file.fp);
    }
    std::string writeBack(guChunk *from = nullptr)
    {
        FILE *out = tmpfile();
        guWriteChildChunk(spec, from != nullptr ? from : root.g(), 0, 0, flag, nullptr, out);
        std::string bytes = tf::contents(out);
        fclose(out);
        return bytes;
    }
};

std::string zeros(size_t n) { return std::string(n, '\0'); }

// A chunk with the extra header field of its kind.
std::string extraChunk(unsigned long extra, const std::string &content)
{
    return "EXTR" + tf::be32(content.size()) + tf::be32(extra) + content;
}

TEST_F(ChunkFileTest, SmallRemainderIsPassedOver)
{
    std::string bytes = chunk("DATA", "abcdefgh");
    File file(bytes);
    EXPECT_EQ(guReadChunk(spec, root.g(), 5, 0, flag, file.fp), 5);
    EXPECT_EQ(file.tell(), 5);
    EXPECT_EQ(tf::calls.read_header, 0);
    EXPECT_EQ(root.g()->child, nullptr);

    rewind(file.fp);
    EXPECT_EQ(guReadChunk(spec, root.g(), 16, 0, flag, file.fp), 16);
    EXPECT_EQ(tf::calls.read_header, 1);
    ASSERT_EQ(childTypes(root.g()), std::vector<std::string>{"DATA"});
    EXPECT_EQ(root.g()->child->offset, 0);
    EXPECT_EQ(memcmp(as(root.g()->child)->data, "abcdefgh", 8), 0);
}

TEST_F(ChunkFileTest, HeaderThatFillsTheRoom)
{
    File file(chunk("DATA", "") + chunk("DATA", "abcd"));
    EXPECT_EQ(guReadChunk(spec, root.g(), 8, 0, flag, file.fp), 8);
    ASSERT_EQ(childTypes(root.g()), std::vector<std::string>{"DATA"});
    EXPECT_EQ(as(root.g()->child)->data, nullptr); // no content read
    // A header whose content does not fit the room left is no chunk.
    EXPECT_EQ(guReadChunk(spec, root.g(), 10, 0, flag, file.fp), 0);
    EXPECT_EQ(file.tell(), 8);
    EXPECT_EQ(childTypes(root.g()), std::vector<std::string>{"DATA"});
}

TEST_F(ChunkFileTest, RunsOfChildren)
{
    struct Case {
        std::string bytes;
        long max_count;
        std::vector<std::string> types;
        long total;
    } cases[] = {
        {chunk("DATA", "abc") + "1234567", 0, {"DATA"}, 18},           // 7 bytes left: passed over
        {chunk("DATA", "abc") + chunk("DB", ""), 0, {"DATA", "DB"}, 19}, // 8 left: another chunk
        {chunk("DATA", "abc") + chunk("DB", ""), 1, {"DATA"}, 11},      // one child asked for
        {"12345", 0, {}, 5},                                            // less than a header
    };
    for (const Case &c : cases) {
        tf::Root r((long)c.bytes.size());
        File file(c.bytes);
        EXPECT_EQ(guReadChildChunk(spec, r.g(), c.max_count, 0, 0, flag, file.fp), c.total);
        EXPECT_EQ(childTypes(r.g()), c.types);
        EXPECT_EQ(file.tell(), c.total);
        guFreeChunk(spec, r.g());
    }
}

TEST_F(ChunkFileTest, UnknownSizeParentReadsToTheEnd)
{
    std::string bytes = chunk("DA", "1") + chunk("DB", "22") + chunk("DC", "333");
    File file(bytes);
    EXPECT_EQ(read(file, bytes, 0), (long)bytes.size());
    EXPECT_EQ(childTypes(root.g()), (std::vector<std::string>{"DA", "DB", "DC"}));
}

// A root of size 1 is a bound of one byte, not "no limit".
// Found by fuzzing: chunks claiming a gigabyte inside a 70-byte file, read
// from a stream that cannot seek past its end, were counted as read whole.
TEST_F(ChunkFileTest, ChunksBeyondTheStreamAreNotCountedAsRead)
{
    useMargins();
    // EXTR chunk, LIST (HEAD, DATA, LSUB (HEAD, DATA)) with damaged sizes
    const std::string hex = "45585452000000070000000265654c4953540000003048454144000000026868444154410000000531323334354c53554200000011484541440000000044415441000000017a";
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    FILE *fp = fmemopen((void *)bytes.data(), bytes.size(), "rb");
    ASSERT_NE(fp, nullptr);
    root.chunk.header.size = 0; // no bound but the stream's end
    const long n = guReadChildChunk(spec, root.g(), 0, 0, 0, flag, fp);
    fclose(fp);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, (long)bytes.size());
}

TEST_F(ChunkFileTest, RootSizeOneIsABound)
{
    std::string bytes = "X" + chunk("DATA", "abc");
    File file(bytes);
    EXPECT_EQ(read(file, bytes, 1), 1);
    EXPECT_EQ(root.g()->child, nullptr);
    EXPECT_EQ(file.tell(), 1);
}

TEST_F(ChunkFileTest, NestedAndUnknownChunksRoundTrip)
{
    std::string loop = chunk("LOOP", chunk("HEAD", "hhhh") + chunk("QQQQ", "raw!"));
    std::string list = chunk("LIST", chunk("HEAD", "abcd") + chunk("DATA", "xyz") + loop + extraChunk(0xA1B2C3D4, "ex"));
    std::string bytes = list + chunk("ZQ", "unknown at the top") + chunk("", zeros(6));
    File file(bytes);
    EXPECT_EQ(read(file, bytes), (long)bytes.size());
    EXPECT_EQ(file.tell(), (long)bytes.size());

    ASSERT_EQ(childTypes(root.g()), (std::vector<std::string>{"LIST", "ZQ", ""}));
    guChunk *l = root.g()->child;
    ASSERT_EQ(childTypes(l), (std::vector<std::string>{"HEAD", "DATA", "LOOP", "EXTR"}));
    EXPECT_EQ(as(l)->head, l->child);
    guChunk *lp = l->child->next->next;
    EXPECT_EQ(childTypes(lp), (std::vector<std::string>{"HEAD", "QQQQ"}));
    EXPECT_EQ(lp->child->next->offset, (long)(8 + 12 + 11 + 8 + 12)); // where it was read
    EXPECT_EQ(as(lp->next)->header.extra, 0xA1B2C3D4u);
    EXPECT_EQ(sizeOf(root.g()->child->next), 18);
    EXPECT_EQ(tf::calls.largest_data, 4);

    EXPECT_EQ(writeBack(), bytes);

    // A copy holds the same bytes, the unknown chunks' included.
    tf::Root copy((long)bytes.size());
    EXPECT_GT(guCopyChildChunk(spec, copy.g(), root.g(), 0), 0);
    EXPECT_EQ(writeBack(copy.g()), bytes);
    guFreeChunk(spec, copy.g());
    EXPECT_EQ(copy.g()->child, nullptr);
}

TEST_F(ChunkFileTest, ChunkLargerThanItsParent)
{
    // DATA claims 100 bytes inside a LIST that has 10 left for it.
    std::string inner = chunk("HEAD", "abcd") + chunk("DATA", "12", 100);
    std::string bytes = chunk("LIST", inner) + chunk("DB", "ok");
    File file(bytes);
    EXPECT_EQ(read(file, bytes), (long)bytes.size());
    ASSERT_EQ(childTypes(root.g()), (std::vector<std::string>{"LIST", "DB"})); // the walk goes on after LIST
    EXPECT_EQ(childTypes(root.g()->child), std::vector<std::string>{"HEAD"});
    EXPECT_EQ(memcmp(as(root.g()->child->next)->data, "ok", 2), 0);
    EXPECT_LE(tf::calls.largest_data, 4); // the 100 never reached an allocation
    EXPECT_EQ(writeBack(), bytes);        // the rest of LIST comes back as it was
}

TEST_F(ChunkFileTest, TruncatedChunk)
{
    std::string bytes = chunk("DA", "ok") + chunk("DATA", "partial", 0x7ffffff0);
    {
        File file(bytes);
        EXPECT_EQ(read(file, bytes), (long)bytes.size());
        EXPECT_EQ(childTypes(root.g()), std::vector<std::string>{"DA"});
        EXPECT_EQ(tf::calls.largest_data, 2);
        EXPECT_EQ(writeBack(), bytes);
        guFreeChunk(spec, root.g());
    }
    {
        // A root claiming more than the file holds: nothing is made up,
        // and bytes that are not there are not counted as read.
        File file(bytes);
        EXPECT_EQ(read(file, bytes, (long)bytes.size() + 1000), (long)bytes.size());
        EXPECT_EQ(file.tell(), (long)bytes.size());
        EXPECT_EQ(childTypes(root.g()), std::vector<std::string>{"DA"});
        EXPECT_EQ(writeBack(), bytes);
        guFreeChunk(spec, root.g());
    }
    {
        // Read without a bound, the run ends at the chunk, the file left at its start.
        File file(bytes);
        EXPECT_EQ(read(file, bytes, 0), 10);
        EXPECT_EQ(file.tell(), 10);
        EXPECT_EQ(childTypes(root.g()), std::vector<std::string>{"DA"});
        EXPECT_EQ(tf::calls.largest_data, 2);
    }
}

// An empty container holds nothing: its size is no licence to read on.
TEST_F(ChunkFileTest, EmptyContainerReadsNothing)
{
    std::string bytes = chunk("LIST", "") + chunk("DATA", "ab") + chunk("DB", "c");
    File file(bytes);
    EXPECT_EQ(read(file, bytes), (long)bytes.size());
    EXPECT_EQ(childTypes(root.g()), (std::vector<std::string>{"LIST", "DATA", "DB"}));
    EXPECT_EQ(root.g()->child->child, nullptr);
    EXPECT_EQ(writeBack(), bytes);
}

TEST_F(ChunkFileTest, ShortReaderDoesNotThrowTheWalkOff)
{
    // SHRT's reader takes two bytes whatever the size: less than 10, more than 0.
    for (const std::string &content : {std::string("0123456789"), std::string()}) {
        tf::Root r;
        std::string bytes = chunk("SHRT", content) + chunk("DATA", "ab");
        File file(bytes);
        r.chunk.header.size = (long)bytes.size();
        EXPECT_EQ(guReadChildChunk(spec, r.g(), 0, 0, 0, flag, file.fp), (long)bytes.size());
        ASSERT_EQ(childTypes(r.g()), (std::vector<std::string>{"SHRT", "DATA"}));
        EXPECT_EQ(memcmp(as(r.g()->child->next)->data, "ab", 2), 0);
        guFreeChunk(spec, r.g());
    }
}

TEST_F(ChunkFileTest, PaddingBecomesMargin)
{
    useMargins();
    std::string bytes = chunk("DATA", "abcd") + chunk("", zeros(8));
    File file(bytes);
    EXPECT_EQ(read(file, bytes), 28);
    ASSERT_EQ(childTypes(root.g()), std::vector<std::string>{"DATA"});
    guChunk *data = root.g()->child;
    EXPECT_EQ(sizeOf(data), 4 + 16);
    EXPECT_EQ(as(data)->margin, 16);
    // Written back, the margin is zeros inside the grown chunk.
    EXPECT_EQ(writeBack(), chunk("DATA", "abcd" + zeros(16)));
    // Growth is taken from the margin first.
    guPropagateChunkContentSize(spec, data, 10);
    EXPECT_EQ(as(data)->margin, 6);
    EXPECT_EQ(sizeOf(data), 20);
    EXPECT_EQ(sizeOf(root.g()), 28);
}

// A long run of chunks is read and copied in time linear in its length:
// each chunk is linked behind the one made before it, not behind a walk
// along all of its siblings (which took minutes for this many).
TEST_F(ChunkFileTest, LongRunsAreBuiltInLinearTime)
{
    const int count = 200000;
    std::string bytes;
    for (int i = 0; i < count; i++) bytes += chunk("DA", std::string(1, (char)('a' + i % 26)));
    File file(bytes);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(read(file, bytes), (long)bytes.size());
    tf::Root copy((long)bytes.size());
    EXPECT_GT(guCopyChildChunk(spec, copy.g(), root.g(), 0), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30.0);

    int seen = 0;
    guChunk *prev = nullptr;
    for (guChunk *c = copy.g()->child; c != nullptr; prev = c, c = c->next, seen++) {
        ASSERT_EQ(c->prev, prev);
        ASSERT_EQ(c->parent, copy.g());
    }
    EXPECT_EQ(seen, count);
    EXPECT_EQ(writeBack(), bytes);
    EXPECT_EQ(writeBack(copy.g()), bytes);
    guFreeChunk(spec, copy.g());
}

TEST_F(ChunkFileTest, DeepNestingIsCut)
{
    std::string bytes = chunk("DATA", "x");
    for (int i = 0; i < 200; i++) bytes = chunk("LIST", bytes);
    File file(bytes);
    EXPECT_EQ(read(file, bytes), (long)bytes.size());
    int depth = 0;
    for (guChunk *c = root.g()->child; c != nullptr; c = c->child) depth++;
    EXPECT_GT(depth, 10);
    EXPECT_LT(depth, 200);
}

// Damaged files only have to fail cleanly; in the format without margins
// every byte a bounded read consumed is written back, so the length holds.
TEST(ChunkFileMalformed, DamagedFilesKeepTheirLength)
{
    std::string loop = chunk("LOOP", chunk("HEAD", "hhhh") + chunk("QQQQ", "raw!"));
    std::string good = chunk("LIST", chunk("HEAD", "abcd") + chunk("DATA", "xyz") + loop +
                                         extraChunk(7, "ex") + chunk("", zeros(3))) +
                       chunk("ZQ", "unknown") + chunk("SHRT", "0123456789");
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    const unsigned char values[] = {0x00, 0x01, 0x07, 0x08, 0x7f, 0x80, 0xff, 'L', 'D', 'Q'};
    for (int round = 0; round < 400; round++) {
        std::string bytes = good;
        int flips = 1 + (int)(next() % 4);
        for (int i = 0; i < flips; i++) bytes[next() % bytes.size()] = (char)values[next() % sizeof(values)];
        if (round % 7 == 0) bytes.resize(next() % bytes.size()); // truncated as well
        for (const guChunkFileSpec *spec : {&tf::plain_spec, &tf::spec}) {
            int flag = spec == &tf::plain_spec ? kPlain : kMargins;
            tf::Root root((long)bytes.size());
            File file(bytes);
            long n = guReadChildChunk(spec, root.g(), 0, 0, 0, flag, file.fp);
            FILE *out = tmpfile();
            guWriteChildChunk(spec, root.g(), 0, 0, flag, nullptr, out);
            std::string written = tf::contents(out);
            fclose(out);
            if (spec == &tf::plain_spec) {
                EXPECT_EQ(n, (long)bytes.size()) << "round " << round;
                EXPECT_EQ(written.size(), bytes.size()) << "round " << round;

            }
            tf::Root copy((long)bytes.size());
            guCopyChildChunk(spec, copy.g(), root.g(), 0);
            guFreeChunk(spec, copy.g());
            guFreeChunk(spec, root.g());
        }
    }
}

std::string writeTree(const guChunkFileSpec *spec, guChunk *root, int flag, FILE *fp, int rewrite = 0)
{
    guWriteChildChunk(spec, root, 0, rewrite, flag, nullptr, fp);
    return tf::contents(fp);
}

// A rewrite passes over a chunk that starts where it was read only when the
// file holds the bytes it would write there: a record changed in its fields
// (a body, a nested chunk, the header of a chunk held as bytes) is written,
// and so is everything that moved behind a chunk that shrank.
TEST_F(ChunkFileTest, RewritePassesOverOnlyWhatTheFileHolds)
{
    const std::string list = chunk("LIST", chunk("HEAD", "cccc"));
    const std::string bytes = chunk("DATA", "aaaa") + list + chunk("QQQQ", "raw!") + chunk("DB", "dddd") + "xyz";
    struct Case {
        const char *name;
        void (*edit)(guChunk *root);
        std::string want;
        std::vector<std::string> passed;  // chunks passed over
        size_t left = 0;                  // old bytes left behind the tree
    } cases[] = {
        {"nothing changed", [](guChunk *) {}, bytes, {"DATA", "LIST", "QQQQ", "DB"}},
        {"a body, same size", [](guChunk *r) { memcpy(as(r->child)->data, "AAAA", 4); },
         chunk("DATA", "AAAA") + list + chunk("QQQQ", "raw!") + chunk("DB", "dddd") + "xyz",
         {"LIST", "QQQQ", "DB"}},
        {"a nested chunk", [](guChunk *r) { memcpy(as(r->child->next->child)->data, "CCCC", 4); },
         chunk("DATA", "aaaa") + chunk("LIST", chunk("HEAD", "CCCC")) + chunk("QQQQ", "raw!") +
             chunk("DB", "dddd") + "xyz",
         {"DATA", "QQQQ", "DB"}},
        {"the header of a chunk held as bytes", [](guChunk *r) { r->child->next->next->header.type[3] = 'R'; },
         chunk("DATA", "aaaa") + list + chunk("QQQR", "raw!") + chunk("DB", "dddd") + "xyz",
         {"DATA", "LIST", "DB"}},
        {"a shorter body",
         [](guChunk *r) {
             as(r->child)->header.size = 2;
             memcpy(as(r->child)->data, "ZZ", 2);
         },
         // what the shorter tree leaves behind it stays the caller's
         chunk("DATA", "ZZ") + list + chunk("QQQQ", "raw!") + chunk("DB", "dddd") + "xyz" + "yz",
         {},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tf::Root r;
        File file(bytes);
        r.chunk.header.size = (long)bytes.size();
        ASSERT_EQ(guReadChildChunk(spec, r.g(), 0, 0, 0, flag, file.fp), (long)bytes.size());
        c.edit(r.g());
        rewind(file.fp);
        {
            DebugCapture debug(10);
            long n = guWriteChildChunk(spec, r.g(), 0, GU_TRUE, flag, nullptr, file.fp);
            EXPECT_EQ(n, (long)(c.want.size() - c.left));
            for (const char *type : {"DATA", "LIST", "QQQQ", "DB"}) {
                bool passed = std::find(c.passed.begin(), c.passed.end(), type) != c.passed.end();
                EXPECT_EQ(debug.has(std::string("rewrite not required for ") + type), passed) << type;
            }
            // a chunk under one that is passed over is not looked at on its own
            EXPECT_FALSE(debug.has("rewrite not required for HEAD"));
        }
        EXPECT_EQ(tf::contents(file.fp), c.want);
        // the positions are the file's: a second rewrite passes over everything
        rewind(file.fp);
        DebugCapture again(10);
        guWriteChildChunk(spec, r.g(), 0, GU_TRUE, flag, nullptr, file.fp);
        EXPECT_TRUE(again.has("rewrite not required for DB"));
        EXPECT_EQ(tf::contents(file.fp), c.want);
        guFreeChunk(spec, r.g());
    }
}

// A tree rewritten over the file it came from unchanged writes nothing: the
// same rewrite through a stream that cannot write succeeds in full.  One that
// cannot read is written whole.
TEST_F(ChunkFileTest, UnchangedTreeRewrittenWritesNothing)
{
    std::string bytes = chunk("DATA", "aaaa") + chunk("LIST", chunk("HEAD", "cccc")) + chunk("QQQQ", "raw!") + "xyz";
    std::string path = gutest::scratchDir("chunk_rewrite") + "/tree";
    gutest::writeFile(path, bytes);
    FILE *in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    root.chunk.header.size = (long)bytes.size();
    ASSERT_EQ(guReadChildChunk(spec, root.g(), 0, 0, 0, flag, in), (long)bytes.size());
    rewind(in);
    EXPECT_EQ(guWriteChildChunk(spec, root.g(), 0, GU_TRUE, flag, nullptr, in), (long)bytes.size());
    EXPECT_EQ(ftell(in), (long)bytes.size());
    EXPECT_EQ(ferror(in), 0);
    fclose(in);

    memcpy(as(root.g()->child)->data, "AAAA", 4);
    FILE *out = fopen(path.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    FILE *write_only = fdopen(dup(fileno(out)), "wb");
    fclose(out);
    ASSERT_NE(write_only, nullptr);
    EXPECT_EQ(guWriteChildChunk(spec, root.g(), 0, GU_TRUE, flag, nullptr, write_only), (long)bytes.size());
    EXPECT_EQ(ferror(write_only), 0);
    fclose(write_only);
    EXPECT_EQ(gutest::readFile(path), "DATA" + bytes.substr(4, 4) + "AAAA" + bytes.substr(12));
}

// Rows that ask for it are written on every rewrite; elsewhere in a file
// every chunk is written.
TEST_F(ChunkFileTest, RewriteWritesWhatItsRowAsksForAndWhatMoved)
{
    std::string bytes = chunk("DATA", "aaaa") + chunk("KEEP", "bbbb") + chunk("LIST", chunk("HEAD", "cccc"));
    File file(bytes);
    ASSERT_EQ(read(file, bytes), (long)bytes.size());
    guChunk *data = root.g()->child;
    guChunk *keep = data->next;

    rewind(file.fp);
    {
        DebugCapture debug(10);
        EXPECT_EQ(guWriteChildChunk(spec, root.g(), 0, GU_TRUE, flag, nullptr, file.fp), (long)bytes.size());
        EXPECT_TRUE(debug.has("guWriteChunk: rewrite_flag == GU_TRUE, offset = 0\n"));
        EXPECT_TRUE(debug.has("guWriteChunk: rewrite not required for DATA\n"));
        EXPECT_FALSE(debug.has("rewrite not required for KEEP"));
    }
    EXPECT_EQ(tf::contents(file.fp), bytes);

    memcpy(as(data)->data, "AAAA", 4);
    memcpy(as(keep)->data, "BBBB", 4);
    FILE *out = tmpfile();
    fputc('Z', out);
    EXPECT_EQ(writeTree(spec, root.g(), flag, out, GU_TRUE),
              "Z" + chunk("DATA", "AAAA") + chunk("KEEP", "BBBB") + chunk("LIST", chunk("HEAD", "cccc")));
    fclose(out);
}

TEST_F(ChunkFileTest, PausePoints)
{
    for (const char *kind : {"PAUS", "PAFT"}) {
        tf::Root r;
        std::string bytes = chunk("DA", "1") + chunk(kind, "22") + chunk("DB", "3");
        File file(bytes);
        r.chunk.header.size = (long)bytes.size();
        ASSERT_EQ(guReadChildChunk(spec, r.g(), 0, 0, 0, flag, file.fp), (long)bytes.size());

        FILE *out = tmpfile();
        guChunk *paused = nullptr;
        bool before = strcmp(kind, "PAUS") == 0;
        {
            DebugCapture debug(10);
            long n = guWriteChildChunk(spec, r.g(), 0, 0, flag, &paused, out);
            EXPECT_EQ(n, 9 + 8 + (before ? 0 : 2)) << kind;
            std::string line = before ? "GU_CHUNK_INFO_OPTION_PAUSE_BEFORE_WRITE_MASK found: total_nwrite = 8\n"
                                      : "GU_CHUNK_INFO_OPTION_PAUSE_AFTER_WRITE_MASK found: total_nwrite = 10\n";
            EXPECT_TRUE(debug.has("guWriteChunk: " + line)) << debug.lines();
        }
        ASSERT_NE(paused, nullptr);
        EXPECT_EQ(tf::typeOf(paused), kind);
        EXPECT_EQ(tf::contents(out), chunk("DA", "1") + (before ? chunk(kind, "22").substr(0, 8) : chunk(kind, "22")));
        if (before) fwrite("22", 1, 2, out); // the caller's own writing at the pause
        EXPECT_EQ(guWriteChildChunk(spec, r.g(), 0, 0, flag, &paused, out), 9);
        EXPECT_EQ(paused, nullptr);
        EXPECT_EQ(tf::contents(out), bytes);
        fclose(out);
        guFreeChunk(spec, r.g());
    }
}

TEST_F(ChunkFileTest, ZerosAndFill)
{
    guChunk *zero = guCreateChunk(spec, root.g(), nullptr, "ZERO", 1, 1, nullptr, nullptr);
    guSetChunkContentSize(spec, zero, 20, 1);
    as(zero)->data = static_cast<unsigned char *>(xguMalloc(3));
    memcpy(as(zero)->data, "abc", 3);
    as(zero)->data_len = 3;
    guChunk *data = guCreateChunk(spec, root.g(), nullptr, "DATA", 1, 1, nullptr, nullptr);
    guSetChunkContentSize(spec, data, 10, 1);
    as(data)->data = static_cast<unsigned char *>(xguMalloc(3));
    memcpy(as(data)->data, "xyz", 3);
    as(data)->data_len = 3;

    FILE *out = tmpfile();
    int paused = 7;
    EXPECT_EQ(guWriteChunk(spec, zero, 0, 0, flag, &paused, out), 28);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(guWriteChunk(spec, data, 0, 0, flag, nullptr, out), 18); // 3 written, 7 filled
    EXPECT_EQ(tf::contents(out), chunk("ZERO", zeros(20)) + chunk("DATA", "xyz" + zeros(7)));
    EXPECT_EQ(zero->offset, 0);
    EXPECT_EQ(data->offset, 28);
    fclose(out);
}

TEST_F(ChunkFileTest, FreeingATree)
{
    std::string bytes = chunk("LIST", chunk("HEAD", "abcd") + chunk("DATA", "x")) + chunk("NOFR", "kept");
    File file(bytes);
    ASSERT_EQ(read(file, bytes), (long)bytes.size());
    guChunk *list = root.g()->child;
    guChunk *nofr = list->next;

    EXPECT_EQ(guFreeChunk(spec, list->child), 1); // the HEAD member forgets it
    EXPECT_EQ(as(list)->head, nullptr);
    EXPECT_EQ(childTypes(list), std::vector<std::string>{"DATA"});

    int freed_before = tf::calls.free_data;
    EXPECT_EQ(guFreeChunk(spec, root.g()), 1);
    EXPECT_EQ(root.g()->child, nullptr);
    EXPECT_EQ(tf::typeOf(root.g()), "FORM"); // the root's record is its owner's
    EXPECT_EQ(tf::calls.free_data, freed_before + 2); // DATA and NOFR bodies
    // A row without the free flag leaves the record to the format.
    EXPECT_EQ(nofr->parent, root.g());
    EXPECT_EQ(nofr->next, nullptr);
    _xguFree(nofr);
    EXPECT_EQ(guFreeChunk(spec, nullptr), 0);
}

// A root is its owner's whatever its type: a type that a row describes
// (left there by a failed read, say) neither releases it nor runs the row's
// free callback on it.
TEST_F(ChunkFileTest, RootOfARowsTypeStaysItsOwners)
{
    tf::Root owned;
    memcpy(owned.chunk.header.type, "DATA", 4);
    owned.chunk.data = reinterpret_cast<unsigned char *>(&owned); // not a block to release
    ASSERT_NE(guCreateChunk(spec, owned.g(), nullptr, "DB", 1, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(guFreeChunk(spec, owned.g()), 1);
    EXPECT_EQ(owned.g()->child, nullptr);
    EXPECT_EQ(tf::calls.free_data, 1); // the child's body only
    EXPECT_EQ(owned.chunk.data, reinterpret_cast<unsigned char *>(&owned));
}

// A chunk the reader refuses right after making it goes whole, whatever
// its row's free flag says: nobody else holds it (LeakSanitizer checks the
// sanitizer build).
TEST_F(ChunkFileTest, RefusedChunkIsReleasedByTheReader)
{
    std::string bytes = chunk("DATA", "ab") + chunk("NOFR", "abc", 1000);
    File file(bytes);
    EXPECT_EQ(read(file, bytes), (long)bytes.size());
    EXPECT_EQ(childTypes(root.g()), std::vector<std::string>{"DATA"});
    EXPECT_EQ(tf::calls.free_data, 1); // the refused chunk's free callback ran
}

// What the framework holds for a chunk travels with the chunk: a block that
// held a framework record and is then zeroed and used as a root by its
// owner is that owner's, never released, never given the old record's bytes.
TEST_F(ChunkFileTest, NothingIsKeptBesideTheTree)
{
    std::string bytes = chunk("NOFR", "abcd");
    File file(bytes);
    ASSERT_EQ(read(file, bytes), (long)bytes.size());
    guChunk *block = root.g()->child;
    ASSERT_EQ(guFreeChunk(spec, block), 1); // free flag 0: the record is the format's
    memset(block, 0, sizeof(tf::Chunk));
    EXPECT_EQ(guFreeChunk(spec, block), 1);
    EXPECT_EQ(tf::calls.free_data, 1); // no row's callback for a root
    _xguFree(block);                   // still ours: not released twice

    // A root read with stray bytes after its last chunk, copied by value:
    // the copy does not share what is kept, and the original's go with it.
    std::string stray = chunk("DATA", "ab") + "xyz";
    File f2(stray);
    tf::Root r(0);
    r.chunk.header.size = (long)stray.size();
    ASSERT_EQ(guReadChildChunk(spec, r.g(), 0, 0, 0, flag, f2.fp), (long)stray.size());
    tf::Root copy = r;
    copy.chunk.child = nullptr;
    EXPECT_EQ(writeBack(copy.g()), "");
    EXPECT_EQ(writeBack(r.g()), stray);
    guFreeChunk(spec, copy.g()); // leaves the original's alone
    EXPECT_EQ(writeBack(r.g()), stray);

    // The original freed first: the copy is told apart by its head alone
    // and never looks into the record released with the original (the
    // sanitizer build checks), nor into one that took its place.
    tf::Root late = r;
    guFreeChunk(spec, r.g());
    EXPECT_EQ(r.chunk.ownership, nullptr);
    late.chunk.child = nullptr;
    EXPECT_EQ(writeBack(late.g()), "");
    // read into, the copy keeps bytes of its own
    File f3(stray);
    ASSERT_EQ(guReadChildChunk(spec, late.g(), 0, 0, 0, flag, f3.fp), (long)stray.size());
    EXPECT_EQ(writeBack(late.g()), stray);
    EXPECT_EQ(guFreeChunk(spec, late.g()), 1);
    EXPECT_EQ(late.chunk.ownership, nullptr);
}

TEST_F(ChunkFileTest, CopyingChunks)
{
    guChunk *list = guCreateChunk(spec, root.g(), nullptr, "LIST", 1, 1, nullptr, nullptr);
    guChunk *pad = guCreateChunk(spec, list, nullptr, "", 1, 0, nullptr, nullptr);
    ASSERT_NE(pad, nullptr);
    guChunk *other = guCreateChunk(spec, root.g(), nullptr, "LOOP", 1, 0, nullptr, nullptr);

    // HEAD has a row only under containers.
    EXPECT_EQ(guCopyChunk(spec, root.g(), list->child, 0), 0);
    EXPECT_EQ(childTypes(root.g()), (std::vector<std::string>{"LIST", "LOOP"}));
    // The padding row has no size and no copy callback: the header alone.
    EXPECT_EQ(guCopyChunk(spec, other, pad, 0), (long)sizeof(tf::Header));
    EXPECT_EQ(childTypes(other), std::vector<std::string>{""});
    // A data chunk: header plus what its copy callback reports.
    as(list->child)->data = static_cast<unsigned char *>(xguMalloc(4));
    memcpy(as(list->child)->data, "head", 4);
    as(list->child)->data_len = 4;
    EXPECT_EQ(guCopyChunk(spec, other, list->child, 0), (long)sizeof(tf::Header) + 4);
    EXPECT_EQ(memcmp(as(other->child->next)->data, "head", 4), 0);
    EXPECT_EQ(as(other)->head, other->child->next);
    EXPECT_EQ(guCopyChildChunk(spec, root.g(), other->child->next, 0), 0); // no children
}

TEST_F(ChunkFileTest, FailureLines)
{
    File file("");
    DebugCapture debug(10);
    EXPECT_EQ(guReadChunk(spec, root.g(), 0, 0, flag, file.fp), 0);
    EXPECT_TRUE(debug.has("guReadChunk: calling read_header_func failed\n"));
    debug.clear();
    guSetDebugLevel(9);
    EXPECT_EQ(guReadChunk(spec, root.g(), 0, 0, flag, file.fp), 0);
    EXPECT_EQ(debug.lines(), "");
}

}  // namespace
