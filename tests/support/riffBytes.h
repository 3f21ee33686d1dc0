// Little-endian numbers and RIFF chunks as byte strings, for tests that
// build WAV and AVI files by hand.  Header only, like the other byte
// builders it replaces.
#ifndef GU_RIFF_BYTES_H
#define GU_RIFF_BYTES_H

#include <stdint.h>

#include <string>

namespace gutest {

// The low 16, 32 or 64 bits of v, least significant byte first.
inline std::string le16(uint64_t v) { return std::string{(char)(v & 0xff), (char)((v >> 8) & 0xff)}; }
inline std::string le32(uint64_t v) { return le16(v & 0xffff) + le16((v >> 16) & 0xffff); }
inline std::string le64(uint64_t v) { return le32(v & 0xffffffffu) + le32(v >> 32); }

// A chunk whose size field says size (which need not be the body's), with
// the pad byte after an odd body.
inline std::string sizedChunk(const std::string &id, const std::string &body, uint64_t size)
{
    std::string c = id + le32(size) + body;
    if (body.size() & 1) c.push_back('\0');
    return c;
}

// A chunk as RIFF readers expect it: pad byte after an odd size, unless
// pad is false.
inline std::string chunk(const std::string &id, const std::string &body, bool pad = true)
{
    std::string c = id + le32(body.size()) + body;
    if (pad && (body.size() & 1)) c.push_back('\0');
    return c;
}

}  // namespace gutest

#endif
