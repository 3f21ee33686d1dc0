// Makes the benchmark's input: a 44.1 kHz stereo 16-bit WAV of music-like
// content (a chord progression with harmonics, bass, drums and a noise bed),
// deterministic, so every run and every machine encodes the same signal.
//
//   gu_bench_signal SECONDS OUT.wav      (OUT "-" writes to standard output)
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kTableBits = 12;
constexpr int kTableSize = 1 << kTableBits;

float gu_sine_table[kTableSize + 1];

void initSineTable()
{
    for (int i = 0; i <= kTableSize; i++) gu_sine_table[i] = (float)sin(kTwoPi * i / kTableSize);
}

// Phase in [0, 1): table look-up with linear interpolation.
inline float sine(double phase)
{
    double pos = phase * kTableSize;
    int i = (int)pos;
    float frac = (float)(pos - i);
    return gu_sine_table[i] + (gu_sine_table[i + 1] - gu_sine_table[i]) * frac;
}

// xorshift64*: fast, and the same sequence everywhere.
struct Random {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    float next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        uint64_t v = state * 0x2545f4914f6cdd1dull;
        return (float)((double)(v >> 11) / (double)(1ull << 53)) * 2.0f - 1.0f;
    }
};

double noteHz(int midi) { return 440.0 * pow(2.0, (midi - 69) / 12.0); }

// A voice: a note with a few decaying harmonics, panned.
struct Voice {
    double hz = 0;
    double phase = 0;
    float gain = 0;
    float pan = 0.5f;       // 0 left, 1 right
    int harmonics = 1;
    float brightness = 0.5f;  // gain ratio between successive harmonics

    void sample(float env, float *left, float *right)
    {
        float v = 0, h_gain = 1;
        for (int h = 1; h <= harmonics; h++) {
            double p = phase * h;
            v += sine(p - floor(p)) * h_gain;
            h_gain *= brightness;
        }
        phase += hz / kRate;
        if (phase >= 1.0) phase -= 1.0;
        v *= gain * env;
        *left += v * (1.0f - pan);
        *right += v * pan;
    }
};

// Four-bar progression (I vi IV V in C), one chord per bar of four beats.
const int kChords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
const int kBass[4] = {36, 33, 29, 31};

class Song {
public:
    Song()
    {
        for (int i = 0; i < 3; i++) {
            chord_[i].harmonics = 5;
            chord_[i].brightness = 0.55f;
            chord_[i].gain = 0.09f;
            chord_[i].pan = 0.25f + 0.25f * i;
        }
        bass_.harmonics = 3;
        bass_.brightness = 0.4f;
        bass_.gain = 0.22f;
        lead_.harmonics = 4;
        lead_.brightness = 0.6f;
        lead_.gain = 0.08f;
        lead_.pan = 0.65f;
    }

    void next(float *left, float *right)
    {
        const long beat_len = kRate / 2;  // 120 beats per minute
        long beat = n_ / beat_len, in_beat = n_ % beat_len;
        long eighth = n_ / (beat_len / 2), in_eighth = n_ % (beat_len / 2);
        if (in_beat == 0) startBeat(beat);
        if (in_eighth == 0) lead_.hz = noteHz(kChords[(beat / 4) % 4][eighth % 3] + 12 + (eighth % 5 == 0 ? 2 : 0));

        float t_beat = (float)in_beat / kRate, t_eighth = (float)in_eighth / kRate;
        float l = 0, r = 0;
        float pad_env = 0.6f + 0.4f * expf(-3.0f * t_beat);
        for (Voice &v : chord_) v.sample(pad_env, &l, &r);
        bass_.sample(expf(-4.0f * t_beat), &l, &r);
        lead_.sample(expf(-9.0f * t_eighth), &l, &r);

        // Kick: a falling sine on every beat.
        float kick_env = expf(-25.0f * t_beat);
        kick_phase_ += (50.0 + 120.0 * kick_env) / kRate;
        if (kick_phase_ >= 1.0) kick_phase_ -= 1.0;
        float kick = sine(kick_phase_) * 0.35f * kick_env;
        // Hi-hat: bright noise on every eighth; snare-like burst on beats 2 and 4.
        float white = random_.next();
        float hat = (white - hat_lp_) * 0.12f * expf(-60.0f * t_eighth);
        hat_lp_ += 0.3f * (white - hat_lp_);
        float snare = (beat % 2 == 1) ? random_.next() * 0.18f * expf(-18.0f * t_beat) : 0.0f;
        // Noise bed: slow random walk, different per channel.
        bed_l_ = 0.995f * bed_l_ + 0.005f * random_.next();
        bed_r_ = 0.995f * bed_r_ + 0.005f * random_.next();

        l += kick + hat * 0.8f + snare + bed_l_ * 0.5f;
        r += kick + hat * 1.2f + snare * 0.9f + bed_r_ * 0.5f;
        *left = l;
        *right = r;
        n_++;
    }

private:
    void startBeat(long beat)
    {
        int bar = (int)((beat / 4) % 4);
        for (int i = 0; i < 3; i++) chord_[i].hz = noteHz(kChords[bar][i]);
        bass_.hz = noteHz(kBass[bar] + ((beat % 4) == 3 ? 7 : 0));
    }

