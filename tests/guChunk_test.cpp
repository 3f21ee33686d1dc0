// Chunk trees in memory: row and chunk look-up, creation with mandatory
// children, insertion, failing initialisation, and content sizes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "chunkTestFormat.h"
#include "guBase.h"
#include "guDebugCapture.h"
#include "guChunk.h"

namespace {

using tf::as;
using tf::childTypes;
using tf::sizeOf;

struct ChunkTest : testing::Test {
    tf::Root root;
    void SetUp() override { tf::reset(); }
    void TearDown() override
    {
        guFreeChunk(&tf::spec, root.g());
        tf::reset();
    }
    guChunk *make(const char *type, guChunk *parent = nullptr, guChunk *next = nullptr, int children = 1)
    {
        return guCreateChunk(&tf::spec, parent != nullptr || next != nullptr ? parent : root.g(), next, type, 1,
                             children, nullptr, nullptr);
    }
};

using gutest::DebugCapture;

guChunkInfo row(const char *type, const char *parent, int mandatory = 0)
{
    guChunkInfo r{};
    memcpy(r.type, type, strnlen(type, 4));
    memcpy(r.parent_type, parent, strnlen(parent, 4));
    r.mandatory = mandatory;
    return r;
}

TEST(ChunkRecords, HeadLayout)
{
    EXPECT_EQ(GU_CHUNK_HEAD_SIZE, 56);
    EXPECT_EQ(offsetof(tf::Chunk, header), (size_t)GU_CHUNK_HEAD_SIZE);
    EXPECT_EQ(offsetof(guChunkInfo, type), 0u);
    EXPECT_EQ(offsetof(guChunkInfo, parent_type), 5u);
    EXPECT_LT(offsetof(guChunkInfo, read_func), offsetof(guChunkInfo, copy_func));
    EXPECT_EQ(offsetof(guChunkFileSpec, header_size), 0u);
    EXPECT_LT(offsetof(guChunkFileSpec, write_content_rest_func), offsetof(guChunkFileSpec, copy_header_func));
}

// The row type is a prefix of the type looked up; the first passing row wins.
TEST(ChunkInfoTable, FirstPrefixRowWins)
{
    struct Case {
        std::vector<guChunkInfo> rows;
        const char *parent;
        const char *type;
        int want; // row index, -1 for none
    } cases[] = {
        {{row("T", "ID3"), row("TXXX", "ID3")}, "ID3", "TXXX", 0},
        {{row("TXXX", "ID3"), row("T", "ID3")}, "ID3", "TXXX", 0},
        {{row("TXXX", "ID3"), row("T", "ID3")}, "ID3", "TIT2", 1},
        {{row("T", "ID3")}, "RIFF", "TIT2", -1},      // parent filter
        {{row("T", "ID3")}, nullptr, "TIT2", 0},      // NULL parent ignores the filter
        {{row("", ""), row("T", "")}, nullptr, "", -1}, // never the padding row without a parent
        {{row("", ""), row("T", "")}, "ID3", "", 0},
        {{row("", ""), row("T", "")}, "ID3", "X", -1},
        {{row("TXXX", "")}, "ID3", "TX", -1},         // the looked-up type must be the longer one
        {{row("TOPM", "!TOP")}, "", "TOPM", 0},       // a mandatory child of the top level
        {{row("TOPM", "!TOP")}, "LIST", "TOPM", -1},
    };
    for (const Case &c : cases) {
        const guChunkInfo *found = guFindChunkInfoTable(c.rows.data(), (int)c.rows.size(), c.parent, c.type);
        if (c.want < 0) {
            EXPECT_EQ(found, nullptr) << c.type;
        } else {
            EXPECT_EQ(found, &c.rows[c.want]) << c.type;
        }
    }
    EXPECT_EQ(guFindChunkInfoTable(nullptr, 3, "ID3", "T"), nullptr);
    guChunkInfo one = row("T", "");
    EXPECT_EQ(guFindChunkInfoTable(&one, 1, "ID3", nullptr), nullptr);
}

// Types held in files are four bytes without a terminator.
TEST(ChunkInfoTable, FourByteTypesNeedNoTerminator)
{
    struct {
        char parent[4];
        char type[4];
    } packed = {{'L', 'I', 'S', 'T'}, {'T', 'I', 'T', '2'}};
    std::vector<guChunkInfo> rows = {row("TIT2", "LIST")};
    EXPECT_EQ(guFindChunkInfoTable(rows.data(), 1, packed.parent, packed.type), &rows[0]);
    std::vector<guChunkInfo> longer = {row("TIT", "LIS")};
    EXPECT_EQ(guFindChunkInfoTable(longer.data(), 1, packed.parent, packed.type), &longer[0]);
}

TEST(ChunkInfoTable, MandatoryRowsInOrder)
{
    const guChunkInfo *list = tf::spec.info_list;
    int n = tf::spec.num_list;
    int index = 0;
    const guChunkInfo *r = guFindChildChunkInfoTable(list, n, "LIST", &index);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->type, "HEAD");
    index++;
    r = guFindChildChunkInfoTable(list, n, "LIST", &index);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->type, "OPTN");
    EXPECT_EQ(r->mandatory, 2);
    int at = ++index;
    EXPECT_EQ(guFindChildChunkInfoTable(list, n, "LIST", &index), nullptr);
    EXPECT_EQ(index, at); // unchanged when none is left

    index = 0; // the top level: rows for any parent, or marked "!TOP"
    r = guFindChildChunkInfoTable(list, n, "", &index);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->type, "TOPM");
    index = 0;
    EXPECT_EQ(guFindChildChunkInfoTable(list, n, "DATA", &index), nullptr);
    EXPECT_EQ(guFindChildChunkInfoTable(nullptr, n, "LIST", &index), nullptr);
    EXPECT_EQ(guFindChildChunkInfoTable(list, n, nullptr, &index), nullptr);
}

