/* MPEG audio decoding engine: frame-header parsing and the decoder variants
 * (full-rate floating point, 8-kHz output) the MPEG layer's wrapper drives.
 * The codec library behind it never shows in this header. */
#ifndef MPEGDECENGINE_H
#define MPEGDECENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

/* One parsed 4-byte frame header, fields as coded. */
typedef struct mpegAudioHead {
    int sync;         /* 1 for the 12-bit sync 0xFFF, 2 for the MPEG-2.5 sync 0xFFE */
    int id;           /* 1 MPEG-1, 0 MPEG-2 (and MPEG-2.5) */
    int option;       /* layer code: 1 Layer III, 2 Layer II, 3 Layer I */
    int prot;         /* 1 = no CRC */
    int br_index;
    int sr_index;
    int pad;
    int private_bit;
    int mode;         /* 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel */
    int mode_ext;
    int copyright;
    int original;
    int emphasis;
} mpegAudioHead;

/* The stream the engine was set up for last. */
typedef struct mpegAudioInfo {
    int channels;     /* channels of the output */
    int outvalues;    /* most sample values one frame gives, all channels */
    long samprate;    /* output rate in Hz */
    int bits;         /* 16 or 8 */
    int framebytes;   /* the first frame's bytes without its padding slot */
    int type;         /* output code: 1 16-bit linear, 2 8-bit unsigned, 3 mu-law */
} mpegAudioInfo;

/* What one decode call took and gave. */
typedef struct mpegAudioInOut {
    long in_bytes;    /* input bytes of the frame */
    long out_bytes;   /* output bytes written; 0 or less: failure */
} mpegAudioInOut;

/* One decoder variant. */
typedef struct mpegAudioOps {
    int (*decode_init)(const mpegAudioHead *head, int framebytes, int reduction_code,
                       int transform_code, int convert_code, long freq_limit);
    void (*decode_info)(mpegAudioInfo *info);
    /* in holds nin bytes; a frame longer than that is refused with in_bytes
     * its length, only its header read.  A frame the codec cannot decode
     * comes out as a frame of silence, so every frame gives its count. */
    mpegAudioInOut (*decode)(const unsigned char *in, long nin, void *out);
    /* The output bytes the next frame stands for, which then counts as
     * handled without being decoded (what decode would have written). */
    long (*skip)(void);
} mpegAudioOps;

/* Parses the header at frame (n bytes held): the frame's bytes without the
 * padding slot, 0 for an invalid header; the bit rate in bit/s. */
int head_info2(const unsigned char *frame, long n, mpegAudioHead *head, int *bit_rate);

/* The one frame-length rule: the frame's bytes with its padding slot (4
 * bytes in Layer I, 1 in Layers II and III) from head_info2's result. */
long head_frame_length(const mpegAudioHead *head, int framebytes);

/* The one same-stream check: frames of one stream agree in version, layer
 * and sampling rate. */
int head_same_stream(const mpegAudioHead *a, const mpegAudioHead *b);

/* Frame lengths of one stream by bit-rate index and padding bit, made from
 * the one frame-length rule and the one same-stream check for a long walk
 * over the stream's frames: a header word (its four bytes, first byte
 * highest) whose bits under key_mask equal key is a frame of the stream
 * exactly when length[padding bit][bit-rate index] is not 0, and that is
 * the frame's bytes with its padding slot.  Any other word is left to the
 * rule itself. */
typedef struct mpegStreamLengths {
    unsigned long key_mask;
    unsigned long key;
    long length[2][16];
} mpegStreamLengths;

void head_stream_lengths(const mpegAudioHead *stream, mpegStreamLengths *table);

/* Looks for the first candidate sync at an even offset of buf (n bytes); when
 * one is found *search_forward is its offset and the result is head_info2's
 * there; without a candidate the result is 0 and *search_forward untouched. */
int head_info3(const unsigned char *buf, long n, mpegAudioHead *head, int *bit_rate,
               int *search_forward);

/* Floating-point decoder: reduction code 0-2 (full, half, quarter rate),
 * convert code 0-3 (as coded, mono mix, left, right) plus 8 for 8-bit
 * unsigned output. */
int audio_decode_init(const mpegAudioHead *head, int framebytes, int reduction_code,
                      int transform_code, int convert_code, long freq_limit);
void audio_decode_info(mpegAudioInfo *info);
mpegAudioInOut audio_decode(const unsigned char *in, long nin, void *out);
long audio_decode_skip(void);

/* 8-kHz variant: convert code = output code (1 16-bit, 2 8-bit unsigned,
 * 3 mu-law) x 4 + channel code 0-3; refuses MPEG-2.5. */
int audio_decode8_init(const mpegAudioHead *head, int framebytes, int reduction_code,
                       int transform_code, int convert_code, long freq_limit);
void audio_decode8_info(mpegAudioInfo *info);
mpegAudioInOut audio_decode8(const unsigned char *in, long nin, void *out);
long audio_decode8_skip(void);

#ifdef __cplusplus
}
#endif

#endif
