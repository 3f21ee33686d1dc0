// The floating-point decoder variant: libmpg123 at the full, half or quarter
// rate, with mono mixing or one channel, 8-bit output and a frequency limit.
#include "mpegDecEngine.h"
#include "mpegDecEngineCore.h"

#include "guBase.h"

#include <mpg123.h>

#include <cstring>

namespace {

struct FloatState {
    bool ready = false;
    mpegAudioHead head{};
    mpegAudioInfo info{};
};

FloatState state;

// The nine rates the MPEG versions code; libmpg123's 2:1 and 4:1 synthesis
// only takes a halved or quartered rate that is one of them.
bool codedRate(long rate)
{
    static const long rates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    for (long r : rates)
        if (r == rate) return true;
    return false;
}

}  // namespace

namespace guengine {

int monoFlags(const mpegAudioHead *head, int channel_code)
{
    if (head->mode == 3) return 0;
    switch (channel_code) {
    case 1: return MPG123_MONO_MIX;
    case 2: return MPG123_MONO_LEFT;
    case 3: return MPG123_MONO_RIGHT;
    default: return 0;
    }
}

int otherChannelFlags(const mpegAudioHead *head, int channel_code)
{
    if (head->mode != 3) return channel_code == 0 ? MPG123_FORCE_STEREO : 0;
    // A mono stream's output is mono whatever the code: its stereo frames
    // are mixed, or give the channel asked for.
    mpegAudioHead stereo = *head;
    stereo.mode = 0;
    return monoFlags(&stereo, channel_code != 0 ? channel_code : 1);
}

int firstCutBand(long freq_limit, long native_rate)
{
    if (freq_limit <= 0 || native_rate <= 0) return 32;
    // Subband k covers k * rate / 64 Hz upwards; keep those starting below the limit.
    const long long band = ((long long)freq_limit * 64 + native_rate - 1) / native_rate;
    return band > 32 ? 32 : (int)band;
}

}  // namespace guengine

extern "C" int audio_decode_init(const mpegAudioHead *head, int framebytes, int reduction_code,
                                 int transform_code, int convert_code, long freq_limit)
{
    (void)transform_code;
    state.ready = false;
    if (!guengine::validHead(head) || framebytes <= 0) {
        guDebug(10, "audio_decode_init", "invalid header or frame bytes %d\n", framebytes);
        return 0;
    }
    if (reduction_code < 0 || reduction_code > 2 || (convert_code & ~0xB) != 0) {
        guDebug(10, "audio_decode_init", "unknown reduction code %d or convert code %d\n",
                reduction_code, convert_code);
        return 0;
    }
    const long native = guengine::nativeRate(head);
    const long rate = native >> reduction_code;
    const int channel_code = convert_code & 3;
    const bool eight_bit = (convert_code & 8) != 0;

    guengine::FeedFormat format{};
    format.rate = rate;
    format.channels = (head->mode == 3 || channel_code != 0) ? 1 : 2;
    format.encoding = eight_bit ? MPG123_ENC_UNSIGNED_8 : MPG123_ENC_SIGNED_16;
    format.mono_flags = guengine::monoFlags(head, channel_code);
    format.other_flags = guengine::otherChannelFlags(head, channel_code);
    if (reduction_code > 0 && codedRate(rate)) format.down_sample = reduction_code;
    else if (reduction_code > 0) format.force_rate = rate;
    format.first_cut_band = guengine::firstCutBand(freq_limit, native);
    if (!guengine::feedSetup(format, guengine::kFeedFloat)) return 0;

    state.head = *head;
    state.info.channels = format.channels;
    state.info.outvalues = (guengine::samplesPerFrame(head) >> reduction_code) * format.channels;
    state.info.samprate = rate;
    state.info.bits = eight_bit ? 8 : 16;
    state.info.framebytes = framebytes;
    state.info.type = eight_bit ? 2 : 1;
    state.ready = true;
    return 1;
}

extern "C" void audio_decode_info(mpegAudioInfo *info)
{
    if (info != nullptr) *info = state.info;
}

extern "C" mpegAudioInOut audio_decode(const unsigned char *in, long nin, void *out)
{
    mpegAudioInOut result{0, 0};
    if (!state.ready || !guengine::feedReady(guengine::kFeedFloat) || in == nullptr || out == nullptr)
        return result;
    long len = 0;
    const guengine::FrameCheck check = guengine::checkFrame(&state.head, in, nin, &len);
    if (check == guengine::FrameCheck::Bad) {
        guDebug(10, "audio_decode", "no valid frame header\n");
        return result;
    }
    if (check == guengine::FrameCheck::Short) {
        // Only the header is read: in_bytes tells the caller what it needs.
        guDebug(10, "audio_decode", "frame of %ld bytes runs past the %ld held\n", len, nin);
        result.in_bytes = len;
        return result;
    }
    const long cap = (long)state.info.outvalues * state.info.bits / 8;
    result.in_bytes = len;
    // A frame of another version, layer or rate, and one libmpg123 fails
    // on, stands as silence, so that every frame gives the count the length
    // walk and the skipper give it.
    if (check == guengine::FrameCheck::Foreign) {
        guDebug(10, "audio_decode", "frame of another stream kind: silence\n");
    } else {
        const bool other = check == guengine::FrameCheck::OtherChannels;
        const long bytes = guengine::feedDecode(in, len, static_cast<unsigned char *>(out), cap, other);
        if (bytes > 0) {
            result.out_bytes = bytes;
            return result;
        }
        guDebug(10, "audio_decode", "libmpg123 gave no samples: silence\n");
    }
    std::memset(out, state.info.bits == 8 ? 0x80 : 0, (size_t)cap);
    result.out_bytes = cap;
    return result;
}

extern "C" long audio_decode_skip(void)
{
    if (!state.ready) return 0;
    return (long)state.info.outvalues * state.info.bits / 8;
}
