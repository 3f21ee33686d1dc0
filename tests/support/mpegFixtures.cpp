// MPEG audio test fixtures: signals, encoders, reference decoders, SNR.
#include "mpegFixtures.h"

#include "guTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace gutest {

namespace {

void put16(std::string &s, unsigned v)
{
    s += (char)(v & 0xFF);
    s += (char)((v >> 8) & 0xFF);
}

void put32(std::string &s, unsigned long v)
{
    put16(s, (unsigned)(v & 0xFFFF));
    put16(s, (unsigned)((v >> 16) & 0xFFFF));
}

// Hands back the output path it was given, not the file's contents, and judges success by the exit
// status alone.
std::string runEncoder(const std::vector<std::string> &argv, const std::string &out)
{
    CommandResult r = runCommand(argv);
    if (r.status != 0) {
        fprintf(stderr, "%s failed (%d): %s\n", argv[0].c_str(), r.status, r.err.c_str());
        return "";
    }
    return out;
}

// Writes bits most significant first.
struct BitWriter {
    std::string bytes;
    // Starting at 8 makes the first bit append a fresh byte, so bytes.back() is never called on an
    // empty string.
    int used = 8;
    void put(unsigned value, int bits)
    {
        for (int i = bits - 1; i >= 0; i--) {
            if (used == 8) {
                bytes += '\0';
                used = 0;
            }
            // Putting value 5 in 3 bits into a new writer sets 0x80 and 0x20, giving the byte
            // 0xA0.
            if ((value >> i) & 1) bytes.back() = (char)(bytes.back() | (0x80 >> used));
            used++;
        }
    }
};

// Row 0 is MPEG-2 and row 1 MPEG-1; the zeros at both ends are indexes without a usable rate.
const int kLayer1Kbps[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
};

// The frame length by the test's own reading of a header; 0 when invalid.
size_t headerFrameLength(const unsigned char *h)
{
    // Indexed by MPEG-1 or not, then by the layer bits as coded, which run backwards: 3 is Layer
    // I, 2 is Layer II and 1 is Layer III.
    static const int kbps[2][4][16] = {
        {{0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
        {{0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
    };
    static const long rates[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = (h[1] >> 1) & 3;
    const int br = h[2] >> 4, sr = (h[2] >> 2) & 3, pad = (h[2] >> 1) & 1;
    // Reserved codes are turned away here; rates has three entries, so sr must not be 3 when it is
    // indexed.
    if (version == 1 || layer == 0 || sr == 3) return 0;
    const int mpeg1 = version == 3;
    const long k = kbps[mpeg1][layer][br];
    if (k == 0) return 0;
    long rate = rates[sr];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    if (layer == 3) return (size_t)((12 * k * 1000 / rate + pad) * 4);
    // Layer III below MPEG-1 has half as many samples per frame, hence 72: 64 kbit/s at 22050 Hz
    // gives 208 bytes.
    if (layer == 1 && !mpeg1) return (size_t)(72 * k * 1000 / rate + pad);
    return (size_t)(144 * k * 1000 / rate + pad);
}

}  // namespace

std::vector<int16_t> makeTestSignal(long rate, int channels, double seconds)
{
    const long n = (long)(rate * seconds);
    std::vector<int16_t> out((size_t)(n * channels));
    uint32_t seed = 12345;
    const double pi = std::acos(-1.0);
    for (long i = 0; i < n; i++) {
        const double t = (double)i / rate;
        // The fixed seed and 32-bit wraparound give the same noise on every run.
        seed = seed * 1664525u + 1013904223u;
        const double noise = ((double)(seed >> 8) / (1 << 24) - 0.5);
        // Noise alternates between quiet and loud every quarter second. The rate must be at least
        // 4, or the inner division yields a zero divisor.
        const double burst = ((i / (rate / 4)) % 2) ? 0.25 : 0.02;
        for (int c = 0; c < channels; c++) {
            const double f1 = c == 0 ? 440.0 : 1000.0;
            const double f2 = c == 0 ? rate / 5.0 : rate / 7.0;
            const double v = 0.35 * std::sin(2 * pi * f1 * t) + 0.15 * std::sin(2 * pi * f2 * t) +
                             burst * noise;
            // The parts add up to at most 0.625, so peaks stay near 18431 and never overflow 16
            // bits.
            out[(size_t)(i * channels + c)] = (int16_t)std::lround(v * 32767.0 * 0.9);
        }
    }
    return out;
}

std::string wavBytes(const std::vector<int16_t> &samples, long rate, int channels)
{
    std::string s = "RIFF";
    const unsigned long data = samples.size() * 2;
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header make 36.
    put32(s, 36 + data);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, (unsigned)channels);
    put32(s, (unsigned long)rate);
    put32(s, (unsigned long)rate * channels * 2);
    put16(s, (unsigned)channels * 2);
    put16(s, 16);
    s += "data";
    put32(s, data);
    for (int16_t v : samples) put16(s, (unsigned)(uint16_t)v);
    return s;
}

std::string writeTestWav(const std::string &dir, const std::string &name, long rate, int channels,
                         double seconds)
{
    const std::string path = dir + "/" + name + ".wav";
    writeFile(path, wavBytes(makeTestSignal(rate, channels, seconds), rate, channels));
    return path;
}

std::string lameEncode(const std::string &dir, const std::string &name, const std::string &wav,
                       const std::vector<std::string> &options)
{
    const std::string out = dir + "/" + name;
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wav);
    argv.push_back(out);
    return runEncoder(argv, out);
}

std::string twolameEncode(const std::string &dir, const std::string &name, const std::string &wav,
                          const std::vector<std::string> &options)
{
    const std::string out = dir + "/" + name;
    std::vector<std::string> argv = {"twolame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wav);
    argv.push_back(out);
    return runEncoder(argv, out);
}

std::string ffmpegEncode(const std::string &dir, const std::string &name, const std::string &wav,
                         const std::vector<std::string> &options)
{
    const std::string out = dir + "/" + name;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out);
    return runEncoder(argv, out);
}

std::string mpg123DecodeRaw(const std::string &path, const std::vector<std::string> &options)
{
    std::vector<std::string> argv = {"mpg123", "-q", "--no-gapless", "--no-infoframe"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-O", "-", path});
    CommandResult r = runCommand(argv);
    if (r.status != 0) {
        fprintf(stderr, "mpg123 failed (%d): %s\n", r.status, r.err.c_str());
        return "";
    }
    return r.out;
}

std::vector<int16_t> toS16(const std::string &bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    // Copies in host byte order and drops an odd last byte; the test avoids passing a null pointer
    // for empty input.
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::vector<int16_t> mpg123DecodeS16(const std::string &path,
                                     const std::vector<std::string> &options)
{
    std::vector<std::string> all = {"-e", "s16"};
    all.insert(all.end(), options.begin(), options.end());
    return toS16(mpg123DecodeRaw(path, all));
}

std::vector<int16_t> ffmpegDecodeS16(const std::string &path)
{
    CommandResult r = runCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f",
                                  "s16le", "-acodec", "pcm_s16le", "-"});
    if (r.status != 0) return {};
    return toS16(r.out);
}

double snrDb(const int16_t *ref, const int16_t *test, size_t n)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; i++) {
        const double d = (double)ref[i] - (double)test[i];
        signal += (double)ref[i] * ref[i];
        noise += d * d;
    }
    // Tested before the signal, so two silent inputs, or n = 0, count as identical. A constant
    // 1000 against 999 gives 60 dB.
    if (noise == 0) return 200.0;
    if (signal == 0) return -200.0;
    return 10.0 * std::log10(signal / noise);
}

double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &test)
{
    // Differing lengths score as the worst case, which also keeps the pointer version within both
    // buffers.
    if (ref.size() != test.size()) return -200.0;
    return snrDb(ref.data(), test.data(), ref.size());
}

