// Chunk tree framework: look-up of chunks and table rows, creation of chunks
// (with their mandatory children), content sizes, and moving trees between
// files and memory.
#include "guChunk.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cstddef>
#include <new>

#include "guBase.h"
#include "guChunk_private.h"

static_assert(GU_CHUNK_HEAD_SIZE == 56, "chunk head: four links, the offset, the ownership and its check");
static_assert(offsetof(guChunk, header) % 8 == 0, "a format header may hold 64-bit fields");

namespace {

// Creation recurses through mandatory rows; a table whose rows make each
// other mandatory must not run the stack out.
constexpr int kMaxCreateDepth = 64;
int create_depth = 0;  // trees are built by one thread at a time

long typeLength(const char *type) { return type == nullptr ? 0 : (long)strnlen(type, GU_CHUNK_TYPE_SIZE); }

bool isEmptyType(const char *type) { return type == nullptr || type[0] == '\0'; }

// The row mark of a mandatory child of the top level (a parent of empty
// type); the row look-up honours it too, or such a chunk would have no row
// when it is freed or copied.
bool isTopMark(const char *parent_type) { return strncmp(parent_type, "!TOP", 5) == 0; }

// text starts with prefix, compared over the prefix's length (at most four
// bytes); neither needs a terminator when it is four bytes long.
bool startsWith(const char *text, const char *prefix)
{
    if (text == nullptr || prefix == nullptr) return false;
    return strncmp(text, prefix, (size_t)typeLength(prefix)) == 0;
}

const char *parentType(const guChunk *chunk)
{
    return chunk->parent == nullptr ? nullptr : chunk->parent->header.type;
}

// A chunk's type as a terminated string for traces.
struct TypeText {
    char text[GU_CHUNK_TYPE_SIZE + 1];
    explicit TypeText(const char *type)
    {
        memset(text, 0, sizeof(text));
        if (type != nullptr) memcpy(text, type, (size_t)typeLength(type));
    }
};

bool hasMargins(const guChunkFileSpec *spec)
{
    return spec->get_content_margin_func != nullptr && spec->set_content_margin_func != nullptr;
}

long contentSize(const guChunkFileSpec *spec, guChunk *chunk) { return spec->get_content_size_func(chunk); }

long headerSize(const guChunkFileSpec *spec, guChunk *chunk) { return spec->get_header_size_func(chunk); }

long addSizes(long a, long b)
{
    long sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? LONG_MAX : LONG_MIN;
    return sum;
}

// The parent member a row names, when it lies inside the record behind the
// header and is aligned for a pointer.
guChunk **rowMember(const guChunkFileSpec *spec, guChunk *parent, int offset)
{
    if (parent == nullptr || offset <= 0) return nullptr;
    if (offset < GU_CHUNK_HEAD_SIZE + spec->header_size || offset % (int)sizeof(void *) != 0) {
        guDebug(10, "guCreateChunkFromInfoTable", "bad member offset: %d\n", offset);
        return nullptr;
    }
    return (guChunk **)((char *)parent + offset);
}

guChunk *loadMember(guChunk **member)
{
    guChunk *value;
    memcpy(&value, member, sizeof(value));
    return value;
}

void storeMember(guChunk **member, guChunk *value) { memcpy(member, &value, sizeof(value)); }

// parent's last child: hint when it still is one (a caller appending a run
// of chunks knows it), else found by a walk along the siblings.
guChunk *lastChild(guChunk *parent, guChunk *hint)
{
    if (hint != nullptr && hint->parent == parent && hint->next == nullptr) return hint;
    return guGetLastChildChunk(parent);
}

void linkChunk(guChunk *parent, guChunk *next, guChunk *last, guChunk *chunk)
{
    if (parent->child == nullptr) {
        guDebug(80, "guCreateChunkFromInfoTable", "first child\n");
        parent->child = chunk;
        return;
    }
    guDebug(80, "guCreateChunkFromInfoTable", "non-first child\n");
    if (next != nullptr) {
        chunk->prev = next->prev;
        chunk->next = next;
        if (next->prev != nullptr) {
            next->prev->next = chunk;
        } else {
            parent->child = chunk;
        }
        next->prev = chunk;
        return;
    }
    last = lastChild(parent, last);
    last->next = chunk;
    chunk->prev = last;
}

void unlinkChunk(guChunk *parent, guChunk *chunk)
{
    if (chunk->prev != nullptr) chunk->prev->next = chunk->next;
    if (chunk->next != nullptr) chunk->next->prev = chunk->prev;
    if (parent != nullptr && parent->child == chunk) parent->child = chunk->next;
    chunk->prev = nullptr;
    chunk->next = nullptr;
}

// ---- what the framework owns for a chunk ----
//
// Bytes of a file that no row can hold are kept with the chunk they belong
// to, so that a tree written back reproduces them: the content of a chunk
// whose type no row describes, and the rest of a parent's content after its
// last chunk that could be read (a chunk larger than the room left, a
// truncated chunk, a few stray bytes).  They live in the chunk's ownership
// record, reached through the chunk head: nothing is kept beside the tree,
// so a record released behind the framework's back can hand nothing to a
// later record at its address.  A record the framework allocates carries its
// ownership record in the same block, marked with the record's size;
// freeing a tree releases only those, so a root held by its owner (zeroed or
// initialised, hence without one, or with one that holds only kept bytes)
// is never released nor handed to a row's free callback, whatever its type.
//
// Whether the ownership word is the record's own is told by the head alone
// (self is the record's address), never by looking behind the word: a copy
// made by value may name a record its original has released since, and a
// record never initialised names anything at all.

}  // namespace

struct KeptBytes {
    unsigned char *bytes = nullptr;
    long length = 0;
    long offset = -1; // where the bytes were last read or written
};

struct guChunkOwnership {
    long record_size = 0;          // > 0: the framework allocated the record, with this in its block
    bool rowless = false;          // read as bytes: no row applies to the chunk, whatever its type
    KeptBytes content;
    KeptBytes rest;
};

