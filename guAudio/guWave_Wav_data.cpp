// WAV files through wave-info records: the info of a strict header read,
// the header an info describes, and the sample data by width and format.
#include <string.h>

#include "guBase.h"
#include "guBase_number.h"
#include "guWave_Wav.h"

namespace {

// strncpy leaves a text that fills its room unterminated, so the last byte is set by hand. size
// must be at least 1.
void copyText(char *dst, size_t size, const char *src)
{
    strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}

// Both callers get here only once the header has been read or written, so a failure leaves the
// record as it was. The label stored in file_desc is what isLabel and guWriteWavInfo later take
// the format from.
void describeWav(guWaveInfo *info, const char *label, long header_size)
{
    copyText(info->file_type, sizeof(info->file_type), "wav");
    copyText(info->file_desc, sizeof(info->file_desc), label);
    copyText(info->file_filter, sizeof(info->file_filter), "*.wav");
    info->header_size = header_size;
}

bool isLabel(const guWaveInfo *info, int tag)
{
    return guStrCaseCmp(info->file_desc, guGetWavFormatLabelFromTag(tag)) == 0;
}

// The element routines of one width and format.
struct SampleIo {
    long (*read)(guWaveInfo *info, void *data, long length, FILE *fp);
    long (*write)(guWaveInfo *info, const void *data, long length, FILE *fp);
};

// The routines are template arguments so that the lambdas capture nothing and can convert to the
// plain function pointers in SampleIo. The caller's buffer must hold elements of type T.
template <typename T, long (*Read)(T *, long, FILE *), long (*Write)(const T *, long, FILE *)>
SampleIo plainIo()
{
    return {[](guWaveInfo *, void *d, long n, FILE *fp) { return Read(static_cast<T *>(d), n, fp); },
            [](guWaveInfo *, const void *d, long n, FILE *fp) { return Write(static_cast<const T *>(d), n, fp); }};
}

template <typename T, long (*Read)(T *, long, int, FILE *), long (*Write)(const T *, long, int, FILE *)>
SampleIo unswappedIo()
{
    return {[](guWaveInfo *, void *d, long n, FILE *fp) { return Read(static_cast<T *>(d), n, 0, fp); },
            [](guWaveInfo *, const void *d, long n, FILE *fp) { return Write(static_cast<const T *>(d), n, 0, fp); }};
}

// False for a width or format the data routines do not take.
bool sampleIo(const guWaveInfo *info, SampleIo *io)
{
    const int float_tag = 3, alaw_tag = 6, ulaw_tag = 7;
    // Elements in memory differ from the file's width: 8 and 16 bits use short, 24 and integer 32
    // use long, float 32 and 64 use double. A buffer sized by samp_bit would be too small for
    // 8-bit data.
    switch (info->samp_bit) {
    case 8:
        if (isLabel(info, alaw_tag)) *io = plainIo<short, guFReadALaw, guFWriteALaw>();
        else if (isLabel(info, ulaw_tag)) *io = plainIo<short, guFReadULaw, guFWriteULaw>();
        else *io = plainIo<short, guFReadByte, guFWriteByte>();
        return true;
    case 16:
        *io = unswappedIo<short, guFReadShort, guFWriteShort>();
        return true;
    case 24:
        *io = unswappedIo<long, guFReadLong24, guFWriteLong24>();
        return true;
    case 32:
        if (isLabel(info, float_tag)) *io = unswappedIo<double, guFReadFloatToDouble, guFWriteDoubleToFloat>();
        else *io = unswappedIo<long, guFReadLong32, guFWriteLong32>();
        return true;
    case 64:
        if (!isLabel(info, float_tag)) return false;
        *io = unswappedIo<double, guFReadDouble, guFWriteDouble>();
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" {

int guReadWavInfo(guWaveInfo *info, FILE *fp)
{
    if (info == NULL || fp == NULL) return 0;
    guWavHeader header;
    long offset = guReadWavHeader(&header, fp);
    if (offset <= 0) return 0;
    // Multiplied before dividing: 16 bits and 2 channels give 4 bytes. Anything under 8 bits per
    // frame gives 0, which must be refused before the division below.
    unsigned long frame_bytes = ((unsigned long)header.wBitsPerSample * header.nChannels) / 8;
    if (frame_bytes == 0) {
        guDebug(1, NULL, "Invalid bits/sample or number of channels: %d, %d\n",
                header.wBitsPerSample, header.nChannels);
        return 0;
    }
    describeWav(info, guGetWavFormatLabel(header), offset);
    info->samp_bit = header.wBitsPerSample;
    info->num_channel = header.nChannels;
    info->samp_rate = (double)header.nSamplesPerSec;
    info->bit_rate = (long)header.nAvgBytesPerSec * 8;
    // Counts frames, not single samples: 403 bytes at 4 a frame give 100, the incomplete last
    // frame dropped.
    info->length = (long)(header.data_size / frame_bytes);
    return 1;
}

int guWriteWavInfo(guWaveInfo *info, FILE *fp)
{
    if (info == NULL || fp == NULL) return 0;
    guWavHeader header;
    memset(&header, 0, sizeof(header));
    header.wFormatTag = (unsigned short)guGetWavFormatTag(info->file_desc);
    header.nChannels = (unsigned short)info->num_channel;
    header.wBitsPerSample = (unsigned short)info->samp_bit;
    // A rate below 0.5 Hz (or not a number) rounds to the refused 0.
    long rate = guRoundToLong(info->samp_rate);
    header.nSamplesPerSec = rate > 0 ? (unsigned long)rate : 0;
    if (guWriteWavHeader(info->length, fp, header) == 0) return 0;
    // 44 is 12 bytes of RIFF header, 24 of "fmt " chunk and 8 of "data" id and size. The label is
    // set anew from the tag handed to the header.
    describeWav(info, guGetWavFormatLabelFromTag(header.wFormatTag), 44);
    return 1;
}

long _guReadWavData(guWaveInfo *info, void *data, long length, FILE *fp)
{
    SampleIo io;
    // io has no value until sampleIo succeeds, so this test must come before its use. Nothing here
    // seeks: the file must already stand at the samples.
    if (info == NULL || fp == NULL || !sampleIo(info, &io)) return -1;
    long len = io.read(info, data, length, fp);
    guDebug(80, "_guReadWavData", "len = %ld, length = %ld\n", len, length);
    return len;
}

// Takes the same element types as _guReadWavData for the same record, so a buffer filled there can
// be passed on unchanged.
long _guWriteWavData(guWaveInfo *info, const void *data, long length, FILE *fp)
{
    SampleIo io;
    if (info == NULL || fp == NULL || !sampleIo(info, &io)) return -1;
    return io.write(info, data, length, fp);
}

}  // extern "C"
