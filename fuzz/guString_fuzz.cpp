// libFuzzer target: any bytes through the encoding converter between every
// pair of the named character sets, and through the time-text parser and
// printer.  A conversion's result must itself be valid in its character
// set, and a time text must end within its buffer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "guBase.h"
#include "guString.h"

namespace {

const char *const kNames[] = {"UTF-8",       "Shift_JIS", "Windows-31J", "EUC-JP",
                              "ISO-2022-JP", "US-ASCII",  "ISO-8859-1",  "windows-1252"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);

void convertOnce(const char *from, const char *to, const std::string &text)
{
    guConverter *c = guOpenConverter(from, to);
    if (c == nullptr) abort();
    char *out = xguConvert(c, text.c_str());
    guCloseConverter(c);
    if (out == nullptr) return;
    // What came out must read back in its own character set.
    guConverter *check = guOpenConverter(to, "UTF-8");
    char *back = xguConvert(check, out);
    guCloseConverter(check);
    if (back == nullptr) abort();
    _xguFree(back);
    _xguFree(out);
}

void timeOnce(const std::string &text, int size)
{
    static const int kFormats[] = {1, 2, 4, 513, 514, 1026, 1538};
    char buf[256];
    for (int format : kFormats) {
        double value = 0.0;
        if (guConvertTimeString(text.c_str(), format, &value) == 0) continue;
        for (int out : kFormats) {
            memset(buf, 'Z', sizeof buf);
            if (guGetTimeNString(out, buf, size, value) && strnlen(buf, (size_t)size) >= (size_t)size)
                abort();
        }
    }
    int format = 0;
    guConvertTimeFormatString(text.c_str(), &format);
    guGetTimeFormatNString(format, buf, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    std::string text((const char *)data + 2, size - 2);
    text = text.c_str();  // the converter takes NUL-terminated texts
    int from = data[0] % kNameCount;
    int to = (data[0] / kNameCount) % kNameCount;
    convertOnce(kNames[from], kNames[to], text);
    timeOnce(text, 1 + data[1] % 255);
    return 0;
}
