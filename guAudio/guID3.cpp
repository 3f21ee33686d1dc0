/* ID3v2 tag operations: the tag root, reading a whole tag (undoing its
 * unsynchronisation and stepping over its extended header first), writing,
 * freeing and copying it, and finding and creating frames by id. */
#include <string.h>

#include "guBase.h"
#include "guID3.h"
#include "guChunk_private.h"
#include "guID3_private.h"

static_assert(sizeof(guID3FrameHeader) <= GU_CHUNK_MAX_HEADER_SIZE, "ID3 header too large");
static_assert(offsetof(guID3Frame, header) == GU_CHUNK_HEAD_SIZE, "frame header offset");
static_assert(offsetof(guID3Header, header) == GU_CHUNK_HEAD_SIZE, "root header offset");
static_assert(offsetof(guID3FrameHeader, type) == 0, "type first");

extern "C" const guChunkFileSpec gu_id3_file_spec = {
    (int)sizeof(guID3FrameHeader),
    (int)sizeof(guID3Frame),
    gu_id3_frame_info_list,
    GU_ID3_FRAME_INFO_COUNT,
    NULL,
    NULL,
    NULL,
    guGetID3FrameHeaderSize,
    guGetID3FrameContentSizeForChunkFileSpec,
    guSetID3FrameContentSizeForChunkFileSpec,
    NULL,
    NULL,
    guReadID3FrameHeader,
    NULL,
    guSkipID3Frame,
    guWriteID3FrameHeader,
    NULL,
    guWriteID3ContentRest,
    NULL,
};

