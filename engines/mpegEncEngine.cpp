/* The MPEG-1 Layer III encoding engine over libmp3lame: one process-wide
 * stream, constant bit rate, every header bit as asked, no tag and no
 * informational frame of its own (tags are the plug-in's). */
#include "mpegEncEngine.h"

#include <lame/lame.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "guBase.h"

namespace {

constexpr int kFrameSamples = 1152;  // sample frames per MPEG-1 Layer III frame
constexpr int kBufferSize = 2048;    // bytes per codecEncodeChunk call, at most
constexpr long kExitRoom = 4L * kBufferSize;
// libmp3lame asks for 1.25 x samples + 7200 bytes of room per call.
constexpr long kStageSize = 16384;
constexpr long kHeldSize = 16384;

// The kbit/s that an MPEG-1 Layer III frame header can name.
constexpr int kBitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

struct Engine {
    lame_global_flags *gf = nullptr;
    int channels = 0;
    codecInitOut answer = {0, 0};
    // Encoded bytes not yet handed out: a call never returns more than
    // kBufferSize, so what libmp3lame gives beyond that waits here.
    unsigned char held[kHeldSize];
    long held_len = 0;
    // Encoded output the stream lost since codecInit: bytes beyond the hold
    // or the flush room, or a failed libmp3lame call.  Kept past codecExit
    // so that the caller can ask after the end.
    bool lost = false;
    unsigned char stage[kStageSize];
    short values[2 * kFrameSamples];

    // A stream the host never ended is released with the plug-in file.
    ~Engine()
    {
        if (gf != nullptr) lame_close(gf);
    }
};

Engine engine;

void reportLame(const char *fmt, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof(text), fmt, args);
    guDebug(50, "lame", "%s", text);
}

// The plug-in hands over every value negated (0 - x in 16 bits); negating
// again gives the input back exactly, -32768 included.
short restoreSign(short v)
{
    return v == SHRT_MIN ? v : (short)-v;
}

bool supportedFrequency(int frequency)
{
    return frequency == 32000 || frequency == 44100 || frequency == 48000;
}

// The nearest rate a header can carry; on a tie the lower one.
int nearestBitRate(int kbps)
{
    int best = kBitRates[0];
    for (int rate : kBitRates) {
        long d_rate = (long)rate - kbps;
        long d_best = (long)best - kbps;
        if ((d_rate < 0 ? -d_rate : d_rate) < (d_best < 0 ? -d_best : d_best)) best = rate;
    }
    return best;
}

bool validParams(const int *params)
{
    if (!supportedFrequency(params[GU_CODEC_FREQUENCY])) {
        guDebug(1, "codecInit", "frequency %d is not 32000, 44100 or 48000\n",
                params[GU_CODEC_FREQUENCY]);
        return false;
    }
    if (params[GU_CODEC_MODE] != 0 && params[GU_CODEC_MODE] != 3) {
        guDebug(1, "codecInit", "mode %d is neither 0 (stereo) nor 3 (single channel)\n",
                params[GU_CODEC_MODE]);
        return false;
    }
    if (params[GU_CODEC_EMPHASIS] < 0 || params[GU_CODEC_EMPHASIS] > 3) {
        guDebug(1, "codecInit", "emphasis %d does not fit the header\n", params[GU_CODEC_EMPHASIS]);
        return false;
    }
    return true;
}

void endStream()
{
    if (engine.gf != nullptr) lame_close(engine.gf);
    engine.gf = nullptr;
    engine.channels = 0;
    engine.held_len = 0;
}

lame_global_flags *makeLame(const int *params, int channels, int kbps)
{
    lame_global_flags *gf = lame_init();
    if (gf == nullptr) return nullptr;
    lame_set_errorf(gf, reportLame);
    lame_set_debugf(gf, reportLame);
    lame_set_msgf(gf, reportLame);
    lame_set_in_samplerate(gf, params[GU_CODEC_FREQUENCY]);
    lame_set_out_samplerate(gf, params[GU_CODEC_FREQUENCY]);
    lame_set_num_channels(gf, channels);
    // Plain stereo, as asked: libmp3lame would pick joint stereo otherwise.
    lame_set_mode(gf, channels == 2 ? STEREO : MONO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, kbps);
    lame_set_emphasis(gf, params[GU_CODEC_EMPHASIS]);
    lame_set_extension(gf, params[GU_CODEC_PRIVATE] != 0);
    lame_set_error_protection(gf, params[GU_CODEC_CRC] != 0);
    lame_set_copyright(gf, params[GU_CODEC_COPYRIGHT] != 0);
    lame_set_original(gf, params[GU_CODEC_ORIGINAL] != 0);
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_write_id3tag_automatic(gf, 0);
    if (lame_init_params(gf) < 0) {
        guDebug(1, "codecInit", "libmp3lame refused the settings\n");
        lame_close(gf);
        return nullptr;
    }
    return gf;
}