TEST_F(ChunkTest, CreateWithMandatoryChildrenAndPropagate)
{
    guChunk *list = make("LIST");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(tf::typeOf(list), "LIST");
    EXPECT_EQ(list->parent, root.g());
    EXPECT_EQ(list->offset, -1);
    ASSERT_EQ(childTypes(list), std::vector<std::string>{"HEAD"});
    guChunk *head = list->child;
    EXPECT_EQ(head->parent, list);
    EXPECT_EQ(sizeOf(head), 4);           // the row's content size
    EXPECT_EQ(as(list)->head, head);      // the row's parent member
    EXPECT_EQ(sizeOf(list), 8 + 4);       // header and content of the child
    EXPECT_EQ(sizeOf(root.g()), 8 + 12);  // propagated up to the root

    // A nested container grows every ancestor.
    guChunk *inner = make("LOOP", list);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(tf::typeOf(inner), "LOOP"); // the exact type, not the row's prefix "L"
    EXPECT_EQ(sizeOf(inner), 12);
    EXPECT_EQ(sizeOf(list), 12 + 20);
    EXPECT_EQ(sizeOf(root.g()), 8 + 32);
    EXPECT_EQ(as(list)->head, head);      // a member that holds a chunk keeps it
}

TEST_F(ChunkTest, CreateWithoutRow)
{
    guChunk *odd = make("QQ");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(memcmp(odd->header.type, "QQ\0\0", 4), 0);
    EXPECT_EQ(sizeOf(odd), 0);
    EXPECT_EQ(sizeOf(root.g()), 8);
    EXPECT_EQ(childTypes(root.g()), std::vector<std::string>{"QQ"});
    EXPECT_EQ(make(nullptr), nullptr);
    EXPECT_EQ(guCreateChunk(nullptr, root.g(), nullptr, "DATA", 1, 1, nullptr, nullptr), nullptr);
    // The record the framework made is released with the tree (the sanitizer build checks).
}

TEST_F(ChunkTest, InsertBeforeFirstAndMiddle)
{
    guChunk *b = make("DB");
    guChunk *d = make("DD");
    guChunk *a = make("DA", nullptr, b); // parent taken from next
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(root.g()->child, a);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(a->parent, root.g());
    guChunk *c = make("DC", root.g(), d);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(childTypes(root.g()), (std::vector<std::string>{"DA", "DB", "DC", "DD"}));
    std::vector<std::string> back;
    for (guChunk *x = guGetLastChildChunk(root.g()); x != nullptr; x = x->prev) back.push_back(tf::typeOf(x));
    EXPECT_EQ(back, (std::vector<std::string>{"DD", "DC", "DB", "DA"}));
    EXPECT_EQ(guGetLastChildChunk(d), nullptr);

    // next must be a child of the parent given
    guChunk *list = make("LIST");
    EXPECT_EQ(make("DX", list, b), nullptr);
    EXPECT_EQ(childTypes(list), std::vector<std::string>{"HEAD"});
}

