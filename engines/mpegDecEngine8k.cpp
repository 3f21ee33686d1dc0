// The 8-kHz decoder variant: libmpg123 at the lowest 2:1 or 4:1 rate still at
// or above 8000 Hz, resampled cleanly by libsyn123 to 8000 Hz as 16-bit
// linear, 8-bit unsigned or mu-law samples.
#include "mpegDecEngine.h"
#include "mpegDecEngineCore.h"

#include "guBase.h"

#include <mpg123.h>
#include <syn123.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

const long kOutRate = 8000;
const long kSlack = 16;

struct EightState {
    bool ready = false;
    mpegAudioHead head{};
    mpegAudioInfo info{};
    int encoding = MPG123_ENC_SIGNED_16;
    long rate = 0;             // the decoding rate, Hz
    long in_samples = 0;       // per channel, one frame at the decoding rate
    long out_samples = 0;      // per channel, the most one frame resamples to
    long align = 1;            // input samples after which both grids meet again
    long long in_pos = 0;      // input samples of the frames handled since set-up
    long long res_pos = 0;     // input samples the resampler stands after
    syn123_handle *sh = nullptr;
    std::vector<float> decoded;
    std::vector<float> resampled;

    ~EightState()
    {
        if (sh != nullptr) syn123_del(sh);
    }
};

EightState state;

int outputEncoding(int code)
{
    switch (code) {
    case 1: return MPG123_ENC_SIGNED_16;
    case 2: return MPG123_ENC_UNSIGNED_8;
    case 3: return MPG123_ENC_ULAW_8;
    default: return 0;
    }
}

// A fresh resampler each stream: setting up the same rates again would keep
// the previous stream's filter history.
bool setupResampler(long rate, int channels)
{
    if (state.sh != nullptr) syn123_del(state.sh);
    int err = SYN123_OK;
    state.sh = syn123_new(kOutRate, channels, MPG123_ENC_FLOAT_32, 0, &err);
    if (state.sh == nullptr) return false;
    if (syn123_setup_resample(state.sh, rate, kOutRate, channels, 0, 0) != SYN123_OK) {
        guDebug(1, "audio_decode8_init", "cannot resample %ld Hz to %ld Hz\n", rate, kOutRate);
        return false;
    }
    return true;
}

// The output samples (per channel) of the frame that starts at input
// sample in_pos: the resampler's exact count for the input so far, minus
// what the frames before gave.  It depends on the frame's place in the
// stream alone, so a walk over the headers knows every frame's count.
long frameOutputCount()
{
    const off_t before = syn123_resample_total(state.rate, kOutRate, (off_t)state.in_pos);
    const off_t after =
        syn123_resample_total(state.rate, kOutRate, (off_t)(state.in_pos + state.in_samples));
    if (before < 0 || after < before) return 0;
    return (long)(after - before);
}

// A resampler started afresh (after a seek skipped frames) must stand on
// the output grid of one that ran from the stream's start: it starts at
// the last input sample where both grids meet and is fed silence up to
// the frame, so the counts and the timing of its samples are those of the
// full run; its filters settle within the frames decoded before the
// target.
bool restartResampler()
{
    if (!setupResampler(state.rate, state.info.channels)) return false;
    long long prime = state.in_pos % state.align;
    std::fill(state.decoded.begin(), state.decoded.end(), 0.0f);
    while (prime > 0) {
        const long n = prime < state.in_samples ? (long)prime : state.in_samples;
        syn123_resample(state.sh, state.resampled.data(), state.decoded.data(), (size_t)n);
        prime -= n;
    }
    state.res_pos = state.in_pos;
    return true;
}

// Resamples count input samples (per channel) of the frame into exactly
// expected output samples, converted into out (cap bytes).
long resampleAndConvert(long count, long expected, void *out, long cap)
{
    const int ch = state.info.channels;
    if (count <= 0 || count > state.in_samples || expected > state.out_samples) return -1;
    size_t n = syn123_resample(state.sh, state.resampled.data(), state.decoded.data(),
                               (size_t)count);
    if (n > (size_t)state.out_samples) {
        guDebug(10, "audio_decode8", "resampler gave %zu samples\n", n);
        return -1;
    }
    if (n != (size_t)expected) {
        // Not seen with libsyn123, whose counts are exact; the frame's
        // count is what the stream's length was computed from.
        guDebug(10, "audio_decode8", "resampler gave %zu samples, not %ld\n", n, expected);
        std::fill(state.resampled.begin() + (long)n * ch, state.resampled.end(), 0.0f);
        n = (size_t)expected;
    }
    size_t written = 0;
    if (syn123_conv(out, state.encoding, (size_t)cap, state.resampled.data(),
                    MPG123_ENC_FLOAT_32, n * ch * sizeof(float), &written, nullptr,
                    state.sh) != SYN123_OK)
        return -1;
    return (long)written;
}

}  // namespace

