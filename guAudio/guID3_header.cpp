/* ID3v2 byte layer: sync-safe numbers, the unsynchronisation scheme, frame
 * headers of versions 2.2 to 2.4, their sizes and the version id table. */
#include <string.h>

#include "guBase.h"
#include "guID3.h"
#include "guID3_private.h"

namespace {

// Column 0 holds the 2.4 id, column 1 the 2.3 id and column 2 the 2.2 id; a row such as TDRC,
// TYER, TYE shows why all three are stored. The lookup loop stops at the row whose first id is
// empty, so that row has to stay last.
const char gu_id3_type_id_version_table[][3][5] = {
    {"TALB", "TALB", "TAL"}, {"TCOM", "TCOM", "TCM"}, {"TEXT", "TEXT", "TXT"},
    {"TCOP", "TCOP", "TCR"}, {"TRCK", "TRCK", "TRK"}, {"TPOS", "TPOS", "TPA"},
    {"TIT2", "TIT2", "TT2"}, {"TPE1", "TPE1", "TP1"}, {"TCON", "TCON", "TCO"},
    {"TENC", "TENC", "TEN"}, {"TBPM", "TBPM", "TBP"}, {"TDRC", "TYER", "TYE"},
    {"TSRC", "TSRC", "TRC"}, {"TPUB", "TPUB", "TPB"}, {"COMM", "COMM", "COM "},
    {"TPE2", "TPE2", "TP2"}, {"", "", ""},
};

// A NULL chunk gives 0, which matches none of the version branches, so the flag helpers then
// report no extra fields.
int rootVersion(guChunk *chunk)
{
    guID3Header *root = guGetID3HeaderFromFrame((guID3Frame *)chunk);
    return root != NULL ? root->version : 0;
}

guID3Header *rootOf(guChunk *chunk)
{
    return guGetID3HeaderFromFrame((guID3Frame *)chunk);
}

int readByte(FILE *fp, unsigned char *c)
{
    int v = fgetc(fp);
    if (v == EOF) return 0;
    *c = (unsigned char)v;
    return 1;
}

int writeByte(FILE *fp, unsigned char c)
{
    return fputc(c, fp) == EOF ? 0 : 1;
}

// Seven bits count in each byte, most significant byte first, and the top bits are masked off. The
// bytes 00 00 02 01 give 2 * 128 + 1 = 257, and the result can't exceed 0x0FFFFFFF.
long decodeSyncSafe(const unsigned char *b)
{
    return ((long)(b[0] & 0x7F) << 21) | ((long)(b[1] & 0x7F) << 14) |
           ((long)(b[2] & 0x7F) << 7) | (long)(b[3] & 0x7F);
}

// Inverse of decodeSyncSafe for values that fit in 28 bits; higher bits are dropped without an
// error.
void encodeSyncSafe(long value, unsigned char *b)
{
    b[0] = (unsigned char)((value >> 21) & 0x7F);
    b[1] = (unsigned char)((value >> 14) & 0x7F);
    b[2] = (unsigned char)((value >> 7) & 0x7F);
    b[3] = (unsigned char)(value & 0x7F);
}

/* Where the k-th byte of a run goes in (or comes from) a buffer of elements. */
long placeIndex(long k, long elem, long stride, int swap)
{
    // An element size below 1 would divide by zero, and a stride below the element size would make
    // elements overlap, so both are raised first. With elem 4, stride 4 and swap, k = 0 lands at
    // index 3 and k = 5 at index 6.
    if (elem < 1) elem = 1;
    if (stride < elem) stride = elem;
    long e = k / elem;
    long j = k % elem;
    if (swap && elem >= 2) j = elem - 1 - j;
    return e * stride + j;
}


// The running total grows only when a byte was really read, so callers can add it straight to the
// header length.
int readOne(FILE *fp, unsigned char *c, long *total)
{
    if (!readByte(fp, c)) return 0;
    (*total)++;
    return 1;
}

// Returns the bytes taken from the file, or 0 on failure. In an unsynchronised 2.2 or 2.3 tag that
// can be more than the 3 or 4 bytes of the field, because dropped stuffing bytes are counted too.
long readFrameSize(guID3Header *root, int version, guID3FrameHeader *h, FILE *fp)
{
    static const char *fn = "guReadID3FrameHeader";
    int unsync = root != NULL && version < 4 && (root->header.flag1 & GU_ID3_TAG_FLAG_UNSYNC);
    long removed = 0;
    char last = 0;
    unsigned char b[4] = {0, 0, 0, 0};
    long n;
    if (version == 2) {
        // The file stores the size most significant byte first; swapping puts the lowest byte in
        // b[0]. File bytes 00 01 02 become b = 02 01 00, which is 258.
        n = guReadID3UnsynchronizedBuffer(b, 3, 0, 3, 4, 1, unsync, &last, &removed, fp);
        if (n <= 0) {
            guDebug(10, fn, "guReadID3UnsynchronizedBuffer failed\n");
            return 0;
        }
        h->size = (long)b[0] | ((long)b[1] << 8) | ((long)b[2] << 16);
    } else if (version == 3) {
        n = guReadID3UnsynchronizedULong32(b, unsync, &last, &removed, fp);
        if (n <= 0) {
            guDebug(10, fn, "guReadID3UnsynchronizedULong32 failed\n");
            return 0;
        }
        h->size = (long)b[0] | ((long)b[1] << 8) | ((long)b[2] << 16) | ((long)b[3] << 24);
    } else {
        // Bytes of a sync-safe number have their top bit clear, so 0xFF can't occur in one and no
        // stuffing has to be looked for.
        n = (long)fread(b, 1, 4, fp);
        if (n != 4) {
            guDebug(10, fn, "Can't read size: %ld\n", n);
            return 0;
        }
        h->size = decodeSyncSafe(b);
    }
    // The count is kept on the root and so covers the whole tag;
    // guUpdateID3FrameUnsynchronizedFlag later tests it.
    if (root != NULL) root->unsync_count += removed;
    guDebug(10, fn, "size = %ld\n", h->size);
    return n;
}

// Returns the file bytes consumed, with 0 meaning that no optional field is present; failure
// therefore has to be -1. The field order is fixed by the format: decompressed size, encryption
// method, group id.
long readV23Extras(guID3Header *root, guID3FrameHeader *h, FILE *fp)
{
    static const char *fn = "guReadID3FrameHeader";
    long total = 0;
    if (h->flag2 & GU_ID3_V23_FRAME_COMPRESSION) {
        int unsync = root != NULL && (root->header.flag1 & GU_ID3_TAG_FLAG_UNSYNC);
        long removed = 0;
        char last = 0;
        unsigned char b[4];
        long n = guReadID3UnsynchronizedULong32(b, unsync, &last, &removed, fp);
        if (n <= 0) {
            guDebug(10, fn, "guReadID3UnsynchronizedULong32 failed\n");
            return -1;
        }
        if (root != NULL) root->unsync_count += removed;
        h->tail.v23.decompressed_size =
            (long)b[0] | ((long)b[1] << 8) | ((long)b[2] << 16) | ((long)b[3] << 24);
        guDebug(10, fn, "decompressed_size = %ld\n", h->tail.v23.decompressed_size);
        total += n;
    }
    if (h->flag2 & GU_ID3_V23_FRAME_ENCRYPTION) {
        if (!readOne(fp, &h->tail.v23.encryption_method, &total)) return -1;
        guDebug(10, fn, "encryption_mehtod = %d\n", h->tail.v23.encryption_method);
    }
    if (h->flag2 & GU_ID3_V23_FRAME_GROUPING) {
        if (!readOne(fp, &h->tail.v23.group_id, &total)) return -1;
        guDebug(10, fn, "group_id = %d\n", h->tail.v23.group_id);
    }
    return total;
}

// Same return convention as readV23Extras, but the order differs: group id, encryption method,
// then the data length. The length is sync-safe here, where 2.3 uses a plain 32-bit number.
long readV24Extras(guID3FrameHeader *h, FILE *fp)
{
    static const char *fn = "guReadID3FrameHeader";
    long total = 0;
    if (h->flag2 & GU_ID3_V24_FRAME_GROUPING) {
        if (!readOne(fp, &h->tail.v24.group_id, &total)) return -1;
        guDebug(10, fn, "group_id = %d\n", h->tail.v24.group_id);
    }
    if (h->flag2 & GU_ID3_V24_FRAME_ENCRYPTION) {
        if (!readOne(fp, &h->tail.v24.encryption_method, &total)) return -1;
        guDebug(10, fn, "encryption_mehtod = %d\n", h->tail.v24.encryption_method);
    }
    if (h->flag2 & GU_ID3_V24_FRAME_DATA_LENGTH) {
        unsigned char b[4];
        long n = (long)fread(b, 1, 4, fp);
        if (n != 4) {
            guDebug(10, fn, "Can't read size: %ld\n", n);
            return -1;
        }
        h->tail.v24.decompressed_size = decodeSyncSafe(b);
        guDebug(10, fn, "decompressed_size = %ld\n", h->tail.v24.decompressed_size);
        total += 4;
    }
    return total;
}


// Returns 1 or 0, not a length; guWriteID3FrameHeader takes the length from flagExtraSize. The
// order of the writes must match readV23Extras.
long writeV23Extras(guID3FrameHeader *h, FILE *fp)
{
    if (h->flag2 & GU_ID3_V23_FRAME_COMPRESSION) {
        if (guWriteID3UnsynchronizedULong32(h->tail.v23.decompressed_size, 0, NULL, NULL, fp) <= 0) {
            guDebug(10, "guWriteID3FrameHeader", "guWriteID3UnsynchronizedULong32 failed\n");
            return 0;
        }
    }
    if ((h->flag2 & GU_ID3_V23_FRAME_ENCRYPTION) && !writeByte(fp, h->tail.v23.encryption_method))
        return 0;
    if ((h->flag2 & GU_ID3_V23_FRAME_GROUPING) && !writeByte(fp, h->tail.v23.group_id)) return 0;
    return 1;
}

// The order must match readV24Extras, or the fields would be read back into the wrong members.
long writeV24Extras(guID3FrameHeader *h, FILE *fp)
{
    if ((h->flag2 & GU_ID3_V24_FRAME_GROUPING) && !writeByte(fp, h->tail.v24.group_id)) return 0;
    if ((h->flag2 & GU_ID3_V24_FRAME_ENCRYPTION) && !writeByte(fp, h->tail.v24.encryption_method))
        return 0;
    if (h->flag2 & GU_ID3_V24_FRAME_DATA_LENGTH) {
        long n = guWriteID3SyncSafeLong32(h->tail.v24.decompressed_size, fp);
        if (n != 4) {
            guDebug(10, "guWriteID3FrameHeader", "Can't write size: %ld\n", n);
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Size of the optional fields without any stuffing bytes. For 2.3, compression plus grouping gives
// 4 + 1 = 5. Readers and writers both rely on this sum, so a field added to one of the extras
// functions has to be added here as well.
long guid3::flagExtraSize(int version, unsigned char flag2)
{
    long n = 0;
    if (version == 3) {
        if (flag2 & GU_ID3_V23_FRAME_COMPRESSION) n += 4;
        if (flag2 & GU_ID3_V23_FRAME_ENCRYPTION) n += 1;
        if (flag2 & GU_ID3_V23_FRAME_GROUPING) n += 1;
    } else if (version == 4) {
        if (flag2 & GU_ID3_V24_FRAME_GROUPING) n += 1;
        if (flag2 & GU_ID3_V24_FRAME_ENCRYPTION) n += 1;
        if (flag2 & GU_ID3_V24_FRAME_DATA_LENGTH) n += 4;
    }
    return n;
}

// Measures by seeking to the end and back, so the stream position is unchanged on success. -1
// means the distance is unknown; the callers test for left >= 0 and skip their bounds check in
// that case.
long guid3::bytesLeft(FILE *fp)
{
    long pos = ftell(fp);
    if (pos < 0) return -1;
    if (fseek(fp, 0, SEEK_END) != 0) return -1;
    long end = ftell(fp);
    if (fseek(fp, pos, SEEK_SET) != 0 || end < pos) return -1;
    return end - pos;
}

bool guid3::isFrameId(int version, const char *type)
{
    // Version 2.2 ids have three characters, later ones four. The loop stops at the first
    // character outside A-Z and 0-9, so a string that ends early is rejected at its terminator.
    int n = version == 2 ? 3 : 4;
    for (int i = 0; i < n; i++) {
        char c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

extern "C" {

/* ---- version ids and tree ---- */

const char *guGetID3CurrentVersionTypeId(guID3Header *header, const char *type)
{
    // The pointer returned for a match refers to the static table and must not be freed.
    if (header == NULL || type == NULL) return NULL;
    int column = header->version > 3 ? 0 : (header->version == 3 ? 1 : 2);
    for (int i = 0; gu_id3_type_id_version_table[i][0][0] != '\0'; i++) {
        const char(*row)[5] = gu_id3_type_id_version_table[i];
        guDebug(100, "guGetID3CurrentVersionTypeId", "i = %d: type = %s, entry = %s\n", i, type,
                row[column]);
        // The id is compared with all three columns, so an id from any version is translated to
        // that of the header. "TYE" with a 2.4 header matches the TDRC row and returns "TDRC".
        if (strcmp(type, row[0]) == 0 || strcmp(type, row[1]) == 0 || strcmp(type, row[2]) == 0)
            return row[column][0] != '\0' ? row[column] : NULL;
    }
    return NULL;
}

guID3Header *guGetID3HeaderFromFrame(guID3Frame *frame)
{
    // The cast relies on a frame and a header both starting with a guChunk. The walk ends at the
    // chunk without a parent and takes that to be the tag header, so a frame must be linked into
    // its tree before this is called. A header passed in returns itself.
    guChunk *c = (guChunk *)frame;
    if (c == NULL) return NULL;
    while (c->parent != NULL) c = c->parent;
    return (guID3Header *)c;
}

int guIsID3NullFrameHeader(const char *type)
{
    if (type == NULL) return 0;
    // Only three bytes are tested because the header reader stores a space in the fourth for 2.2;
    // testing that one would hide padding in such tags.
    return type[0] == 0 && type[1] == 0 && type[2] == 0;
}

int guIsID3FrameUnsynchronized(guID3Frame *frame)
{
    guID3Header *root = guGetID3HeaderFromFrame(frame);
    if (root == NULL) return 0;
    // Before 2.4 the flag belongs to the tag and holds for all its frames; from 2.4 on each frame
    // is judged by its own flag.
    if (root->version < 4) return (root->header.flag1 & GU_ID3_TAG_FLAG_UNSYNC) ? 1 : 0;
    return (frame->header.flag2 & GU_ID3_V24_FRAME_UNSYNC) ? 1 : 0;
}

// For versions below 4 this marks the whole tag, not just the frame given. Returns 0 only when no
// root is found.
int guSetID3FrameUnsynchronizedFlag(guID3Frame *frame)
{
    guID3Header *root = guGetID3HeaderFromFrame(frame);
    if (root == NULL) return 0;
    if (root->version < 4)
        root->header.flag1 |= GU_ID3_TAG_FLAG_UNSYNC;
    else
        frame->header.flag2 |= GU_ID3_V24_FRAME_UNSYNC;
    return 1;
}

int guUpdateID3FrameUnsynchronizedFlag(guID3Frame *frame)
{
    guID3Header *root = guGetID3HeaderFromFrame(frame);
    // The count is the total for the tag, so one dropped stuffing byte anywhere in it is enough to
    // set the flag for the frame passed in.
    if (root == NULL || root->unsync_count <= 0) return 0;
    return guSetID3FrameUnsynchronizedFlag(frame);
}

// Tells whether the content is compressed or encrypted and so can't be parsed as plain fields. The
// bits are at different positions in 2.3 and 2.4, hence the two tests; 2.2 frames have no flags
// and give 0.
int guIsID3FrameOpaque(guID3Frame *frame)
{
    if (frame == NULL) return 0;
    int version = rootVersion((guChunk *)frame);
    unsigned char f = frame->header.flag2;
    if (version == 3) return (f & (GU_ID3_V23_FRAME_COMPRESSION | GU_ID3_V23_FRAME_ENCRYPTION)) != 0;
    if (version == 4) return (f & (GU_ID3_V24_FRAME_COMPRESSION | GU_ID3_V24_FRAME_ENCRYPTION)) != 0;
    return 0;
}

/* ---- numbers and unsynchronised buffers ---- */

long guReadID3SyncSafeLong32(long *value, FILE *fp)
{
    unsigned char b[4];
    if (fp == NULL) return 0;
    long n = (long)fread(b, 1, 4, fp);
    // A short read leaves the value untouched; callers have to compare the returned count with 4.
    if (n == 4 && value != NULL) *value = decodeSyncSafe(b);
    return n;
}

long guWriteID3SyncSafeLong32(long value, FILE *fp)
{
    unsigned char b[4];
    if (fp == NULL) return 0;
    encodeSyncSafe(value, b);
    return (long)fwrite(b, 1, 4, fp);
}

// Two limits can end the read: out_len counts bytes stored, in_len counts bytes taken from the
// file, and a limit of 0 or less is ignored. The result is the number of file bytes consumed,
// stuffing included. With unsync and out_len 2, the file bytes FF 00 E0 store FF E0, return 3 and
// add 1 to removed.
long guReadID3UnsynchronizedBuffer(unsigned char *buf, long out_len, long in_len, long elem,
                                   long stride, int swap, int unsync, char *last, long *removed,
                                   FILE *fp)
{
    static const char *fn = "guReadID3UnsynchronizedBuffer";
    if (out_len <= 0 && in_len <= 0) return 0;
    if (buf == NULL || fp == NULL) return 0;
    // The last byte of the previous call is carried in, so an FF 00 pair split between two calls
    // is still recognised. Callers reading one run in pieces must pass the same variable each
    // time.
    unsigned char prev = last != NULL ? (unsigned char)*last : 0;
    long consumed = 0;
    long kept = 0;
    for (;;) {
        if (in_len > 0 && consumed >= in_len) break;
        // Tested before the next read, so after a final 0xFF a following stuffing byte stays in
        // the file; the value kept in last lets the next call drop it.
        if (out_len > 0 && kept >= out_len) break;
        unsigned char c;
        if (!readByte(fp, &c)) {
            guDebug(10, fn, "fread failed: %ld\n", consumed);
            // The end of the file gives 0 even when some bytes have already been stored, so the
            // buffer can be partly filled after a failure.
            return 0;
        }
        consumed++;
        if (unsync && prev == 0xFF && c == 0x00) {
            /* a stuffing byte: dropped, and no longer a 0xFF before the next */
            if (removed != NULL) (*removed)++;
            // Without this reset FF 00 00 would lose both zeros; the second one is data and has to
            // be kept.
            prev = 0x00;
            if (last != NULL) *last = 0;
            guDebug(10, fn, "updated buf[%ld] = %x, nread = %ld\n", kept, 0, consumed);
            continue;
        }
        buf[placeIndex(kept, elem, stride, swap)] = c;
        kept++;
        prev = c;
        if (last != NULL) *last = (char)c;
    }
    return consumed;
}

// Returns the bytes written, inserted ones included, or 0 on failure or empty input. The buffer
// itself isn't changed.
long guWriteID3UnsynchronizedBuffer(const unsigned char *buf, long len, long elem, long stride,
                                    int swap, int unsync, char *last, long *inserted, FILE *fp)
{
    static const char *fn = "guWriteID3UnsynchronizedBuffer";
    if (len <= 0 || buf == NULL || fp == NULL) return 0;
    unsigned char prev = last != NULL ? (unsigned char)*last : 0;
    long written = 0;
    for (long k = 0; k < len; k++) {
        unsigned char b = buf[placeIndex(k, elem, stride, swap)];
        // A zero is put between 0xFF and a byte that would look like a sync pattern or like
        // stuffing: FF E0 becomes FF 00 E0, and FF 00 becomes FF 00 00, so that the reader gets
        // the original back. A 0xFF at the end of the buffer gets nothing here; it is remembered
        // in last for the next call.
        if (unsync && prev == 0xFF && (b == 0x00 || b >= 0xE0)) {
            if (!writeByte(fp, 0x00)) {
                guDebug(10, fn, "fwrite failed: %ld\n", written);
                return 0;
            }
            written++;
            if (inserted != NULL) (*inserted)++;
            if (last != NULL) *last = 0;
            guDebug(10, fn, "unsync: %ld\n", written);
        }
        if (!writeByte(fp, b)) {
            guDebug(10, fn, "fwrite failed: %ld\n", written);
            return 0;
        }
        written++;
        prev = b;
        if (last != NULL) *last = (char)b;
    }
    return written;
}

long guReadID3UnsynchronizedULong32(unsigned char *buf, int unsync, char *last, long *removed,
                                    FILE *fp)
{
    // Limited by stored bytes, not file bytes, so four data bytes arrive however much stuffing
    // lies between them. They end up lowest byte first, and callers build the number from b[0]
    // upwards.
    long n = guReadID3UnsynchronizedBuffer(buf, 4, 0, 4, 4, 1, unsync, last, removed, fp);
    if (n <= 0) guDebug(10, "guReadID3UnsynchronizedULong32", "guReadID3UnsynchronizedBuffer failed\n");
    return n;
}

long guWriteID3UnsynchronizedULong32(long value, int unsync, char *last, long *inserted, FILE *fp)
{
    /* host-independent little-endian image, reversed on the way out */
    unsigned char b[4];
    // Only the low 32 bits are written, also where long is wider. The value 258 gives b = 02 01 00
    // 00 and goes to the file as 00 00 01 02.
    uint32_t v = (uint32_t)value;
    b[0] = (unsigned char)(v & 0xFF);
    b[1] = (unsigned char)((v >> 8) & 0xFF);
    b[2] = (unsigned char)((v >> 16) & 0xFF);
    b[3] = (unsigned char)((v >> 24) & 0xFF);
    long n = guWriteID3UnsynchronizedBuffer(b, 4, 4, 4, 1, unsync, last, inserted, fp);
    if (n <= 0) guDebug(10, "guWriteID3UnsynchronizedULong32", "guWriteID3UnsynchronizedBuffer failed\n");
    return n;
}

/* ---- sizes and the format description's callbacks ---- */

long guGetID3FrameContentSizeForChunkFileSpec(guChunk *frame)
{
    // This is the content alone: guReadID3FrameHeader has already taken the optional header fields
    // out of the size. The frame must not be NULL.
    return ((guID3Frame *)frame)->header.size;
}

int guSetID3FrameContentSizeForChunkFileSpec(guChunk *frame, long size)
{
    ((guID3Frame *)frame)->header.size = size;
    return 1;
}

long guGetID3FrameContentSize(guID3Frame *frame)
{
    return frame != NULL ? frame->header.size : 0;
}

long guGetID3FrameHeaderExtraSize(guID3Frame *frame)
{
    /* padding has no fields after its flags, whatever bytes stand there */
    if (frame == NULL || guIsID3NullFrameHeader(frame->header.type)) return 0;
    // Computed from the flags as they are now, so changing flag2 also changes the header size.
    return guid3::flagExtraSize(rootVersion((guChunk *)frame), frame->header.flag2);
}

long guGetID3FrameHeaderSize(guChunk *frame)
{
    if (frame == NULL) return 0;
    // A 2.2 header is a 3-byte id and a 3-byte size. Later versions have 4 + 4 + 2 flag bytes plus
    // the optional fields, so a 2.3 frame with encryption and grouping has a header of 12.
    if (rootVersion(frame) == 2) return 6;
    return 10 + guGetID3FrameHeaderExtraSize((guID3Frame *)frame);
}

long guGetID3FrameSize(guID3Frame *frame, char *type)
{
    if (frame == NULL) return 0;
    if (type != NULL) {
        // The type buffer, when given, needs room for five characters, as a terminator follows the
        // four id bytes.
        memcpy(type, frame->header.type, 4);
        type[4] = '\0';
    }
    return guGetID3FrameHeaderSize((guChunk *)frame) + frame->header.size;
}

long guGetID3HeaderSize(guID3Header *header)
{
    if (header == NULL) return 0;
    // The stored tag size leaves out the header, and in 2.4 the footer as well, which is as long
    // as the header; both are added to get the full length in the file.
    long size = header->header.size + GU_ID3_TAG_HEADER_SIZE;
    if (header->version == 4 && (header->header.flag1 & GU_ID3_TAG_FLAG_FOOTER))
        size += GU_ID3_TAG_HEADER_SIZE;
    return size;
}

// Returns the bytes consumed from the file, or 0 on failure, when the stream stays wherever
// reading stopped. The parent must already lead to the tag header, because the version found there
// decides the layout.
long guReadID3FrameHeader(guChunk *parent, void *header, int flag, FILE *fp)
{
    static const char *fn = "guReadID3FrameHeader";
    (void)flag;
    guID3FrameHeader *h = (guID3FrameHeader *)header;
    guID3Header *root = rootOf(parent);
    if (h == NULL || fp == NULL || root == NULL) return 0;
    int version = root->version;
    // Fields that the version or the flags leave out stay zero; for 2.2 this is what keeps the
    // flags clear.
    memset(h, 0, sizeof(*h));
    long idlen = version == 2 ? 3 : 4;
    if (version == 2) h->type[3] = ' ';
    if ((long)fread(h->type, 1, (size_t)idlen, fp) != idlen) {
        guDebug(10, fn, "Can't read frame type.\n");
        return 0;
    }
    guDebug(10, fn, "len = %d, type = %c%c%c%c\n", (int)idlen, h->type[0], h->type[1], h->type[2],
            h->type[3]);
    long n = readFrameSize(root, version, h, fp);
    if (n <= 0) return 0;
    long total = idlen + n;
    if (version != 2) {
        if (!readOne(fp, &h->flag1, &total) || !readOne(fp, &h->flag2, &total)) return 0;
        guDebug(10, fn, "flag1 = %lx, flag2 = %lx\n", (unsigned long)h->flag1,
                (unsigned long)h->flag2);
        // Has to come before the optional fields are read: the bytes at the flag position in
        // padding mean nothing and could call for fields that aren't there.
        if (guIsID3NullFrameHeader(h->type)) return total;
        long extra = version == 3 ? readV23Extras(root, h, fp) : readV24Extras(h, fp);
        if (extra < 0) return 0;
        total += extra;
        /* the standards count the extra fields inside the frame size */
        long need = guid3::flagExtraSize(version, h->flag2);
        // Keeps the subtraction below from giving a negative content size.
        if (h->size < need) {
            guDebug(10, fn, "size %ld is smaller than the header fields (%ld)\n", h->size, need);
            return 0;
        }
        // From here on the size means content only. A 2.3 frame stored with size 25, compressed
        // and grouped, has 5 bytes of fields and keeps 20; the writer adds them back.
        h->size -= need;
    }
    if (!guIsID3NullFrameHeader(h->type)) {
        long left = guid3::bytesLeft(fp);
        // Catches a damaged size before later code relies on it. Padding is exempt, since its size
        // comes from the remaining space in guSkipID3Frame.
        if (left >= 0 && h->size > left) {
            guDebug(10, fn, "frame size %ld runs past the %ld bytes left\n", h->size, left);
            return 0;
        }
    }
    return total;
}

// Returns the header length written, or 0 on failure. The bytes go out in the order
// guReadID3FrameHeader expects them, and h->size has to be the content size without the optional
// fields.
long guWriteID3FrameHeader(guChunk *frame, void *header, int flag, FILE *fp)
{
    static const char *fn = "guWriteID3FrameHeader";
    (void)flag;
    guID3FrameHeader *h = (guID3FrameHeader *)header;
    guID3Header *root = rootOf(frame);
    if (h == NULL || fp == NULL || root == NULL) return 0;
    int version = root->version;
    long idlen = version == 2 ? 3 : 4;
    if ((long)fwrite(h->type, 1, (size_t)idlen, fp) != idlen) {
        guDebug(10, fn, "Can't write frame type.\n");
        return 0;
    }
    int padding = guIsID3NullFrameHeader(h->type);
    /* tags we write are never unsynchronised */
    unsigned char flag2 = version == 4 ? (unsigned char)(h->flag2 & ~GU_ID3_V24_FRAME_UNSYNC) : h->flag2;
    long extra = padding ? 0 : guid3::flagExtraSize(version, flag2);
    // Reverses the subtraction made on reading: content of 20 with 5 bytes of fields is stored as
    // 25. Padding is written with size 0.
    long size = padding ? 0 : h->size + extra;
    guDebug(10, fn, "len = %d, type = %c%c%c%c\n", (int)idlen, h->type[0], h->type[1], h->type[2],
            h->type[3]);
    guDebug(10, fn, "size = %ld\n", size);
    if (version == 2) {
        // The array is built lowest byte first and swapped as one 3-byte element, which puts the
        // highest byte first in the file. A 2.2 size has only 24 bits, and higher ones are
        // dropped.
        unsigned char b[4] = {(unsigned char)(size & 0xFF), (unsigned char)((size >> 8) & 0xFF),
                              (unsigned char)((size >> 16) & 0xFF), 0};
        if (guWriteID3UnsynchronizedBuffer(b, 3, 3, 4, 1, 0, NULL, NULL, fp) != 3) {
            guDebug(10, fn, "guWriteID3UnsynchronizedBuffer failed\n");
            return 0;
        }
        guDebug(10, fn, "done: size = %ld\n", 6L);
        return 6;
    }
    if (version == 3) {
        if (guWriteID3UnsynchronizedULong32(size, 0, NULL, NULL, fp) != 4) {
            guDebug(10, fn, "guWriteID3UnsynchronizedULong32 failed\n");
            return 0;
        }
    } else {
        long n = guWriteID3SyncSafeLong32(size, fp);
        if (n != 4) {
            guDebug(10, fn, "Can't write size: %ld\n", n);
            return 0;
        }
    }
    unsigned char flags[2] = {padding ? (unsigned char)0 : h->flag1, padding ? (unsigned char)0 : flag2};
    if (fwrite(flags, 1, 2, fp) != 2) return 0;
    guDebug(10, fn, "flag1 = %lx, flag2 = %lx\n", (unsigned long)flags[0], (unsigned long)flags[1]);
    if (!padding) {
        // The extras writers get a copy with the adjusted flags, so the caller's header keeps its
        // own unsynchronisation bit.
        guID3FrameHeader out = *h;
        out.flag2 = flag2;
        if (!(version == 3 ? writeV23Extras(&out, fp) : writeV24Extras(&out, fp))) return 0;
    }
    guDebug(10, fn, "done: size = %ld\n", 10 + extra);
    return 10 + extra;
}

// Moves past the content and returns the file bytes passed over, which is more than h->size when
// stuffing bytes are present. An empty frame returns 0, as failures do.
long guSkipID3Frame(guChunk *parent, void *header, long remain_size, int flag, FILE *fp)
{
    static const char *fn = "guSkipID3Frame";
    (void)flag;
    guID3FrameHeader *h = (guID3FrameHeader *)header;
    guID3Header *root = rootOf(parent);
    if (h == NULL || fp == NULL) return 0;
    guDebug(10, fn, "remain_size = %ld, frame_header->size = %ld, frame_header->type = %c%c%c%c\n",
            remain_size, h->size, h->type[0], h->type[1], h->type[2], h->type[3]);
    if (guIsID3NullFrameHeader(h->type)) {
        guDebug(10, fn, "**** padding found ****, skiplen = %ld\n", remain_size);
        if (remain_size <= 0) return 0;
        long left = guid3::bytesLeft(fp);
        // fseek can succeed beyond the end of a file, so the distance has to be checked
        // beforehand.
        if (left >= 0 && remain_size > left) return 0;
        if (fseek(fp, remain_size, SEEK_CUR) != 0) return 0;
        // Padding has no usable size of its own; storing the skipped length lets the size
        // functions treat it like other frames.
        h->size = remain_size;
        return remain_size;
    }
    if (h->size <= 0) return 0;
    if (root != NULL && root->version < 4 && (root->header.flag1 & GU_ID3_TAG_FLAG_UNSYNC)) {
        char last = 0;
        long removed = 0;
        long consumed = 0;
        // The size counts bytes after stuffing is removed, so a plain seek would stop too early.
        // Each turn reads one kept byte, and last links the turns so that FF 00 pairs are seen
        // across them. For size 3 and file bytes FF 00 E0 41 the result is 4.
        for (long kept = 0; kept < h->size; kept++) {
            unsigned char c;
            long n = guReadID3UnsynchronizedBuffer(&c, 1, 0, 1, 1, 0, 1, &last, &removed, fp);
            if (n <= 0) return 0;
            consumed += n;
        }
        root->unsync_count += removed;
        return consumed;
    }
    long left = guid3::bytesLeft(fp);
    if (left >= 0 && h->size > left) return 0;
    if (fseek(fp, h->size, SEEK_CUR) != 0) return 0;
    return h->size;
}

// Fills remain_size bytes with zeros and returns how many were written; a result below remain_size
// means the write failed part way. A size of 0 or less writes nothing.
long guWriteID3ContentRest(guChunk *frame, long depth, long remain_size, int rewrite_flag,
                           int flag, FILE *fp)
{
    (void)frame;
    (void)depth;
    (void)rewrite_flag;
    (void)flag;
    static const unsigned char zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    long total = 0;
    if (fp == NULL) return 0;
    while (total < remain_size) {
        // The last piece is cut to what is left, so 20 bytes go out as 8, 8 and 4.
        long piece = remain_size - total < 8 ? remain_size - total : 8;
        long n = (long)fwrite(zeros, 1, (size_t)piece, fp);
        // Added before the check so that a partial write is still counted in the result.
        total += n;
        if (n != piece) {
            guDebug(10, "guWriteID3ContentRest", "fwrite zeros failed: nwrite = %ld\n", total);
            break;
        }
    }
    return total;
}

}  // extern "C"
