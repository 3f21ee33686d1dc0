// Whole-stream decoding through the MPEG decoder wrapper, for tests.
#include "mpegDecodeDriver.h"

#include "guTestSupport.h"
#include "mpegFixtures.h"

namespace gutest {

// Feeds an in-memory stream to the decoder wrapper and gathers its PCM, then widens that PCM to 16
// bits for comparison. The header search must succeed before the info query, whose output size and
// data offset set up the frame loop.
Bytes toBytes(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

DecodedStream decodeWithWrapper(mpegDecoder *decoder, const Bytes &bytes)
{
    DecodedStream s;
    long len = (long)bytes.size();
    if (mpegDecodeHeader(decoder, &s.header, bytes.data(), &len) != 1) return s;
    if (mpegGetDecodeInfo(decoder, &s.header, &s.info) != 1) return s;
    std::vector<unsigned char> out((size_t)s.info.max_output_size);
    long pos = s.info.data_offset;
    while (pos < (long)bytes.size()) {
        long nin = (long)bytes.size() - pos;
        const long held = nin;
        const long n = mpegDecodeFrame(decoder, &s.header, bytes.data() + pos, &nin, out.data());
        s.last_result = n;
        // A result of 0 or less ends the walk normally, with ok still set below.
        if (n <= 0) break;
        // Checked before the append; a step of zero bytes would also loop forever.
        if (n > s.info.max_output_size || nin <= 0 || nin > held) return s;
        s.pcm.append(reinterpret_cast<const char *>(out.data()), (size_t)n);
        pos += nin;
        s.frames++;
    }
    s.ok = true;
    return s;
}

DecodedStream decodeFileWithWrapper(const std::string &path, const mpegDecodeOption *option)
{
    DecoderPtr decoder(mpegOpenDecoder());
    if (option != nullptr) mpegSetDecodeOption(decoder.get(), option);
    return decodeWithWrapper(decoder.get(), toBytes(readFile(path)));
}

namespace {

// ITU-T G.711 mu-law expansion.
int16_t ulawToLinear(unsigned char u)
{
    // Mu-law bytes are stored inverted: 0xFF becomes 0 and expands to 0, while 0x00 expands to
    // -32124.
    u = (unsigned char)~u;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (int16_t)((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

}  // namespace

std::vector<int16_t> pcmToS16(const std::string &pcm, int bits, bool ulaw)
{
    if (bits == 16) return toS16(pcm);
    std::vector<int16_t> out(pcm.size());
    for (size_t i = 0; i < pcm.size(); i++) {
        const unsigned char b = (unsigned char)pcm[i];
        // Unsigned bytes are centred on 128, so 0 gives -32768 and 255 gives 32512.
        out[i] = ulaw ? ulawToLinear(b) : (int16_t)((b - 128) * 256);
    }
    return out;
}

}  // namespace gutest
