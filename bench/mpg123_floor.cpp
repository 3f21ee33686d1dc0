// The decoding engine's cost floor: libmpg123 reads the file with its own
// reader and decodes it to 16-bit PCM, written as a WAV, with nothing between.
//
//   gu_mpg123_floor IN.mp3 OUT.wav
#include <mpg123.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// Stores the low bytes of v lowest first, as WAV fields need on any host: 44100 (0xAC44) in 4
// bytes becomes 44 AC 00 00.
void putLE(unsigned char *p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) p[i] = (unsigned char)(v >> (8 * i));
}

void wavHeader(unsigned char *h, long rate, int channels, uint64_t data_bytes)
{
    // The RIFF size field holds 36 + data in 32 bits, so data is capped at 0xffffffff - 36; a
    // longer output gets the largest size instead of one that wraps round to a small number.
    uint32_t data = data_bytes > 0xffffffffull - 36 ? 0xffffffffu - 36 : (uint32_t)data_bytes;
    memcpy(h, "RIFF", 4);
    putLE(h + 4, 36 + data, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    putLE(h + 16, 16, 4);
    putLE(h + 20, 1, 2);
    putLE(h + 22, (uint32_t)channels, 2);
    putLE(h + 24, (uint32_t)rate, 4);
    // Bytes per second at 2 bytes a sample: 44100 Hz stereo gives 176400.
    putLE(h + 28, (uint32_t)(rate * channels * 2), 4);
    putLE(h + 32, (uint32_t)(channels * 2), 2);
    putLE(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    putLE(h + 40, data, 4);
}

int failWith(const char *what, mpg123_handle *mh)
{
    fprintf(stderr, "gu_mpg123_floor: %s: %s\n", what, mh ? mpg123_strerror(mh) : "no handle");
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: gu_mpg123_floor IN.mp3 OUT.wav\n");
        return 2;
    }
    int err = MPG123_OK;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) return failWith("mpg123_new", nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit output at the stream's own rate and channels, like the plug-in.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t nrates = 0;
    mpg123_rates(&rates, &nrates);
    // Only signed 16-bit is enabled, which the sample size fixed in wavHeader relies on.
    for (size_t i = 0; i < nrates; i++)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, argv[1]) != MPG123_OK) return failWith(argv[1], mh);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) return failWith("format", mh);

    FILE *out = fopen(argv[2], "wb");
    if (out == nullptr) {
        fprintf(stderr, "gu_mpg123_floor: cannot create %s\n", argv[2]);
        return 1;
    }
    unsigned char header[44];
    // Holds the first 44 bytes with a data length of 0; the real length is known only after the
    // decode loop, which then rewrites them in place.
    wavHeader(header, rate, channels, 0);
    bool ok = fwrite(header, 1, sizeof(header), out) == sizeof(header);

    std::vector<unsigned char> buf(mpg123_outblock(mh) * 4);
    uint64_t total = 0;
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(mh, buf.data(), buf.size(), &done);
        // Written before rc is looked at, since a call can deliver samples along with a status
        // other than MPG123_OK.
        if (done > 0) {
            ok = ok && fwrite(buf.data(), 1, done, out) == done;
            total += done;
        }
        if (rc == MPG123_DONE) break;
        // A format notice, not a failure, so reading goes on.
        if (rc == MPG123_NEW_FORMAT) continue;
        if (rc != MPG123_OK) {
            failWith("decode", mh);
            ok = false;
            break;
        }
    }
    wavHeader(header, rate, channels, total);
    ok = ok && fseek(out, 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof(header), out) == sizeof(header);
    // fclose comes first so that it runs even after an earlier failure, and its own result counts
    // because buffered data may only reach the file here.
    ok = (fclose(out) == 0) && ok;
    mpg123_close(mh);
    mpg123_delete(mh);
    if (!ok) {
        fprintf(stderr, "gu_mpg123_floor: writing %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
