// Measures a leading RIFF header or ID3v2 tag in the first bytes of a file,
// so the frame search can start behind it, and an APE tag at its end, so
// the stream can end before it.
#include "mpegHeaderSkip.h"

#include <string.h>

#include "guBase.h"

namespace {

unsigned long readLE32(const unsigned char *p)
{
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) |
           ((unsigned long)p[3] << 24);
}

// Chunks from offset 12 up to "data"; every id and size must lie within
// the buffer, so a size read from the file is only compared by subtraction.
// Gives the offset of the data chunk's header, 0 when there is none.
long riffDataChunk(const unsigned char *buf, long len)
{
    if (len < 20) return 0;
    long pos = 12;
    for (;;) {
        if (len - pos < 4) return 0;
        if (memcmp(buf + pos, "data", 4) == 0) return pos;
        if (len - pos < 8) return 0;
        // A chunk of odd size is followed by a pad byte, as the WAV reader
        // that judged the file also takes it.
        unsigned long size = readLE32(buf + pos + 4);
        size += size & 1;
        pos += 8;
        if (size > (unsigned long)(len - pos)) return 0;
        pos += (long)size;
    }
}

long riffHeaderSize(const unsigned char *buf, long len)
{
    long pos = riffDataChunk(buf, len);
    if (pos <= 0) return 0;
    guDebug(10, "mpegGetUnsupportedHeaderSize", "header_size = %ld\n", pos + 8);
    return pos + 8;
}

long id3HeaderSize(const unsigned char *buf, long len)
{
    guDebug(10, "mpegGetUnsupportedHeaderSize", "ID3 found\n");
    if (len < 10) return 0;
    // Sizes are sync-safe: a size byte with bit 7 set makes no tag header,
    // and the bytes are junk for the frame search.
    if ((buf[6] | buf[7] | buf[8] | buf[9]) & 0x80) {
        guDebug(10, "mpegGetUnsupportedHeaderSize", "size bytes not sync-safe: no tag\n");
        return 0;
    }
    long size = ((long)(buf[6] & 0x7f) << 21) | ((long)(buf[7] & 0x7f) << 14) |
                ((long)(buf[8] & 0x7f) << 7) | (long)(buf[9] & 0x7f);
    guDebug(10, "mpegGetUnsupportedHeaderSize", "size = %ld\n", size);
    return size + 10;
}

}  // namespace

extern "C" long mpegGetUnsupportedHeaderSize(const char *buf, long len)
{
    if (buf == NULL || len < 4) return 0;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(buf);
    if (memcmp(bytes, "RIFF", 4) == 0) return riffHeaderSize(bytes, len);
    if (memcmp(bytes, "ID3", 3) == 0) return id3HeaderSize(bytes, len);
    return 0;
}

extern "C" long mpegGetRiffDataSize(const char *buf, long len)
{
    if (buf == NULL || len < 4 || memcmp(buf, "RIFF", 4) != 0) return -1;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(buf);
    long pos = riffDataChunk(bytes, len);
    if (pos <= 0 || len - pos < 8) return -1;
    return (long)readLE32(bytes + pos + 4);
}

extern "C" long mpegGetApeTagSize(const char *buf, long len)
{
    constexpr long kFooter = 32;
    constexpr unsigned long kHasHeader = 0x80000000UL, kIsHeader = 0x20000000UL;
    if (buf == NULL || len < kFooter || memcmp(buf, "APETAGEX", 8) != 0) return 0;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(buf);
    // The size counts the items and the footer, not the header.
    unsigned long size = readLE32(bytes + 12);
    unsigned long flags = readLE32(bytes + 20);
    if ((flags & kIsHeader) != 0 || size < (unsigned long)kFooter) return 0;
    return (long)size + ((flags & kHasHeader) != 0 ? kFooter : 0);
}
