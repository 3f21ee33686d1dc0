// Helpers of the Japanese converter tests: glibc iconv as the independent
// reference, and byte texts written as hex for failure messages.
#ifndef KANJI_SUPPORT_H
#define KANJI_SUPPORT_H

#include <string>

namespace gutest {

// Converts bytes between two glibc encodings; false when iconv refuses
// (an invalid or unmappable sequence), *out then unspecified.
bool iconvText(const char *from, const char *to, const std::string &in, std::string *out);

// iconvText that must succeed (a test fixture from known-good text).
std::string iconvOrDie(const char *from, const char *to, const std::string &in);

std::string hexBytes(const std::string &bytes);

std::string base64(const std::string &bytes);

// True when every byte sequence is complete valid UTF-8.
bool validUtf8(const std::string &bytes);

}  // namespace gutest

#endif