    long n_ = 0;
    Voice chord_[3], bass_, lead_;
    double kick_phase_ = 0;
    float hat_lp_ = 0, bed_l_ = 0, bed_r_ = 0;
    Random random_;
};

void putLE(unsigned char *p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) p[i] = (unsigned char)(v >> (8 * i));
}

void wavHeader(unsigned char *h, uint32_t data_bytes)
{
    memcpy(h, "RIFF", 4);
    putLE(h + 4, 36 + data_bytes, 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    putLE(h + 16, 16, 4);
    putLE(h + 20, 1, 2);  // PCM
    putLE(h + 22, kChannels, 2);
    putLE(h + 24, kRate, 4);
    putLE(h + 28, kRate * kChannels * 2, 4);
    putLE(h + 32, kChannels * 2, 2);
    putLE(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    putLE(h + 40, data_bytes, 4);
}

inline int16_t toPcm(float v)
{
    // Soft limit keeps peaks musical instead of clipping hard.
    float x = tanhf(v * 1.1f) * 32000.0f;
    return (int16_t)lrintf(x);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: gu_bench_signal SECONDS OUT.wav\n");
        return 2;
    }
    char *end = nullptr;
    long seconds = strtol(argv[1], &end, 10);
    // 16-bit stereo at 44.1 kHz: a WAV holds under 4 GiB, about 6.7 hours.
    if (end == argv[1] || *end != '\0' || seconds <= 0 || seconds > 6 * 3600) {
        fprintf(stderr, "gu_bench_signal: SECONDS must be 1 to %d\n", 6 * 3600);
        return 2;
    }
    bool to_stdout = strcmp(argv[2], "-") == 0;
    FILE *fp = to_stdout ? stdout : fopen(argv[2], "wb");
    if (fp == nullptr) {
        fprintf(stderr, "gu_bench_signal: cannot create %s\n", argv[2]);
        return 1;
    }
    initSineTable();
    const long frames = seconds * kRate;
    unsigned char header[44];
    wavHeader(header, (uint32_t)(frames * kChannels * 2));
    bool ok = fwrite(header, 1, sizeof(header), fp) == sizeof(header);

    Song song;
    std::vector<unsigned char> block(4096 * kChannels * 2);
    for (long done = 0; ok && done < frames;) {
        long n = frames - done < 4096 ? frames - done : 4096;
        for (long i = 0; i < n; i++) {
            float l, r;
            song.next(&l, &r);
            putLE(&block[4 * i], (uint16_t)toPcm(l), 2);
            putLE(&block[4 * i + 2], (uint16_t)toPcm(r), 2);
        }
        size_t bytes = (size_t)(n * kChannels * 2);
        ok = fwrite(block.data(), 1, bytes, fp) == bytes;
        done += n;
    }
    if (!to_stdout && fclose(fp) != 0) ok = false;
    if (to_stdout && fflush(fp) != 0) ok = false;
    if (!ok) {
        fprintf(stderr, "gu_bench_signal: write to %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
