// libFuzzer target: any bytes as a RIFF/WAVE file through both header
// readers and the wave-info reader, then its sample data read in blocks.
// An offset given must lie within the file, the stream must be left there,
// and no read may store more values than the block holds.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "guBase.h"
#include "guWave.h"
#include "guWave_Wav.h"

namespace {

void readHeaders(const uint8_t *data, size_t size)
{
    for (int strict = 0; strict < 2; strict++) {
        FILE *fp = fmemopen((void *)data, size, "rb");
        if (fp == nullptr) return;
        guWavHeader header;
        memset(&header, 0, sizeof header);
        const long offset = strict ? guReadWavHeader(&header, fp) : guParseWavHeader(&header, fp);
        if (offset < 0 || offset > (long)size) abort();
        if (offset > 0 && ftell(fp) != offset) abort();
        fclose(fp);
    }
}

void readSamples(const uint8_t *data, size_t size)
{
    FILE *fp = fmemopen((void *)data, size, "rb");
    if (fp == nullptr) return;
    guWaveInfo info;
    memset(&info, 0, sizeof info);
    if (guReadWavInfo(&info, fp) == 1 && info.num_channel > 0) {
        // The largest element a read stores is a double or a long.
        const long frames = 64;
        const long values = frames * info.num_channel;
        std::vector<unsigned char> buf((size_t)values * 8);
        for (int blocks = 0; blocks < 256; blocks++) {
            const long got = _guReadWavData(&info, buf.data(), frames, fp);
            if (got > values) abort();
            if (got <= 0) break;
        }
    }
    fclose(fp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    readHeaders(data, size);
    readSamples(data, size);
    return 0;
}
