// The input plug-in's record operations around the stream: which files it
// takes, the opened stream's file type, suffix and format, the decoder
// options under "mpeg_decode_option", and the song info of its tags.
#include <string.h>

#include "decplug.h"
#include "decplugInstance.h"
#include "guBase.h"
#include "guWave.h"
#include "guWave_Wav.h"

namespace {

// Answers the host's questions about files and streams from the instance that opening fills,
// without touching the open stream. File recognition needs no instance: it goes by suffix, and a
// WAVE file is also opened to check its format tag. The getters copy from the header and info that
// the last open left, while the format setters only accept or refuse a value and store nothing.
// Decoder options and song info are passed on to the mpeg functions together with the instance's
// own decoder and tag fields.
guMpegInputInstance *asInstance(void *instance) { return static_cast<guMpegInputInstance *>(instance); }

const char *const kMpegSuffixes[] = {".mpg", ".mp2", ".mp3", ".rmp"};
const char *const kDecodeOptionId = "mpeg_decode_option";

// MPEG Layer 3 audio stored in a WAVE file.
constexpr unsigned kWaveFormatMpegLayer3 = 0x55;

int isMpegWaveFile(const char *path)
{
    const char *fn = "guIsSupportedByPluginMpeg";
    guDebug(10, fn, "file is .wav file: %s\n", path);
    FILE *fp = guOpenFile(path, "rb");
    if (fp == NULL) return 0;
    guWavHeader header;
    // A zeroed header keeps the tag test below from reading indeterminate fields.
    memset(&header, 0, sizeof(header));
    int taken = 0;
    if (guParseWavHeader(&header, fp) > 0) {
        guDebug(10, fn, "wFormatTag = %x\n", header.wFormatTag);
        taken = header.wFormatTag == kWaveFormatMpegLayer3 ? 1 : 0;
    }
    // Reached whether or not the header parsed, so the file is closed on both paths.
    guCloseFile(fp);
    return taken;
}

bool isDecodeOptionId(const guMpegInputInstance *p, const char *id)
{
    // The null tests come first because strcmp must not be given a null id; the callers also rely
    // on them before using p->decode.
    return p != NULL && p->decode != NULL && id != NULL && strcmp(id, kDecodeOptionId) == 0;
}

}  // namespace

extern "C" {

int guIsSupportedByPluginMpeg(const char *path)
{
    if (path == NULL) return 0;
    // Only the last dot counts: "a.mp3.wav" is judged as ".wav", and a dot in a directory name
    // yields a suffix that matches nothing.
    const char *suffix = strrchr(path, '.');
    if (suffix == NULL) return 0;
    for (const char *mpeg : kMpegSuffixes)
        if (guStrCaseCmp(suffix, mpeg) == 0) return 1;
    // The listed suffixes are taken by name alone; a WAVE file may hold other audio, so its header
    // decides.
    if (guStrCaseCmp(suffix, ".wav") == 0) return isMpegWaveFile(path);
    return 0;
}

int guSetPluginFileTypeMpeg(void *, int) { return 1; }

int guGetPluginFileTypeMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return -1;
    int layer = p->header.layer;
    int type = -1;
    if (layer >= 1 && layer <= 3) {
        // Version 1 gives the even types and version 0 the odd ones: layer 3 becomes 4 or 5, layer
        // 1 becomes 0 or 1.
        if (p->header.version == 1) type = 2 * layer - 2;
        else if (p->header.version == 0) type = 2 * layer - 1;
    }
    // Stored even when it is -1, so an unknown stream replaces an earlier type.
    p->file_type = type;
    return type;
}

const char *guGetPluginBestSuffixMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return NULL;
    switch (p->header.layer) {
    case 1: return ".mp3";
    case 2: return ".mp2";
    case 3: return ".mpg";
    default: return NULL;
    }
}

int guSetPluginSampleBitMpeg(void *, int bits) { return bits == 16 ? 1 : 0; }

int guGetPluginSampleBitMpeg(void *instance, int *bits)
{
    guMpegInputInstance *p = asInstance(instance);
    // On 0 the caller's variable is left unwritten. Before the first open the instance is zeroed,
    // so the call succeeds with 0 bits.
    if (p == NULL || bits == NULL) return 0;
    *bits = p->info.samp_bit;
    return 1;
}

int guSetPluginChannelMpeg(void *, int channels) { return channels == 1 || channels == 2 ? 1 : 0; }

int guGetPluginChannelMpeg(void *instance, int *channels)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL || channels == NULL) return 0;
    *channels = p->info.num_channel;
    return 1;
}

int guSetPluginSampleRateMpeg(void *, double) { return 1; }

int guGetPluginSampleRateMpeg(void *instance, double *rate)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL || rate == NULL) return 0;
    *rate = (double)p->info.samp_rate;
    return 1;
}

int guSetPluginOtherInfoMpeg(void *instance, const char *id, void *data)
{
    guMpegInputInstance *p = asInstance(instance);
    if (!isDecodeOptionId(p, id)) return 0;
    // Null data changes nothing but still returns 1, so a host can ask whether the id is known.
    if (data != NULL) mpegSetDecodeOption(p->decode, static_cast<const mpegDecodeOption *>(data));
    return 1;
}

int guGetPluginOtherInfoMpeg(void *instance, const char *id, void *data)
{
    guMpegInputInstance *p = asInstance(instance);
    if (!isDecodeOptionId(p, id)) return 0;
    if (data != NULL) mpegGetDecodeOption(p->decode, static_cast<mpegDecodeOption *>(data));
    return 1;
}

// Nothing is written: what is set is what get answers, until the next open
// reads the file's tags.
int guSetPluginSongInfoMpeg(void *instance, guSongInfoV2 *info)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 0;
    // The header size goes by address here, so the call can update it along with the tag; the
    // getter passes its value.
    return mpegSetPluginSongInfo(&p->id3_tag, &p->id3_header, &p->id3_header_size, info);
}

int guGetPluginSongInfoMpeg(void *instance, guSongInfoV2 *info)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 0;
    return mpegGetPluginSongInfo(&p->id3_tag, &p->id3_header, p->id3_header_size, info);
}

}  // extern "C"
