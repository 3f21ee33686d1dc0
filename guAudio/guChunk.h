/* Generic tree of typed file chunks: a format describes its headers and
 * chunk kinds once, and the tree is built, searched, resized, read from and
 * written to files, freed and copied through that description. */
#ifndef GUCHUNK_H
#define GUCHUNK_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GU_CHUNK_TYPE_SIZE 4
/* Headers are read and built in a zeroed scratch header of this size, so a
 * format's header record may not be larger. */
#define GU_CHUNK_MAX_HEADER_SIZE 48

/* Row options the framework acts on; the other bits belong to the format. */
#define GU_CHUNK_INFO_OPTION_REWRITE_MASK 0x02UL
#define GU_CHUNK_INFO_OPTION_PAUSE_BEFORE_WRITE_MASK 0x04UL
#define GU_CHUNK_INFO_OPTION_PAUSE_AFTER_WRITE_MASK 0x08UL
#define GU_CHUNK_INFO_OPTION_WRITE_ZEROS_MASK 0x10UL
#define GU_CHUNK_INFO_OPTION_CONTENT_MARGIN_MASK 0x80UL

struct guChunk;

/* The links and file offset that every chunk record begins with; a format's
 * record puts its own header right after them:
 *     typedef struct myChunk { GU_CHUNK_HEAD; myHeader header; ... } myChunk;
 * offset is where the chunk's first header byte was last read or written
 * (-1 for a chunk that has never been in a file).  ownership and self are
 * the framework's: ownership names what it keeps for the chunk (whether it
 * made the record, the file bytes it holds for it), and counts only while
 * self holds the record's own address.  So a record copied by value, or one
 * of stray bytes, has no ownership whatever the word holds, and its
 * ownership word is never followed.  A root starts with both NULL (zeroed)
 * or as its initialiser leaves them, and gets its ownership back to NULL
 * from guFreeChunk. */
struct guChunkOwnership;
#define GU_CHUNK_HEAD                        \
    struct guChunk *parent;                  \
    struct guChunk *child;                   \
    struct guChunk *prev;                    \
    struct guChunk *next;                    \
    long offset;                             \
    struct guChunkOwnership *ownership;      \
    const struct guChunk *self

/* The part of every format header the framework knows: the chunk type,
 * four bytes, zero-padded when shorter and not NUL-terminated. */
typedef struct guChunkHeader {
    char type[GU_CHUNK_TYPE_SIZE];
} guChunkHeader;

typedef struct guChunk {
    GU_CHUNK_HEAD;
    guChunkHeader header; /* the format's header_size bytes begin here */
} guChunk;

#define GU_CHUNK_HEAD_SIZE ((int)offsetof(guChunk, header))

struct guChunkFileSpec;

/* Row callbacks */
typedef long (*guChunkReadFunc)(guChunk *parent, long depth, guChunk *chunk, int flag, FILE *fp);
typedef long (*guChunkWriteFunc)(guChunk *chunk, long depth, int rewrite_flag, int flag, FILE *fp);
typedef int (*guChunkInitFunc)(guChunk *parent, guChunk *chunk, unsigned long options);
typedef int (*guChunkFreeFunc)(guChunk *chunk);
typedef long (*guChunkUpdateContentSizeFunc)(guChunk *chunk);
typedef long (*guChunkCopyFunc)(guChunk *dest, guChunk *src, long depth);

/* A caller's size callback for the creating and updating functions. */
typedef long (*guChunkUpdateFunc)(guChunk *chunk, void *update_data);

/* One row of a format's table of chunk kinds. */
typedef struct guChunkInfo {
    char type[5];        /* type prefix; empty: the padding row */
    char parent_type[5]; /* empty: under any parent; "!TOP": mandatory child of the top level */
    int mandatory;       /* non-zero: visited by the mandatory search; 1: made with its parent */
    unsigned long options;
    int offset;          /* > 0: offset of a guChunk pointer member in the parent's record */
    int size;            /* record size; 0 or less: the description's chunk_size */
    long content_size;   /* content size of a new chunk; 0 or less: from update_content_size_func */
    guChunkReadFunc read_func;
    guChunkWriteFunc write_func;
    guChunkInitFunc init_func;
    guChunkFreeFunc free_func;
    int free_flag;       /* 1: the framework releases the record when the chunk is freed */
    guChunkUpdateContentSizeFunc update_content_size_func;
    guChunkCopyFunc copy_func;
} guChunkInfo;

/* Format callbacks; header arguments point at a header record of the
 * format (a chunk's header or the scratch header). */
typedef long (*guChunkBufferSizeFunc)(void *header);
typedef long (*guChunkGetSizeFunc)(guChunk *chunk);
typedef int (*guChunkSetSizeFunc)(guChunk *chunk, long size);
typedef void (*guChunkSetMarginFunc)(guChunk *chunk, long margin);
typedef long (*guChunkReadHeaderFunc)(guChunk *parent, void *header, int flag, FILE *fp);
typedef long (*guChunkReadHeaderRestFunc)(guChunk *parent, void *chunk_header, void *scratch_header,
                                          unsigned long options, int flag, FILE *fp);
