// libFuzzer target: any bytes through the Japanese converter, with the
// first bytes choosing the codes, the option letters and the buffer size;
// the result must end within the buffer and always be terminated, and a
// conversion from a named code that fails must leave the buffer untouched.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guKanji.h"
#include "guKanji_private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    static const int kCodes[] = {-1, 0, 1, 2, 3, 4, 5, 10};
    int icode = kCodes[data[0] & 7];
    int ocode = kCodes[(data[0] >> 3) & 7];
    int out_size = 1 + (data[1] | (data[2] & 0x1F) << 8);  // 1 to 8192

    // option letters from a fixed alphabet, 'v' (exit) left out
    static const char kLetters[] = "jseJSEXxrlZB2fimQ0o";
    std::string option = "-";
    for (int bit = 0; bit < 8; bit++) {
        if (data[3] & (1 << bit)) option += kLetters[(bit * 3 + data[2]) % (sizeof(kLetters) - 1)];
    }
    gukanji::resetKanjiState();
    char *argv[] = {&option[0]};
    guSetKanjiOptions(1, argv);
    gukanji::state.nop_f = 0;

    std::string text((const char *)data + 4, size - 4);
    std::vector<char> dst((size_t)out_size, '\x7F');
    int r = guConvertKanjiCode(text.c_str(), dst.data(), out_size, icode, ocode);
    if (r != -1 && strnlen(dst.data(), (size_t)out_size) >= (size_t)out_size) abort();
    // a conversion from a named code that fails leaves dst as it was (an
    // unnamed one may also report -1 for "no code known")
    bool named = (icode >= 0 && icode <= 3) || icode == 10;
    if (named && r == -1 && std::count(dst.begin(), dst.end(), '\x7F') != out_size) abort();
    // and again with the state the first conversion left behind
    r = guConvertKanji(text.c_str(), dst.data(), out_size);
    if (r != -1 && strnlen(dst.data(), (size_t)out_size) >= (size_t)out_size) abort();
    return 0;
}