namespace {

constexpr size_t kOwnershipAlign = alignof(std::max_align_t);

size_t ownershipPlace(long record_size)
{
    return ((size_t)record_size + kOwnershipAlign - 1) / kOwnershipAlign * kOwnershipAlign;
}

bool ownHead(const guChunk *chunk) { return chunk->self == chunk; }

guChunkOwnership *ownershipOf(const guChunk *chunk) { return ownHead(chunk) ? chunk->ownership : nullptr; }

// Makes the framework's words in chunk's head its own, dropping (without
// following) whatever a copy or stray bytes left there.
void adopt(guChunk *chunk)
{
    if (ownHead(chunk)) return;
    chunk->ownership = nullptr;
    chunk->self = chunk;
}

// The ownership record of a chunk, made for a root the first time bytes
// are kept for it; NULL when memory runs out.
guChunkOwnership *ownershipFor(guChunk *chunk)
{
    guChunkOwnership *o = ownershipOf(chunk);
    if (o != nullptr) return o;
    void *block = xguMalloc((long)sizeof(guChunkOwnership));
    if (block == nullptr) return nullptr;
    adopt(chunk);
    o = new (block) guChunkOwnership();
    chunk->ownership = o;
    return o;
}

void dropBytes(KeptBytes &kept)
{
    _xguFree(kept.bytes);
    kept = KeptBytes();
}

// Drops what is kept for chunk and detaches its ownership record; true when
// the framework owns the record itself.
bool forget(guChunk *chunk)
{
    guChunkOwnership *o = ownershipOf(chunk);
    chunk->ownership = nullptr;
    if (o == nullptr) return false;
    dropBytes(o->content);
    dropBytes(o->rest);
    if (o->record_size > 0) return true; // lives in the record's block
    o->~guChunkOwnership();
    _xguFree(o);
    return false;
}

// Releases a record the framework allocated; the block, when reused, no
// longer names itself.
void releaseRecord(guChunk *chunk)
{
    chunk->self = nullptr;
    _xguFree(chunk);
}

// Size of a record the framework allocated; 0 for any other record.
long ownedSize(const guChunk *chunk)
{
    guChunkOwnership *o = ownershipOf(chunk);
    return o != nullptr ? o->record_size : 0;
}

// A record of record_size bytes with its ownership record behind it, zeroed.
guChunk *allocateRecord(long record_size)
{
    size_t place = ownershipPlace(record_size);
    void *block = xguMalloc((long)(place + sizeof(guChunkOwnership)));
    if (block == nullptr) return nullptr;
    memset(block, 0, (size_t)record_size);
    guChunk *chunk = (guChunk *)block;
    guChunkOwnership *o = new ((char *)block + place) guChunkOwnership();
    o->record_size = record_size;
    chunk->ownership = o;
    chunk->self = chunk;
    return chunk;
}

void markRowless(guChunk *chunk)
{
    guChunkOwnership *o = ownershipOf(chunk);
    if (o != nullptr && o->record_size > 0) o->rowless = true;
}

void dropRest(guChunk *chunk)
{
    guChunkOwnership *o = ownershipOf(chunk);
    if (o != nullptr) dropBytes(o->rest);
}

// Takes over bytes (an xguMalloc block); appends to what is kept already.
void keepBytes(guChunk *chunk, bool rest, unsigned char *bytes, long length, long offset)
{
    guChunkOwnership *o = ownershipFor(chunk);
    if (o == nullptr) {
        _xguFree(bytes);
        return;
    }
    KeptBytes &kept = rest ? o->rest : o->content;
    if (kept.bytes == nullptr) {
        kept.bytes = bytes;
        kept.length = length;
        kept.offset = offset;
        return;
    }
    unsigned char *grown = (unsigned char *)xguRemalloc(kept.bytes, kept.length + length);
    if (grown != nullptr) {
        memcpy(grown + kept.length, bytes, (size_t)length);
        kept.bytes = grown;
        kept.length += length;
    }
    _xguFree(bytes);
}

// A view of what is kept (the bytes stay the chunk's and live until it is freed).
KeptBytes keptBytes(const guChunk *chunk, bool rest)
{
    guChunkOwnership *o = ownershipOf(chunk);
    if (o == nullptr) return KeptBytes();
    return rest ? o->rest : o->content;
}

void setKeptOffset(const guChunk *chunk, bool rest, long offset)
{
    guChunkOwnership *o = ownershipOf(chunk);
    if (o != nullptr) (rest ? o->rest : o->content).offset = offset;
}

void copyKept(guChunk *dest, const guChunk *src, bool rest)
{
    KeptBytes kept = keptBytes(src, rest);
    if (kept.length <= 0) return;
    unsigned char *bytes = (unsigned char *)xguMalloc(kept.length);
    if (bytes == nullptr) return;
    memcpy(bytes, kept.bytes, (size_t)kept.length);
    keepBytes(dest, rest, bytes, kept.length, kept.offset);
}

long placed(long offset, long base) { return offset < 0 || base < 0 ? -1 : offset + base; }

void placeChunk(guChunk *chunk, long base)
{
    chunk->offset = placed(chunk->offset, base);
    guChunkOwnership *o = ownershipOf(chunk);
    if (o != nullptr) o->content.offset = placed(o->content.offset, base);
    guchunk::placeChildren(chunk, base);
}

// ---- helpers ----

bool usableSpec(const guChunkFileSpec *spec)
{
    return spec != nullptr && spec->header_size >= GU_CHUNK_TYPE_SIZE &&
           spec->header_size <= GU_CHUNK_MAX_HEADER_SIZE && spec->get_header_size_func != nullptr &&
           spec->get_content_size_func != nullptr && spec->set_content_size_func != nullptr;
}

long recordSize(const guChunkFileSpec *spec, const guChunkInfo *row)
{
    long size = (row != nullptr && row->size > 0) ? row->size : spec->chunk_size;
    // A record must at least hold the head and the header the framework copies into it.
    long least = GU_CHUNK_HEAD_SIZE + spec->header_size;
    if (least < (long)sizeof(guChunk)) least = (long)sizeof(guChunk);
    return size < least ? least : size;
}

// The row of a chunk the framework made.  A chunk read as bytes has none,
// and neither has a record smaller than its type's row asks for: the row's
// callbacks would reach beyond it.
const guChunkInfo *chunkRow(const guChunkFileSpec *spec, guChunk *chunk)
{
    guChunkOwnership *o = ownershipOf(chunk);
    if (o != nullptr && o->rowless) return nullptr;
    const guChunkInfo *row = guFindChunkInfoTable(spec->info_list, spec->num_list, parentType(chunk),
                                                  chunk->header.type);
    if (row != nullptr && o != nullptr && o->record_size > 0 && recordSize(spec, row) > o->record_size) {
        return nullptr;
    }
    return row;
}

void clearMember(const guChunkFileSpec *spec, const guChunkInfo *row, guChunk *chunk)
{
    guChunk **member = rowMember(spec, chunk->parent, row->offset);
    // Only a member that still names this chunk forgets it: another chunk
    // of the same row may be the one it holds.
    if (member != nullptr && loadMember(member) == chunk) storeMember(member, nullptr);
}

}  // namespace

// ---- look-up ----

guChunk *guFindChunk(guChunk *first, const char *type, const char *parent_type)
{
    for (guChunk *c = first; c != nullptr; c = c->next) {
        bool candidate = isEmptyType(type) ? (c->parent != nullptr && isEmptyType(c->header.type))
                                           : startsWith(c->header.type, type);
        if (candidate &&
            (isEmptyType(parent_type) || c->parent == nullptr || startsWith(c->parent->header.type, parent_type))) {
            return c;
        }
        guChunk *found = guFindChunk(c->child, type, parent_type);
        if (found != nullptr) return found;
    }
    guDebug(10, "guFindChunk", "**** not found: %s ****\n", TypeText(type).text);
    return nullptr;
}

guChunk *guFindChildChunk(guChunk *chunk, const char *type, const char *parent_type)
{
    if (chunk == nullptr || isEmptyType(type)) return nullptr;
    return guFindChunk(chunk->child, type, parent_type);
}