double tonePowerDb(const std::vector<int16_t> &samples, int channels, int ch, long rate,
                   double freq)
{
    const size_t n = samples.size() / (size_t)channels;
    if (n == 0) return -300.0;
    const double w = 2 * std::acos(-1.0) * freq / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; i++) {
        const double x = samples[i * channels + ch] / 32768.0;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Dividing by n squared makes the result independent of length; a full-scale sine over whole
    // cycles gives 0.25, about -6 dB.
    const double power = (s1 * s1 + s2 * s2 - coeff * s1 * s2) / ((double)n * n);
    return 10.0 * std::log10(power + 1e-30);
}

double bandPowerDb(const std::vector<int16_t> &samples, int channels, int ch, long rate, double lo,
                   double hi)
{
    double sum = 0;
    // Decibels are turned back into linear power before adding. Both ends count: 1000 to 1200 sums
    // three frequencies.
    for (double f = lo; f <= hi; f += 100.0) sum += std::pow(10.0, tonePowerDb(samples, channels, ch, rate, f) / 10.0);
    return 10.0 * std::log10(sum + 1e-30);
}

std::string makeLayer1Stream(int frames, bool mpeg1, int sr_index, int br_index, int channels)
{
    static const long rates[3] = {44100, 48000, 32000};
    const long rate = mpeg1 ? rates[sr_index] : rates[sr_index] / 2;
    const long bps = kLayer1Kbps[mpeg1 ? 1 : 0][br_index] * 1000L;
    // Truncates to whole slots before multiplying by 4, matching headerFrameLength, so
    // frameOffsets can walk the result.
    const size_t bytes = (size_t)(12 * bps / rate * 4);
    const int subbands = 8, alloc = 5, bits = alloc + 1, scf = 10;
    const int mid = (1 << (bits - 1)) - 1;
    std::string stream;
    for (int f = 0; f < frames; f++) {
        BitWriter w;
        w.put(0xFFF, 12);
        w.put(mpeg1 ? 1 : 0, 1);
        w.put(3, 2);               // Layer I
        w.put(1, 1);               // no CRC
        w.put((unsigned)br_index, 4);
        w.put((unsigned)sr_index, 2);
        w.put(0, 1);               // no padding
        w.put(0, 1);
        w.put(channels == 1 ? 3 : 0, 2);
        w.put(0, 2);
        w.put(0, 1);
        w.put(1, 1);
        w.put(0, 2);
        // All 32 subbands need an allocation entry; a 0 means that no scale factor or samples
        // follow for that subband.
        for (int sb = 0; sb < 32; sb++)
            for (int c = 0; c < channels; c++) w.put(sb < subbands ? alloc : 0, 4);
        for (int sb = 0; sb < subbands; sb++)
            for (int c = 0; c < channels; c++) w.put((unsigned)(scf + sb), 6);
        for (int s = 0; s < 12; s++)
            for (int sb = 0; sb < subbands; sb++)
                for (int c = 0; c < channels; c++) {
                    const double phase = 0.3 * (f * 12 + s) * (sb + 1) + c * 1.1;
                    // mid is 31 and the swing is 30, so codes run from 1 to 61 and avoid the
                    // forbidden 63.
                    const int code = mid + (int)std::lround((mid - 1) * std::sin(phase));
                    w.put((unsigned)code, bits);
                }
        std::string frame = w.bytes;
        // Zero-fills up to the coded length. br_index must allow for the content, 98 bytes in mono
        // and 192 in stereo, because resize would cut anything longer.
        frame.resize(bytes, '\0');
        stream += frame;
    }
    return stream;
}

std::vector<size_t> frameOffsets(const std::string &stream, size_t start)
{
    std::vector<size_t> out;
    size_t pos = start;
    // The first test guards the unsigned subtraction, which would wrap if start lay past the end.
    while (pos < stream.size() && stream.size() - pos >= 4) {
        const size_t len =
            headerFrameLength(reinterpret_cast<const unsigned char *>(stream.data() + pos));
        // A last frame cut short is left out of the offsets.
        if (len == 0 || len > stream.size() - pos) break;
        out.push_back(pos);
        pos += len;
    }
    return out;
}

}  // namespace gutest
