/* The MPEG-1 Layer III encoding engine: one process-wide stream, fed one
 * frame of 16-bit values at a time, built on libmp3lame. */
#ifndef MPEGENCENGINE_H
#define MPEGENCENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Positions in the 8-int initialisation block handed to codecInit. */
#define GU_CODEC_FREQUENCY 0 /* Hz: 32000, 44100 or 48000 */
#define GU_CODEC_MODE 1      /* 0 stereo, 3 single channel */
#define GU_CODEC_BITRATE 2   /* kbit/s */
#define GU_CODEC_EMPHASIS 3  /* 0 to 3 */
#define GU_CODEC_PRIVATE 4   /* private bit */
#define GU_CODEC_CRC 5       /* nonzero: every frame carries a CRC */
#define GU_CODEC_COPYRIGHT 6 /* copyright bit */
#define GU_CODEC_ORIGINAL 7  /* original bit */
#define GU_CODEC_PARAMS 8

/* The engine's answer to codecInit. */
typedef struct codecInitOut {
    int nSamples;   /* 16-bit values of all channels that one frame takes */
    int bufferSize; /* the most bytes one codecEncodeChunk call returns */
} codecInitOut;

/* Starts a new stream (ending any earlier one); NULL when the block asks
 * for what MPEG-1 Layer III cannot carry.  The answer stays valid until
 * the next codecInit. */
const codecInitOut *codecInit(const int *params);

/* Encodes nSamples values (channels interleaved, at most one frame, a
 * shorter last chunk as it is) into out, which holds bufferSize bytes;
 * returns the bytes written, 0 or more; bytes beyond bufferSize wait for
 * the next call.  The values come in negated, as the encoding plug-in
 * hands them over.  Values beyond one frame, and half a sample frame at
 * the end, are not encoded (a debug line says so). */
long codecEncodeChunk(long nSamples, const short *in, char *out);

/* Ends the stream: everything the engine still holds goes to out, which
 * holds 4 x bufferSize bytes; returns the bytes written. */
long codecExit(char *out);

/* 1 when the stream begun by the last codecInit lost encoded output (bytes
 * beyond what the engine holds or its flush room takes, or a failed
 * libmp3lame call), also after codecExit; else 0. */
int codecLostOutput(void);

#ifdef __cplusplus
}
#endif

#endif
