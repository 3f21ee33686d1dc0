/* MPEG encoder wrapper: turns a frame header into the encoding engine's
 * set-up, reports the stream's sizes and encodes frame by frame. */
#ifndef MPEGENCODE_H
#define MPEGENCODE_H

#include "mpegDecode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One encoding stream's wrapper state. */
typedef struct mpegEncoder {
    /* the engine's initialisation block: frequency (Hz), mode (0 stereo,
     * 3 single channel), bit rate (kbit/s), emphasis, private bit, crc
     * switch, copyright bit, original bit */
    int params[8];
    int initialised; /* 1 once mpegGetEncodeInfo has set the engine up */
} mpegEncoder;

mpegEncoder *mpegOpenEncoder(void);
int mpegCloseEncoder(mpegEncoder *encoder);
/* The encoder takes no options: the set stores nothing, the get reports
 * an empty mask in the record's first long. */
int mpegSetEncodeOption(mpegEncoder *encoder, void *option);
int mpegGetEncodeOption(mpegEncoder *encoder, void *option);
/* Normalises the header's mode, checks its rate, sets the engine up and
 * fills info; 1, or 0 on a NULL argument or a rate the engine lacks. */
int mpegGetEncodeInfo(mpegEncoder *encoder, mpegHeader *header, mpegInfo *info);
/* Encodes the *nin bytes of 16-bit values at in (one frame or the last,
 * shorter one) into out (max_output_size bytes); returns the bytes
 * written, or -1 on a NULL argument or *nin of 0 or less. */
long mpegEncodeFrame(mpegEncoder *encoder, const mpegHeader *header, const short *in, long *nin,
                     char *out);
/* Ends the stream into out (4 x max_output_size bytes); returns the bytes
 * written, or -1 on a NULL argument. */
long mpegEncodeLastFrame(mpegEncoder *encoder, const mpegHeader *header, char *out);
/* 1 when the engine lost encoded output of the stream (frames are missing
 * from what it handed out), also after mpegEncodeLastFrame; else 0. */
int mpegEncodeOutputLost(mpegEncoder *encoder);
int mpegEncodeTag(mpegEncoder *encoder);
int mpegEncodeReset(mpegEncoder *encoder);

#ifdef __cplusplus
}
#endif

#endif