const guChunkInfo *guFindChunkInfoTable(const guChunkInfo *info_list, int num_list, const char *parent_type,
                                        const char *type)
{
    if (info_list == nullptr || type == nullptr) return nullptr;
    int i;
    for (i = 0; i < num_list; i++) {
        const guChunkInfo *row = &info_list[i];
        bool type_ok = isEmptyType(row->type) ? (parent_type != nullptr && isEmptyType(type))
                                              : startsWith(type, row->type);
        if (!type_ok) continue;
        if (parent_type == nullptr || isEmptyType(row->parent_type) || startsWith(parent_type, row->parent_type) ||
            (isEmptyType(parent_type) && isTopMark(row->parent_type))) {
            return row;
        }
    }
    guDebug(100, "guFindChunkInfoTable", "not found: i = %d\n", i);
    return nullptr;
}

const guChunkInfo *guFindChildChunkInfoTable(const guChunkInfo *info_list, int num_list, const char *parent_type,
                                             int *index)
{
    if (info_list == nullptr || parent_type == nullptr || index == nullptr) return nullptr;
    int i;
    for (i = *index < 0 ? 0 : *index; i < num_list; i++) {
        const guChunkInfo *row = &info_list[i];
        if (row->mandatory == 0) continue;
        bool parent_ok = isEmptyType(parent_type)
                             ? (isEmptyType(row->parent_type) || isTopMark(row->parent_type))
                             : (!isEmptyType(row->parent_type) && startsWith(parent_type, row->parent_type));
        if (parent_ok) {
            *index = i;
            return row;
        }
    }
    guDebug(10, "guFindChildChunkInfoTable", "not found: i = %d\n", i);
    return nullptr;
}

guChunk *guGetLastChildChunk(guChunk *chunk)
{
    if (chunk == nullptr) return nullptr;
    guChunk *c = chunk->child;
    while (c != nullptr && c->next != nullptr) c = c->next;
    return c;
}

// ---- creation ----

namespace {

// guCreateChunkFromInfoTable; last, when given, is parent's last child as
// the caller knows it (a reader or copier appending a run of chunks).
guChunk *createChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *next, guChunk *last,
                     const guChunkInfo *chunk_info, int propagate_size, int create_children,
                     guChunkUpdateFunc update_func, void *update_data)
{
    if (!usableSpec(spec)) return nullptr;
    if (parent == nullptr && next != nullptr) parent = next->parent;
    if (next != nullptr && next->parent != parent) {
        guDebug(10, "guCreateChunkFromInfoTable", "next is not a child of parent\n");
        return nullptr;
    }
    if (create_depth >= kMaxCreateDepth) {
        guDebug(10, "guCreateChunkFromInfoTable", "mandatory children nest too deep\n");
        return nullptr;
    }

    long size = recordSize(spec, chunk_info);
    long content_size = chunk_info != nullptr ? chunk_info->content_size : 0;
    unsigned long options = chunk_info != nullptr ? chunk_info->options : 0;
    guDebug(80, "guCreateChunkFromInfoTable", "sizeof chunk = %ld\n", size);

    guChunk *chunk = allocateRecord(size);
    if (chunk == nullptr) return nullptr;
    chunk->offset = -1;

    guChunk **member = nullptr;
    if (parent != nullptr) {
        adopt(parent);
        linkChunk(parent, next, last, chunk);
        member = rowMember(spec, parent, chunk_info != nullptr ? chunk_info->offset : 0);
        if (member != nullptr && loadMember(member) == nullptr) {
            guDebug(80, "guCreateChunkFromInfoTable", "set this to parent member\n");
            storeMember(member, chunk);
        } else {
            member = nullptr;
        }
    }
    if (chunk_info != nullptr) memcpy(chunk->header.type, chunk_info->type, GU_CHUNK_TYPE_SIZE);

    bool ok = true;
    if (spec->init_chunk_func != nullptr) {
        guDebug(80, "guCreateChunkFromInfoTable", "call init_chunk_func\n");
        if (spec->init_chunk_func(parent, chunk, options) == 0) {
            guDebug(50, "guCreateChunkFromInfoTable", "init_chunk_func failed\n");
            ok = false;
        }
    }
    if (ok && chunk_info != nullptr && chunk_info->init_func != nullptr &&
        chunk_info->init_func(parent, chunk, options) == 0) {
        guDebug(50, "guCreateChunkFromInfoTable", "init_func failed\n");
        ok = false;
    }
    if (!ok) {
        if (parent != nullptr) unlinkChunk(parent, chunk);
        if (member != nullptr) storeMember(member, nullptr);
        forget(chunk);
        releaseRecord(chunk);
        return nullptr;
    }

    if (content_size <= 0 && chunk_info != nullptr && chunk_info->update_content_size_func != nullptr) {
        long computed = chunk_info->update_content_size_func(chunk);
        if (computed > 0) content_size = computed;
    }
    if (content_size < 0) content_size = 0;
    guDebug(80, "guCreateChunkFromInfoTable", "call set_content_size_func content_size = %ld\n", content_size);
    spec->set_content_size_func(chunk, content_size);

    if (update_func != nullptr) {
        long computed = update_func(chunk, update_data);
        if (computed > 0) {
            spec->set_content_size_func(chunk, computed);
            content_size = computed;
        }
    }
    if (chunk_info != nullptr && create_children == 1) {
        create_depth++;
        content_size = guCreateChildChunk(spec, chunk, 0, 1, update_func, update_data);
        create_depth--;
    }

    chunk->parent = parent;
    if (propagate_size != 0 && parent != nullptr) {
        guPropagateChunkContentSize(spec, parent, addSizes(headerSize(spec, chunk), content_size));
    }
    return chunk;
}

}  // namespace

guChunk *guCreateChunkFromInfoTable(const guChunkFileSpec *spec, guChunk *parent, guChunk *next,
                                    const guChunkInfo *chunk_info, int propagate_size, int create_children,
                                    guChunkUpdateFunc update_func, void *update_data)
{
    return createChunk(spec, parent, next, nullptr, chunk_info, propagate_size, create_children, update_func,
                       update_data);
}

guChunk *guCreateChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *next, const char *type,
                       int propagate_size, int create_children, guChunkUpdateFunc update_func, void *update_data)
{
    if (spec == nullptr || type == nullptr) return nullptr;
    alignas(16) char scratch[GU_CHUNK_MAX_HEADER_SIZE];
    memset(scratch, 0, sizeof(scratch));
    memcpy(scratch, type, (size_t)typeLength(type));
    const guChunkInfo *row = guFindChunkInfoTable(spec->info_list, spec->num_list,
                                                  parent != nullptr ? parent->header.type : nullptr, scratch);
    guChunk *chunk = guCreateChunkFromInfoTable(spec, parent, next, row, propagate_size, create_children,
                                                update_func, update_data);
    // A row may stand for a whole family of types by a prefix; the chunk
    // carries the exact type asked for.
    if (chunk != nullptr) memcpy(chunk->header.type, scratch, GU_CHUNK_TYPE_SIZE);
    return chunk;
}

