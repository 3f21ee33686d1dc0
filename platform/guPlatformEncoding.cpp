// The platform string-encoding service: a fixed table of IANA character-set
// names over glibc iconv, with texts held as host-order UTF-32 in between.
#include "guPlatformEncoding.h"

#include <errno.h>
#include <iconv.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

struct guPlatformString {
    long length;
    uint32_t *chars;
};

namespace {

constexpr int kMaxNames = 12;

struct EncodingRow {
    guPlatformEncoding number;
    const char *iconv_name;
    int guess_bytes;  // bytes per character of most texts, not the most there can be
    bool unicode;     // holds every code point
    bool escapes;     // switches character sets with ESC sequences
    const char *names[kMaxNames];  // the IANA name, then its aliases; ends at a null
};

constexpr EncodingRow kEncodings[] = {
    {GU_PLATFORM_ENCODING_UTF8, "UTF-8", 3, true, false, {"UTF-8", "csUTF8"}},
    // glibc's SHIFT_JIS reads 0x5C and 0x7E as YEN SIGN and OVERLINE and
    // refuses U+FF5E; CP932 keeps 0x00-0x7F ASCII both ways and has the NEC
    // and IBM rows, which is what Shift_JIS texts in tags actually hold.
    {0x0A01, "CP932", 2, false, false, {"Shift_JIS", "MS_Kanji", "csShiftJIS"}},
    {0x0421, "CP932", 2, false, false, {"Windows-31J", "csWindows31J"}},
    {0x0920, "EUC-JP", 3, false, false,
     {"EUC-JP", "Extended_UNIX_Code_Packed_Format_for_Japanese", "csEUCPkdFmtJapanese"}},
    {0x0820, "ISO-2022-JP", 2, false, true, {"ISO-2022-JP", "csISO2022JP"}},
    {0x0600, "ASCII", 1, false, false,
     {"US-ASCII", "us", "ASCII", "iso-ir-6", "ANSI_X3.4-1968", "ANSI_X3.4-1986",
      "ISO_646.irv:1991", "ISO646-US", "IBM367", "cp367", "csASCII"}},
    {0x0201, "ISO-8859-1", 1, false, false,
     {"ISO-8859-1", "ISO_8859-1:1987", "ISO_8859-1", "iso-ir-100", "latin1", "l1", "IBM819",
      "CP819", "csISOLatin1"}},
    {0x0500, "CP1252", 1, false, false, {"windows-1252", "csWindows1252"}},
};

// Room for the switches of a stateful encoding and its shift back at the end.
constexpr long kGuessExtra = 8;

// A '/' would append iconv's //TRANSLIT or //IGNORE, which quietly change
// or drop characters instead of failing.
constexpr bool plainIconvNames()
{
    for (const EncodingRow &row : kEncodings)
        for (const char *p = row.iconv_name; *p != '\0'; p++)
            if (*p == '/') return false;
    return true;
}
static_assert(plainIconvNames(), "iconv names must not carry conversion suffixes");

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char *kCodePoints = "UTF-32BE";
#else
constexpr const char *kCodePoints = "UTF-32LE";
#endif

// Characters iconv lets through although the target cannot hold them:
// glibc skips the tag characters silently, and an ESC of the text goes
// into ISO-2022-JP as it is, where it reads back as a switch of character
// set that changes or swallows what follows.
bool holds(const EncodingRow &row, uint32_t c)
{
    if (row.unicode) return true;
    if (c >= 0xE0000 && c <= 0xE007F) return false;
    return !(row.escapes && c == 0x1B);
}

// ASCII case folding: the C library's would follow the host's locale.
int foldedAscii(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool sameNameIgnoringCase(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (foldedAscii((unsigned char)*a) != foldedAscii((unsigned char)*b)) return false;
    return *a == *b;
}

const EncodingRow *rowOfNumber(guPlatformEncoding encoding)
{
    for (const EncodingRow &row : kEncodings)
        if (row.number == encoding) return &row;
    return nullptr;
}

// Runs a whole conversion and the shift back to the initial state (so a
// stateful output ends in its initial shift, ISO-2022-JP in ESC ( B):
// 0, or the errno of the failing call (E2BIG, EILSEQ, EINVAL for a
// sequence cut at the end).
int convertAll(iconv_t cd, const char *in, size_t in_len, char *out, size_t room, size_t *written)
{
    char *ip = const_cast<char *>(in);
    size_t il = in_len;
    char *op = out;
    size_t ol = room;
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1) return errno;
    if (iconv(cd, nullptr, nullptr, &op, &ol) == (size_t)-1) return errno;
    *written = (size_t)(op - out);
    return 0;
}

}  // namespace

