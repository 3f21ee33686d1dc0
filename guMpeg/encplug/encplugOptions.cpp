// The output plug-in's options as the host shows them: bit rate, CRC,
// copyright and copy, labelled in English or Japanese, pointing at the
// instance's own fields.
#include "encplug.h"
#include "encplugInstance.h"
#include "guBase.h"
#include "guOption.h"
#include "guString.h"

namespace {

constexpr int kNumOptions = 4;
constexpr unsigned short kLongOption = 0x1405;
constexpr unsigned short kBooleanOption = 0x1001;
const char kBitRates[] = "56|64|80|96|112|@128|160|192|224|256|320";

// Read-only tables: every container gets its own copy, pointed at the
// instance it belongs to.
const guOption kEnglishRows[kNumOptions] = {
    {"-br", nullptr, "bit rate", "bit_rate|Bit Rate|130|0|kbit/sec|0", kLongOption, 0, 0, nullptr, kBitRates},
    {"-crc", nullptr, "include checksum data", "crc|CRC Checksum|130", kBooleanOption, 0, 0, nullptr, "0"},
    {"-copyright", nullptr, "set copyright flag", "copyright|Copyrighted|130", kBooleanOption, 0, 0, nullptr,
     "0"},
    {"-copy", nullptr, "clear original flag", "copy|Not Original|130", kBooleanOption, 0, 0, nullptr, "0"},
};

const guOption kJapaneseRows[kNumOptions] = {
    {"-br", nullptr, "ビットレート", "bit_rate|ビットレート|130|0|kbit/sec|0", kLongOption, 0, 0, nullptr,
     kBitRates},
    {"-crc", nullptr, "チェックサムを含める", "crc|チェックサム|130", kBooleanOption, 0, 0, nullptr, "0"},
    {"-copyright", nullptr, "コピーライトあり", "copyright|コピーライト|130", kBooleanOption, 0, 0, nullptr,
     "0"},
    {"-copy", nullptr, "オリジナルでない", "copy|オリジナルでない|130", kBooleanOption, 0, 0, nullptr, "0"},
};

}  // namespace

extern "C" {

guOptions *guInitPluginOptionsMpeg(void *instance, const char *language)
{
    auto *p = static_cast<guMpegOutputInstance *>(instance);
    if (p == nullptr) {
        guDebug(1, "guInitPluginOptionsMpeg", "no instance\n");
        return nullptr;
    }
    const guOption *table = guEqLanguage(language, "ja_JP.utf8") ? kJapaneseRows : kEnglishRows;
    guOption rows[kNumOptions];
    for (int i = 0; i < kNumOptions; i++) rows[i] = table[i];
    rows[0].value = &p->bit_rate;
    rows[1].value = &p->crc;
    rows[2].value = &p->copyright;
    rows[3].value = &p->copy;
    return guCopyOptions(kNumOptions, rows);
}

int guFreePluginOptionsMpeg(void *, guOptions *options)
{
    _guFreeOptions(options);
    return 1;
}

}  // extern "C"
