/* MPEG encoder wrapper between the encoding plug-in's stream code and the
 * MPEG-1 Layer III encoding engine. */
#include "mpegEncode.h"

#include <climits>
#include <cstring>
#include <type_traits>

#include "guBase.h"
#include "mpegEncEngine.h"

static_assert(std::is_standard_layout<mpegEncoder>::value, "mpegEncoder is a plain record");
static_assert(sizeof(mpegEncoder) == 36, "8 ints of params and the flag");
static_assert(GU_CODEC_PARAMS == sizeof(((mpegEncoder *)nullptr)->params) / sizeof(int),
              "the engine's block is the params array");

namespace {

bool supportedRate(long rate)
{
    return rate == 32000 || rate == 44100 || rate == 48000;
}

// Any bit rate a header holds fits the int block; what the engine makes of
// a rate the table lacks is the engine's choice.
int kbitRate(long bit_rate)
{
    long kbps = bit_rate / 1000;
    if (kbps > INT_MAX) return INT_MAX;
    if (kbps < INT_MIN) return INT_MIN;
    return (int)kbps;
}

void fillParams(mpegEncoder *encoder, const mpegHeader *header)
{
    int *p = encoder->params;
    p[GU_CODEC_FREQUENCY] = (int)header->samp_rate;
    p[GU_CODEC_MODE] = header->mode;
    p[GU_CODEC_BITRATE] = kbitRate(header->bit_rate);
    p[GU_CODEC_EMPHASIS] = header->emphasis;
    p[GU_CODEC_PRIVATE] = header->private_bit;
    p[GU_CODEC_CRC] = header->prot;
    p[GU_CODEC_COPYRIGHT] = header->copyright;
    p[GU_CODEC_ORIGINAL] = header->original;
}

void fillInfo(mpegInfo *info, const mpegEncoder *encoder, const codecInitOut *answer)
{
    info->num_channel = encoder->params[GU_CODEC_MODE] == 3 ? 1 : 2;
    info->samp_bit = 16;
    info->bit_rate = (long)encoder->params[GU_CODEC_BITRATE] * 1000;
    info->samp_rate = encoder->params[GU_CODEC_FREQUENCY];
    info->max_frame_size = (long)answer->nSamples * 2;
    info->max_output_size = answer->bufferSize;
    info->data_offset = 0;
}

}  // namespace

extern "C" mpegEncoder *mpegOpenEncoder(void)
{
    mpegEncoder *encoder = (mpegEncoder *)xguMalloc((long)sizeof(mpegEncoder));
    if (encoder == nullptr) return nullptr;
    // A reset before the first set-up then asks for nothing the engine takes.
    memset(encoder->params, 0, sizeof(encoder->params));
    encoder->initialised = 0;
    return encoder;
}

extern "C" int mpegCloseEncoder(mpegEncoder *encoder)
{
    if (encoder == nullptr) return 0;
    _xguFree(encoder);
    return 1;
}

extern "C" int mpegSetEncodeOption(mpegEncoder *encoder, void *option)
{
    return encoder != nullptr && option != nullptr ? 1 : 0;
}

extern "C" int mpegGetEncodeOption(mpegEncoder *encoder, void *option)
{
    if (encoder == nullptr || option == nullptr) return 0;
    long mask = 0;
    memcpy(option, &mask, sizeof(mask));
    return 1;
}

extern "C" int mpegGetEncodeInfo(mpegEncoder *encoder, mpegHeader *header, mpegInfo *info)
{
    if (encoder == nullptr || header == nullptr || info == nullptr) return 0;
    // Only plain stereo and single channel are encoded; the header says
    // which, even when the rate is refused below.
    if (header->mode != 3) header->mode = 0;
    if (!supportedRate(header->samp_rate)) {
        guDebug(1, nullptr, "Sampling rate must be 32, 44.1 or 48 kHz.\n");
        return 0;
    }
    header->version = 1;
    header->layer = 1;
    fillParams(encoder, header);
    const codecInitOut *answer = codecInit(encoder->params);
    if (answer == nullptr) {
        // The engine has dropped its earlier stream, so nothing is set up.
        guDebug(1, "mpegGetEncodeInfo", "the engine refused the header\n");
        encoder->initialised = 0;
        return 0;
    }
    guDebug(10, "mpegGetEncodeInfo", "cinit_out->nSamples = %d, cinit_out->bufferSize = %d\n",
            answer->nSamples, answer->bufferSize);
    fillInfo(info, encoder, answer);
    guDebug(10, "mpegGetEncodeInfo", "max_frame_size = %ld, max_output_size = %ld\n",
            info->max_frame_size, info->max_output_size);
    encoder->initialised = 1;
    return 1;
}

extern "C" long mpegEncodeFrame(mpegEncoder *encoder, const mpegHeader *header, const short *in,
                                long *nin, char *out)
{
    (void)header;
    if (encoder == nullptr || in == nullptr || nin == nullptr || out == nullptr) return -1;
    if (*nin <= 0) return -1;
    long nsample = *nin / 2;
    guDebug(100, "mpegEncodeFrame", "nsample = %ld\n", nsample);
    long encoded_size = codecEncodeChunk(nsample, in, out);
    guDebug(100, "mpegEncodeFrame", "encoded_size = %ld\n", encoded_size);
    return encoded_size;
}

extern "C" long mpegEncodeLastFrame(mpegEncoder *encoder, const mpegHeader *header, char *out)
{
    (void)header;
    if (encoder == nullptr || out == nullptr) return -1;
    long encoded_size = codecExit(out);
    guDebug(10, "mpegEncodeLastFrame", "encoded_size = %ld\n", encoded_size);
    return encoded_size;
}

extern "C" int mpegEncodeOutputLost(mpegEncoder *encoder)
{
    return encoder != nullptr && encoder->initialised && codecLostOutput() ? 1 : 0;
}

extern "C" int mpegEncodeTag(mpegEncoder *encoder)
{
    return encoder != nullptr ? 1 : 0;
}

extern "C" int mpegEncodeReset(mpegEncoder *encoder)
{
    if (encoder == nullptr) return 0;
    codecInit(encoder->params);
    return 1;
}
