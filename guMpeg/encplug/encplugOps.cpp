// The output plug-in's record operations around its stream: which files it
// writes, the file type and suffix, the sample format the host sets before
// open, the "bit_rate" other info, and the song info that becomes the
// file's ID3v2 tag (written by open) or its ID3v1 tag (appended by close).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "encplug.h"
#include "encplugInstance.h"
#include "guBase.h"
#include "guWave.h"

namespace {

const char kBitRateId[] = "bit_rate";

// A rate this close to one the encoder takes is that rate.
const double kRateTolerance = 100.0;
const long kSupportedRates[] = {44100, 32000, 48000};

guMpegOutputInstance *outputInstance(void *instance)
{
    return static_cast<guMpegOutputInstance *>(instance);
}

}  // namespace

extern "C" {

int guIsSupportedByPluginMpeg(const char *path)
{
    if (path == nullptr) return 0;
    const char *suffix = strrchr(path, '.');
    if (suffix == nullptr) return 0;
    return guStrCaseCmp(suffix, ".mp3") == 0 ? 1 : 0;
}

int guSetPluginFileTypeMpeg(void *instance, int index)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr) return 0;
    // Only index 0 exists; a negative index says "unknown" and is kept too.
    if (index <= 0) p->file_type = index;
    return 1;
}

int guGetPluginFileTypeMpeg(void *instance)
{
    guMpegOutputInstance *p = outputInstance(instance);
    return p != nullptr ? p->file_type : -1;
}

const char *guGetPluginBestSuffixMpeg(void *instance)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr) return nullptr;
    switch (p->header.layer) {
    case 1: return ".mp3";
    case 2: return ".mp2";
    case 3: return ".mpg";
    default: return nullptr;
    }
}

int guSetPluginSampleBitMpeg(void *instance, int bits)
{
    if (instance == nullptr) return 0;
    return bits == 16 ? 1 : 0;
}

int guGetPluginSampleBitMpeg(void *instance, int *bits)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr || bits == nullptr) return 0;
    *bits = p->info.samp_bit;
    return 1;
}

int guSetPluginChannelMpeg(void *instance, int channels)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr) return 0;
    if (channels == 1) {
        p->header.mode = 3;
    } else if (channels == 2) {
        p->header.mode = 0;
    } else {
        guDebug(1, "guSetPluginChannelMpeg", "unsupported channels: %d\n", channels);
        return 0;
    }
    return 1;
}

int guGetPluginChannelMpeg(void *instance, int *channels)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr || channels == nullptr) return 0;
    *channels = p->header.mode == 3 ? 1 : 2;
    return 1;
}

int guSetPluginSampleRateMpeg(void *instance, double rate)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr) return 0;
    for (long supported : kSupportedRates) {
        // A NaN fails every comparison and so matches nothing.
        if (fabs(rate - (double)supported) <= kRateTolerance) {
            p->header.samp_rate = supported;
            p->file_type = 0;
            return 1;
        }
    }
    guDebug(1, "guSetPluginSampleRateMpeg", "unsupported sampling rate: %f\n", rate);
    return 0;
}

int guGetPluginSampleRateMpeg(void *instance, double *rate)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr || rate == nullptr) return 0;
    *rate = (double)p->header.samp_rate;
    return 1;
}

int guSetPluginOtherInfoMpeg(void *instance, const char *id, void *data)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr || p->encode == nullptr || id == nullptr || data == nullptr) return 0;
    if (strcmp(id, kBitRateId) != 0) {
        guDebug(1, "guSetPluginOtherInfoMpeg", "unknown id: %s\n", id);
        return 0;
    }
    // atol's reading, with a number too large for a long held at its limit.
    p->bit_rate = strtol(static_cast<const char *>(data), nullptr, 10);
    guDebug(1, "guSetPluginOtherInfoMpeg", "bit_rate = %ld\n", p->bit_rate);
    return 1;
}

int guGetPluginOtherInfoMpeg(void *instance, const char *id, void *data)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr || p->encode == nullptr || id == nullptr || data == nullptr) return 0;
    if (strcmp(id, kBitRateId) != 0) {
        guDebug(1, "guGetPluginOtherInfoMpeg", "unknown id: %s\n", id);
        return 0;
    }
    // The caller provides the room; a long needs at most 21 bytes.
    sprintf(static_cast<char *>(data), "%ld", p->bit_rate);
    return 1;
}

int guSetPluginSongInfoMpeg(void *instance, guSongInfoV2 *info)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr || info == nullptr) return 0;
    if (p->fp != nullptr) {
        // Open has written the ID3v2 tag, if any, already: only the ID3v1
        // tag that close appends can still take the song info.
        if (p->id3_header_size > 0) {
            guDebug(1, "guSetPluginSongInfoMpeg", "the ID3v2 tag is written already\n");
            return 0;
        }
        return mpegCopySongInfoToID3Tag(&p->id3_tag, reinterpret_cast<const guSongInfo *>(info));
    }
    return mpegSetPluginSongInfo(&p->id3_tag, &p->id3_header, &p->id3_header_size, info);
}

int guGetPluginSongInfoMpeg(void *instance, guSongInfoV2 *info)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr) return 0;
    return mpegGetPluginSongInfo(&p->id3_tag, &p->id3_header, p->id3_header_size, info);
}

}  // extern "C"