long guCreateChildChunk(const guChunkFileSpec *spec, guChunk *chunk, int propagate_size, int create_children,
                        guChunkUpdateFunc update_func, void *update_data)
{
    if (chunk == nullptr || !usableSpec(spec)) return 0;
    long before = contentSize(spec, chunk);
    long total = before;
    int index = 0;
    const guChunkInfo *row;
    while ((row = guFindChildChunkInfoTable(spec->info_list, spec->num_list, chunk->header.type, &index)) !=
           nullptr) {
        if (row->mandatory == 1) {
            guChunk *child = guCreateChunkFromInfoTable(spec, chunk, nullptr, row, 0, create_children, update_func,
                                                        update_data);
            if (child != nullptr) total = addSizes(total, addSizes(headerSize(spec, child), contentSize(spec, child)));
        }
        index++;
    }
    if (propagate_size != 0) {
        guPropagateChunkContentSize(spec, chunk, total - before);
    } else {
        spec->set_content_size_func(chunk, total);
    }
    return total;
}

// ---- sizes ----

void guPropagateChunkContentSize(const guChunkFileSpec *spec, guChunk *chunk, long size_diff)
{
    if (!usableSpec(spec) || size_diff == 0) return;
    guDebug(80, "guPropagateChunkContentSize", "size_diff = %ld\n", size_diff);
    bool margins = hasMargins(spec);
    for (guChunk *node = chunk; node != nullptr; node = node->parent) {
        long size = contentSize(spec, node);
        if (margins) {
            long margin = spec->get_content_margin_func(node);
            if (margin >= size_diff) {
                spec->set_content_margin_func(node, margin - size_diff);
                guDebug(80, "guPropagateChunkContentSize", "done: size_diff = %ld\n", size_diff);
                return;
            }
            spec->set_content_margin_func(node, 0);
            size_diff -= margin;
        }
        long grown = addSizes(size, size_diff);
        spec->set_content_size_func(node, grown < 0 ? 0 : grown);
    }
    guDebug(80, "guPropagateChunkContentSize", "done: size_diff = %ld\n", size_diff);
}

int guSetChunkContentSize(const guChunkFileSpec *spec, guChunk *chunk, long size, int propagate_size)
{
    if (chunk == nullptr || !usableSpec(spec)) return 0;
    long orig = contentSize(spec, chunk);
    guDebug(80, "guSetChunkContentSize", "orig_size = %ld\n", orig);
    if (size == orig) return 1;
    if (size < orig) {
        // Shrinking only turns the freed bytes into margin, when there is margin.
        if (hasMargins(spec)) spec->set_content_margin_func(chunk, orig - size);
        return 1;
    }
    if (hasMargins(spec)) spec->set_content_margin_func(chunk, 0);
    int result = spec->set_content_size_func(chunk, size);
    if (propagate_size == 1 && result == 1) guPropagateChunkContentSize(spec, chunk->parent, size - orig);
    return result;
}

long guUpdateChunkContentSize(const guChunkFileSpec *spec, guChunk *chunk, int propagate_size)
{
    if (chunk == nullptr || !usableSpec(spec)) return 0;
    long orig = contentSize(spec, chunk);
    const guChunkInfo *row = chunkRow(spec, chunk);
    if (row != nullptr && row->update_content_size_func != nullptr) {
        long computed = row->update_content_size_func(chunk);
        if (computed > 0) spec->set_content_size_func(chunk, computed);
    }
    long now = contentSize(spec, chunk);
    if (propagate_size != 0) guPropagateChunkContentSize(spec, chunk->parent, now - orig);
    return now;
}

long guUpdateChunk(const guChunkFileSpec *spec, guChunk *chunk, guChunkUpdateFunc update_func, void *update_data)
{
    if (update_func == nullptr) return guUpdateChunkContentSize(spec, chunk, 1);
    if (chunk == nullptr || !usableSpec(spec)) return 0;
    long orig = contentSize(spec, chunk);
    long now = update_func(chunk, update_data);
    if (now <= 0) return orig;
    guPropagateChunkContentSize(spec, chunk->parent, now - orig);
    return now;
}

long guUpdateChildChunk(const guChunkFileSpec *spec, guChunk *chunk, guChunkUpdateFunc update_func,
                        void *update_data)
{
    if (chunk == nullptr || !usableSpec(spec)) return 0;
    long total = 0;
    for (guChunk *c = chunk->child; c != nullptr; c = c->next) {
        long size = update_func != nullptr ? update_func(c, update_data) : 0;
        if (size <= 0) size = contentSize(spec, c);
        total = addSizes(total, addSizes(headerSize(spec, c), size));
    }
    return total;
}

// ---- reading ----

