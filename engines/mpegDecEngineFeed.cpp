// The libmpg123 feed behind both decoder variants: one process-wide handle
// fed one complete frame at a time, so every frame gives its own output,
// and a second one for frames of the other channel count.
#include "mpegDecEngineCore.h"

#include "guBase.h"

#include <mpg123.h>

#include <cstring>

namespace {

// Frames come in one by one and complete, so nothing may wait for the next
// header, trim gaps, probe the stream's end or read tags and info frames.
const long kFeedFlags = MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME |
                        MPG123_IGNORE_STREAMLENGTH | MPG123_SKIP_ID3V2 | MPG123_NO_PEEK_END;

struct FeedState {
    mpg123_handle *mh = nullptr;
    bool open = false;
    guengine::FeedFormat format{};

    // The handle lives as long as the plug-in file: released when the host
    // unloads it (or at process exit), never on the way of a stream.
    ~FeedState()
    {
        if (mh == nullptr) return;
        if (open) mpg123_close(mh);
        mpg123_delete(mh);
    }
};

// The stream's decoder, whose set-up belongs to owner; and the decoder of
// the frames of the other channel count, set up (when such a frame first
// comes) for the stream's output.  libmpg123 cannot change its output
// format mid-stream, and a handle that decoded frames of the other count
// would have lost the stream's own state.
FeedState feed;
FeedState other;
int owner = 0;
bool other_ready = false;

bool makeHandle(FeedState &f)
{
    if (f.mh != nullptr) return true;
    if (mpg123_init() != MPG123_OK) return false;
    int err = MPG123_OK;
    f.mh = mpg123_new(nullptr, &err);
    if (f.mh == nullptr) {
        guDebug(1, "feedSetup", "mpg123_new failed: %s\n", mpg123_plain_strerror(err));
        return false;
    }
    return true;
}

bool applyEqualiser(FeedState &f)
{
    if (mpg123_reset_eq(f.mh) != MPG123_OK) return false;
    if (f.format.first_cut_band > 31) return true;
    return mpg123_eq_bands(f.mh, MPG123_LR, f.format.first_cut_band, 31, 0.0) == MPG123_OK;
}

bool openFeed(FeedState &f)
{
    if (f.open) mpg123_close(f.mh);
    f.open = false;
    if (mpg123_open_feed(f.mh) != MPG123_OK) {
        guDebug(1, "openFeed", "mpg123_open_feed failed: %s\n", mpg123_strerror(f.mh));
        return false;
    }
    f.open = true;
    return applyEqualiser(f);
}

bool setParameters(FeedState &f)
{
    mpg123_handle *mh = f.mh;
    const guengine::FeedFormat &format = f.format;
    if (mpg123_param(mh, MPG123_FLAGS, kFeedFlags | format.mono_flags, 0.0) != MPG123_OK) return false;
    if (mpg123_param(mh, MPG123_DOWN_SAMPLE, format.down_sample, 0.0) != MPG123_OK) return false;
    if (mpg123_param(mh, MPG123_FORCE_RATE, format.force_rate, 0.0) != MPG123_OK) return false;
    if (mpg123_format_none(mh) != MPG123_OK) return false;
    const int channels = format.channels == 1 ? MPG123_MONO : MPG123_STEREO;
    return mpg123_format(mh, format.rate, channels, format.encoding) == MPG123_OK;
}

// A handle set up for format from scratch: parameters, then a fresh feed.
bool setUp(FeedState &f, const guengine::FeedFormat &format)
{
    if (!makeHandle(f)) return false;
    if (f.open) mpg123_close(f.mh);
    f.open = false;
    f.format = format;
    if (!setParameters(f)) {
        guDebug(1, "feedSetup", "libmpg123 refuses %ld Hz, %d channels, encoding 0x%x: %s\n",
                format.rate, format.channels, format.encoding, mpg123_strerror(f.mh));
        return false;
    }
    return openFeed(f);
}

bool formatMatches(FeedState &f)
{
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(f.mh, &rate, &channels, &encoding) != MPG123_OK) return false;
    return rate == f.format.rate && channels == f.format.channels && encoding == f.format.encoding;
}

long failAndReopen(FeedState &f, const char *what)
{
    guDebug(10, "feedDecode", "%s: %s; reopening the feed\n", what, mpg123_strerror(f.mh));
    openFeed(f);
    return -1;
}

// The decoder for frames of the other channel count, set up for the
// stream's output when the first of them comes.
FeedState *otherFeed()
{
    if (other_ready) return &other;
    guengine::FeedFormat format = feed.format;
    format.mono_flags = feed.format.other_flags;
    if (!setUp(other, format)) return nullptr;
    other_ready = true;
    return &other;
}

}  // namespace

namespace guengine {

bool feedSetup(const FeedFormat &format, int new_owner)
{
    owner = 0;
    // Frames of the other channel count start afresh with the stream too.
    other_ready = false;
    if (!setUp(feed, format)) return false;
    owner = new_owner;
    return true;
}

bool feedReady(int asking)
{
    return feed.open && owner == asking;
}

long feedDecode(const unsigned char *frame, long len, unsigned char *dst, long cap, bool other_channels)
{
    FeedState *f = other_channels ? otherFeed() : &feed;
    if (f == nullptr || !f->open || len <= 0 || cap < 0) return -1;
    if (mpg123_feed(f->mh, frame, (size_t)len) != MPG123_OK) return failAndReopen(*f, "mpg123_feed");
    long total = 0;
    // A frame gives its samples in one go; the bound only guards the loop.
    for (int round = 0; round < 8; round++) {
        off_t num = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(f->mh, &num, &audio, &bytes);
        if (rc == MPG123_NEED_MORE) break;
        if (rc == MPG123_NEW_FORMAT) {
            if (!formatMatches(*f)) return failAndReopen(*f, "unexpected output format");
            continue;
        }
        if (rc != MPG123_OK) return failAndReopen(*f, "mpg123_decode_frame");
        if (bytes > (size_t)(cap - total)) {
            guDebug(10, "feedDecode", "frame output %zu bytes exceeds the %ld left\n", bytes,
                    cap - total);
            return failAndReopen(*f, "output overflow");
        }
        std::memcpy(dst + total, audio, bytes);
        total += (long)bytes;
    }
    // Nothing out means libmpg123 kept the frame back; drop it so later
    // frames cannot come out one call late.
    if (total == 0) return failAndReopen(*f, "no output");
    return total;
}

}  // namespace guengine