namespace {

/* Padding of a tag that holds no frame, so that no reader meets a header
 * claiming an empty tag and runs into the audio. */
const long gu_id3_empty_tag_padding = 1024;
/* Piece size of the tag reader on a stream that cannot tell its size: what
 * such a tag can make us allocate stays within the bytes it delivers. */
const long gu_id3_read_piece = 65536;
/* The largest tag size the header's sync-safe number holds. */
const long gu_id3_max_tag_size = 0x0FFFFFFFL;

long syncSafe(const unsigned char *b)
{
    return ((long)(b[0] & 0x7F) << 21) | ((long)(b[1] & 0x7F) << 14) |
           ((long)(b[2] & 0x7F) << 7) | (long)(b[3] & 0x7F);
}

void putSyncSafe(unsigned char *b, long v)
{
    b[0] = (unsigned char)((v >> 21) & 0x7F);
    b[1] = (unsigned char)((v >> 14) & 0x7F);
    b[2] = (unsigned char)((v >> 7) & 0x7F);
    b[3] = (unsigned char)(v & 0x7F);
}

long bigEndian(const unsigned char *b, int n)
{
    long v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | b[i];
    return v;
}

/* An xguMalloc block that goes with its holder unless handed on. */
struct Block {
    unsigned char *bytes = nullptr;
    long length = 0; /* bytes that hold data */
    Block() = default;
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    ~Block() { _xguFree(bytes); }
};

/* Reads up to want bytes in one block: sized once by what the file still
 * holds, or grown piece by piece on a stream that cannot tell.  false when
 * memory runs out. */
bool readTagBody(FILE *fp, long want, Block *out)
{
    long left = guid3::bytesLeft(fp);
    if (left >= 0) {
        long n = want < left ? want : left;
        out->bytes = (unsigned char *)xguMalloc(n > 0 ? n : 1);
        if (out->bytes == nullptr) return false;
        out->length = n > 0 ? (long)fread(out->bytes, 1, (size_t)n, fp) : 0;
        return true;
    }
    while (out->length < want) {
        long piece = want - out->length;
        if (piece > gu_id3_read_piece) piece = gu_id3_read_piece;
        unsigned char *grown = (unsigned char *)xguRemalloc(out->bytes, out->length + piece);
        if (grown == nullptr) return false;
        out->bytes = grown;
        long n = (long)fread(out->bytes + out->length, 1, (size_t)piece, fp);
        out->length += n;
        if (n < piece) break;
    }
    return true;
}

/* Drops the stuffing of n bytes in place; gives the bytes left. */
long undoUnsync(unsigned char *p, long n, long *removed)
{
    long w = 0;
    unsigned char prev = 0;
    for (long r = 0; r < n; r++) {
        unsigned char c = p[r];
        bool stuffing = c == 0x00 && r > 0 && prev == 0xFF;
        prev = c;
        if (stuffing) {
            (*removed)++;
            continue;
        }
        p[w++] = c;
    }
    return w;
}

/* Start of the frames behind an extended header, or -1 when it cannot be
 * stepped over. */
long extendedHeaderEnd(int version, const unsigned char *d, long len)
{
    static const char *fn = "guReadID3Header";
    if (len < 4) return -1;
    /* 2.3 counts the bytes after its size field, 2.4 the whole header */
    long size = version == 3 ? bigEndian(d, 4) + 4 : syncSafe(d);
    guDebug(50, fn, "extended header: %ld bytes\n", size);
    if (size < 6 || size > len) {
        guDebug(10, fn, "extended header of %ld bytes does not fit the tag\n", size);
        return -1;
    }
    return size;
}

/* Whether the frame at pos in a 2.4 tag gives its size as a plain
 * big-endian number, for a tag whose list walks cleanly neither way: its
 * size bytes are no sync-safe number, or the sync-safe reading lands on no
 * frame while the plain one lands on a frame, padding or the tag's end. */
bool v24SizeIsPlain(const unsigned char *d, long len, long pos)
{
    const unsigned char *h = d + pos;
    long plain = bigEndian(h + 4, 4);
    long safe = syncSafe(h + 4);
    long avail = len - pos - 10;
    if ((h[4] | h[5] | h[6] | h[7]) & 0x80) return plain <= avail;
    if (plain == safe || plain > avail) return false;
    auto lands = [&](long size) {
        if (size > avail) return false;
        long next = pos + 10 + size;
        if (next == len) return true;
        if (len - next < 4) return false;
        const unsigned char *n = d + next;
        return n[0] == 0 || guid3::isFrameId(4, (const char *)n);
    };
    return !lands(safe) && lands(plain);
}

/* How the frame sizes of a 2.4 tag are read: sync-safe, as the standard
 * says; plain, for the whole tag, as some writers put them; or frame by
 * frame, for a tag that walks cleanly neither way. */
enum class V24Sizes { SyncSafe, Plain, PerFrame };

/* Whether the bytes from pos to the tag's end are all zero. */
bool zerosToEnd(const unsigned char *d, long len, long pos)
{
    for (; pos < len; pos++)
        if (d[pos] != 0) return false;
    return true;
}

/* Whether the 2.4 frame list from pos walks cleanly with every size read
 * one way: each frame of a well-formed id and within the tag, each
 * sync-safe size of bytes below 0x80, and the walk ending exactly at the
 * tag's end or at padding that is zeros up to it.  A size read the wrong
 * way lands inside a body, where only that padding rule tells a run of
 * zeros in it (UTF-16 text, say) from the tag's padding. */
bool v24FramesWalk(const unsigned char *d, long len, long pos, bool plain)
{
    while (pos < len) {
        const unsigned char *h = d + pos;
        if (h[0] == 0) return zerosToEnd(d, len, pos);
        if (len - pos < 10 || !guid3::isFrameId(4, (const char *)h)) return false;
        if (!plain && ((h[4] | h[5] | h[6] | h[7]) & 0x80)) return false;
        long size = plain ? bigEndian(h + 4, 4) : syncSafe(h + 4);
        if (size > len - pos - 10 || size < guid3::flagExtraSize(4, h[9])) return false;
        pos += 10 + size;
    }
    return true;
}

/* Some writers put plain 32-bit sizes in 2.4 frame headers: a tag whose
 * list walks cleanly only with plain sizes is read with them throughout,
 * one that walks cleanly sync-safe reads sync-safe. */
V24Sizes v24SizesOf(const unsigned char *d, long len, long pos)
{
    if (v24FramesWalk(d, len, pos, false)) return V24Sizes::SyncSafe;
    if (v24FramesWalk(d, len, pos, true)) {
        guDebug(10, "guReadID3Header", "2.4 frame sizes are plain numbers\n");
        return V24Sizes::Plain;
    }
    return V24Sizes::PerFrame;
}

/* What the frame walk made of a tag's bytes. */
struct Frames {
    long length = 0;       /* bytes from the buffer's start that hold frames and padding */
    bool changed = false;  /* the bytes are no longer the file's */
    long largest_at = -1;  /* where the largest frame begins, -1: none */
};

/* Brings the frames from pos on into the form this code holds in memory,
 * in place and from the buffer's start: no unsynchronisation anywhere.
 * The walk ends at padding (a zero byte where an id begins) and at a frame
 * that overruns; a frame of a damaged id is kept like any other and held
 * as bytes.  Nothing is written ahead of what the walk has read, so each
 * frame is looked at before it is moved. */
Frames normalizeFrames(int version, unsigned char flags, unsigned char *d, long len, long pos, long *removed)
{
    static const char *fn = "guReadID3Header";
    Frames out;
    out.changed = pos > 0;
    const long hsz = version == 2 ? 6 : 10;
    const int idlen = version == 2 ? 3 : 4;
    const V24Sizes sizes = version == 4 ? v24SizesOf(d, len, pos) : V24Sizes::SyncSafe;
    long w = 0, largest = -1;
    while (len - pos >= hsz) {
        unsigned char *h = d + pos;
        if (h[0] == 0) break;
        if (!guid3::isFrameId(version, (const char *)h))
            guDebug(10, fn, "frame id %.*s at %ld is damaged: kept as bytes\n", idlen, (const char *)h, pos);
        long size = version == 2 ? bigEndian(h + 3, 3) : (version == 3 ? bigEndian(h + 4, 4) : syncSafe(h + 4));
        bool plain24 = sizes == V24Sizes::Plain || (sizes == V24Sizes::PerFrame && v24SizeIsPlain(d, len, pos));
        if (plain24) size = bigEndian(h + 4, 4);
        unsigned char flag2 = version == 2 ? 0 : h[9];
        long avail = len - pos - hsz;
        long extra = guid3::flagExtraSize(version, flag2);
        if (size > avail || size < extra) {
            guDebug(10, fn, "frame %.4s of size %ld does not fit the %ld bytes left\n", (const char *)h, size,
                    avail);
            if (w == 0) return out; /* nothing of the tag can be read */
            break;
        }
        long kept = hsz + size;
        bool unsync = version == 4 && ((flag2 & GU_ID3_V24_FRAME_UNSYNC) || (flags & GU_ID3_TAG_FLAG_UNSYNC));
        if (plain24 || unsync) {
            unsigned char orig[10], nh[10];
            memcpy(orig, h, 10);
            memcpy(nh, h, 10);
            memmove(d + w + 10, h + 10, (size_t)extra);
            long content = size - extra;
            if (unsync) content = undoUnsync(h + 10 + extra, content, removed);
            if (content > 0) memmove(d + w + 10 + extra, h + 10 + extra, (size_t)content);
            kept = 10 + extra + content;
            putSyncSafe(nh + 4, extra + content);
            nh[9] = (unsigned char)(flag2 & ~GU_ID3_V24_FRAME_UNSYNC);
            if (kept != hsz + size || memcmp(nh, orig, 10) != 0) out.changed = true;
            memcpy(d + w, nh, 10);
        } else if (w != pos) {
            memmove(d + w, h, (size_t)kept);
        }
        if (guid3::isFrameId(version, (const char *)(d + w)) && kept > largest) {
            largest = kept;
            out.largest_at = w;
        }
        w += kept;
        pos += hsz + size;
    }
    /* padding, a frame that overruns and a tail too short for a frame header
     * stay as they are: the tree holds them as padding or as bytes */
    if (w != pos) memmove(d + w, d + pos, (size_t)(len - pos));
    out.length = w + (len - pos);
    return out;
}

/* Brings a tag body into memory form in place: its unsynchronisation
 * undone and its extended header dropped, the room that frees zeroed as
 * padding.  The root describes that form. */
Frames tagFrames(guID3Header *root, Block *tag)
{
    static const char *fn = "guReadID3Header";
    int version = root->version;
    unsigned char flags = root->header.flag1;
    long removed = 0;
    long len = tag->length;
    if (version < 4 && (flags & GU_ID3_TAG_FLAG_UNSYNC)) len = undoUnsync(tag->bytes, len, &removed);
    Frames out;
    if (version == 2 && (flags & GU_ID3_TAG_FLAG_EXTENDED)) {
        /* 2.2 compression has no defined scheme: the tag holds nothing readable */
        guDebug(10, fn, "compressed version 2.2 tag: frames skipped\n");
    } else if (version >= 3 && (flags & GU_ID3_TAG_FLAG_EXTENDED)) {
        long end = extendedHeaderEnd(version, tag->bytes, len);
        if (end >= 0) out = normalizeFrames(version, flags, tag->bytes, len, end, &removed);
    } else {
        out = normalizeFrames(version, flags, tag->bytes, len, 0, &removed);
    }
    if (removed > 0) out.changed = true;
    root->unsync_count += removed;
    /* the tree holds the tag as it will be written: plain, without an
     * extended header */
    root->header.flag1 = (unsigned char)(flags & ~(GU_ID3_TAG_FLAG_UNSYNC | GU_ID3_TAG_FLAG_EXTENDED));
    if (out.length > 0) memset(tag->bytes + out.length, 0, (size_t)(tag->length - out.length));
    return out;
}

}  // namespace

