/* RIFF/WAVE headers: the parsed header record, the strict reader (PCM,
 * A-law, u-law) and the lenient one that takes any format tag. */
#ifndef GUWAVE_WAV_H
#define GUWAVE_WAV_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GU_WAV_NEED_SWAP 0

/* Numbers are held as read from the file (little-endian there); the
 * 32-bit ones in unsigned 64-bit words. */
typedef struct guWavHeader {
    char riff_id[4];
    unsigned long riff_size;
    char wave_id[4];
    char format_id[4];
    unsigned long format_size;
    unsigned short wFormatTag;
    unsigned short nChannels;
    unsigned long nSamplesPerSec;
    unsigned long nAvgBytesPerSec;
    unsigned short nBlockAlign;
    unsigned short wBitsPerSample;
    char data_id[4];
    unsigned long data_size;
} guWavHeader;

int guReadRiffFourCC(char id[4], unsigned long *size, FILE *fp);
const char *guGetWavFormatLabelFromTag(int tag);
const char *guGetWavFormatLabel(guWavHeader header);

/* Both give the offset of the sample data (the stream is left there), or
 * 0 on failure. */
long guReadWavHeader(guWavHeader *header, FILE *fp);
long guParseWavHeader(guWavHeader *header, FILE *fp);
long readWavHeader(guWavHeader *header, FILE *fp, int strict);
long readWaveFormatInfo(unsigned short *format_tag, unsigned short *channels,
                        unsigned long *samples_per_sec, unsigned long *avg_bytes_per_sec,
                        unsigned short *block_align, unsigned short *bits_per_sample, FILE *fp,
                        int read_bits, int strict);

#ifdef __cplusplus
}
#endif

#endif