extern "C" {

guPlatformEncoding guPlatformEncodingFromIANAName(const char *name)
{
    if (name == nullptr) return GU_PLATFORM_ENCODING_INVALID;
    for (const EncodingRow &row : kEncodings)
        for (int i = 0; i < kMaxNames && row.names[i] != nullptr; i++)
            if (sameNameIgnoringCase(name, row.names[i])) return row.number;
    return GU_PLATFORM_ENCODING_INVALID;
}

int guPlatformIsKnownEncoding(guPlatformEncoding encoding)
{
    return rowOfNumber(encoding) != nullptr ? 1 : 0;
}

guPlatformString *guPlatformStringCreate(const char *text, guPlatformEncoding encoding)
{
    const EncodingRow *row = rowOfNumber(encoding);
    if (text == nullptr || row == nullptr) return nullptr;
    size_t in_len = strlen(text);
    // No character set of the table makes more than one character of a byte.
    if (in_len >= ((size_t)LONG_MAX - sizeof(guPlatformString)) / sizeof(uint32_t)) return nullptr;
    size_t room = in_len * sizeof(uint32_t);
    guPlatformString *string = (guPlatformString *)malloc(sizeof(guPlatformString) + room + 1);
    if (string == nullptr) return nullptr;
    string->chars = (uint32_t *)(string + 1);
    iconv_t cd = iconv_open(kCodePoints, row->iconv_name);
    if (cd == (iconv_t)-1) {
        free(string);
        return nullptr;
    }
    size_t written = 0;
    int err = convertAll(cd, text, in_len, (char *)string->chars, room, &written);
    iconv_close(cd);
    if (err != 0) {
        free(string);
        return nullptr;
    }
    string->length = (long)(written / sizeof(uint32_t));
    return string;
}

void guPlatformStringRelease(guPlatformString *string) { free(string); }

long guPlatformStringLength(const guPlatformString *string)
{
    return string == nullptr ? 0 : string->length;
}

long guPlatformEncodingSizeGuess(long length, guPlatformEncoding encoding)
{
    const EncodingRow *row = rowOfNumber(encoding);
    if (row == nullptr || length < 0) return -1;
    if (length > (LONG_MAX - kGuessExtra) / row->guess_bytes) return -1;
    return length * row->guess_bytes + kGuessExtra;
}

int guPlatformStringGetBytes(const guPlatformString *string, guPlatformEncoding encoding,
                             char *buf, long size)
{
    const EncodingRow *row = rowOfNumber(encoding);
    if (string == nullptr || row == nullptr || buf == nullptr) return GU_PLATFORM_UNREPRESENTABLE;
    if (size < 1) return GU_PLATFORM_NO_ROOM;
    for (long i = 0; i < string->length; i++)
        if (!holds(*row, string->chars[i])) return GU_PLATFORM_UNREPRESENTABLE;
    iconv_t cd = iconv_open(row->iconv_name, kCodePoints);
    if (cd == (iconv_t)-1) return GU_PLATFORM_UNREPRESENTABLE;
    size_t written = 0;
    int err = convertAll(cd, (const char *)string->chars,
                         (size_t)string->length * sizeof(uint32_t), buf, (size_t)size - 1,
                         &written);
    iconv_close(cd);
    if (err == E2BIG) return GU_PLATFORM_NO_ROOM;
    if (err != 0) return GU_PLATFORM_UNREPRESENTABLE;
    buf[written] = '\0';
    return GU_PLATFORM_ENCODED;
}

}  // extern "C"
