// libFuzzer target: the decoder wrapper on a buffer of exactly the input's
// size, as the plug-in calls it: header search, stream info, then frames
// decoded and skipped with the bytes held, lengths shorter than a frame
// included.  Nothing may be written past the stream's largest output or
// read past the bytes offered.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "guBase.h"
#include "mpegDecode.h"

namespace {

void walkFrames(mpegDecoder *decoder, const mpegHeader *header, const mpegInfo &info,
                const uint8_t *buf, long len, uint8_t mode)
{
    std::vector<unsigned char> out((size_t)info.max_output_size);
    long pos = info.data_offset;
    for (int frames = 0; frames < 4096 && pos < len; frames++) {
        long held = len - pos;
        // Now and then offer less than the whole frame, as a block end does.
        if ((mode & 0x01) && (frames % 3) == 2 && held > 1) held /= 2;
        // Copy what is offered into a block of exactly that size.
        std::vector<unsigned char> in(buf + pos, buf + pos + held);
        long nin = held;
        long got;
        if ((mode >> 1) & 1 && frames % 2 == 1)
            got = mpegDecodeSkipFrame(decoder, header, in.data(), &nin);
        else
            got = mpegDecodeFrame(decoder, header, in.data(), &nin, out.data());
        if (got > info.max_output_size) abort();
        if (got > 0 && (nin <= 0 || nin > held)) abort();
        if (got <= 0) {
            if (nin > held) break;  // needs more bytes than there are
            pos += 1;               // no frame here: step on, as a search would
            continue;
        }
        pos += nin;
        if ((mode & 0x04) && frames == 8) mpegDecodeReset(decoder);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> buf(data + 1, data + size);
    mpegDecoder *decoder = mpegOpenDecoder();
    if (decoder == nullptr) return 0;
    mpegDecodeOption option;
    memset(&option, 0, sizeof option);
    option.mask = GU_MPEG_REDUCTION_CODE_MASK | GU_MPEG_CONVERT_CODE_MASK;
    option.reduction_code = (mode >> 3) % 3;
    option.convert_code = (mode >> 5) & 3;
    mpegSetDecodeOption(decoder, &option);
    mpegHeader header;
    memset(&header, 0, sizeof header);
    long len = (long)buf.size();
    if (mpegDecodeHeader(decoder, &header, buf.data(), &len) == 1) {
        mpegInfo info;
        memset(&info, 0, sizeof info);
        if (mpegGetDecodeInfo(decoder, &header, &info) == 1 && info.max_output_size > 0 &&
            info.data_offset >= 0 && info.data_offset < (long)buf.size())
            walkFrames(decoder, &header, info, buf.data(), (long)buf.size(), mode);
    }
    mpegCloseDecoder(decoder);
    return 0;
}
