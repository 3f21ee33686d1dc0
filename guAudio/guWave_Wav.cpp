// RIFF/WAVE header reading: the chunk walk to "fmt " and "data" and the
// format record, in a strict and a lenient form.
#include "guWave_Wav.h"

#include <string.h>

#include "guBase.h"

namespace {

struct FormatLabel {
    int tag;
    const char *label;
};

const FormatLabel gu_wav_format_labels[] = {
    {0, "Microsoft Official Unknown"},
    {1, "Microsoft PCM"},
    {2, "Microsoft ADPCM"},
    {3, "Microsoft IEEE FLOAT"},
    {6, "Microsoft A-law"},
    {7, "Microsoft U-law"},
    {16, "OKI ADPCM format."},
    {21, "Digistd format."},
    {22, "Digifix format."},
};

// RIFF numbers are little-endian whatever the host; these read them
// byte by byte so no swap is ever needed.
bool readLE16(unsigned short *value, FILE *fp)
{
    unsigned char b[2];
    if (fread(b, 1, 2, fp) != 2) return false;
    *value = (unsigned short)(b[0] | (b[1] << 8));
    return true;
}

bool readLE32(unsigned long *value, FILE *fp)
{
    unsigned char b[4];
    if (fread(b, 1, 4, fp) != 4) return false;
    *value = (unsigned long)b[0] | ((unsigned long)b[1] << 8) | ((unsigned long)b[2] << 16) |
             ((unsigned long)b[3] << 24);
    return true;
}

// Passes over up to count bytes; stops early at the end of the file.
// Returns the bytes actually passed over.
long discard(FILE *fp, unsigned long count)
{
    unsigned char buf[4096];
    long total = 0;
    while (count > 0) {
        size_t want = count < sizeof(buf) ? (size_t)count : sizeof(buf);
        size_t got = fread(buf, 1, want, fp);
        total += (long)got;
        count -= got;
        if (got < want) break;
    }
    return total;
}

bool sameId(const char id[4], const char *name) { return memcmp(id, name, 4) == 0; }

}  // namespace

extern "C" {

int guReadRiffFourCC(char id[4], unsigned long *size, FILE *fp)
{
    size_t nread = fread(id, 1, 4, fp);
    if (nread < 4) return 0;
    *size = 0;
    readLE32(size, fp);
    guDebug(100, "guReadRiffFourCC", "fourcc = %c%c%c%c, size = %ld, read_size = %ld\n", id[0],
            id[1], id[2], id[3], (long)*size, (long)nread);
    return 8;
}

const char *guGetWavFormatLabelFromTag(int tag)
{
    for (const FormatLabel &entry : gu_wav_format_labels)
        if ((unsigned)entry.tag == (unsigned)tag) return entry.label;
    return "Unknown";
}

const char *guGetWavFormatLabel(guWavHeader header)
{
    return guGetWavFormatLabelFromTag(header.wFormatTag);
}

long readWaveFormatInfo(unsigned short *format_tag, unsigned short *channels,
                        unsigned long *samples_per_sec, unsigned long *avg_bytes_per_sec,
                        unsigned short *block_align, unsigned short *bits_per_sample, FILE *fp,
                        int read_bits, int strict)
{
    if (!readLE16(format_tag, fp)) {
        guDebug(1, NULL, "wFormatTag not found\n");
        return 0;
    }
    guDebug(1, "readWaveFormatInfo", "wFormatTag = %d, BYTE_ORDER = %d, GU_WAV_NEED_SWAP = %d\n",
            *format_tag, 1234, GU_WAV_NEED_SWAP);
    if (strict && *format_tag != 1 && *format_tag != 6 && *format_tag != 7) {
        guDebug(1, NULL, "%s format is not supported.\n", guGetWavFormatLabelFromTag(*format_tag));
        return 0;
    }
    if (!readLE16(channels, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nChannels failed\n");
        return 0;
    }
    if (!readLE32(samples_per_sec, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nSamplesPerSec failed\n");
        return 0;
    }
    if (!readLE32(avg_bytes_per_sec, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nAvgBytesPerSec failed\n");
        return 0;
    }
    if (!readLE16(block_align, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nBlockAlign failed\n");
        return 0;
    }
    long read_size = 14;
    if (read_bits) {
        if (!readLE16(bits_per_sample, fp)) {
            guDebug(50, "readWaveFormatInfo", "read wBitsPerSample failed\n");
            return 0;
        }
        read_size = 16;
    } else {
        // A header without channels cannot give bits per sample.
        if (*channels == 0) return 0;
        *bits_per_sample = (unsigned short)((unsigned short)(*block_align / *channels) * 8);
    }
    guDebug(50, "readWaveFormatInfo", "done: read_size = %ld\n", read_size);
    return read_size;
}

long readWavHeader(guWavHeader *header, FILE *fp, int strict)
{
    if (header == NULL || fp == NULL) return 0;
    fseek(fp, 0, SEEK_SET);
    if (guReadRiffFourCC(header->riff_id, &header->riff_size, fp) == 0 ||
        !sameId(header->riff_id, "RIFF")) {
        guDebug(1, NULL, "Can't find RIFF chunk.\n");
        return 0;
    }
    if (fread(header->wave_id, 1, 4, fp) != 4 || !sameId(header->wave_id, "WAVE")) {
        guDebug(1, NULL, "Can't find WAVE chunk.\n");
        return 0;
    }
    long counter = 12;
    for (;;) {
        if (fread(header->format_id, 1, 4, fp) != 4) {
            guDebug(1, NULL, "Can't find fmt chunk\n");
            return 0;
        }
        header->format_size = 0;
        readLE32(&header->format_size, fp);
        counter += 8;
        if (sameId(header->format_id, "fmt ")) break;
        counter += discard(fp, header->format_size);
    }
    if (header->format_size < 16) {
        guDebug(1, NULL, "Fmt chunk is too short.\n");
        return 0;
    }
    if (readWaveFormatInfo(&header->wFormatTag, &header->nChannels, &header->nSamplesPerSec,
                           &header->nAvgBytesPerSec, &header->nBlockAlign,
                           &header->wBitsPerSample, fp, 1, strict) == 0) {
        guDebug(10, "readWavHeader", "readWaveFormatInfo failed\n");
        return 0;
    }
    counter += 16;
    if (header->format_size > 16) counter += discard(fp, header->format_size - 16);
    for (;;) {
        if (fread(header->data_id, 1, 4, fp) != 4) {
            guDebug(1, NULL, "Sorry, missing data chunk\n");
            return 0;
        }
        header->data_size = 0;
        readLE32(&header->data_size, fp);
        counter += 8;
        if (sameId(header->data_id, "data")) break;
        counter += discard(fp, header->data_size);
    }
    guDebug(10, "readWavHeader", "%s format, %d channel, %ld samp/sec\n",
            guGetWavFormatLabel(*header), header->nChannels, (long)header->nSamplesPerSec);
    guDebug(10, "readWavHeader", "%ld byte/sec, %d block align, %d bits/samp, %u data bytes\n",
            (long)header->nAvgBytesPerSec, header->nBlockAlign, header->wBitsPerSample,
            (unsigned)header->data_size);
    guDebug(10, "readWavHeader", "header size = %ld\n", counter);
    return counter;
}

long guReadWavHeader(guWavHeader *header, FILE *fp) { return readWavHeader(header, fp, 1); }

long guParseWavHeader(guWavHeader *header, FILE *fp) { return readWavHeader(header, fp, 0); }

}  // extern "C"
