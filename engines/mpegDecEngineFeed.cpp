// The libmpg123 feed behind both decoder variants: one process-wide handle
// fed one complete frame at a time, so every frame gives its own output.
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
    int owner = 0;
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

FeedState feed;

bool makeHandle()
{
    if (feed.mh != nullptr) return true;
    if (mpg123_init() != MPG123_OK) return false;
    int err = MPG123_OK;
    feed.mh = mpg123_new(nullptr, &err);
    if (feed.mh == nullptr) {
        guDebug(1, "feedSetup", "mpg123_new failed: %s\n", mpg123_plain_strerror(err));
        return false;
    }
    return true;
}

bool applyEqualiser()
{
    if (mpg123_reset_eq(feed.mh) != MPG123_OK) return false;
    if (feed.format.first_cut_band > 31) return true;
    return mpg123_eq_bands(feed.mh, MPG123_LR, feed.format.first_cut_band, 31, 0.0) == MPG123_OK;
}

bool openFeed()
{
    if (feed.open) mpg123_close(feed.mh);
    feed.open = false;
    if (mpg123_open_feed(feed.mh) != MPG123_OK) {
        guDebug(1, "openFeed", "mpg123_open_feed failed: %s\n", mpg123_strerror(feed.mh));
        return false;
    }
    feed.open = true;
    return applyEqualiser();
}

bool setParameters(const guengine::FeedFormat &f)
{
    mpg123_handle *mh = feed.mh;
    if (mpg123_param(mh, MPG123_FLAGS, kFeedFlags | f.mono_flags, 0.0) != MPG123_OK) return false;
    if (mpg123_param(mh, MPG123_DOWN_SAMPLE, f.down_sample, 0.0) != MPG123_OK) return false;
    if (mpg123_param(mh, MPG123_FORCE_RATE, f.force_rate, 0.0) != MPG123_OK) return false;
    if (mpg123_format_none(mh) != MPG123_OK) return false;
    const int channels = f.channels == 1 ? MPG123_MONO : MPG123_STEREO;
    return mpg123_format(mh, f.rate, channels, f.encoding) == MPG123_OK;
}

bool formatMatches()
{
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(feed.mh, &rate, &channels, &encoding) != MPG123_OK) return false;
    return rate == feed.format.rate && channels == feed.format.channels &&
           encoding == feed.format.encoding;
}

long failAndReopen(const char *what)
{
    guDebug(10, "feedDecode", "%s: %s; reopening the feed\n", what, mpg123_strerror(feed.mh));
    openFeed();
    return -1;
}

}  // namespace

namespace guengine {

bool feedSetup(const FeedFormat &format, int owner)
{
    feed.owner = 0;
    if (!makeHandle()) return false;
    if (feed.open) mpg123_close(feed.mh);
    feed.open = false;
    feed.format = format;
    if (!setParameters(format)) {
        guDebug(1, "feedSetup", "libmpg123 refuses %ld Hz, %d channels, encoding 0x%x: %s\n",
                format.rate, format.channels, format.encoding, mpg123_strerror(feed.mh));
        return false;
    }
    if (!openFeed()) return false;
    feed.owner = owner;
    return true;
}

bool feedReady(int owner)
{
    return feed.open && feed.owner == owner;
}

long feedDecode(const unsigned char *frame, long len, unsigned char *dst, long cap)
{
    if (!feed.open || len <= 0 || cap < 0) return -1;
    if (mpg123_feed(feed.mh, frame, (size_t)len) != MPG123_OK) return failAndReopen("mpg123_feed");
    long total = 0;
    // A frame gives its samples in one go; the bound only guards the loop.
    for (int round = 0; round < 8; round++) {
        off_t num = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        const int rc = mpg123_decode_frame(feed.mh, &num, &audio, &bytes);
        if (rc == MPG123_NEED_MORE) break;
        if (rc == MPG123_NEW_FORMAT) {
            if (!formatMatches()) return failAndReopen("unexpected output format");
            continue;
        }
        if (rc != MPG123_OK) return failAndReopen("mpg123_decode_frame");
        if (bytes > (size_t)(cap - total)) {
            guDebug(10, "feedDecode", "frame output %zu bytes exceeds the %ld left\n", bytes,
                    cap - total);
            return failAndReopen("output overflow");
        }
        std::memcpy(dst + total, audio, bytes);
        total += (long)bytes;
    }
    // Nothing out means libmpg123 kept the frame back; drop it so later
    // frames cannot come out one call late.
    if (total == 0) return failAndReopen("no output");
    return total;
}

}  // namespace guengine
