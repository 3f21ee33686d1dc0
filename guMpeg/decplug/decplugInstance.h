/* The input plug-in's per-stream state; the host holds it only as an
 * opaque pointer. */
#ifndef DECPLUGINSTANCE_H
#define DECPLUGINSTANCE_H

#include <stdio.h>

#include "guID3.h"
#include "mpegCodec.h"
#include "mpegDecode.h"

#define GU_MPEG_SEARCH_WINDOW 1024
/* Bytes of the open file's stream buffer. */
#define GU_MPEG_STREAM_BUFFER 65536
/* Bytes of the buffer the frame search reads the file through, and the
 * most it grows to over a long stretch without frames. */
#define GU_MPEG_SCAN_BUFFER 32768
#define GU_MPEG_SCAN_BUFFER_MAX 1048576
/* Room i_buf has beyond i_buf_size, so that the carried bytes of a block
 * mostly stay where they are instead of moving to the front. */
#define GU_MPEG_CARRY_ROOM 65536

typedef struct guMpegInputInstance {
    int file_type;
    mpegID3Tag id3_tag;
    FILE *fp;
    mpegDecoder *decode;
    mpegHeader header;
    mpegInfo info;
    guID3Header id3_header;
    long id3_header_size;
    long skip_header_len;
    long h_buf_len;
    unsigned char h_buf[GU_MPEG_SEARCH_WINDOW];
    long current_pos;
    long current_frame;
    long total_length;
    long frames_per_block;
    long nframe;
    long r_offset;
    long o_offset;
    long i_buf_len;
    long o_buf_len;
    unsigned char *i_buf;
    unsigned char *o_buf;
    /* Bytes i_buf can hold: at least i_buf_len, and four of the largest
     * frames the stream's version, layer and rate allow, so a frame of a
     * variable-bit-rate stream larger than the first still fits a block. */
    long i_buf_size;
    /* Output bytes a skipped frame stands for: output_size of the decoder,
     * counted at the stream's real sample width. */
    long skip_output_size;
    /* The open file's stream buffer, GU_MPEG_STREAM_BUFFER bytes; NULL
     * when the C library's own is used. */
    char *stream_buf;
    /* Where in i_buf the r_offset carried bytes begin: the next block
     * starts there, at most GU_MPEG_CARRY_ROOM bytes in. */
    long i_start;
    /* The frame search's buffer while a file is open, scan_buf_size bytes:
     * GU_MPEG_SCAN_BUFFER, more after a long stretch without frames. */
    unsigned char *scan_buf;
    long scan_buf_size;
    /* Sample values delivered since the last open, seek or stop that do
     * not yet make a whole sample frame of current_pos. */
    long pos_rest;
    /* 1 when the last block read reached the end of the file. */
    int at_eof;
    /* Where in o_buf the o_offset bytes not yet delivered begin: what a
     * read had no room for stays where it was decoded. */
    long o_start;
    /* File offset where the stream ends, the end of the "data" chunk of a
     * RIFF file (when it lies within the file); 0: the end of the file. */
    long stream_end;
} guMpegInputInstance;

#endif