namespace {

// Chunk walks nest only as deep as a format's readers call the child
// reader; a file of nested headers must not run the stack out.
constexpr long kMaxReadDepth = 64;

// Bytes of the parent's room below which no header can stand.
constexpr long kSmallRest = 8;

long tellFile(FILE *fp) { return guTellFile(fp); }

int seekFile(FILE *fp, long offset, int whence) { return guSeekFile(fp, offset, whence); }

// Size of the file behind fp: a regular file's, or that of a stream that
// can be positioned (a tag read into memory); -1 when it cannot tell.
long fileEnd(FILE *fp)
{
    struct stat st;
    int fd = fileno(fp);
    if (fd >= 0) {
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return (long)st.st_size;
    }
    long pos = tellFile(fp);
    if (pos < 0 || seekFile(fp, 0, SEEK_END) != 0) return -1;
    long end = tellFile(fp);
    if (seekFile(fp, pos, SEEK_SET) != 0) return -1;
    return end;
}

// Bytes that can still exist from pos on: -1 when unknown.
long bytesLeft(long end, long pos)
{
    if (end < 0 || pos < 0) return -1;
    return end > pos ? end - pos : 0;
}

// Piece size of the rest reader: a size claimed in a file that cannot tell
// its own size allocates only as far as bytes really come.
constexpr long kRestPiece = 65536;

// Reads up to length bytes into a new block (*bytes, NULL when none were
// read); the count read.
long readUpTo(FILE *fp, long length, unsigned char **bytes)
{
    *bytes = nullptr;
    long got = 0;
    while (got < length) {
        long piece = length - got < kRestPiece ? length - got : kRestPiece;
        unsigned char *grown = (unsigned char *)xguRemalloc(*bytes, got + piece);
        if (grown == nullptr) break;
        *bytes = grown;
        long n = (long)fread(*bytes + got, 1, (size_t)piece, fp);
        got += n;
        if (n < piece) break;
    }
    if (got == 0) {
        _xguFree(*bytes);
        *bytes = nullptr;
    }
    return got;
}

// Passes over length bytes of parent's content from the current position
// and keeps them, so that writing the parent back reproduces them.  Only
// bytes the file holds count: the result is how many there were, and the
// file is left behind them (at its end when the parent claimed more).
long keepRest(guChunk *parent, long length, FILE *fp)
{
    long start = tellFile(fp);
    long want = length;
    long exists = start >= 0 ? bytesLeft(fileEnd(fp), start) : -1;
    if (exists >= 0 && exists < want) want = exists;
    unsigned char *bytes = nullptr;
    long got = want > 0 ? readUpTo(fp, want, &bytes) : 0;
    if (got > 0) keepBytes(parent, true, bytes, got, start);
    guDebug(50, "guReadChunk", "rest kept as padding: %ld bytes (%ld in the file)\n", length, got);
    return got;
}

// Keeps the content of a chunk that no row describes, as the file holds it.
void keepContent(guChunk *chunk, long start, long end, long file_end, FILE *fp, const guchunk::ReadRules &rules)
{
    long length = end - start;
    long exists = bytesLeft(file_end, start);
    if (start < 0 || exists < 0 || length <= 0) return;
    if (length > exists) length = exists;
    if (length <= 0 || seekFile(fp, start, SEEK_SET) != 0) return;
    unsigned char *bytes = (unsigned char *)xguMalloc(length);
    long got = bytes != nullptr ? (long)fread(bytes, 1, (size_t)length, fp) : 0;
    if (got > 0 && rules.kept_form != nullptr) rules.kept_form(bytes, &got);
    if (got > 0) {
        keepBytes(chunk, false, bytes, got, start);
    } else {
        _xguFree(bytes);
    }
    seekFile(fp, end, SEEK_SET);
}

void releaseChunk(const guChunkFileSpec *spec, guChunk *chunk, bool always);

// A chunk the reader made and then refused goes whole: nobody else holds
// its record, whatever its row's free flag says.
void discardChunk(const guChunkFileSpec *spec, guChunk *chunk) { releaseChunk(spec, chunk, true); }

// A chunk that cannot be read leaves the file where it began.
long failChunk(long pos0, FILE *fp)
{
    if (pos0 >= 0) seekFile(fp, pos0, SEEK_SET);
    return 0;
}

// Padding found while reading, in a format with margins: its bytes become
// content margin of last, the chunk read before it (NULL: none).
long readMargin(const guChunkFileSpec *spec, guChunk *parent, guChunk *last, void *scratch, long remain_size,
                long room, long nread, long pos0, long left, int flag, FILE *fp)
{
    long total = nread;
    long content = spec->get_buffer_content_size_func != nullptr ? spec->get_buffer_content_size_func(scratch) : 0;
    // A padding size from the file is only a number of margin bytes, but it
    // cannot reach beyond the parent's room or the end of the file.
    if (content < 0) content = 0;
    if (remain_size > 0 && content > room) content = room < 0 ? 0 : room;
    if (left >= 0 && content > left) content = left;
    if (last != nullptr) {
        long margin0 = spec->get_content_margin_func(last);
        long added = remain_size;
        if (spec->get_buffer_header_size_func != nullptr && spec->get_buffer_content_size_func != nullptr) {
            added = addSizes(spec->get_buffer_header_size_func(scratch), content);
        }
        long margin = addSizes(margin0, added);
        spec->set_content_margin_func(last, margin);
        spec->set_content_size_func(last, addSizes(contentSize(spec, last), margin - margin0));
    }
    long skip = remain_size == 0 ? content : room;
    guDebug(10, "guReadChunk", "remain_size = %ld\n", skip);
    if (skip > 0) {
        long n = spec->skip_func(parent, scratch, skip, flag, fp);
        if (n > 0) {
            total += n;
        } else {
            guDebug(10, "guReadChunk", "calling skip_func failed: nread = %ld\n", n);
        }
    }
    if (pos0 >= 0 && skip > 0) {
        // The walk goes on right after the padding, whatever the skip did.
        long end = pos0 + nread + skip;
        if (tellFile(fp) != end) seekFile(fp, end, SEEK_SET);
        total = nread + skip;
    }
    guDebug(10, "guReadChunk", "margin: total_nread = %ld, remain_size = %ld\n", total, remain_size);
    return total;
}

// Reads the content of a chunk; negative when the chunk must go.
long readContent(const guChunkFileSpec *spec, guChunk *parent, guChunk *chunk, const guChunkInfo *row, long room,
                 long depth, int flag, FILE *fp)
{
    long n;
    if (row != nullptr && row->read_func != nullptr) {
        n = row->read_func(parent, depth, chunk, flag, fp);
        if (n <= 0) guDebug(10, "guReadChunk", "calling read_func failed: nread = %ld\n", n);
    } else {
        n = spec->skip_func(parent, (void *)&chunk->header, room, flag, fp);
        if (n < 0) guDebug(10, "guReadChunk", "calling skip_func failed: nread = %ld\n", n);
    }
    return n;
}

}  // namespace