extern "C" int audio_decode8_init(const mpegAudioHead *head, int framebytes, int reduction_code,
                                  int transform_code, int convert_code, long freq_limit)
{
    (void)transform_code;
    state.ready = false;
    // The output rate is 8000 Hz whatever the reduction code, but only the
    // codes the other variant knows are taken.
    if (!guengine::validHead(head) || framebytes <= 0 || reduction_code < 0 || reduction_code > 2)
        return 0;
    if (head->sync == 2) {
        guDebug(10, "audio_decode8_init", "MPEG-2.5 is not decoded to 8 kHz\n");
        return 0;
    }
    const int code = convert_code >> 2;
    const int channel_code = convert_code & 3;
    if (outputEncoding(code) == 0) {
        guDebug(10, "audio_decode8_init", "unknown convert code %d\n", convert_code);
        return 0;
    }
    const long native = guengine::nativeRate(head);
    int shift = 0;
    while (shift < 2 && (native >> (shift + 1)) >= kOutRate) shift++;

    guengine::FeedFormat format{};
    format.rate = native >> shift;
    format.channels = (head->mode == 3 || channel_code != 0) ? 1 : 2;
    format.encoding = MPG123_ENC_FLOAT_32;
    format.mono_flags = guengine::monoFlags(head, channel_code);
    format.other_flags = guengine::otherChannelFlags(head, channel_code);
    format.down_sample = shift;
    format.first_cut_band = guengine::firstCutBand(freq_limit, native);
    if (!guengine::feedSetup(format, guengine::kFeed8k)) return 0;
    if (!setupResampler(format.rate, format.channels)) return 0;

    state.head = *head;
    state.encoding = outputEncoding(code);
    state.rate = format.rate;
    state.align = format.rate / std::gcd(format.rate, kOutRate);
    state.in_pos = 0;
    state.res_pos = 0;
    state.in_samples = guengine::samplesPerFrame(head) >> shift;
    state.out_samples = (long)syn123_resample_count(format.rate, kOutRate, (size_t)state.in_samples);
    if (state.out_samples <= 0) return 0;
    state.decoded.assign((size_t)(state.in_samples * format.channels), 0.0f);
    // Room beyond the bound, so a count above it is caught, never written past.
    state.resampled.assign((size_t)((state.out_samples + kSlack) * format.channels), 0.0f);
    state.info.channels = format.channels;
    state.info.outvalues = (int)(state.out_samples * format.channels);
    state.info.samprate = kOutRate;
    state.info.bits = code == 1 ? 16 : 8;
    state.info.framebytes = framebytes;
    state.info.type = code;
    state.ready = true;
    return 1;
}

extern "C" void audio_decode8_info(mpegAudioInfo *info)
{
    if (info != nullptr) *info = state.info;
}

extern "C" mpegAudioInOut audio_decode8(const unsigned char *in, long nin, void *out)
{
    mpegAudioInOut result{0, 0};
    if (!state.ready || !guengine::feedReady(guengine::kFeed8k) || in == nullptr || out == nullptr)
        return result;
    long len = 0;
    const guengine::FrameCheck check = guengine::checkFrame(&state.head, in, nin, &len);
    if (check == guengine::FrameCheck::Bad) {
        guDebug(10, "audio_decode8", "no valid frame header\n");
        return result;
    }
    if (check == guengine::FrameCheck::Short) {
        // Only the header is read: in_bytes tells the caller what it needs.
        guDebug(10, "audio_decode8", "frame of %ld bytes runs past the %ld held\n", len, nin);
        result.in_bytes = len;
        return result;
    }
    result.in_bytes = len;
    const long cap = (long)state.info.outvalues * state.info.bits / 8;
    if (state.res_pos != state.in_pos && !restartResampler()) {
        result.out_bytes = -1;
        return result;
    }
    long count = state.in_samples;
    long bytes = -1;
    if (check == guengine::FrameCheck::Foreign) {
        guDebug(10, "audio_decode8", "frame of another stream kind: silence\n");
    } else {
        bytes = guengine::feedDecode(in, len, reinterpret_cast<unsigned char *>(state.decoded.data()),
                                     (long)(state.decoded.size() * sizeof(float)),
                                     check == guengine::FrameCheck::OtherChannels);
        if (bytes <= 0) guDebug(10, "audio_decode8", "libmpg123 gave no samples: silence\n");
    }
    // A frame of another version, layer or rate, or one libmpg123 failed
    // on, is silence through the resampler, which keeps its timing and its
    // count.
    if (bytes > 0) count = bytes / (long)(sizeof(float) * state.info.channels);
    else std::fill(state.decoded.begin(), state.decoded.end(), 0.0f);
    const long expected = frameOutputCount();
    result.out_bytes = resampleAndConvert(count, expected, out, cap);
    state.in_pos += state.in_samples;
    state.res_pos = state.in_pos;
    return result;
}

extern "C" long audio_decode8_skip(void)
{
    if (!state.ready) return 0;
    const long count = frameOutputCount();
    state.in_pos += state.in_samples;
    return count * state.info.channels * (state.info.bits / 8);
}
