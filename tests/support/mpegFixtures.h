// Test fixtures for MPEG audio: generated signals and WAV files, streams made
// by independent encoders (lame, twolame, ffmpeg) or synthesized Layer I
// frames, reference decodes by mpg123 / ffmpeg, and sample comparisons.
#ifndef GU_MPEG_FIXTURES_H
#define GU_MPEG_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace gutest {

// A deterministic test signal, interleaved: tones that differ per channel
// (left 440 Hz and rate / 5, right 1000 Hz and rate / 7) plus noise bursts,
// so variable-bit-rate encoders vary their frame sizes.
std::vector<int16_t> makeTestSignal(long rate, int channels, double seconds);

// RIFF/WAVE, 16-bit PCM.
std::string wavBytes(const std::vector<int16_t> &samples, long rate, int channels);
// Writes the test signal as DIR/NAME.wav and returns its path.
std::string writeTestWav(const std::string &dir, const std::string &name, long rate, int channels,
                         double seconds);

// Runs an encoder on WAV into DIR/NAME; returns the output path, or "" when
// the encoder failed (its standard error goes to the test log).
std::string lameEncode(const std::string &dir, const std::string &name, const std::string &wav,
                       const std::vector<std::string> &options);
std::string twolameEncode(const std::string &dir, const std::string &name, const std::string &wav,
                          const std::vector<std::string> &options);
std::string ffmpegEncode(const std::string &dir, const std::string &name, const std::string &wav,
                         const std::vector<std::string> &options);

// mpg123's decode of a whole file as raw bytes in the host's order, every
// frame included (no gapless trimming, the info frame decoded as audio);
// options such as "-2", "-m", "-e u8" are passed on. Empty on failure.
std::string mpg123DecodeRaw(const std::string &path, const std::vector<std::string> &options = {});
std::vector<int16_t> mpg123DecodeS16(const std::string &path,
                                     const std::vector<std::string> &options = {});
// ffmpeg's decode as interleaved s16.
std::vector<int16_t> ffmpegDecodeS16(const std::string &path);

std::vector<int16_t> toS16(const std::string &bytes);

// Signal-to-noise ratio of test against ref over the first n values, in dB;
// 200 for identical data.
double snrDb(const int16_t *ref, const int16_t *test, size_t n);
double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &test);

// Power of one frequency in channel ch of interleaved samples (Goertzel),
// relative to full scale, in dB.
double tonePowerDb(const std::vector<int16_t> &samples, int channels, int ch, long rate,
                   double freq);

// Power of channel ch between lo and hi Hz (100 Hz steps of tonePowerDb
// summed), in dB.
double bandPowerDb(const std::vector<int16_t> &samples, int channels, int ch, long rate, double lo,
                   double hi);

// Valid MPEG Layer I frames written directly in the subband domain: constant
// allocation and scale factor, slowly varying sample codes (never all ones).
// mpeg1: MPEG-1 (else MPEG-2); channels 1 or 2; sr_index and br_index as coded.
std::string makeLayer1Stream(int frames, bool mpeg1, int sr_index, int br_index, int channels);

// Offsets of the frames of a stream that starts with a frame, walked by their
// own headers; stops at the first position without a valid header.
std::vector<size_t> frameOffsets(const std::string &stream, size_t start = 0);

}  // namespace gutest

#endif