/* The frame body that takes the tag's buffer instead of a copy of its
 * bytes, while the tag is parsed from that buffer; the root holds it. */
struct guID3BodyLoan {
    FILE *stream = nullptr;   /* the tag's memory stream */
    long frame_at = -1;       /* stream position of the frame whose body may take it */
    guChunk *frame = nullptr; /* the frame that took it */
    unsigned char **block = nullptr;
    long start = 0;
    long length = 0;
};

namespace {

typedef guID3BodyLoan Loan;

/* Moves the borrowed body to the buffer's front and hands the buffer to its
 * frame, when the frame is still in the tree. */
void settleLoan(guID3Header *root, const Loan &loan, Block *tag)
{
    if (loan.frame == nullptr) return;
    guChunk *c = root->child;
    while (c != nullptr && c != loan.frame) c = c->next;
    if (c == nullptr || c->offset != loan.frame_at || *loan.block != nullptr) return;
    memmove(tag->bytes, tag->bytes + loan.start, (size_t)loan.length);
    unsigned char *kept = (unsigned char *)xguRemalloc(tag->bytes, loan.length + 2);
    if (kept == nullptr) kept = tag->bytes; /* a block too large is still this one */
    kept[loan.length] = kept[loan.length + 1] = 0;
    tag->bytes = nullptr;
    *loan.block = kept;
}


int readTagHeaderBytes(guID3Header *root, FILE *fp)
{
    static const char *fn = "guReadID3Header";
    long n = (long)fread(root->header.type, 1, 3, fp);
    if (n < 3) {
        if (n > 0) fseek(fp, -n, SEEK_CUR);
        guDebug(10, fn, "Can't read first 'ID3': %ld\n", n);
        return 0;
    }
    if (memcmp(root->header.type, "ID3", 3) != 0) {
        fseek(fp, -3, SEEK_CUR);
        guDebug(10, fn, "Can't read first 'ID3': %ld\n", 3L);
        return 0;
    }
    unsigned char b[4];
    if ((n = (long)fread(b, 1, 1, fp)) != 1) {
        guDebug(10, fn, "Can't read version: %ld\n", n);
        return 0;
    }
    if (b[0] < 2 || b[0] > 4) {
        guDebug(10, fn, "unsupported version: %d\n", b[0]);
        return 0;
    }
    guDebug(80, fn, "supported version: %d\n", b[0]);
    root->version = b[0];
    if ((n = (long)fread(&root->revision, 1, 1, fp)) != 1) {
        guDebug(10, fn, "Can't read revision: %ld\n", n);
        return 0;
    }
    if ((n = (long)fread(&root->header.flag1, 1, 1, fp)) != 1) {
        guDebug(10, fn, "Can't read flag: %ld\n", n);
        return 0;
    }
    if ((n = (long)fread(b, 1, 4, fp)) != 4) {
        guDebug(10, fn, "Can't read size: %ld\n", n);
        return 0;
    }
    if ((b[0] | b[1] | b[2] | b[3]) & 0x80) {
        /* sizes are sync-safe: these bytes are no tag but whatever comes
         * before the audio, and the caller searches them as such */
        fseek(fp, -GU_ID3_TAG_HEADER_SIZE, SEEK_CUR);
        guDebug(10, fn, "size bytes %02x %02x %02x %02x are not sync-safe: no tag\n", b[0], b[1], b[2], b[3]);
        memset(root, 0, sizeof(*root));
        return 0;
    }
    root->header.size = syncSafe(b);
    return 1;
}

void dropStuffing(unsigned char *bytes, long *length)
{
    long removed = 0;
    *length = undoUnsync(bytes, *length, &removed);
}

/* Padding and frames of well-formed ids take their rows; a damaged id is
 * held as bytes. */
bool takesRow(const guChunk *parent, const void *header)
{
    const guID3FrameHeader *h = (const guID3FrameHeader *)header;
    if (guIsID3NullFrameHeader(h->type)) return true;
    const guID3Header *root = guGetID3HeaderFromFrame((guID3Frame *)const_cast<guChunk *>(parent));
    return guid3::isFrameId(root != NULL ? root->version : 4, h->type);
}

/* Whether a frame goes into the file: frames without content and frames
 * whose id does not fit the tag's version are left out, and their room
 * becomes padding.  A frame of an id no row describes is written with the
 * content the framework kept for it. */
bool writableFrame(guID3Header *root, guChunk *c)
{
    guID3Frame *f = (guID3Frame *)c;
    if (guIsID3NullFrameHeader(f->header.type) || f->header.size <= 0) return false;
    long limit = root->version == 2 ? 0xFFFFFFL : 0x0FFFFFFFL;
    /* a frame of a damaged id goes back as it was read */
    if (!guid3::isFrameId(root->version, f->header.type))
        return f->header.size + guGetID3FrameHeaderExtraSize(f) <= limit;
    char type[5];
    memcpy(type, f->header.type, 4);
    type[4] = 0;
    const guChunkInfo *row = guFindID3FrameInfoTable("ID3", type);
    if (row != NULL && (row->write_func == NULL || row->type[0] == '\0')) return false;
    bool short_id = f->header.type[3] == 0 || f->header.type[3] == ' ';
    if ((root->version == 2) != short_id) return false;
    return f->header.size + guGetID3FrameHeaderExtraSize(f) <= limit;
}

long writeZeros(long n, FILE *fp)
{
    return guWriteID3ContentRest(NULL, 0, n, 0, 0, fp);
}

long writeTagHeader(guID3Header *root, const char *id, unsigned char flags, long size, FILE *fp)
{
    static const char *fn = "guWriteID3Header";
    unsigned char b[10];
    memcpy(b, id, 3);
    b[3] = root->version;
    b[4] = root->revision;
    b[5] = flags;
    putSyncSafe(b + 6, size);
    long n = (long)fwrite(b, 1, 10, fp);
    if (n != 10) {
        long at = n < 3 ? 0 : (n < 6 ? n : 6);
        guDebug(80, fn, "write header: total_nwrite = %ld\n", at);
        guDebug(10, fn, "Can't write ID3 header: %ld\n", n);
        return 0;
    }
    guDebug(80, fn, "write header: total_nwrite = %ld\n", n);
    return n;
}

/* The child reader of the frames, with the body that may take the buffer
 * of a tag parsed from memory (none: NULL). */
long readChildFrames(guID3Header *header, long max_count, long remain_size, long depth, int flag, FILE *fp,
                     Loan *loan)
{
    guchunk::ReadRules rules;
    rules.filter = takesRow;
    /* an unsynchronised 2.2/2.3 tag stores more bytes than its frame sizes
     * say; frames held as bytes keep them without the stuffing, as every
     * tree holds its frames */
    bool unsync = header->version < 4 && (header->header.flag1 & GU_ID3_TAG_FLAG_UNSYNC);
    if (unsync) {
        rules.consumed_extent = true;
        rules.kept_form = dropStuffing;
    }
    int64_t removed = header->unsync_count;
    header->body_loan = loan;
    long n = guchunk::readChildChunk(&gu_id3_file_spec, (guChunk *)header, max_count, remain_size, depth,
                                     flag, fp, rules);
    header->body_loan = NULL;
    /* frames whose stuffing was dropped take fewer bytes in memory than in
     * the file: a rewrite must not pass over them, nor over what follows */
    if (unsync && header->unsync_count > removed) guchunk::placeChildren((guChunk *)header, -1);
    return n;
}

/* Parses the frames of a tag in memory form; their positions become file
 * positions when the bytes are the file's (base: where the tag body begins
 * in the file), else -1. */
long readFramesFromMemory(guID3Header *root, Block *tag, const Frames &frames, long base)
{
    if (frames.length <= 0) return 0;
    FILE *mfp = fmemopen(tag->bytes, (size_t)tag->length, "rb");
    if (mfp == NULL) {
        guDebug(10, "guReadID3Header", "no stream for the frames\n");
        return 0;
    }
    Loan loan;
    loan.stream = mfp;
    loan.frame_at = frames.largest_at;
    long n = readChildFrames(root, 0, tag->length, 0, 1, mfp, &loan);
    fclose(mfp);
    settleLoan(root, loan, tag);
    guchunk::placeChildren((guChunk *)root, frames.changed ? -1 : base);
    return n;
}

}  // namespace