namespace {

// One chunk of parent's content.  last, when given, holds parent's last
// child as the caller knows it, and then the chunk read; file_end is the
// size of the file (fileEnd), which a run of reads asks for once.
long readChunk(const guChunkFileSpec *spec, guChunk *parent, long remain_size, long depth, int flag, FILE *fp,
               const guchunk::ReadRules &rules, guChunk **last, long file_end)
{
    if (!usableSpec(spec) || parent == nullptr || fp == nullptr || spec->read_header_func == nullptr ||
        spec->skip_func == nullptr) {
        return 0;
    }
    guDebug(80, "guReadChunk", "depth = %ld, remain_size = %ld\n", depth, remain_size);
    if (remain_size > 0 && remain_size < kSmallRest) return keepRest(parent, remain_size, fp);

    long pos0 = tellFile(fp);
    // Aligned like a chunk's header: the format reads its own record into it.
    alignas(16) unsigned char scratch[GU_CHUNK_MAX_HEADER_SIZE];
    memset(scratch, 0, sizeof(scratch));
    long nread = spec->read_header_func(parent, scratch, flag, fp);
    if (nread <= 0) {
        guDebug(10, "guReadChunk", "calling read_header_func failed\n");
        return failChunk(pos0, fp);
    }
    if (remain_size > 0 && nread > remain_size) {
        guDebug(10, "guReadChunk", "header reaches beyond the parent: nread = %ld, remain_size = %ld\n", nread,
                remain_size);
        return failChunk(pos0, fp);
    }
    long room = remain_size > 0 ? remain_size - nread : remain_size;
    long total = nread;
    // A header its format does not take for a chunk of its kinds (a damaged
    // id) is held as bytes, whatever row its type would find.
    bool rowless = rules.filter != nullptr && !rules.filter(parent, scratch);
    const guChunkInfo *row = rowless ? nullptr
                                     : guFindChunkInfoTable(spec->info_list, spec->num_list, parent->header.type,
                                                            (const char *)scratch);
    unsigned long options = row != nullptr ? row->options : 0;
    guDebug(80, "guReadChunk", "options = %lx, header_size = %d\n", options, spec->header_size);

    if (row != nullptr && (options & GU_CHUNK_INFO_OPTION_CONTENT_MARGIN_MASK) != 0 && hasMargins(spec)) {
        return readMargin(spec, parent, lastChild(parent, last != nullptr ? *last : nullptr), scratch, remain_size,
                          room, nread, pos0, pos0 >= 0 ? bytesLeft(file_end, pos0 + nread) : -1, flag, fp);
    }

    guChunk *chunk = createChunk(spec, parent, nullptr, last != nullptr ? *last : nullptr, row, 0, 0, nullptr,
                                 nullptr);
    if (chunk == nullptr) return failChunk(pos0, fp);
    chunk->offset = pos0;
    if (rowless) markRowless(chunk);

    if (options != 0 && spec->read_header_rest_func != nullptr) {
        long n = spec->read_header_rest_func(parent, (void *)&chunk->header, scratch, options, flag, fp);
        if (n > 0) {
            total += n;
            if (room > 0) room -= n;
        } else {
            guDebug(10, "guReadChunk", "read_header_rest_func failed: nread = %ld\n", n);
            if (n < 0) {
                discardChunk(spec, chunk);
                return failChunk(pos0, fp);
            }
        }
    } else {
        memcpy((void *)&chunk->header, scratch, (size_t)spec->header_size);
    }

    // The size a file gives must fit the bytes that can be there, the
    // parent's room and the file alike, before anything is read or kept for it.
    long content = contentSize(spec, chunk);
    long left = pos0 >= 0 ? bytesLeft(file_end, pos0 + total) : -1;
    long avail = remain_size > 0 ? room : -1;
    if (left >= 0 && (avail < 0 || left < avail)) avail = left;
    if (content < 0 || (remain_size > 0 && total > remain_size) || (avail >= 0 && content > avail)) {
        TypeText type(chunk->header.type);
        guDebug(10, "guReadChunk", "chunk %s does not fit: content_size = %ld, room = %ld\n", type.text, content,
                avail);
        discardChunk(spec, chunk);
        return failChunk(pos0, fp);
    }
    guDebug(100, "guReadChunk", "before read %c%c%c%c: nread = %ld, total_nread = %ld, remain_size = %ld\n",
            chunk->header.type[0], chunk->header.type[1], chunk->header.type[2], chunk->header.type[3], nread,
            total, remain_size);

    long content_start = pos0 >= 0 ? pos0 + total : -1;
    long n = 0;
    if (!(remain_size != 0 && room <= 0)) {
        n = readContent(spec, parent, chunk, row, room, depth, flag, fp);
        if (n < 0) {
            discardChunk(spec, chunk);
            return failChunk(pos0, fp);
        }
        if (n > 0) total += n;
    }
    if (content_start >= 0) {
        // The walk goes on at start + header + size, whatever the content
        // reader did (read less, failed, or ran on), and never beyond the
        // parent's room; for a format that stores more than its sizes say
        // (stuffing), behind the bytes its reader consumed.
        long declared = contentSize(spec, chunk);
        long extent = declared > 0 ? declared : 0;
        if (rules.consumed_extent && n > extent) extent = n;
        long end = content_start + extent;
        if (remain_size > 0 && end > pos0 + remain_size) end = pos0 + remain_size;
        long now = tellFile(fp);
        if (now != end && seekFile(fp, end, SEEK_SET) != 0) {
            discardChunk(spec, chunk);
            return failChunk(pos0, fp);
        }
        if (row == nullptr && n > 0) keepContent(chunk, content_start, end, file_end, fp, rules);
        total = end - pos0;
    }
    if (last != nullptr) *last = chunk;
    return total;
}

}  // namespace

void guchunk::placeChildren(guChunk *parent, long base)
{
    if (parent == nullptr) return;
    guChunkOwnership *o = ownershipOf(parent);
    if (o != nullptr) o->rest.offset = placed(o->rest.offset, base);
    for (guChunk *c = parent->child; c != nullptr; c = c->next) placeChunk(c, base);
}

const guChunkInfo *guchunk::rowOf(const guChunkFileSpec *spec, guChunk *chunk)
{
    if (!usableSpec(spec) || chunk == nullptr) return nullptr;
    return chunkRow(spec, chunk);
}

bool guchunk::ownsHead(const guChunk *chunk) { return chunk != nullptr && ownHead(chunk); }

void guchunk::adoptRoot(guChunk *root)
{
    if (root != nullptr) adopt(root);
}

long guReadChunk(const guChunkFileSpec *spec, guChunk *parent, long remain_size, long depth, int flag, FILE *fp)
{
    if (!usableSpec(spec) || parent == nullptr || fp == nullptr) return 0;
    return readChunk(spec, parent, remain_size, depth, flag, fp, guchunk::ReadRules(), nullptr, fileEnd(fp));
}

long guReadChildChunk(const guChunkFileSpec *spec, guChunk *parent, long max_count, long remain_size, long depth,
                      int flag, FILE *fp)
{
    return guchunk::readChildChunk(spec, parent, max_count, remain_size, depth, flag, fp, guchunk::ReadRules());
}

long guchunk::readChildChunk(const guChunkFileSpec *spec, guChunk *parent, long max_count, long remain_size,
                             long depth, int flag, FILE *fp, const ReadRules &rules)
{
    if (!usableSpec(spec) || parent == nullptr || fp == nullptr) return 0;
    if (depth >= kMaxReadDepth) {
        guDebug(10, "guReadChildChunk", "chunks nest too deep: depth = %ld\n", depth);
        return 0;
    }
    long parent_size = contentSize(spec, parent);
    if (parent->parent != nullptr) {
        // A chunk read from a file holds its content size and no more: a
        // size of 0 is no content, never "no limit".
        if (remain_size <= 0 || remain_size > parent_size) remain_size = parent_size;
        if (remain_size <= 0) return 0;
    } else if (remain_size <= 0) {
        remain_size = parent_size;
    }
    // A parent of known size is read within its bytes and no further; only
    // a root of unknown size is read until a chunk cannot be read (and then
    // each chunk within the bytes the file still has).
    bool bounded = remain_size > 0;
    if (!bounded) remain_size = 0;
    // A parent read afresh holds nothing of an earlier read.
    if (parent->child == nullptr) dropRest(parent);
    long total = 0;
    // Chunks are appended one after the other: the walk to the end of the
    // list is made once, not once per chunk.
    guChunk *last = guGetLastChildChunk(parent);
    const long file_end = fileEnd(fp);
    for (long count = 1;; count++) {
        long n = readChunk(spec, parent, remain_size, depth + 1, flag, fp, rules, &last, file_end);
        guDebug(100, "guReadChildChunk", "in loop: nread = %ld, total_nread = %ld / %ld, remain_size = %ld, depth = %ld\n",
                n, total, parent_size, remain_size, depth);
        if (n <= 0) {
            // What the parent holds beyond its last readable chunk is padding.
            if (bounded && remain_size > 0) total += keepRest(parent, remain_size, fp);
            break;
        }
        total += n;
        if (bounded) {
            long rest = remain_size - n;
            if (rest <= 0) {
                remain_size = 0;
            } else if (rest < kSmallRest) {
                guDebug(40, "guReadChildChunk", "seek because remain_size (%ld) is small\n", rest);
                total += keepRest(parent, rest, fp);
                remain_size = 0;
            } else {
                remain_size = rest;
            }
        }
        if (max_count > 0 && count == max_count) break;
        if (bounded && remain_size <= 0) break;
    }
    return total;
}

