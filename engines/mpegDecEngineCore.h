// Private to the decoding engine: header arithmetic shared by the variants
// and the libmpg123 feed they decode through.
#ifndef MPEGDECENGINECORE_H
#define MPEGDECENGINECORE_H

#include "mpegDecEngine.h"

namespace guengine {

long nativeRate(const mpegAudioHead *head);
int samplesPerFrame(const mpegAudioHead *head);
// True when head is a header the engine can be set up for.
bool validHead(const mpegAudioHead *head);

enum class FrameCheck { Bad, Short, Foreign, OtherChannels, Ok };
// Looks at the frame at in (nin bytes held) before anything is fed: Bad when
// there is no valid header, Short when the frame runs past nin, Foreign when
// it belongs to another stream than setup (version, layer, rate),
// OtherChannels when it is of setup's stream but mono where setup is not or
// the other way round (files of both joined); *len receives its length (not
// for Bad).
FrameCheck checkFrame(const mpegAudioHead *setup, const unsigned char *in, long nin, long *len);

// How libmpg123 is to decode the stream.
struct FeedFormat {
    long rate;            // output rate asked of libmpg123
    int channels;         // 1 or 2
    int encoding;         // a libmpg123 encoding code
    int mono_flags;       // 0 or libmpg123's MONO_MIX / MONO_LEFT / MONO_RIGHT
    // libmpg123's channel flags for a frame of the other channel count, so
    // that it gives the stream's output: a stereo frame mixed (or one of
    // its channels, as the convert code asks) into mono output, a mono
    // frame on both channels of stereo output.
    int other_flags;
    int down_sample;      // 0-2, or 0 with force_rate
    long force_rate;      // 0, or a rate for libmpg123's forced-rate synthesis
    int first_cut_band;   // subbands from here on are not decoded; 32 for none
};

// libmpg123's flag for channel code 1-3 (mono mix, left, right) on a
// two-channel stream, else 0.
int monoFlags(const mpegAudioHead *head, int channel_code);
// FeedFormat's other_flags for a stream of head's channel count.
int otherChannelFlags(const mpegAudioHead *head, int channel_code);
// The first subband above freq_limit, 32 when none is.
int firstCutBand(long freq_limit, long native_rate);

// The variants share the one decoder; each knows it by its own id.
enum FeedOwner { kFeedFloat = 1, kFeed8k = 2 };

// Sets the process-wide decoder up for a new stream (all state reset) on
// behalf of owner, whose set-up it then is.
bool feedSetup(const FeedFormat &format, int owner);
// True while the decoder stands as owner set it up.
bool feedReady(int owner);
// Feeds one complete frame and collects all it gives, at most cap bytes;
// the bytes written, or -1 when libmpg123 failed (the feed is then reopened,
// keeping parameters and equaliser).  A frame of the other channel count
// goes to a decoder of its own, made when the first such frame comes and
// set up afresh with every stream, so the stream's decoder keeps its state
// (bit reservoir, filter overlap) for the frames after them; the frames of
// each kind go on from the state their last frame left.
long feedDecode(const unsigned char *frame, long len, unsigned char *dst, long cap,
                bool other_channels = false);

}  // namespace guengine

#endif