int guid3::readBodyBytes(guChunk *frame, unsigned char **block, long length, FILE *fp)
{
    *block = NULL;
    if (length < 0 || fp == NULL) return 0;
    guID3Header *root = guGetID3HeaderFromFrame((guID3Frame *)frame);
    Loan *loan = root != NULL ? root->body_loan : NULL;
    if (loan != nullptr && loan->stream == fp && loan->frame == nullptr && frame != nullptr && length > 0 &&
        frame->offset == loan->frame_at) {
        long at = ftell(fp);
        if (at >= 0 && fseek(fp, length, SEEK_CUR) == 0) {
            loan->frame = frame;
            loan->block = block;
            loan->start = at;
            loan->length = length;
            return 1;
        }
    }
    unsigned char *p = (unsigned char *)xguMalloc(length + 2);
    if (p == NULL) return 0;
    *block = p;
    p[length] = p[length + 1] = 0;
    return (long)fread(p, 1, (size_t)length, fp) == length;
}

guid3::FrameId::FrameId(const char *text)
{
    memset(id, 0, sizeof id);
    length = 5;
    if (text == NULL) return;
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ') n--;
    if (n > 4) return;
    length = (int)n;
    memcpy(id, text, n);
}

bool guid3::FrameId::matches(const char *frame_type) const
{
    if (length > 4) return false;
    for (int i = 0; i < length; i++)
        if (frame_type[i] != id[i]) return false;
    for (int i = length; i < 4; i++)
        if (frame_type[i] != 0 && frame_type[i] != ' ') return false;
    return true;
}


