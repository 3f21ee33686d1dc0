// Frame walk, ffmpeg decoding and signal correlation for encoder tests.
#include "mp3Check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "guTestSupport.h"

namespace gutest {

namespace {

// Examines MP3 data by hopping from header to header over the raw bytes, by running ffprobe and
// ffmpeg as child processes, and by comparing decoded samples numerically. The walk relies on the
// length parseHeader derives, so one bad header ends it with a fault and the frames found so far.
// Decoded samples stay interleaved, and alignedCorrelation picks one channel out of them at the
// lag it finds.
const int kBitRates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
const int kSampRates[4] = {44100, 48000, 32000, -1};

bool parseHeader(const unsigned char *h, Mp3Frame *f, std::string *fault)
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0) {
        *fault = "no sync";
        return false;
    }
    if (((h[1] >> 3) & 3) != 3 || ((h[1] >> 1) & 3) != 1) {
        *fault = "not MPEG-1 Layer III";
        return false;
    }
    int br = kBitRates[h[2] >> 4];
    int sr = kSampRates[(h[2] >> 2) & 3];
    // Index 0 (free format) gives no length to walk by, and -1 marks reserved indexes; both must
    // go before the division below.
    if (br <= 0 || sr < 0) {
        *fault = "bad bit-rate or rate index";
        return false;
    }
    f->bit_rate = br;
    f->samp_rate = sr;
    f->crc = (h[1] & 1) == 0;
    f->pad = (h[2] >> 1) & 1;
    f->private_bit = h[2] & 1;
    f->mode = h[3] >> 6;
    f->copyright = (h[3] >> 3) & 1;
    f->original = (h[3] >> 2) & 1;
    f->emphasis = h[3] & 3;
    // Integer division drops the fraction: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with
    // padding.
    f->length = 144L * br * 1000 / sr + (f->pad ? 1 : 0);
    return true;
}

}  // namespace

Mp3Walk walkMp3Frames(const std::string &bytes)
{
    Mp3Walk walk;
    const unsigned char *p = (const unsigned char *)bytes.data();
    long size = (long)bytes.size();
    long pos = 0;
    while (pos < size) {
        if (size - pos < 4) {
            walk.fault = "a piece of a header at the end";
            return walk;
        }
        Mp3Frame f;
        if (!parseHeader(p + pos, &f, &walk.fault)) {
            walk.fault += " at " + std::to_string(pos);
            return walk;
        }
        f.offset = pos;
        if (f.length > size - pos) {
            walk.fault = "last frame cut short";
            return walk;
        }
        walk.frames.push_back(f);
        pos += f.length;
    }
    // Empty input never enters the loop, so it leaves whole false with no fault text.
    walk.whole = !walk.frames.empty();
    return walk;
}

Decoded decodeWithFfmpeg(const std::string &path)
{
    Decoded d;
    CommandResult probe = runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                      "-show_entries", "stream=channels,sample_rate", "-of",
                                      "csv=p=0", path});
    if (probe.status != 0) {
        d.errors = probe.err;
        return d;
    }
    // ffprobe prints the sample rate before the channels, whatever order the request names them
    // in.
    if (sscanf(probe.out.c_str(), "%d,%d", &d.samp_rate, &d.channels) != 2) {
        d.errors = "ffprobe: " + probe.out;
        return d;
    }
    CommandResult r = runCommand({"ffmpeg", "-nostdin", "-v", "error", "-err_detect",
                                  "crccheck+bitstream+buffer", "-i", path, "-f", "s16le",
                                  "-acodec", "pcm_s16le", "-"});
    // Kept even when ffmpeg exits with 0, so ok can be true while errors reports damaged frames.
    d.errors = r.err;
    if (r.status != 0) return d;
    d.samples.resize(r.out.size() / 2);
    memcpy(d.samples.data(), r.out.data(), d.samples.size() * 2);
    d.ok = true;
    return d;
}

namespace {

// Normalised correlation of a[i] and b[i + l] for n sample frames of one
// channel; -2 when either side is silent.
double correlationAt(const std::vector<short> &a, const std::vector<short> &b, int channels,
                     int channel, long l, long n)
{
    double sab = 0, saa = 0, sbb = 0;
    for (long i = 0; i < n; i++) {
        double x = a[i * channels + channel];
        double y = b[(i + l) * channels + channel];
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    if (saa <= 0 || sbb <= 0) return -2.0;
    return sab / std::sqrt(saa * sbb);
}

}  // namespace

double alignedCorrelation(const std::vector<short> &a, const std::vector<short> &b, int channels,
                          int channel, long max_lag, long *lag)
{
    long na = (long)a.size() / channels;
    long nb = (long)b.size() / channels;
    // The lag is found on a window at the start, then the whole overlap
    // is measured at that lag.
    const long window = 16384;
    // Real correlations lie between -1 and 1, so a silent window's -2 never beats this start and
    // *lag stays -1.
    double best = -2.0;
    *lag = -1;
    for (long l = 0; l <= max_lag && l < nb; l++) {
        // The window shrinks to what both signals hold: with 20000 frames each and l = 5000, n is
        // 15000.
        long n = std::min(std::min(na, nb - l), window);
        double c = correlationAt(a, b, channels, channel, l, n);
        // The strict comparison keeps the smallest lag among equal scores.
        if (c > best) {
            best = c;
            *lag = l;
        }
    }
    if (*lag < 0) return -2.0;
    return correlationAt(a, b, channels, channel, *lag, std::min(na, nb - *lag));
}

}  // namespace gutest