TEST_F(ChunkTest, FailingInitLeavesTreeAsBefore)
{
    guChunk *list = make("LIST");
    guChunk *head = list->child;
    as(list)->head = nullptr; // the FAIL row would fill this member
    long size = sizeOf(list);
    EXPECT_EQ(make("FAIL", list), nullptr);
    EXPECT_EQ(childTypes(list), std::vector<std::string>{"HEAD"});
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(as(list)->head, nullptr);
    EXPECT_EQ(sizeOf(list), size);

    tf::refuse_init = true; // the format's own init refuses
    EXPECT_EQ(make("DATA", list, head), nullptr);
    EXPECT_EQ(list->child, head);
    EXPECT_EQ(head->prev, nullptr);
    EXPECT_EQ(tf::calls.init_chunk, 4); // LIST, HEAD, FAIL, then the refused one
    as(list)->head = head;
}

TEST_F(ChunkTest, FindChunkByPrefix)
{
    guChunk *list = make("LIST");
    guChunk *data = make("DATA", list);
    guChunk *loop = make("LOOP");
    guChunk *deep = make("DEEP", loop);
    EXPECT_EQ(guFindChunk(root.g()->child, "LI", nullptr), list);
    EXPECT_EQ(guFindChunk(root.g()->child, "D", nullptr), data);       // depth first
    EXPECT_EQ(guFindChunk(root.g()->child, "D", "LOOP"), deep);        // parent filter
    EXPECT_EQ(guFindChunk(root.g()->child, "DATAX", nullptr), data);   // four bytes compared
    EXPECT_EQ(guFindChildChunk(loop, "HEAD", "LO"), loop->child);
    EXPECT_EQ(guFindChildChunk(loop, "", nullptr), nullptr);
    EXPECT_EQ(guFindChildChunk(nullptr, "HEAD", nullptr), nullptr);
    // A match under the wrong parent is passed over but its children are searched.
    guChunk *outer = make("DOUT");
    guChunk *inner = guCreateChunk(&tf::spec, outer, nullptr, "DOUT", 1, 0, nullptr, nullptr);
    EXPECT_EQ(guFindChunk(outer, "DOUT", "DOUT"), inner);
    {
        DebugCapture debug(10);
        EXPECT_EQ(guFindChunk(root.g()->child, "ZZ", nullptr), nullptr);
        EXPECT_NE(debug.lines().find("guFindChunk: **** not found: ZZ ****\n"), std::string::npos);
    }
    {
        DebugCapture debug(9);
        guFindChunk(root.g()->child, "ZZ", nullptr);
        EXPECT_EQ(debug.lines(), "");
    }
}

TEST_F(ChunkTest, FindPadding)
{
    memset(root.chunk.header.type, 0, 4); // a root with an empty type is never the answer
    guChunk *list = make("LIST");
    guChunk *pad = guCreateChunk(&tf::spec, list, nullptr, "", 0, 0, nullptr, nullptr);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(guFindChunk(root.g(), "", nullptr), pad);
    EXPECT_EQ(guFindChunk(root.g(), nullptr, nullptr), pad);
    memcpy(root.chunk.header.type, "FORM", 4);
}

TEST_F(ChunkTest, PropagateIntoMargins)
{
    guChunk *outer = make("LOUT", nullptr, nullptr, 0);
    guChunk *inner = make("LIN", outer, nullptr, 0);
    tf::as(outer)->header.size = 100;
    tf::as(root.g())->header.size = 200;

    as(inner)->margin = 4;
    guPropagateChunkContentSize(&tf::spec, inner, 10);
    EXPECT_EQ(as(inner)->margin, 0);
    EXPECT_EQ(sizeOf(inner), 6);
    EXPECT_EQ(sizeOf(outer), 106);
    EXPECT_EQ(sizeOf(root.g()), 206);

    as(inner)->margin = 12;
    guPropagateChunkContentSize(&tf::spec, inner, 10);
    EXPECT_EQ(as(inner)->margin, 2);
    EXPECT_EQ(sizeOf(inner), 6);
    EXPECT_EQ(sizeOf(outer), 106);

    guPropagateChunkContentSize(&tf::spec, inner, -5); // shrinking becomes margin
    EXPECT_EQ(as(inner)->margin, 7);
    EXPECT_EQ(sizeOf(inner), 6);

    guPropagateChunkContentSize(&tf::plain_spec, inner, 10); // without margins every level grows
    EXPECT_EQ(sizeOf(inner), 16);
    EXPECT_EQ(sizeOf(outer), 116);
    EXPECT_EQ(sizeOf(root.g()), 216);
}