// ---- writing ----

namespace {

long writeZeros(long count, FILE *fp)
{
    static const unsigned char zeros[8] = {0};
    long total = 0;
    while (total < count) {
        long step = count - total < 8 ? count - total : 8;
        long n = (long)fwrite(zeros, 1, (size_t)step, fp);
        total += n;
        if (n < step) break;
    }
    return total;
}

// Piece size of the comparison of bytes to be rewritten with the file's.
constexpr long kComparePiece = 4096;

// Whether the file holds bytes from pos on; the file is left at pos.  A
// stream that cannot be read there (write-only, or ending before) does not.
bool fileHolds(FILE *fp, long pos, const unsigned char *bytes, long length)
{
    if (seekFile(fp, pos, SEEK_SET) != 0) return false;
    bool had_error = ferror(fp) != 0;
    unsigned char piece[kComparePiece];
    bool same = true;
    for (long done = 0; same && done < length;) {
        long step = length - done < kComparePiece ? length - done : kComparePiece;
        same = (long)fread(piece, 1, (size_t)step, fp) == step && memcmp(piece, bytes + done, (size_t)step) == 0;
        done += step;
    }
    // a failed read of a stream that cannot be read is no error of the write
    if (!had_error) clearerr(fp);
    return seekFile(fp, pos, SEEK_SET) == 0 && same;
}

// Puts length bytes at the file position; in_place (a rewrite at the
// position they were read from) passes over them when the file holds them
// there already, and says so in *passed.  The count written or passed over.
long putBytes(const unsigned char *bytes, long length, bool in_place, FILE *fp, bool *passed = nullptr)
{
    long pos = tellFile(fp);
    bool held = in_place && pos >= 0 && fileHolds(fp, pos, bytes, length);
    if (passed != nullptr) *passed = held;
    if (held) return seekFile(fp, addSizes(pos, length), SEEK_SET) == 0 ? length : 0;
    return (long)fwrite(bytes, 1, (size_t)length, fp);
}

// Writes kept bytes back, or passes over them when a rewrite finds them
// where they were read.
long writeKept(const guChunk *chunk, bool rest, long limit, int rewrite_flag, FILE *fp)
{
    KeptBytes kept = keptBytes(chunk, rest);
    long length = kept.length < limit ? kept.length : limit;
    if (length <= 0) return 0;
    long pos = tellFile(fp);
    long n = putBytes(kept.bytes, length, rewrite_flag == GU_TRUE && pos >= 0 && pos == kept.offset, fp);
    setKeptOffset(chunk, rest, pos);
    return n;
}

// Bytes of parent's content that its children do not account for.
long restRoom(const guChunkFileSpec *spec, guChunk *parent)
{
    long size = contentSize(spec, parent);
    if (size <= 0) return LONG_MAX; // a parent of unknown size takes what it had
    for (guChunk *c = parent->child; c != nullptr; c = c->next) {
        size -= addSizes(headerSize(spec, c), contentSize(spec, c));
    }
    return size;
}

// guWriteChunk without the rewrite check: the chunk's header, its content
// and the fill up to its size.
long writeChunk(const guChunkFileSpec *spec, guChunk *chunk, const guChunkInfo *row, long depth, int rewrite_flag,
                int flag, int *paused, FILE *fp)
{
    unsigned long options = row != nullptr ? row->options : 0;
    long header_size = headerSize(spec, chunk);
    long content_size = contentSize(spec, chunk);
    guDebug(80, "guWriteChunk", "header_size = %ld, content_size = %ld\n", header_size, content_size);

    chunk->offset = tellFile(fp);
    long total = spec->write_header_func(chunk, (void *)&chunk->header, flag, fp);
    if (total <= 0) {
        guDebug(10, "guWriteChunk", "write_header_func failed\n");
        return 0;
    }
    bool content = true;
    if (options != 0 && spec->write_header_rest_func != nullptr) {
        long m = spec->write_header_rest_func(chunk, (void *)&chunk->header, options, flag, fp);
        if (m > 0) {
            total += m;
        } else {
            guDebug(10, "guWriteChunk", "write_header_rest_func failed: nwrite = %ld\n", m);
            if (m < 0) content = false;
        }
    }
    if (content && row != nullptr) {
        if ((options & GU_CHUNK_INFO_OPTION_PAUSE_BEFORE_WRITE_MASK) != 0) {
            guDebug(10, "guWriteChunk", "GU_CHUNK_INFO_OPTION_PAUSE_BEFORE_WRITE_MASK found: total_nwrite = %ld\n",
                    total);
            if (paused != nullptr) *paused = 1;
            return total;
        }
        if (paused != nullptr) *paused = 0;
        if ((options & GU_CHUNK_INFO_OPTION_WRITE_ZEROS_MASK) != 0) {
            guDebug(80, "guWriteChunk", "GU_CHUNK_INFO_OPTION_WRITE_ZEROS_MASK found\n");
            total += writeZeros(content_size, fp);
        } else if (row->write_func != nullptr) {
            long w = row->write_func(chunk, depth, rewrite_flag, flag, fp);
            if (w > 0) {
                total += w;
            } else {
                guDebug(10, "guWriteChunk", "calling write_func failed: nwrite = %ld\n", w);
            }
        }
        if ((options & GU_CHUNK_INFO_OPTION_PAUSE_AFTER_WRITE_MASK) != 0) {
            guDebug(10, "guWriteChunk", "GU_CHUNK_INFO_OPTION_PAUSE_AFTER_WRITE_MASK found: total_nwrite = %ld\n",
                    total);
            if (paused != nullptr) *paused = 1;
            return total;
        }
    } else if (content) {
        // A chunk no row describes goes back as the file had it.
        if (paused != nullptr) *paused = 0;
        total += writeKept(chunk, false, LONG_MAX, GU_FALSE, fp);
    }

    long owed = addSizes(header_size, content_size) - total;
    if (owed > 0 && spec->write_content_rest_func != nullptr) {
        long r = spec->write_content_rest_func(chunk, depth, owed, rewrite_flag, flag, fp);
        if (r > 0) {
            total += r;
        } else {
            guDebug(80, "guWriteChunk", "write_content_rest_func failed: nwrite = %ld\n", r);
        }
    }
    guDebug(80, "guWriteChunk", "done: total_nwrite = %ld, type = %c%c%c%c\n", total, chunk->header.type[0],
            chunk->header.type[1], chunk->header.type[2], chunk->header.type[3]);
    return total;
}

// A chunk that a rewrite finds where it was read.  Its record may have been
// changed since, through the library or in its fields, so it is rendered in
// memory as it would be written and passed over only when the file holds
// exactly those bytes there.  The positions the rendering records are
// memory positions, moved to the file's afterwards; a chunk under it that
// the rendering did not write keeps none.  A chunk that cannot be rendered
// (no memory) is written.
long rewriteChunk(const guChunkFileSpec *spec, guChunk *chunk, const guChunkInfo *row, long depth, int flag,
                  int *paused, long pos, FILE *fp)
{
    char *bytes = nullptr;
    size_t length = 0;
    FILE *mem = open_memstream(&bytes, &length);
    if (mem == nullptr) return writeChunk(spec, chunk, row, depth, GU_TRUE, flag, paused, fp);
    placeChunk(chunk, -1);
    long total = writeChunk(spec, chunk, row, depth, GU_FALSE, flag, paused, mem);
    bool rendered = fflush(mem) == 0 && ferror(mem) == 0 && length <= (size_t)LONG_MAX;
    fclose(mem);
    long n = 0;
    if (!rendered) {
        placeChunk(chunk, -1);
        n = writeChunk(spec, chunk, row, depth, GU_TRUE, flag, paused, fp);
    } else {
        // a chunk whose header cannot be written leaves the file as it is
        bool passed = false;
        if (total > 0) n = putBytes((const unsigned char *)bytes, (long)length, true, fp, &passed);
        if (passed) {
            guDebug(10, "guWriteChunk", "rewrite not required for %c%c%c%c\n", chunk->header.type[0],
                    chunk->header.type[1], chunk->header.type[2], chunk->header.type[3]);
        }
        placeChunk(chunk, pos);
    }
    free(bytes);
    return n;
}

}  // namespace

