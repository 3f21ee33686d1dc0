/* AVI files (RIFF form "AVI "): the main header, one stream description
 * per "strl" list with its format and OpenDML index chunk, per-stream
 * standard indexes and an idx1-form index of all chunks, and the seek to a
 * stream's chunk.  Numbers are little-endian in the file; the 32-bit ones
 * are held in unsigned 64-bit words. */
#ifndef GUWAVE_WAV_AVI_H
#define GUWAVE_WAV_AVI_H

#include <stdio.h>

#include "guBase_file.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct guAviHeader {
    char riff_id[4];
    unsigned long riff_size;
    char form_id[4];
    char list_id[4];
    unsigned long list_size; /* of the "hdrl" list */
    char list_type[4];
    char avih_id[4];
    unsigned long avih_size;
    unsigned long dwMicroSecPerFrame;
    unsigned long dwMaxBytesPerSec;
    unsigned long dwPaddingGranularity;
    unsigned long dwFlags;
    unsigned long dwTotalFrames;
    unsigned long dwInitialFrames;
    unsigned long dwStreams;
    unsigned long dwSuggestedBufferSize;
    unsigned long dwWidth;
    unsigned long dwHeight;
    unsigned long dwReserved[4];
} guAviHeader;

/* An entry of a super index: where a standard index chunk lies. */
typedef struct guAviSuperIndexEntry {
    guC64 qwOffset; /* as stored */
    unsigned long dwSize;
    unsigned long dwDuration;
} guAviSuperIndexEntry;

/* An entry of a standard index: bit 31 of dwSize set = no key frame. */
typedef struct guAviStdIndexEntry {
    unsigned long dwOffset; /* of the contents, from qwBaseOffset */
    unsigned long dwSize;
} guAviStdIndexEntry;

#define GU_AVI_INDEX_OF_INDEXES 0
#define GU_AVI_INDEX_OF_CHUNKS 1
#define GU_AVI_NOT_KEY_FRAME 0x80000000UL

/* The entries of an index chunk, of the kind its bIndexType names. */
typedef union guAviIndexEntries {
    guAviSuperIndexEntry *super_index;
    guAviStdIndexEntry *std_index;
    void *any;
} guAviIndexEntries;

typedef struct guAviIndexChunk {
    char fcc[4]; /* "indx" or "ix..", emptied when none was found */
    unsigned long cb;
    unsigned short wLongsPerEntry;
    unsigned char bIndexSubType;
    unsigned char bIndexType;
    unsigned long nEntriesInUse;
    char dwChunkId[4];
    guC64 qwBaseOffset; /* as stored */
    unsigned long dwReserved;
    guAviIndexEntries aIndex; /* nEntriesInUse entries, or NULL */
} guAviIndexChunk;

typedef struct guAviAudioFormat {
    unsigned short wFormatTag;
    unsigned short nChannels;
    unsigned long nSamplesPerSec;
    unsigned long nAvgBytesPerSec;
    unsigned short nBlockAlign;
    unsigned short wBitsPerSample;
    unsigned short cbSize;
} guAviAudioFormat;

typedef struct guAviVideoFormat {
    unsigned long biSize;
    long biWidth;
    long biHeight;
    unsigned short biPlanes;
    unsigned short biBitCount;
    unsigned long biCompression;
    unsigned long biSizeImage;
    long biXPelsPerMeter;
    long biYPelsPerMeter;
    unsigned long biClrUsed;
    unsigned long biClrImportant;
} guAviVideoFormat;

typedef struct guAviDVInfo {
    unsigned long dwDVAAuxSrc;
    unsigned long dwDVAAuxCtl;
    unsigned long dwDVAAuxSrc1;
    unsigned long dwDVAAuxCtl1;
    unsigned long dwDVVAuxSrc;
    unsigned long dwDVVAuxCtl;
} guAviDVInfo;