void hold(const unsigned char *bytes, long len)
{
    if (len <= 0) return;
    if (len > kHeldSize - engine.held_len) {
        // libmp3lame gives far less than this per frame; keep what fits.
        guDebug(1, "codecEncodeChunk", "%ld encoded bytes do not fit, %ld dropped\n", len,
                len - (kHeldSize - engine.held_len));
        len = kHeldSize - engine.held_len;
        engine.lost = true;
    }
    memcpy(engine.held + engine.held_len, bytes, (size_t)len);
    engine.held_len += len;
}

long handOut(char *out, long room)
{
    long len = engine.held_len < room ? engine.held_len : room;
    if (len <= 0) return 0;
    memcpy(out, engine.held, (size_t)len);
    memmove(engine.held, engine.held + len, (size_t)(engine.held_len - len));
    engine.held_len -= len;
    return len;
}

long encodeValues(const short *in, long count)
{
    for (long i = 0; i < count; i++) engine.values[i] = restoreSign(in[i]);
    int frames = (int)(count / engine.channels);
    if (engine.channels == 2)
        return lame_encode_buffer_interleaved(engine.gf, engine.values, frames, engine.stage,
                                              (int)kStageSize);
    // The interleaved call with one channel would read every second value.
    return lame_encode_buffer(engine.gf, engine.values, engine.values, frames, engine.stage,
                              (int)kStageSize);
}

}  // namespace

extern "C" const codecInitOut *codecInit(const int *params)
{
    endStream();
    engine.lost = false;
    if (params == nullptr || !validParams(params)) return nullptr;
    int channels = params[GU_CODEC_MODE] == 3 ? 1 : 2;
    int kbps = nearestBitRate(params[GU_CODEC_BITRATE]);
    if (kbps != params[GU_CODEC_BITRATE])
        guDebug(10, "codecInit", "bit rate %d kbit/s is not in the table: %d kbit/s\n",
                params[GU_CODEC_BITRATE], kbps);
    engine.gf = makeLame(params, channels, kbps);
    if (engine.gf == nullptr) return nullptr;
    engine.channels = channels;
    engine.answer.nSamples = kFrameSamples * channels;
    engine.answer.bufferSize = kBufferSize;
    guDebug(10, "codecInit", "frequency = %d, channels = %d, bit rate = %d, crc = %d\n",
            params[GU_CODEC_FREQUENCY], channels, kbps, params[GU_CODEC_CRC] != 0);
    return &engine.answer;
}

extern "C" long codecEncodeChunk(long nSamples, const short *in, char *out)
{
    if (out == nullptr) return 0;
    if (engine.gf != nullptr && in != nullptr && nSamples > 0) {
        long count = nSamples;
        if (count > engine.answer.nSamples) {
            guDebug(1, "codecEncodeChunk", "%ld values given, one frame takes %d: the rest ignored\n",
                    nSamples, engine.answer.nSamples);
            count = engine.answer.nSamples;
        }
        if (count % engine.channels != 0)
            guDebug(1, "codecEncodeChunk", "%ld values do not make whole sample frames\n", count);
        long made = encodeValues(in, count - count % engine.channels);
        if (made < 0) {
            guDebug(1, "codecEncodeChunk", "libmp3lame failed: %ld\n", made);
            engine.lost = true;
        } else {
            hold(engine.stage, made);
        }
    }
    return handOut(out, kBufferSize);
}

extern "C" long codecExit(char *out)
{
    if (out == nullptr) return 0;
    if (engine.gf != nullptr) {
        int made = lame_encode_flush(engine.gf, engine.stage, (int)kStageSize);
        if (made < 0) {
            guDebug(1, "codecExit", "libmp3lame flush failed: %d\n", made);
            engine.lost = true;
        } else {
            hold(engine.stage, made);
        }
    }
    if (engine.held_len > kExitRoom) {
        guDebug(1, "codecExit", "%ld bytes held, room for %ld: the rest dropped\n", engine.held_len, kExitRoom);
        engine.lost = true;
    }
    long len = handOut(out, kExitRoom);
    endStream();
    return len;
}

extern "C" int codecLostOutput(void) { return engine.lost ? 1 : 0; }
