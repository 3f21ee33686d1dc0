/* The output plug-in's per-stream state: the settings the host makes before
 * open, the open file, the encoder and the sample and frame buffers. */
#ifndef ENCPLUG_INSTANCE_H
#define ENCPLUG_INSTANCE_H

#include <stdio.h>

#include "guID3.h"
#include "mpegCodec.h"
#include "mpegDecode.h"
#include "mpegEncode.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GU_MPEG_OUTPUT_FILENAME_SIZE 256

typedef struct guMpegOutputInstance {
    int file_type;
    mpegID3Tag id3_tag;        /* appended at close when no ID3v2 tag was built */
    guID3Header id3_header;    /* written at open when id3_header_size is above 0 */
    long id3_header_size;
    long bit_rate;             /* kbit/s */
    int crc;
    int copyright;
    int copy;
    FILE *fp;
    mpegEncoder *encode;
    mpegHeader header;
    mpegInfo info;
    long current_pos;          /* samples per channel handed to the encoder */
    long frames_per_block;
    long nframe;               /* input bytes of one frame */
    long r_offset;             /* input bytes waiting at the front of i_buf */
    long i_buf_len;
    long o_buf_len;
    short *i_buf;
    char *o_buf;
    char filename[GU_MPEG_OUTPUT_FILENAME_SIZE];
    /* The whole path when it does not fit filename, else NULL. */
    char *long_filename;
    /* Set when a write of the open stream stored fewer bytes than given:
     * frames were lost, so close reports failure. */
    int write_failed;
} guMpegOutputInstance;

#ifdef __cplusplus
}
#endif

#endif
