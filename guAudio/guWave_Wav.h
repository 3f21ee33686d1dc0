/* RIFF/WAVE files: the parsed header record, the strict reader (PCM,
 * A-law, u-law) and the lenient one that takes any format tag, the
 * canonical 44-byte header, format labels, wave-info records from and to
 * headers, sample data by width and format, and song info in LIST/INFO
 * chunks. */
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
 * 7), channels, rate and bits of header are used.  The RIFF size is
 * data + 36, plus the pad byte after odd data where the file holds it: a
 * header rewritten after its samples writes that byte when the file ends
 * with them.  The stream is left after the header.  44, or 0 when refused
 * (a number beyond its 32-bit field included) or when the stream does not
 * take the bytes. */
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

/* ---- song info in a LIST/INFO chunk (texts stored in Shift_JIS) ----
 * The mask of the fields that have an INFO item: 0xff6. */
int guGetWavSongInfoMask(void);
/* The lenient header read (guParseWavHeader) that also reads the first
 * LIST/INFO chunk it passes on its way to the samples, where ffmpeg writes
 * one (on a pipe too): then info is rewritten and *found (when not NULL)
 * is 1, else info is untouched and *found 0.  The data offset, 0 on
 * failure. */
long guParseWavHeaderSongInfo(guWavHeader *header, guSongInfo *info, int *found, FILE *fp);
/* 1 when a LIST/INFO chunk was found and read (info rewritten, track 1),
 * 0 otherwise (info untouched).  At position 0 the whole file is searched
 * (the chunks before the samples first), else from the position on.  The
 * first list found is read: the writers below leave no other. */
int guGetWavSongInfo(guSongInfo *info, FILE *fp);
/* The chunks from the position on (after the samples of a pipe): pads and
 * chunks passed over by reading where the stream cannot seek.  An id is
 * four printable characters; other bytes where one should begin (the pad
 * after an odd size, whether written or not) are stepped over one by one. */
int guFindWavSongInfo(guSongInfo *info, FILE *fp);
/* The chunks before the samples, then those after the sample data the
 * wave info describes. */
int guReadWavSongInfo(guWaveInfo *wave_info, guSongInfo *info, FILE *fp);
/* Writes a LIST/INFO chunk at the position (the end of the file when it is
 * 0) on a word boundary, sets the RIFF size to end there and cuts the file
 * behind it.  A LIST/INFO chunk before it (ffmpeg's, before the samples)
 * becomes a JUNK chunk of the same size, so that this library, ffprobe and
 * libsndfile all read the new one alone.  1, or 0 for an empty mask, a
 * failed write or seek, or a RIFF size beyond 32 bits.  The stream must be
 * open for update. */
int guAddWavSongInfo(guSongInfo *info, FILE *fp);
int guWriteWavSongInfo(guWaveInfo *wave_info, guSongInfo *info, FILE *fp);
/* One item of size bytes into its 128-byte field (at most 127 characters,
 * up to the first NUL) with bit set in *mask; the bytes beyond the read
 * buffer are passed over.  The bytes consumed, 0 or less when none. */
long readTextInfo(long size, char *field, unsigned long bit, unsigned long *mask, FILE *fp);
/* One item and its pad byte; the bytes written, 0 for an empty text or a
 * failed write. */
unsigned long writeTextInfo(const char *id, const char *text, FILE *fp);

#ifdef __cplusplus
}
#endif

#endif
