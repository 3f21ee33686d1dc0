/* RIFF/WAVE files: the parsed header record, the strict reader (PCM,
 * A-law, u-law) and the lenient one that takes any format tag, the
 * canonical 44-byte header, format labels, wave-info records from and to
 * headers, and sample data by width and format. */
#ifndef GUWAVE_WAV_H
#define GUWAVE_WAV_H

#include <stdio.h>

#include "guWave.h"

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

/* WAVE_FORMAT_EXTENSIBLE: a "fmt " chunk of 40 bytes or more whose
 * sub-format GUID is the standard one is reported by its sub-format's tag
 * (PCM, A-law, u-law and so on); any other GUID keeps this tag. */
#define GU_WAVE_FORMAT_EXTENSIBLE 0xFFFE

int guReadRiffFourCC(char id[4], unsigned long *size, FILE *fp);
const char *guGetWavFormatLabelFromTag(int tag);
const char *guGetWavFormatLabel(guWavHeader header);
/* 1 for NULL, "" and "Microsoft PCM"; else the tag of the label (any
 * case), 0 when none matches. */
int guGetWavFormatTag(const char *label);

/* Both give the offset of the sample data (the stream is left there), or
 * 0 on failure.  A chunk of odd size is followed by its pad byte. */
long guReadWavHeader(guWavHeader *header, FILE *fp);
long guParseWavHeader(guWavHeader *header, FILE *fp);
long readWavHeader(guWavHeader *header, FILE *fp, int strict);
long readWaveFormatInfo(unsigned short *format_tag, unsigned short *channels,
                        unsigned long *samples_per_sec, unsigned long *avg_bytes_per_sec,
                        unsigned short *block_align, unsigned short *bits_per_sample, FILE *fp,
                        int read_bits, int strict);

/* The canonical header for length frames; only the format tag (1, 6 or
 * 7), channels, rate and bits of header are used.  Its RIFF size counts
 * the pad byte that odd data needs, which the caller writes after the
 * samples.  44, or 0 when refused (a number beyond its 32-bit field
 * included) or when the stream does not take the bytes. */
long guWriteWavHeader(long length, FILE *fp, guWavHeader header);
int guIsWavFile(const char *path);

/* 1 after filling info from a strict read (info untouched otherwise). */
int guReadWavInfo(guWaveInfo *info, FILE *fp);
/* 1 after writing the header info describes, its label normalised. */
int guWriteWavInfo(guWaveInfo *info, FILE *fp);
/* Sample values (frames times channels) of the element the info's width
 * and label ask for: 16-bit linear for 8-bit PCM, A-law and u-law and for
 * 16 bits, long for 24 and 32 bits, double for IEEE float; -1 for any
 * other width or format, or a NULL info or stream. */
long _guReadWavData(guWaveInfo *info, void *data, long length, FILE *fp);
long _guWriteWavData(guWaveInfo *info, const void *data, long length, FILE *fp);

#ifdef __cplusplus
}
#endif

#endif
