/* ID3v2 tags of versions 2.2, 2.3 and 2.4 held as chunk trees: the tag and
 * frame headers, sync-safe numbers, unsynchronisation, frame bodies and the
 * whole-tag read, write, copy and frame look-up operations. */
#ifndef GUID3_H
#define GUID3_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "guChunk.h"

#ifdef __cplusplus
extern "C" {
#endif

struct guSongInfoV2;

/* tag header flags */
#define GU_ID3_TAG_FLAG_UNSYNC 0x80
#define GU_ID3_TAG_FLAG_EXTENDED 0x40 /* 2.2: compression */
#define GU_ID3_TAG_FLAG_FOOTER 0x10   /* 2.4 only */

/* second frame flags byte, version 2.3 */
#define GU_ID3_V23_FRAME_COMPRESSION 0x80
#define GU_ID3_V23_FRAME_ENCRYPTION 0x40
#define GU_ID3_V23_FRAME_GROUPING 0x20
/* second frame flags byte, version 2.4 */
#define GU_ID3_V24_FRAME_GROUPING 0x40
#define GU_ID3_V24_FRAME_COMPRESSION 0x08
#define GU_ID3_V24_FRAME_ENCRYPTION 0x04
#define GU_ID3_V24_FRAME_UNSYNC 0x02
#define GU_ID3_V24_FRAME_DATA_LENGTH 0x01

#define GU_ID3_TAG_HEADER_SIZE 10
#define GU_ID3_FRAME_INFO_COUNT 17

/* frame-info row options of the ID3 rows */
#define GU_ID3_FRAME_INFO_OPTION_TEXT_MASK 0x10000UL
#define GU_ID3_FRAME_INFO_OPTION_DESCRIPTION_MASK 0x20000UL
#define GU_ID3_FRAME_INFO_OPTION_LANGUAGE_MASK 0x40000UL

/* The extra header fields a frame's flags select, in the order each version
 * stores them; they hold a value only while their flag is set. */
typedef struct guID3FrameHeaderV23Tail {
    long decompressed_size;
    unsigned char encryption_method;
    unsigned char group_id;
} guID3FrameHeaderV23Tail;

typedef struct guID3FrameHeaderV24Tail {
    unsigned char group_id;
    unsigned char encryption_method;
    long decompressed_size; /* data length indicator */
} guID3FrameHeaderV24Tail;

typedef union guID3FrameHeaderTail {
    guID3FrameHeaderV23Tail v23;
    guID3FrameHeaderV24Tail v24;
} guID3FrameHeaderTail;

/* The header record of every frame chunk and of the tag root.  A 2.2 id
 * read from a file gets a blank as its 4th byte ("TT2 "). */
typedef struct guID3FrameHeader {
    char type[4];
    long size; /* content size; for the root the tag size */
    unsigned char flag1;
    unsigned char flag2;
    guID3FrameHeaderTail tail;
} guID3FrameHeader;

/* The chunk head, then the frame header; frame kinds add their bodies. */
typedef struct guID3Frame {
    GU_CHUNK_HEAD;
    guID3FrameHeader header;
} guID3Frame;

/* The tag root.  Its frames are its children and belong to it: release them
 * with guFreeID3Header before the root is initialised again.  A read is a
 * valid first call on any record, zeroed or not: guReadID3Header frees the
 * frames of a root that this library initialised (guInitID3Header), read
 * into or copied into, and zeroes any other record (one of stray bytes, or a
 * copy made by value, whose frames stay its original's) without following
 * what it holds. */
struct guID3BodyLoan;
typedef struct guID3Header {
    GU_CHUNK_HEAD;
    guID3FrameHeader header;
    int64_t unsync_count;
    unsigned char version;
    unsigned char revision;
    /* guReadID3Header's own while it parses the tag; NULL otherwise */
    struct guID3BodyLoan *body_loan;
} guID3Header;

/* Frame bodies.  Every owned text is followed by two zero bytes.  The
 * *_len fields after the documented ones say how many bytes a buffer holds
 * (terminating zeros not counted); they bound the writers, so whoever sets
 * `string` or `data` sets them too (a `string_len` of 0 makes the writer
 * take the text up to its terminator, or the description's and then the
 * value's).  `opaque` holds the raw body of a
 * compressed or encrypted text frame (content-size bytes), which is kept
 * and written back as it is while `string` stays NULL. */
typedef struct guID3DataFrame {
    GU_CHUNK_HEAD;
    guID3FrameHeader header;
    unsigned char *data;
    long data_len;
} guID3DataFrame;

typedef struct guID3TextFrame {
    GU_CHUNK_HEAD;
    guID3FrameHeader header;
    unsigned char encoding;
    int bom_flag;
    int swap_flag;
    unsigned char *string;
    long string_len;
    unsigned char *opaque;
} guID3TextFrame;

typedef struct guID3DescTextFrame {
    GU_CHUNK_HEAD;
    guID3FrameHeader header;
    unsigned char encoding;
    int bom_flag;
    int swap_flag;
    unsigned char *string;
    unsigned char *value;
    long string_len;
    unsigned char *opaque;
} guID3DescTextFrame;

typedef struct guID3LangTextFrame {
    GU_CHUNK_HEAD;
    guID3FrameHeader header;
    unsigned char encoding;
    int bom_flag;
    int swap_flag;
    unsigned char *string;
    unsigned char *value;
    long string_len;
    unsigned char *opaque;
    char lang[3];
} guID3LangTextFrame;

/* Pictures and encapsulated objects.  A compressed or encrypted one keeps
 * its whole raw body in `data` (`data_size` bytes). */
typedef struct guID3MimeDataFrame {
    GU_CHUNK_HEAD;
    guID3FrameHeader header;
    unsigned char encoding;
    char format[3];
    int64_t mime_type_len;
    unsigned char *mime_type;
    int64_t filename_len;
    unsigned char *filename;
    unsigned char data_type;
    int64_t description_len;
    unsigned char *description;
    int64_t data_size;
    unsigned char *data;
} guID3MimeDataFrame;

extern const guChunkInfo gu_id3_frame_info_list[GU_ID3_FRAME_INFO_COUNT];
extern const guChunkFileSpec gu_id3_file_spec;

/* version ids and tree */
const char *guGetID3CurrentVersionTypeId(guID3Header *header, const char *type);
guID3Header *guGetID3HeaderFromFrame(guID3Frame *frame);
int guIsID3NullFrameHeader(const char *type);
int guIsID3FrameUnsynchronized(guID3Frame *frame);
int guSetID3FrameUnsynchronizedFlag(guID3Frame *frame);
int guUpdateID3FrameUnsynchronizedFlag(guID3Frame *frame);
/* True for a compressed or encrypted frame, whose body is held raw. */
int guIsID3FrameOpaque(guID3Frame *frame);

/* numbers and unsynchronised buffers */
long guReadID3SyncSafeLong32(long *value, FILE *fp);
long guWriteID3SyncSafeLong32(long value, FILE *fp);
long guReadID3UnsynchronizedBuffer(unsigned char *buf, long out_len, long in_len, long elem,
                                   long stride, int swap, int unsync, char *last, long *removed,
                                   FILE *fp);
long guWriteID3UnsynchronizedBuffer(const unsigned char *buf, long len, long elem, long stride,
                                    int swap, int unsync, char *last, long *inserted, FILE *fp);
long guReadID3UnsynchronizedULong32(unsigned char *buf, int unsync, char *last, long *removed,
                                    FILE *fp);
long guWriteID3UnsynchronizedULong32(long value, int unsync, char *last, long *inserted, FILE *fp);

/* sizes and the format description's callbacks */
long guGetID3FrameContentSizeForChunkFileSpec(guChunk *frame);
int guSetID3FrameContentSizeForChunkFileSpec(guChunk *frame, long size);
long guGetID3FrameContentSize(guID3Frame *frame);
long guGetID3FrameHeaderExtraSize(guID3Frame *frame);
long guGetID3FrameHeaderSize(guChunk *frame);
long guGetID3FrameSize(guID3Frame *frame, char *type);
long guGetID3HeaderSize(guID3Header *header);
long guReadID3FrameHeader(guChunk *parent, void *header, int flag, FILE *fp);
long guWriteID3FrameHeader(guChunk *frame, void *header, int flag, FILE *fp);
long guSkipID3Frame(guChunk *parent, void *header, long remain_size, int flag, FILE *fp);
long guWriteID3ContentRest(guChunk *frame, long depth, long remain_size, int rewrite_flag,
                           int flag, FILE *fp);

/* strings of frame bodies */
long guReadID3String(int encoding, unsigned char *buf, long keep_len, long consume_len,
                     int *bom_flag, int *swap_flag, int unsync, char *last, long *removed,
                     FILE *fp);
long guWriteID3String(int encoding, const unsigned char *buf, long len, int bom_flag,
                      int swap_flag, int unsync, char *last, long *inserted, FILE *fp);
long guReadUnknownLengthString(unsigned char **buf, long step, long char_limit, long byte_limit,
                               int unsync, char *last, long *removed, FILE *fp);
long guWriteUnknownLengthString(const unsigned char *buf, long len, int unsync, char *last,
                                long *inserted, FILE *fp);

/* frame body callbacks */
long guReadID3DataFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp);
long guWriteID3DataFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp);
int guFreeID3DataFrame(guChunk *frame);
long guCopyID3DataFrame(guChunk *dst, guChunk *src, long depth);
long guReadID3TextFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp);
long guWriteID3TextFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp);
int guFreeID3TextFrame(guChunk *frame);
long guCopyID3TextFrame(guChunk *dst, guChunk *src, long depth);
long guReadID3DescTextFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp);
long guWriteID3DescTextFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp);
long guCopyID3DescTextFrame(guChunk *dst, guChunk *src, long depth);
long guReadID3LangTextFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp);
long guWriteID3LangTextFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp);
long guCopyID3LangTextFrame(guChunk *dst, guChunk *src, long depth);
long guReadID3MimeDataFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp);
long guWriteID3MimeDataFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp);
int guFreeID3MimeDataFrame(guChunk *frame);
long guCopyID3MimeDataFrame(guChunk *dst, guChunk *src, long depth);