typedef union guAviStreamFormat {
    guAviAudioFormat audio;
    guAviVideoFormat video;
    guAviDVInfo dv;
} guAviStreamFormat;

typedef struct guAviStreamInfo {
    char strl_id[4];
    unsigned long strl_size;
    char strl_type[4];
    char strh_id[4];
    unsigned long strh_size;
    char fccType[4];
    char fccHandler[4];
    unsigned long dwFlags;
    unsigned short wPriority;
    unsigned short wLanguage;
    unsigned long dwInitialFrames;
    unsigned long dwScale;
    unsigned long dwRate;
    unsigned long dwStart;
    unsigned long dwLength;
    unsigned long dwSuggestedBufferSize;
    unsigned long dwQuality;
    unsigned long dwSampleSize;
    short rcFrame[4]; /* left, top, right, bottom */
    char strf_id[4];
    unsigned long strf_size;
    guAviStreamFormat format; /* "vids" and "auds" streams; zero otherwise */
    guAviIndexChunk index_chunk;
    unsigned long num_std_index;
    guAviIndexChunk *std_index_list;
} guAviStreamInfo;

typedef struct guAviOldIndexEntry {
    char ckid[4];
    unsigned long dwFlags; /* 0x10: key frame */
    unsigned long dwChunkOffset;
    unsigned long dwChunkLength;
} guAviOldIndexEntry;

#define GU_AVI_KEY_FRAME_FLAG 0x10UL

typedef struct guAviOldIndex {
    char fcc[4]; /* "idx1" */
    unsigned long size; /* 16 bytes per entry */
    guAviOldIndexEntry *aIndex; /* released by the caller with _xguFree */
} guAviOldIndex;

/* From offset 0 to the first "strl" list: 88, or 0. */
int guReadAviHeader(guAviHeader *header, FILE *fp);
/* dwStreams records from the current position (released with
 * guFreeAviStreamInfos), or NULL. */
guAviStreamInfo *guReadAviStreamInfos(guAviHeader *header, FILE *fp);
/* Bytes of the "strf" body consumed, 0 on failure. */
long guReadAviStreamAudioFormat(guAviStreamInfo *stream, guAviAudioFormat *format, FILE *fp);
long guReadAviStreamVideoFormat(guAviStreamInfo *stream, guAviVideoFormat *format, FILE *fp);
int guReadAviStreamDVInfo(guAviStreamInfo *stream, guAviDVInfo *info, FILE *fp);
/* An index chunk within remain_size bytes, chunks of other ids passed
 * over: the bytes consumed, 0 on failure, for 8 bytes or less, or for
 * entries that do not fit the chunk, the remain size or the file. */
long guReadAviIndexChunk(long remain_size, guAviIndexChunk *chunk, FILE *fp);
int _guFreeAviIndexChunk(guAviIndexChunk *chunk);
int guIsAviStreamValid(guAviStreamInfo *stream);
int guIsAviStreamVideo(guAviStreamInfo *stream);
int guIsAviStreamAudio(guAviStreamInfo *stream);
int guIsAviStreamIAVS(guAviStreamInfo *stream);
int guIsAviStreamSubtitle(guAviStreamInfo *stream);
int guFreeAviStreamInfo(guAviStreamInfo *stream);
int guFreeAviStreamInfos(guAviHeader *header, guAviStreamInfo *streams);

/* Every stream's standard indexes (from OpenDML index chunks, else from
 * idx1) and the idx1-form index of all: the entries in the standard
 * indexes, 0 when there is none.  old_index->aIndex may be set even then. */
long guReadAviStdIndex(guAviHeader *header, guAviStreamInfo *streams, guAviOldIndex *old_index,
                       FILE *fp);
/* Leaves the stream at the id of the entry's data chunk: 0, the failing
 * seek's result, or -1 for a NULL index or stream or no such entry. */
int guSeekAviChunkByStdIndex(guAviIndexChunk *std_index, long entry, FILE *fp);

#ifdef __cplusplus
}
#endif

#endif
