// glibc iconv and small byte helpers for the Japanese converter tests.
#include "kanjiSupport.h"

#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>

namespace gutest {

// Converts text with glibc iconv and spells bytes as hex or base64 for the converter tests.
// iconvText does the conversions: iconvOrDie wraps it for input that has to convert, and validUtf8
// uses it purely as a check. It converts through a fixed buffer, appending each filled piece to
// the result, and ends by flushing the shift state.
bool iconvText(const char *from, const char *to, const std::string &in, std::string *out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    out->clear();
    // iconv takes a non-const pointer, so it works on a copy.
    std::string input = in;
    char *ip = input.empty() ? nullptr : &input[0];
    size_t ileft = input.size();
    bool ok = true;
    char buf[4096];
    for (;;) {
        char *op = buf;
        size_t oleft = sizeof(buf);
        size_t r = ileft > 0 ? iconv(cd, &ip, &ileft, &op, &oleft) : iconv(cd, nullptr, nullptr, &op, &oleft);
        out->append(buf, (size_t)(op - buf));
        if (r == (size_t)-1) {
            // A full buffer is no failure: its bytes are already appended, and ip and ileft stand
            // at the rest of the input. Other errors mean an invalid or cut-off sequence and end
            // the conversion.
            if (errno == E2BIG) continue;
            ok = false;
            break;
        }
        if (ileft == 0) {
            // flush the shift state (ISO-2022-JP's return to ASCII)
            char *fp = buf;
            size_t fleft = sizeof(buf);
            if (iconv(cd, nullptr, nullptr, &fp, &fleft) == (size_t)-1) ok = false;
            out->append(buf, (size_t)(fp - buf));
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

// Stops the whole program, so a bad fixture cannot pass for a converter fault.
std::string iconvOrDie(const char *from, const char *to, const std::string &in)
{
    std::string out;
    if (!iconvText(from, to, in, &out)) {
        fprintf(stderr, "iconv %s to %s refused %s\n", from, to, hexBytes(in).c_str());
        abort();
    }
    return out;
}

std::string hexBytes(const std::string &bytes)
{
    std::string text;
    char b[4];
    // Unsigned, since a negative char would print as FFFFFF and more digits than b holds.
    for (unsigned char c : bytes) {
        snprintf(b, sizeof(b), "%02X ", c);
        text += b;
    }
    return text;
}

// Three bytes form 24 bits and give four digits. A single leftover 0x41 becomes 0x410000, whose
// top two groups are both 16, hence "QQ==".
std::string base64(const std::string &bytes)
{
    static const char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                     (unsigned char)bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) text += digits[(v >> k) & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        text += digits[(v >> 18) & 63];
        text += digits[(v >> 12) & 63];
        text += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        text += digits[(v >> 18) & 63];
        text += digits[(v >> 12) & 63];
        text += digits[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

// UTF-32 can hold every code point, so a refusal comes from the input and not from the target
// encoding.
bool validUtf8(const std::string &bytes)
{
    std::string out;
    return iconvText("UTF-8", "UTF-32LE", bytes, &out);
}

}  // namespace gutest