/* tag operations (see guID3Header for what a read does with the root's
 * old frames) */
int guInitID3Header(guID3Header *header, int version, int revision);
long guReadID3Header(guID3Header *header, FILE *fp);
long guWriteID3Header(guID3Header *header, FILE *fp);
int guFreeID3Header(guID3Header *header);
long guCopyID3Header(guID3Header *dst, guID3Header *src);
guID3Frame *guAppendID3Frame(guID3Header *header, const char *type, int reuse_flag);
guID3Frame *guFindID3FrameFromHeader(guID3Header *header, const char *type);
guID3Frame *guCreateID3Frame(guID3Header *header, const char *type);
guID3Frame *guCreateID3FrameWithCB(guID3Header *header, const char *type,
                                   guChunkUpdateFunc update_func, void *update_data);
guID3Frame *guFindID3Frame(guChunk *chunk, const char *type);
const guChunkInfo *guFindID3FrameInfoTable(const char *parent_type, const char *type);
int guSetID3FrameContentSize(guID3Frame *frame, long size, int propagate_size);
void guPropagateID3FrameContentSize(guID3Frame *frame, long size_diff);
long guReadID3ChildFrame(guID3Header *header, long max_count, long remain_size, long depth,
                         int flag, FILE *fp);
long guWriteID3ChildFrame(guID3Header *header, long depth, int rewrite_flag, int flag,
                          guChunk **paused_chunk, FILE *fp);