TEST_F(ChunkTest, SetContentSize)
{
    guChunk *list = make("LIST", nullptr, nullptr, 0);
    guChunk *data = make("DATA", list);
    EXPECT_EQ(sizeOf(list), 8);
    // without margins a size never shrinks
    EXPECT_EQ(guSetChunkContentSize(&tf::plain_spec, data, 10, 1), 1);
    EXPECT_EQ(sizeOf(data), 10);
    EXPECT_EQ(sizeOf(list), 18);
    EXPECT_EQ(sizeOf(root.g()), 26);
    EXPECT_EQ(guSetChunkContentSize(&tf::plain_spec, data, 4, 1), 1);
    EXPECT_EQ(sizeOf(data), 10);
    EXPECT_EQ(sizeOf(list), 18);
    // with margins the freed bytes become margin, and growth clears it
    EXPECT_EQ(guSetChunkContentSize(&tf::spec, data, 4, 1), 1);
    EXPECT_EQ(sizeOf(data), 10);
    EXPECT_EQ(as(data)->margin, 6);
    EXPECT_EQ(guSetChunkContentSize(&tf::spec, data, 14, 1), 1);
    EXPECT_EQ(as(data)->margin, 0);
    EXPECT_EQ(sizeOf(data), 14);
    EXPECT_EQ(sizeOf(list), 22);
    EXPECT_EQ(guSetChunkContentSize(&tf::spec, data, 20, 0), 1); // no propagation
    EXPECT_EQ(sizeOf(list), 22);
    EXPECT_EQ(guSetChunkContentSize(&tf::spec, nullptr, 20, 0), 0);
    EXPECT_EQ(guSetChunkContentSize(nullptr, data, 20, 0), 0);
}

TEST_F(ChunkTest, UpdateSizes)
{
    guChunk *list = make("LIST", nullptr, nullptr, 0);
    guChunk *upd = make("UPDT", list);
    EXPECT_EQ(sizeOf(upd), 12); // the row's update callback gave the new content size
    EXPECT_EQ(sizeOf(list), 20);
    as(upd)->header.size = 5;
    EXPECT_EQ(guUpdateChunkContentSize(&tf::plain_spec, upd, 1), 12);
    EXPECT_EQ(sizeOf(list), 27);

    auto thirty = [](guChunk *, void *data) -> long { return *static_cast<long *>(data); };
    long want = 30;
    EXPECT_EQ(guUpdateChunk(&tf::plain_spec, upd, thirty, &want), 30);
    EXPECT_EQ(sizeOf(upd), 12); // the chunk's own size is the callback's business
    EXPECT_EQ(sizeOf(list), 45);
    want = 0;
    EXPECT_EQ(guUpdateChunk(&tf::plain_spec, upd, thirty, &want), 12);

    make("DATA", list);
    EXPECT_EQ(guUpdateChildChunk(&tf::plain_spec, list, nullptr, nullptr), 8 + 12 + 8);
    want = 3;
    EXPECT_EQ(guUpdateChildChunk(&tf::plain_spec, list, thirty, &want), 8 + 3 + 8 + 3);
    EXPECT_EQ(guUpdateChildChunk(&tf::plain_spec, upd, nullptr, nullptr), 0);

    // creating with a caller's size callback
    long seven = 7;
    guChunk *sized = guCreateChunk(&tf::spec, list, nullptr, "DATA", 1, 1, thirty, &seven);
    EXPECT_EQ(sizeOf(sized), 7);
}

TEST_F(ChunkTest, CreateChildChunkWithoutMandatoryRows)
{
    guChunk *data = make("DATA");
    as(data)->header.size = 9;
    EXPECT_EQ(guCreateChildChunk(&tf::spec, data, 0, 1, nullptr, nullptr), 9);
    EXPECT_EQ(sizeOf(data), 9);
    EXPECT_EQ(data->child, nullptr);
    EXPECT_EQ(guCreateChildChunk(&tf::spec, nullptr, 0, 1, nullptr, nullptr), 0);

    // The top level: a root of empty type receives its "!TOP" row.
    tf::Root top;
    memset(top.chunk.header.type, 0, 4);
    EXPECT_EQ(guCreateChildChunk(&tf::spec, top.g(), 1, 1, nullptr, nullptr), 8 + 2);
    EXPECT_EQ(childTypes(top.g()), std::vector<std::string>{"TOPM"});
    EXPECT_EQ(sizeOf(top.g()), 10);
    guFreeChunk(&tf::spec, top.g());
}

TEST(ChunkSpec, UnusableSpecsAreRefused)
{
    tf::Root root;
    guChunkFileSpec wide = tf::spec;
    wide.header_size = GU_CHUNK_MAX_HEADER_SIZE + 1;
    EXPECT_EQ(guCreateChunk(&wide, root.g(), nullptr, "DATA", 1, 1, nullptr, nullptr), nullptr);
    guChunkFileSpec blind = tf::spec;
    blind.get_content_size_func = nullptr;
    EXPECT_EQ(guCreateChunk(&blind, root.g(), nullptr, "DATA", 1, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(root.g()->child, nullptr);
}

}  // namespace
