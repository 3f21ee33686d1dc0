/* MPEG audio decoder wrapper: frame-header search, the Xing VBR header,
 * engine selection and frame-by-frame decoding.  The frame-header and
 * stream records are shared with the encoder wrapper. */
#ifndef MPEGDECODE_H
#define MPEGDECODE_H

#include "mpegDecEngine.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One MPEG audio frame header. */
typedef struct mpegHeader {
    int version;      /* 1 MPEG-1, 0 MPEG-2, 2 MPEG-2.5 */
    int layer;        /* as coded: 1 Layer III, 2 Layer II, 3 Layer I */
    int prot;         /* protection bit as coded (1 = no CRC); encoding: the CRC switch */
    long bit_rate;    /* bit/s */
    long samp_rate;   /* Hz */
    int pad;
    int private_bit;
    int mode;         /* 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel */
    int mode_ext;
    int copyright;
    int original;
    int emphasis;
} mpegHeader;

/* A decoded or encoded stream, for sizing the plug-in's buffers. */
typedef struct mpegInfo {
    int num_channel;
    int samp_bit;
    long bit_rate;
    long samp_rate;
    long max_frame_size;
    long max_output_size;
    long data_offset;
} mpegInfo;

/* mpegDecodeOption.mask bits */
#define GU_MPEG_DECODE8_FLAG_MASK 0x02
#define GU_MPEG_DECODE8_CODE_MASK 0x04
#define GU_MPEG_CONVERT_CODE_MASK 0x08
#define GU_MPEG_REDUCTION_CODE_MASK 0x10
#define GU_MPEG_FREQ_LIMIT_MASK 0x20

/* The decoder options a host exchanges under "mpeg_decode_option". */
typedef struct mpegDecodeOption {
    long mask;           /* fields to apply, GU_MPEG_*_MASK */
    int decode8_flag;    /* nonzero: the 8-kHz variant */
    int decode8_code;    /* 8-kHz output: 1 16-bit linear, 2 8-bit unsigned, 3 mu-law */
    int convert_code;    /* 0 as coded, 1 mono mix, 2 left, 3 right; plus 8: 8-bit output */
    int reduction_code;  /* 0 full, 1 half, 2 quarter rate */
    long freq_limit;     /* highest frequency decoded, Hz */
} mpegDecodeOption;

#ifdef __cplusplus
/* Hosts hand this record over by pointer: its layout is fixed. */
static_assert(sizeof(mpegDecodeOption) == 32, "mpegDecodeOption size");
static_assert(offsetof(mpegDecodeOption, decode8_flag) == 8, "decode8_flag offset");
static_assert(offsetof(mpegDecodeOption, decode8_code) == 12, "decode8_code offset");
static_assert(offsetof(mpegDecodeOption, convert_code) == 16, "convert_code offset");
static_assert(offsetof(mpegDecodeOption, reduction_code) == 20, "reduction_code offset");
static_assert(offsetof(mpegDecodeOption, freq_limit) == 24, "freq_limit offset");
#endif

/* The wrapper's state for one stream after another. */
typedef struct mpegDecoder {
    int decode8_flag;
    int decode8_code;
    int convert_code;
    int reduction_code;
    long freq_limit;
    int integer_flag;        /* never set: the integer decoder is not selected */
    int engine_convert;      /* convert code handed to the engine for this stream */
    long frame_size;         /* first frame's bytes without its padding slot */
    long output_size;        /* output bytes one frame gives */
    long buf_offset;         /* first frame's offset in the searched buffer */
    long frame_count;        /* frames decoded or skipped since creation or reset */
    mpegAudioHead head;      /* the stream's first frame header */
    int xhead_flag;          /* 1: the first frame carries a Xing header */
    int xing_mpeg1;
    int xing_samp_rate;
    int xing_flags;
    int xing_frames;
    int xing_bytes;
    int xing_vbr_scale;
    unsigned char *toc;      /* xing_toc when the Xing header has a table, else NULL */
    /* the options the stream was set up with, for restarts */
    int setup_reduction_code;
    long setup_freq_limit;
} mpegDecoder;

/* One engine variant's operations. */
typedef mpegAudioOps mpeg_audio_entry;

/* Process-wide: the engine's four entries (floating point, 8 kHz, integer,
 * 8 kHz again), the one the last mpegDecodeHeader selected (NULL before),
 * and the table of contents of the last Xing header read. */
extern const mpeg_audio_entry mpeg_audio_table[4];
extern const mpeg_audio_entry *mpeg_audio;
extern unsigned char xing_toc[100];

mpegDecoder *mpegOpenDecoder(void);
int mpegCloseDecoder(mpegDecoder *decoder);
int mpegSetDecodeOption(mpegDecoder *decoder, const mpegDecodeOption *option);
int mpegGetDecodeOption(mpegDecoder *decoder, mpegDecodeOption *option);
int mpegDecodeHeader(mpegDecoder *decoder, mpegHeader *header, const unsigned char *buf,
                     long *len);
int mpegGetDecodeInfo(mpegDecoder *decoder, const mpegHeader *header, mpegInfo *info);
/* *nin: the bytes held from in onward; receives the bytes the frame took.
 * A result of 0 or less is a failure: then *nin is 0 without a valid frame
 * header, above the bytes held for a frame not held in full (the bytes it
 * needs; nothing past those held is read), else the failed frame's length. */
long mpegDecodeFrame(mpegDecoder *decoder, const mpegHeader *header, const unsigned char *in,
                     long *nin, void *out);
/* *nin: the bytes held from in onward; receives the frame's length. A frame
 * not held in full gives 0 with *nin set to the bytes it needs.  Else the
 * result is the output bytes the frame stands for (mpegDecodeCountFrame),
 * and the frame counts as handled. */
long mpegDecodeSkipFrame(mpegDecoder *decoder, const mpegHeader *header,
                         const unsigned char *in, long *nin);
/* Counts a frame the caller measured as skipped (what mpegDecodeSkipFrame
 * does after measuring): the output bytes it stands for, which with the
 * 8-kHz variant depend on the frame's place in the stream; -1 when no
 * engine entry is selected. */
long mpegDecodeCountFrame(mpegDecoder *decoder);
int mpegDecodeReset(mpegDecoder *decoder);
int decodeHeaderMain(mpegAudioHead *head, const unsigned char *buf, long *len, long *buf_offset,
                     int *bit_rate);

#ifdef __cplusplus
}
#endif

#endif
