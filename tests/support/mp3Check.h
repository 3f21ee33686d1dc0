// Checks on MPEG-1 Layer III streams that tests write: a frame walk over
// the raw bytes, decoding by ffmpeg and the correlation of two signals.
#ifndef GU_TEST_MP3_CHECK_H
#define GU_TEST_MP3_CHECK_H

#include <string>
#include <vector>

namespace gutest {

// One MPEG-1 Layer III frame header as found in a byte stream.
struct Mp3Frame {
    long offset = 0;
    long length = 0;  // bytes of the whole frame, padding included
    int bit_rate = 0; // kbit/s
    int samp_rate = 0;
    bool crc = false;  // protection bit 0: a CRC follows the header
    bool pad = false;
    bool private_bit = false;
    int mode = 0;
    bool copyright = false;
    bool original = false;
    int emphasis = 0;
};

struct Mp3Walk {
    std::vector<Mp3Frame> frames;
    bool whole = false;  // the frames cover every byte, nothing before, between or after
    std::string fault;   // why the walk stopped early
};

// Walks MPEG-1 Layer III frames from offset 0 to the end of the bytes.
Mp3Walk walkMp3Frames(const std::string &bytes);

struct Decoded {
    bool ok = false;
    int channels = 0;
    int samp_rate = 0;
    std::vector<short> samples;  // interleaved
    std::string errors;          // ffmpeg's complaints, CRC mismatches included
};

// Decodes a file with ffmpeg, checking every frame's CRC.
Decoded decodeWithFfmpeg(const std::string &path);

// The best normalised correlation of one channel of b against a, for b
// lagging a by 0 to max_lag sample frames; the lag comes back in *lag.
double alignedCorrelation(const std::vector<short> &a, const std::vector<short> &b, int channels,
                          int channel, long max_lag, long *lag);

}  // namespace gutest

#endif