long guCopyID3ChildFrame(guID3Header *dst, guID3Header *src, long depth);

/* Texts of text frames (the frame must hang under a tag root), read in the
 * locale's code and set from it, numbers of "TRCK", "TPOS" and "TBPM", and
 * whole tags to and from the second song-info layout.  Locale texts are
 * cut to the buffer on whole characters. */
unsigned char *guGetID3TextFrameString(guID3Frame *frame, unsigned char *encoding);
int guGetID3TextFrameStringToLocaleCode(guID3Frame *frame, char *buf, int size);
int guGetID3TextFrameTrackNumber(guID3Frame *frame, int *number, int *total);
int guGetID3TextFrameNumber(guID3Frame *frame, int *number);
unsigned char *guFindID3TextFrameString(guID3Header *header, const char *type, unsigned char *encoding);
int guFindID3TextFrameStringToLocaleCode(guID3Header *header, const char *type, char *buf, int size);
int guFindID3TextFrameTrackNumber(guID3Header *header, int *number, int *total);
int guFindID3TextFrameDiscNumber(guID3Header *header, int *number, int *total);
int guFindID3TextFrameTempo(guID3Header *header, int *tempo);
/* text: memory form (16-bit host-order units for encodings 1 and 2) */
int guSetID3TextFrameString(guID3Frame *frame, int encoding, const unsigned char *text, long len);
/* Outside Japanese locales a text that encoding 0 (ISO-8859-1) cannot hold
 * is set with encoding 1 in 2.2 and 2.3 tags and 3 in 2.4 tags. */
int guSetID3TextFrameStringFromLocaleCode(guID3Frame *frame, int encoding, const char *text);
guID3Frame *guAppendID3TextFrameString(guID3Header *header, const char *type, int reuse_flag,
                                       int encoding, const unsigned char *text, long len);
guID3Frame *guAppendID3TextFrameStringFromLocaleCode(guID3Header *header, const char *type,
                                                     int reuse_flag, int encoding, const char *text);
guID3Frame *guAppendID3TextFrameTrackNumber(guID3Header *header, int number, int total);
guID3Frame *guAppendID3TextFrameDiscNumber(guID3Header *header, int number, int total);
guID3Frame *guAppendID3TextFrameTempo(guID3Header *header, int tempo);
int guParseID3SongInfo(guID3Header *header, struct guSongInfoV2 *info);
int guAppendID3SongInfo(guID3Header *header, const struct guSongInfoV2 *info);

#ifdef __cplusplus
}
#endif

#endif