typedef long (*guChunkSkipFunc)(guChunk *parent, void *header, long remain_size, int flag, FILE *fp);
typedef long (*guChunkWriteHeaderFunc)(guChunk *chunk, void *header, int flag, FILE *fp);
typedef long (*guChunkWriteHeaderRestFunc)(guChunk *chunk, void *header, unsigned long options,
                                           int flag, FILE *fp);
typedef long (*guChunkWriteContentRestFunc)(guChunk *chunk, long depth, long remain_size,
                                            int rewrite_flag, int flag, FILE *fp);
typedef long (*guChunkCopyHeaderFunc)(void *dest_header, void *src_header);

/* A format's description for the framework (static data). */
typedef struct guChunkFileSpec {
    int header_size; /* at most GU_CHUNK_MAX_HEADER_SIZE */
    int chunk_size;  /* record size of a chunk without a row or whose row gives none */
    const guChunkInfo *info_list;
    int num_list;
    guChunkInitFunc init_chunk_func;                     /* optional */
    guChunkBufferSizeFunc get_buffer_header_size_func;   /* optional */
    guChunkBufferSizeFunc get_buffer_content_size_func;  /* optional */
    guChunkGetSizeFunc get_header_size_func;             /* required */
    guChunkGetSizeFunc get_content_size_func;            /* required */
    guChunkSetSizeFunc set_content_size_func;            /* required */
    guChunkGetSizeFunc get_content_margin_func;          /* optional, with the setter */
    guChunkSetMarginFunc set_content_margin_func;        /* optional, with the getter */
    guChunkReadHeaderFunc read_header_func;              /* required for reading */
    guChunkReadHeaderRestFunc read_header_rest_func;     /* optional */
    guChunkSkipFunc skip_func;                           /* required for reading */
    guChunkWriteHeaderFunc write_header_func;            /* required for writing */
    guChunkWriteHeaderRestFunc write_header_rest_func;   /* optional */
    guChunkWriteContentRestFunc write_content_rest_func; /* optional */
    guChunkCopyHeaderFunc copy_header_func;              /* optional */
} guChunkFileSpec;

/* look-up */
guChunk *guFindChunk(guChunk *first, const char *type, const char *parent_type);
guChunk *guFindChildChunk(guChunk *chunk, const char *type, const char *parent_type);
const guChunkInfo *guFindChunkInfoTable(const guChunkInfo *info_list, int num_list,
                                        const char *parent_type, const char *type);
const guChunkInfo *guFindChildChunkInfoTable(const guChunkInfo *info_list, int num_list,
                                             const char *parent_type, int *index);
guChunk *guGetLastChildChunk(guChunk *chunk);

/* creation */
guChunk *guCreateChunkFromInfoTable(const guChunkFileSpec *spec, guChunk *parent, guChunk *next,
                                    const guChunkInfo *chunk_info, int propagate_size,
                                    int create_children, guChunkUpdateFunc update_func,
                                    void *update_data);
guChunk *guCreateChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *next,
                       const char *type, int propagate_size, int create_children,
                       guChunkUpdateFunc update_func, void *update_data);
long guCreateChildChunk(const guChunkFileSpec *spec, guChunk *chunk, int propagate_size,
                        int create_children, guChunkUpdateFunc update_func, void *update_data);

/* sizes */
void guPropagateChunkContentSize(const guChunkFileSpec *spec, guChunk *chunk, long size_diff);
int guSetChunkContentSize(const guChunkFileSpec *spec, guChunk *chunk, long size, int propagate_size);
long guUpdateChunkContentSize(const guChunkFileSpec *spec, guChunk *chunk, int propagate_size);
long guUpdateChunk(const guChunkFileSpec *spec, guChunk *chunk, guChunkUpdateFunc update_func,
                   void *update_data);
long guUpdateChildChunk(const guChunkFileSpec *spec, guChunk *chunk, guChunkUpdateFunc update_func,
                        void *update_data);

/* reading, writing, freeing and copying.  A write with rewrite_flag
 * (GU_TRUE: the tree goes back over the stream it was read from) passes over
 * a chunk that starts where it was read only when the stream already holds,
 * there, the bytes the chunk would be written as; every other chunk is
 * written, and so is every chunk of a stream that cannot be read. */
long guReadChunk(const guChunkFileSpec *spec, guChunk *parent, long remain_size, long depth,
                 int flag, FILE *fp);
long guReadChildChunk(const guChunkFileSpec *spec, guChunk *parent, long max_count,
                      long remain_size, long depth, int flag, FILE *fp);
long guWriteChunk(const guChunkFileSpec *spec, guChunk *chunk, long depth, int rewrite_flag,
                  int flag, int *paused, FILE *fp);
long guWriteChildChunk(const guChunkFileSpec *spec, guChunk *parent, long depth, int rewrite_flag,
                       int flag, guChunk **paused_chunk, FILE *fp);
int guFreeChunk(const guChunkFileSpec *spec, guChunk *chunk);
long guCopyChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *chunk, long depth);
long guCopyChildChunk(const guChunkFileSpec *spec, guChunk *parent, guChunk *source, long depth);

#ifdef __cplusplus
}
#endif

#endif