extern "C" {

int guInitID3Header(guID3Header *header, int version, int revision)
{
    if (header == NULL || version < 2 || version > 4) return 0;
    memset(header, 0, sizeof(*header));
    guchunk::adoptRoot((guChunk *)header);
    memcpy(header->header.type, "ID3", 3);
    header->version = (unsigned char)version;
    header->revision = (unsigned char)revision;
    return 1;
}

long guReadID3Header(guID3Header *header, FILE *fp)
{
    static const char *fn = "guReadID3Header";
    if (header == NULL || fp == NULL) return 0;
    /* only a root this library set up has frames to free; whatever else the
     * record holds is not followed */
    if (guchunk::ownsHead((guChunk *)header)) guFreeID3Header(header);
    memset(header, 0, sizeof(*header));
    guchunk::adoptRoot((guChunk *)header);
    long start = ftell(fp);
    if (!readTagHeaderBytes(header, fp)) return 0;
    /* the tag is read once, into one block that the frames are parsed from
     * and whose largest body keeps it */
    Block tag;
    if (!readTagBody(fp, header->header.size, &tag)) {
        guDebug(10, fn, "no memory for a tag of %ld bytes\n", header->header.size);
        return 0;
    }
    long consumed = GU_ID3_TAG_HEADER_SIZE + tag.length;
    if (tag.length < header->header.size) {
        guDebug(10, fn, "tag of %ld bytes cut short at %ld\n", header->header.size, tag.length);
    } else if (header->version == 4 && (header->header.flag1 & GU_ID3_TAG_FLAG_FOOTER)) {
        unsigned char footer[GU_ID3_TAG_HEADER_SIZE];
        consumed += (long)fread(footer, 1, sizeof footer, fp);
    }
    /* the root describes the tag as the file holds it, so that its size is
     * the bytes the tag takes there; the frames, held without stuffing or an
     * extended header, may take fewer and the rest is padding */
    header->header.size = tag.length;
    Frames frames = tagFrames(header, &tag);
    long n = readFramesFromMemory(header, &tag, frames, start >= 0 ? start + GU_ID3_TAG_HEADER_SIZE : -1);
    if (n <= 0) {
        guDebug(10, fn, "guReadID3ChildFrame failed: %ld\n", n);
        return 0;
    }
    guDebug(80, fn, "done: total_nread = %ld\n", consumed);
    return consumed;
}

long guWriteID3Header(guID3Header *header, FILE *fp)
{
    static const char *fn = "guWriteID3Header";
    if (header == NULL || fp == NULL) return 0;
    if (memcmp(header->header.type, "ID3", 3) != 0 || header->version < 2 || header->version > 4) {
        guDebug(10, fn, "not supported: version = %d\n", header->version);
        return 0;
    }
    long frames = 0;
    for (guChunk *c = header->child; c != NULL; c = c->next)
        frames += guGetID3FrameHeaderSize(c) + ((guID3Frame *)c)->header.size;
    long size = header->header.size > frames ? header->header.size : frames;
    if (size <= 0) size = gu_id3_empty_tag_padding;
    if (size > gu_id3_max_tag_size) {
        guDebug(10, fn, "tag of %ld bytes does not fit its 28-bit size\n", size);
        return 0;
    }
    /* written tags are never unsynchronised and carry no extended header */
    unsigned char flags = (unsigned char)(header->header.flag1 &
                                          ~(GU_ID3_TAG_FLAG_UNSYNC | GU_ID3_TAG_FLAG_EXTENDED));
    bool footer = header->version == 4 && (flags & GU_ID3_TAG_FLAG_FOOTER);
    if (writeTagHeader(header, "ID3", flags, size, fp) <= 0) return 0;
    long total = 0;
    for (guChunk *c = header->child; c != NULL; c = c->next) {
        if (!writableFrame(header, c)) continue;
        int paused = 0;
        long n = guWriteChunk(&gu_id3_file_spec, c, 1, 0, 1, &paused, fp);
        if (n <= 0) {
            guDebug(10, fn, "guWriteID3ChildFrame failed: %ld\n", n);
            return 0;
        }
        total += n;
    }
    if (total < size && writeZeros(size - total, fp) != size - total) {
        guDebug(10, fn, "Can't write padding: %ld\n", size - total);
        return 0;
    }
    if (total > size) guDebug(10, fn, "frames took %ld bytes of a %ld-byte tag\n", total, size);
    if (footer && writeTagHeader(header, "3DI", flags, size, fp) <= 0) return 0;
    total = GU_ID3_TAG_HEADER_SIZE + (total > size ? total : size) + (footer ? GU_ID3_TAG_HEADER_SIZE : 0);
    guDebug(80, fn, "done: total_nwrite = %ld\n", total);
    return total;
}

int guFreeID3Header(guID3Header *header)
{
    guDebug(80, "guFreeID3Header", "in\n");
    if (header == NULL) {
        guDebug(80, "guFreeID3Header", "header == NULL\n");
        return 0;
    }
    /* frame by frame: the root is no chunk of the table, whatever a failed
     * read left in its type */
    for (guChunk *c = header->child; c != NULL;) {
        guChunk *next = c->next;
        guFreeChunk(&gu_id3_file_spec, c);
        c = next;
    }
    header->child = NULL;
    /* and whatever the framework kept for the root itself (the bytes after
     * its last readable frame): the framework never releases a root, so this
     * only drops those, which a root initialised here again must not write */
    guFreeChunk(&gu_id3_file_spec, (guChunk *)header);
    return 1;
}

long guCopyID3Header(guID3Header *dst, guID3Header *src)
{
    if (dst == NULL || src == NULL || dst == src) return 0;
    *dst = *src;
    dst->child = NULL;
    /* what the framework keeps for src stays src's */
    dst->ownership = NULL;
    dst->self = NULL;
    guchunk::adoptRoot((guChunk *)dst);
    dst->body_loan = NULL;
    long n = guCopyID3ChildFrame(dst, src, 0);
    if (n > 0) guDebug(80, "guCopyID3Header", "done: total_ncopy = %ld\n", n);
    return n;
}

guID3Frame *guFindID3FrameFromHeader(guID3Header *header, const char *type)
{
    if (header == NULL || type == NULL) return NULL;
    const char *cur = guGetID3CurrentVersionTypeId(header, type);
    if (cur == NULL) {
        guDebug(80, "guFindID3FrameFromHeader", "cannot find current version type: type = %s\n", type);
        return NULL;
    }
    const guid3::FrameId id(cur);
    for (guChunk *c = header->child; c != NULL; c = c->next)
        if (id.matches(((guID3Frame *)c)->header.type)) return (guID3Frame *)c;
    return NULL;
}

guID3Frame *guCreateID3FrameWithCB(guID3Header *header, const char *type,
                                   guChunkUpdateFunc update_func, void *update_data)
{
    if (header == NULL || type == NULL || type[0] == '\0') return NULL;
    const char *cur = guGetID3CurrentVersionTypeId(header, type);
    if (cur == NULL) cur = type;
    char id[5] = {0, 0, 0, 0, 0};
    strncpy(id, cur, 4);
    /* 2.2 ids are held with a blank 4th byte, as read, so "TXX" and "PIC"
     * find their rows */
    if (header->version == 2 && strlen(id) == 3) id[3] = ' ';
    return (guID3Frame *)guCreateChunk(&gu_id3_file_spec, (guChunk *)header, NULL, id, 1, 1,
                                       update_func, update_data);
}

guID3Frame *guCreateID3Frame(guID3Header *header, const char *type)
{
    return guCreateID3FrameWithCB(header, type, NULL, NULL);
}

guID3Frame *guAppendID3Frame(guID3Header *header, const char *type, int reuse_flag)
{
    if (reuse_flag) {
        guID3Frame *f = guFindID3FrameFromHeader(header, type);
        if (f != NULL) return f;
    }
    return guCreateID3Frame(header, type);
}

guID3Frame *guFindID3Frame(guChunk *chunk, const char *type)
{
    if (chunk == NULL || type == NULL) return NULL;
    guID3Header probe;
    memset(&probe, 0, sizeof(probe));
    probe.version = 4;
    if (guGetID3CurrentVersionTypeId(&probe, type) == NULL) return NULL;
    return (guID3Frame *)guFindChunk(chunk, type, NULL);
}

const guChunkInfo *guFindID3FrameInfoTable(const char *parent_type, const char *type)
{
    return guFindChunkInfoTable(gu_id3_frame_info_list, GU_ID3_FRAME_INFO_COUNT, parent_type, type);
}

int guSetID3FrameContentSize(guID3Frame *frame, long size, int propagate_size)
{
    return guSetChunkContentSize(&gu_id3_file_spec, (guChunk *)frame, size, propagate_size);
}

void guPropagateID3FrameContentSize(guID3Frame *frame, long size_diff)
{
    if (frame == NULL || frame->parent == NULL) return;
    guPropagateChunkContentSize(&gu_id3_file_spec, frame->parent, size_diff);
}

long guReadID3ChildFrame(guID3Header *header, long max_count, long remain_size, long depth,
                         int flag, FILE *fp)
{
    if (header == NULL || fp == NULL) return 0;
    return readChildFrames(header, max_count, remain_size, depth, flag, fp, NULL);
}

long guWriteID3ChildFrame(guID3Header *header, long depth, int rewrite_flag, int flag,
                          guChunk **paused_chunk, FILE *fp)
{
    if (header == NULL || fp == NULL) return 0;
    /* frames go out plain, whatever the tag they were read from said: the
     * root then says so too, for the tag header written with them */
    header->header.flag1 &= (unsigned char)~GU_ID3_TAG_FLAG_UNSYNC;
    return guWriteChildChunk(&gu_id3_file_spec, (guChunk *)header, depth, rewrite_flag, flag,
                             paused_chunk, fp);
}

long guCopyID3ChildFrame(guID3Header *dst, guID3Header *src, long depth)
{
    if (dst == NULL || src == NULL) return 0;
    return guCopyChildChunk(&gu_id3_file_spec, (guChunk *)dst, (guChunk *)src, depth);
}

}  // extern "C"
