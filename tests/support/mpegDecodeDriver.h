// Drives the MPEG decoder wrapper over a whole stream held in memory, the
// way the input plug-in does: first frame search, then frame by frame.
#ifndef GU_MPEG_DECODE_DRIVER_H
#define GU_MPEG_DECODE_DRIVER_H

#include "mpegDecode.h"

#include <memory>
#include <string>
#include <vector>

namespace gutest {

using Bytes = std::vector<unsigned char>;

Bytes toBytes(const std::string &s);

struct DecoderDeleter {
    void operator()(mpegDecoder *d) const { mpegCloseDecoder(d); }
};
using DecoderPtr = std::unique_ptr<mpegDecoder, DecoderDeleter>;

struct DecodedStream {
    bool ok = false;        // header found, info given, no frame overran its limits
    mpegHeader header{};
    mpegInfo info{};
    std::string pcm;        // every frame's output, in order
    long frames = 0;        // frames that gave output
    long last_result = 0;   // the result that ended the walk
};

// Decodes bytes (held in an exact-size heap buffer, so the sanitizer sees
// any read beyond) offering all the bytes left at each frame.
DecodedStream decodeWithWrapper(mpegDecoder *decoder, const Bytes &bytes);
DecodedStream decodeFileWithWrapper(const std::string &path,
                                    const mpegDecodeOption *option = nullptr);

// 8-bit unsigned or mu-law bytes, or 16-bit values, as 16-bit linear.
std::vector<int16_t> pcmToS16(const std::string &pcm, int bits, bool ulaw = false);

}  // namespace gutest

#endif
