/* MPEG audio decoder wrapper: frame-header search, the Xing VBR header,
 * engine selection and frame-by-frame decoding.  The frame-header and
 * stream records are shared with the encoder wrapper. */
#ifndef MPEGDECODE_H
#define MPEGDECODE_H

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

#ifdef __cplusplus
}
#endif

#endif
