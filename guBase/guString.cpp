// The encoding converter: name normalisation, the readable encoding behind
// an empty name, and buffer sizing over the platform's encoding service.
#include "guString.h"

#include <limits.h>
#include <string.h>

#include <atomic>

#include "guBase.h"
#include "guPlatformEncoding.h"

namespace {

// Read by converters on any thread; set by the host before it converts.
std::atomic<unsigned int> gu_mac_readable_encoding{GU_PLATFORM_ENCODING_UTF8};

// The encoding number of a normalised name: the readable encoding for an
// empty name; GU_PLATFORM_ENCODING_INVALID when there is none.
guPlatformEncoding encodingOfName(const char *name)
{
    if (name[0] != '\0') return guPlatformEncodingFromIANAName(name);
    guPlatformEncoding readable = gu_mac_readable_encoding.load(std::memory_order_relaxed);
    return guPlatformIsKnownEncoding(readable) ? readable : GU_PLATFORM_ENCODING_INVALID;
}

bool isEmptyName(const char *name) { return name == nullptr || name[0] == '\0'; }

// The text encoded in ocode into a buffer that starts at the size most
// texts need and doubles while it is too small (each size gets its debug
// line); NULL for a character ocode cannot hold.
char *encodeGrowing(const guPlatformString *string, guPlatformEncoding ocode)
{
    long buflen = guPlatformEncodingSizeGuess(guPlatformStringLength(string), ocode);
    if (buflen < 0) return nullptr;
    for (;;) {
        guDebug(80, "xguConvert", "buflen = %d\n", buflen > INT_MAX ? INT_MAX : (int)buflen);
        // A fresh block: the encoding starts over, so nothing is copied.
        char *buf = (char *)xguMalloc(buflen + 1);
        if (buf == nullptr) return nullptr;
        int result = guPlatformStringGetBytes(string, ocode, buf, buflen + 1);
        if (result == GU_PLATFORM_ENCODED) return buf;
        _xguFree(buf);
        if (result != GU_PLATFORM_NO_ROOM || buflen > LONG_MAX / 2 - 1) return nullptr;
        buflen *= 2;
    }
}

}  // namespace

extern "C" {

const char *guGetSupportedEncoding(const char *name)
{
    if (isEmptyName(name)) return "";
    if (guStrCaseCmp(name, "UTF-8") == 0 || guStrCaseCmp(name, "UTF8") == 0) return "UTF-8";
    if (guStrCaseCmp(name, "UTF-16") == 0 || guStrCaseCmp(name, "UTF16") == 0) return "csUnicode";
    if (guStrCaseCmp(name, "SJIS") == 0 || guStrCaseCmp(name, "mscode") == 0) return "Shift_JIS";
    return name;
}

int guSetMacReadableEncoding(int encoding)
{
    gu_mac_readable_encoding.store((unsigned int)encoding, std::memory_order_relaxed);
    return 1;
}

guConverter *guOpenConverter(const char *icode, const char *ocode)
{
    if (isEmptyName(icode) && isEmptyName(ocode)) return nullptr;
    guPlatformEncoding in = encodingOfName(guGetSupportedEncoding(icode));
    guPlatformEncoding out = encodingOfName(guGetSupportedEncoding(ocode));
    if (in == GU_PLATFORM_ENCODING_INVALID || out == GU_PLATFORM_ENCODING_INVALID) return nullptr;
    guConverter *converter = (guConverter *)xguMalloc((long)sizeof(guConverter));
    if (converter == nullptr) return nullptr;
    converter->icode = in;
    converter->ocode = out;
    guDebug(80, "guOpenConverter", "done\n");
    return converter;
}

char *xguConvert(guConverter *converter, const char *text)
{
    if (converter == nullptr || text == nullptr) return nullptr;
    guPlatformString *string = guPlatformStringCreate(text, converter->icode);
    if (string == nullptr) {
        guDebug(10, "xguConvert", "CFStringCreateWithCString failed\n");
        return nullptr;
    }
    char *result = encodeGrowing(string, converter->ocode);
    guPlatformStringRelease(string);
    if (result == nullptr) guDebug(10, "xguConvert", "CFStringGetCString failed\n");
    return result;
}

void guCloseConverter(guConverter *converter)
{
    if (converter != nullptr) _xguFree(converter);
}

}  // extern "C"