long guWriteChunk(const guChunkFileSpec *spec, guChunk *chunk, long depth, int rewrite_flag, int flag, int *paused,
                  FILE *fp)
{
    if (!usableSpec(spec) || chunk == nullptr || fp == nullptr || spec->write_header_func == nullptr) return 0;
    const guChunkInfo *row = chunkRow(spec, chunk);
    unsigned long options = row != nullptr ? row->options : 0;
    long pos = tellFile(fp);
    if (rewrite_flag == GU_TRUE && pos >= 0 && chunk->offset == pos) {
        guDebug(10, "guWriteChunk", "rewrite_flag == GU_TRUE, offset = %ld\n", chunk->offset);
        if ((options & GU_CHUNK_INFO_OPTION_REWRITE_MASK) == 0) {
            return rewriteChunk(spec, chunk, row, depth, flag, paused, pos, fp);
        }
    }
    return writeChunk(spec, chunk, row, depth, rewrite_flag, flag, paused, fp);
}

long guWriteChildChunk(const guChunkFileSpec *spec, guChunk *parent, long depth, int rewrite_flag, int flag,
                       guChunk **paused_chunk, FILE *fp)
{
    if (!usableSpec(spec) || parent == nullptr || fp == nullptr) return 0;
    guChunk *c = parent->child;
    if (paused_chunk != nullptr && *paused_chunk != nullptr) {
        c = (*paused_chunk)->next;
        *paused_chunk = nullptr;
    }
    long total = 0;
    for (; c != nullptr; c = c->next) {
        int paused = 0;
        long n = guWriteChunk(spec, c, depth + 1, rewrite_flag, flag, &paused, fp);
        if (n > 0) total += n;
        if (paused == 1) {
            if (paused_chunk != nullptr) *paused_chunk = c;
            return total;
        }
    }
    // The bytes that followed the last readable chunk close the parent again.
    total += writeKept(parent, true, restRoom(spec, parent), rewrite_flag, fp);
    return total;
}

// ---- freeing and copying ----

namespace {

// Frees chunk's subtree and unlinks it; its record is released when the
// framework made it and the row's free flag says so, or, with always, when
// the framework made it at all.
void releaseChunk(const guChunkFileSpec *spec, guChunk *chunk, bool always)
{
    for (guChunk *c = chunk->child; c != nullptr;) {
        guChunk *next = c->next;
        guFreeChunk(spec, c);
        c = next;
    }
    // A record the framework did not make is a root: no row applies to it.
    bool owned = ownedSize(chunk) > 0;
    const guChunkInfo *row = owned ? chunkRow(spec, chunk) : nullptr;
    int free_flag = 1;
    if (row != nullptr) {
        if (row->free_func != nullptr) row->free_func(chunk);
        if (chunk->parent != nullptr) clearMember(spec, row, chunk);
        free_flag = row->free_flag;
    }
    unlinkChunk(chunk->parent, chunk);
    forget(chunk);
    if (owned && (always || free_flag == 1)) releaseRecord(chunk);
}

}  // namespace

int guFreeChunk(const guChunkFileSpec *spec, guChunk *chunk)
{
    if (chunk == nullptr || spec == nullptr) return 0;
    releaseChunk(spec, chunk, false);
    return 1;
}

namespace {

// guCopyChunk; last, when given, holds parent's last child as the caller
// knows it, and then the copy.
long copyChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *chunk, long depth, guChunk **last)
{
    if (!usableSpec(spec) || parent == nullptr || chunk == nullptr) return 0;
    const guChunkInfo *row = guFindChunkInfoTable(spec->info_list, spec->num_list, parent->header.type,
                                                  chunk->header.type);
    // A chunk held as bytes is copied as it stands, with the bytes kept for
    // it (only a record the framework made: its size is known), and stays
    // without a row in the copy.
    long source_size = ownedSize(chunk);
    bool bare = source_size > 0 &&
                (chunkRow(spec, chunk) == nullptr || (row != nullptr && recordSize(spec, row) > source_size));
    if (bare) {
        row = nullptr;
    } else if (row == nullptr) {
        return 0;
    }
    guChunk *copy = createChunk(spec, parent, nullptr, last != nullptr ? *last : nullptr, row, 0, 0, nullptr,
                                nullptr);
    if (copy == nullptr) return 0;
    if (last != nullptr) *last = copy;
    copy->offset = chunk->offset;
    if (bare) markRowless(copy);

    long total;
    if (spec->copy_header_func != nullptr) {
        total = spec->copy_header_func((void *)&copy->header, (void *)&chunk->header);
    } else {
        memcpy((void *)&copy->header, (void *)&chunk->header, (size_t)spec->header_size);
        total = spec->header_size;
    }
    if (row != nullptr && row->copy_func != nullptr) {
        long n = row->copy_func(copy, chunk, depth);
        if (n > 0) total += n;
    } else {
        long body_start = GU_CHUNK_HEAD_SIZE + spec->header_size;
        long size = row != nullptr ? row->size : recordSize(spec, nullptr);
        if (row == nullptr && source_size < size) size = source_size;
        long body = size - body_start;
        if (body > 0) {
            memcpy((char *)copy + body_start, (char *)chunk + body_start, (size_t)body);
            total += body;
        }
        if (row == nullptr) {
            copyKept(copy, chunk, false);
            total += keptBytes(copy, false).length;
        }
    }
    return total;
}

}  // namespace

long guCopyChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *chunk, long depth)
{
    return copyChunk(spec, parent, chunk, depth, nullptr);
}

long guCopyChildChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *source, long depth)
{
    if (!usableSpec(spec) || parent == nullptr || source == nullptr) return 0;
    long total = 0;
    guChunk *last = guGetLastChildChunk(parent);
    for (guChunk *c = source->child; c != nullptr; c = c->next) {
        long n = copyChunk(spec, parent, c, depth + 1, &last);
        if (n > 0) total += n;
    }
    copyKept(parent, source, true);
    return total;
}
