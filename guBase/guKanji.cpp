// Japanese character codes to and from the locale's code: the locale test,
// the one serialised conversion entry (UTF-8 through the encoding converter
// around the JIS/EUC/Shift_JIS converter), the in-place wrappers, setters
// and option letters.
#include "guKanji.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "guBase.h"
#include "guBase_text.h"
#include "guKanji_private.h"
#include "guPlatformLocale.h"
#include "guString.h"
#include "guThread.h"

using gukanji::state;

namespace {

// Bounds the in-place conversions: they take at most 4095 bytes of text and a NUL, however large
// the caller's buffer is.
constexpr int kTempSize = 4096;
constexpr int kNameSize = 192;

// Indexed by guKanjiCode. Codes 6 to 9 have no meaning of their own and only fill the gap before
// UTF-8 at 10.
const char *const kCodeLabel[11] = {
    "JIS",     "EUC",     "Shift JIS", "Zenkaku Shift JIS", "Zenkaku JIS", "Zenkaku EUC",
    "Unknown", "Unknown", "Unknown",   "Unknown",           "UTF8",
};
// Same index as kCodeLabel. The full-width variants 3 to 5 differ in how kana are written, not in
// encoding, so they repeat the names of 2, 0 and 1.
const char *const kCodeEncoding[11] = {
    "ISO-2022-JP", "EUCJP", "SJIS", "SJIS", "ISO-2022-JP", "EUCJP", "US", "US", "US", "US", "UTF-8",
};
// Indexed by current_code - 4, whose order is not that of guKanjiCode: here Shift JIS comes before
// EUC.
const char *const kDetectedLabel[3] = {"JIS", "Shift JIS", "EUC"};

struct LocaleName {
    const char *name;
    guKanjiCode code;
};
// Matched exactly and with regard to case, so each spelling needs its own entry. Codes are 0 JIS,
// 1 EUC, 2 Shift JIS and 10 UTF-8; a bare ja_JP or ja means EUC.
const LocaleName kJapaneseLocales[] = {
    {"ja_JP.SJIS", 2},        {"ja_JP.mscode", 2},      {"japanese", 2},
    {"Japanese_Japan.932", 2}, {"ja_JP.eucJP", 1},       {"ja_JP.ujis", 1},
    {"ja_JP", 1},             {"ja", 1},                {"ja_JP.AJEC", 1},
    {"ja_JP.EUC", 1},         {"japanese.euc", 1},      {"japan", 1},
    {"japanese-EUC", 1},      {"ja_JP.JIS7", 0},        {"ja_JP.ISO-2022-JP", 0},
    {"ja_JP.JIS", 0},         {"ja_JP.jis7", 0},        {"ja.JIS", 0},
    {"ja_JP.utf8", 10},       {"ja_JP.UTF8", 10},       {"ja_JP.UTF-8", 10},
};

// The converter lock.  Its exit callback never waits for it: a conversion
// whose allocation fails ends the process through guExit while it holds the
// lock, and the callbacks run on that very thread.  A lock still in use when
// the callbacks run is destroyed by the last conversion that leaves it, and
// until then later conversions queue on it as before, so no two ever run
// at once.  The guard is never held while waiting for the lock.
std::mutex gu_kanji_guard;
guMutex *gu_kanji_hmutex = nullptr;
int gu_kanji_users = 0;          // conversions holding or waiting for the lock
bool gu_kanji_retired = false;   // its exit callback ran while it was in use

void leaveConverter(guMutex *m)
{
    bool last;
    {
        std::lock_guard<std::mutex> hold(gu_kanji_guard);
        last = --gu_kanji_users == 0 && gu_kanji_retired;
        if (last) {
            gu_kanji_hmutex = nullptr;
            gu_kanji_retired = false;
        }
    }
    if (last) guDestroyMutex(m);
}

guMutex *lockConverter()
{
    guMutex *m;
    {
        std::lock_guard<std::mutex> hold(gu_kanji_guard);
        if (gu_kanji_hmutex == nullptr) {
            // neither reaches guExit: both allocate with the plain heap
            gu_kanji_hmutex = guCreateMutex("guKanji");
            if (gu_kanji_hmutex == nullptr) return nullptr;
            guAddExitCallback(destroyKanjiMutex, nullptr);
        }
        m = gu_kanji_hmutex;
        gu_kanji_users++;
    }
    if (guLockMutex(m)) return m;
    leaveConverter(m);
    return nullptr;
}

void unlockConverter(guMutex *m)
{
    guUnlockMutex(m);
    leaveConverter(m);
}

// Copies src into dst (size bytes, NUL included), cut on a whole
// character of code (-1: bytes).
void copyWhole(char *dst, int size, const char *src, guKanjiCode code)
{
    guCopyWholeText(dst, size, src, (long)strlen(src), code);
}

// --- settings ------------------------------------------------------------------

// A named Shift_JIS input expects half-width kana: x0201_f 3 would take the
// first one for EUC, so it becomes 1 as with option 'S'.
void setInputCode(guKanjiCode icode)
{
    if (icode == 0 || icode == 1) {
        // JIS and EUC share one input assumption. Codes other than 0 to 3, -1 among them, leave
        // the earlier assumption standing.
        state.input_f = 4;
    } else if (icode == 2 || icode == 3) {
        state.input_f = 5;
        if (state.x0201_f == 3) state.x0201_f = 1;
    }
}

void setOutputCode(guKanjiCode ocode)
{
    // Codes 0 and 1 leave x0201_f as it was, 2 clears it and 3 to 5 set it. Code 10 only raises
    // o_utf8_flag and nothing here lowers it, so callers clear the flag first. -1 keeps the
    // earlier output.
    switch (ocode) {
        case 0: state.oconv = gukanji::j_oconv; break;
        case 1: state.oconv = gukanji::e_oconv; break;
        case 2: state.oconv = gukanji::s_oconv; state.x0201_f = 0; break;
        case 3: state.oconv = gukanji::s_oconv; state.x0201_f = 1; break;
        case 4: state.oconv = gukanji::j_oconv; state.x0201_f = 1; break;
        case 5: state.oconv = gukanji::e_oconv; state.x0201_f = 1; break;
        case 10: state.o_utf8_flag = 1; break;
        default: break;
    }
}

void startFromNamedCode(guKanjiCode icode)
{
    // Translates to the numbering of current_code, which detectedCode turns back: 1 becomes 6 and
    // is reported as EUC. Input 3 shares 5 with 2 and is reported as plain Shift JIS.
    static const int kStart[4] = {4, 6, 5, 5};
    // For other codes current_code keeps what the last conversion left.
    if (icode >= 0 && icode <= 3) state.current_code = kStart[icode];
}

guKanjiCode detectedCode()
{
    switch (state.current_code) {
        case 4: return GU_KANJI_CODE_JIS;
        case 5: return GU_KANJI_CODE_SJIS;
        case 6: return GU_KANJI_CODE_EUC;
        // Reached when current_code names none of the three byte codes; then the output flag
        // decides.
        default: return state.o_utf8_flag ? GU_KANJI_CODE_UTF8 : GU_KANJI_CODE_UNKNOWN;
    }
}

// --- the conversion's legs -------------------------------------------------------

guConverter *openSjisConverter(const char *from, const char *to)
{
    guDebug(60, "guGetKanjiCodeEncoding", "encoding = %s\n", "SJIS");
    guConverter *converter = guOpenConverter(from, to);
    if (converter == nullptr) guDebug(10, "guConvertKanjiCode", "guOpenConverter failed\n");
    // The caller owns the converter and closes it with guCloseConverter.
    return converter;
}

// Runs the converter from src into dst (size bytes); false, with dst
// untouched, when the output code could not hold a character of the text.
bool convertWhole(const char *src, char *dst, int size)
{
    char line[gukanji::kLineSize];
    gukanji::kanji_convert(src, line, size < gukanji::kLineSize ? size : gukanji::kLineSize);
    if (state.lost != 0) {
        guDebug(20, "guConvertKanjiCode", "%d characters the output code cannot hold\n", state.lost);
        return false;
    }
    memcpy(dst, line, strlen(line) + 1);
    return true;
}

guKanjiCode fromUtf8(const char *src, char *dst, int size, guKanjiCode ocode)
{
    guDebug(60, "guConvertKanjiCode", "icode = GU_KANJI_CODE_UTF8\n");
    guConverter *converter = openSjisConverter("UTF-8", "SJIS");
    if (converter == nullptr) return -1;
    char *sjis = xguConvert(converter, src);
    guCloseConverter(converter);
    if (sjis == nullptr) return -1;
    state.i_utf8_flag = 0;
    setInputCode(GU_KANJI_CODE_SJIS);
    state.o_utf8_flag = 0;
    setOutputCode(ocode);
    state.estab_f = 0;
    bool whole = convertWhole(sjis, dst, size);
    _xguFree(sjis);
    return whole ? GU_KANJI_CODE_UTF8 : -1;
}

// The Shift_JIS text on its way to UTF-8 is a text of its own, so dst is
// untouched when a step fails.
guKanjiCode toUtf8(const char *src, char *dst, int size, guKanjiCode icode)
{
    char line[gukanji::kLineSize];
    const char *sjis = line;
    char *copy = nullptr;
    guKanjiCode result;
    if (icode == GU_KANJI_CODE_SJIS) {
        long n = guTextWholeLength(src, (long)strlen(src), size - 1, GU_KANJI_CODE_SJIS);
        copy = (char *)xguMalloc(n + 1);
        if (copy == nullptr) return -1;
        memcpy(copy, src, (size_t)n);
        copy[n] = '\0';
        sjis = copy;
        result = icode;
    } else {
        state.i_utf8_flag = 0;
        if (icode == 0 || icode == 1) state.input_f = 4;
        if (icode == 3) state.input_f = 5;
        state.o_utf8_flag = 0;
        state.oconv = gukanji::s_oconv;
        state.x0201_f = 0;
        state.estab_f = 0;
        startFromNamedCode(icode);
        if (!convertWhole(src, line, size)) return -1;
        result = detectedCode();
    }
    guDebug(60, "guConvertKanjiCode", "UTF8 kanji convert finished: icode = %d\n", result);
    guConverter *converter = openSjisConverter("SJIS", "UTF-8");
    char *utf8 = nullptr;
    if (converter != nullptr) {
        guDebug(60, "guConvertKanjiCode", "guOpenConverter finished\n");
        utf8 = xguConvert(converter, sjis);
        guCloseConverter(converter);
        guDebug(60, "guConvertKanjiCode", "guCloseConverter finished\n");
    }
    _xguFree(copy);
    // Shift_JIS in dst would pass for the caller's own code
    if (utf8 == nullptr) return -1;
    copyWhole(dst, size, utf8, GU_KANJI_CODE_UTF8);
    _xguFree(utf8);
    return result;
}

guKanjiCode convertLocked(const char *src, char *dst, int size, guKanjiCode icode, guKanjiCode ocode)
{
    guDebug(60, "guConvertKanjiCode", "icode = %d, ocode = %d\n", icode, ocode);
    bool both_unknown = icode == -1 && ocode == -1;
    if (state.nop_f || (icode != -1 && icode == ocode) ||
        (both_unknown && state.i_utf8_flag && state.o_utf8_flag)) {
        // -1 would tell the caller the copy failed: an unnamed input code
        // is reported as the code the text was taken for
        guKanjiCode code = icode;
        if (icode == -1) code = state.i_utf8_flag ? GU_KANJI_CODE_UTF8 : state.input_f == 5 ? 2 : -1;
        copyWhole(dst, size, src, code);
        return code;
    }
    if (icode == GU_KANJI_CODE_UTF8 || (icode == -1 && state.i_utf8_flag)) {
        return fromUtf8(src, dst, size, ocode);
    }
    if (ocode == GU_KANJI_CODE_UTF8 || (ocode == -1 && state.o_utf8_flag)) {
        return toUtf8(src, dst, size, icode);
    }
    if (!both_unknown) {
        state.i_utf8_flag = 0;
        setInputCode(icode);
        state.o_utf8_flag = 0;
        if (ocode >= 0 && ocode <= 5) setOutputCode(ocode);
        state.estab_f = 0;
        startFromNamedCode(icode);
    }
    if (!convertWhole(src, dst, size)) return -1;
    return detectedCode();
}

// In place through a temporary: buf is read no further than size and
// changed only when the conversion succeeded.  The whole text is taken,
// however long (UTF-8 becomes shorter on its way through Shift_JIS); only
// the result is bounded by the temporary.
guKanjiCode convertInPlace(char *buf, int size, guKanjiCode icode, guKanjiCode ocode)
{
    char temp[kTempSize];
    int limit = size < kTempSize ? size : kTempSize;
    const char *src = buf;
    char *unterminated = nullptr;
    if (strnlen(buf, (size_t)size) == (size_t)size) {
        // no NUL within size: its size bytes are the text
        unterminated = (char *)xguMalloc((long)size + 1);
        if (unterminated == nullptr) return -1;
        memcpy(unterminated, buf, (size_t)size);
        unterminated[size] = '\0';
        src = unterminated;
    }
    guKanjiCode r = guConvertKanjiCode(src, temp, limit, icode, ocode);
    _xguFree(unterminated);
    if (r == -1) return -1;
    memcpy(buf, temp, strlen(temp) + 1);
    return r;
}

}  // namespace

namespace gukanji __attribute__((visibility("hidden"))) {

void usage(const char *prog)
{
    static const char *const kLines[] = {
        "j,s,e    Outout code is JIS 7 bit (DEFAULT), Shift JIS, AT&T JIS (EUC)",
        "J,S,E    Input assumption is JIS 7 bit , Shift JIS, AT&T JIS (EUC)",
        "t        no conversion",
        "i_       Output sequence to designate JIS-kanji (DEFAULT B)",
        "o_       Output sequence to designate ASCII (DEFAULT B)",
        "r        {de/en}crypt ROT13/47",
        "v        Show this usage",
        "m[BQ0]   MIME decode [B:base64,Q:quoted,0:no decode]",
        "l        ISO8859-1 (Latin-1) support",
        "f        Folding: -f60 or -f",
        "Z[0-2]   Convert X0208 alphabet to ASCII  1: Kankaku to space,2: 2 spaces",
        "X,x      Assume X0201 kana in MS-Kanji, -x preserves X0201",
        "B[0-2]   Broken input  0: missing ESC,1: any X on ESC-[($]-X,2: ASCII on NL",
    };
    // A null prog leaves out the heading and prints the list of flags only.
    if (prog != nullptr) {
        guMessage("Usage: %s -[flags] [in file] .. [out file for -O flag]\n", prog);
        guMessage("Flags:\n");
    }
    for (const char *l : kLines) guMessage("%s\n", l);
    guMessage("Network Kanji Filter Version %s (%s) \n", "1.7", "guBase");
}

}  // namespace gukanji

namespace {

// The digits after a letter as a number, saturated (no overflow on a
// long run of digits); p moves past them.
int readNumber(const char **p)
{
    long value = 0;
    while (**p >= '0' && **p <= '9') {
        // Stops growing once six digits are in, while the loop still consumes the rest, so later
        // digits are not taken for letters. 1234567 gives 123456; no digits give 0.
        if (value < 100000) value = value * 10 + (**p - '0');
        (*p)++;
    }
    return (int)value;
}

int digitBit(const char **p)
{
    // Takes a single digit: 2 gives 1 << 2 = 4. No digit gives 1, the same as 0.
    if (**p >= '0' && **p <= '9') return 1 << (*(*p)++ - '0');
    return 1;
}

void applyLetters(const char *p)
{
    // Letters are applied from left to right, so a later one overrides an earlier one that sets
    // the same field, as in JS, which ends with Shift JIS input. Unknown letters are skipped.
    while (*p != '\0') {
        char letter = *p++;
        switch (letter) {
            case 'j': case 'n': case 'M': state.oconv = gukanji::j_oconv; break;
            case 's': state.oconv = gukanji::s_oconv; break;
            case 'e': state.oconv = gukanji::e_oconv; break;
            case 'J': case 'E': state.input_f = 4; break;
            case 'S':
                state.input_f = 5;
                if (state.x0201_f == 3) state.x0201_f = 1;
                break;
            case 'X': state.x0201_f = 1; break;
            case 'x': state.x0201_f = 0; break;
            case 't': state.nop_f = 1; break;
            case 'r': state.rot_f = 1; break;
            case 'l':
                state.iso8859_f = 1;
                state.input_f = 6;
                break;
            // Bits add up over repeated letters: Z0 and Z2 together give 5.
            case 'Z': state.alpha_f |= digitBit(&p); break;
            case 'B': state.broken_f |= digitBit(&p); break;
            case 'f': {
                state.fold_f = 1;
                int width = readNumber(&p);
                // A width of 0, a missing one or one above 1024 becomes 60; f80 gives 80.
                state.fold_len = (width >= 1 && width <= 1024) ? width : 60;
                break;
            }
            case 'i':
                // The next character is consumed only if it is a known designator. Otherwise it is
                // read as an option of its own, so ij selects JIS output.
                if (*p == '@' || *p == 'B') state.kanji_intro = *p++;
                break;
            case 'o':
                if (*p == 'B' || *p == 'H' || *p == 'J') state.ascii_intro = *p++;
                break;
            case 'm':
                state.mime_f = 1;
                // m0 turns decoding off again, while m alone turns it on and leaves mime_mode as
                // it was.
                if (*p == '0') {
                    state.mime_f = 0;
                    p++;
                } else if (*p == 'B' || *p == 'Q') {
                    state.mime_mode = *p++;
                    state.mimebuf_f = 1;
                }
                break;
            case 'v':
                gukanji::usage("gukanji");
                guExit(1);
                break;
            default:
                break;
        }
    }
}

}  // namespace

extern "C" {

guKanjiCode guGetLocaleKanjiCode(const char *lang)
{
    static const char *const kLabel = "guGetLocaleKanjiCode";
    char name[kNameSize];
    if (lang != nullptr) {
        guDebug(80, kLabel, "input lang = %s\n", lang);
    } else {
        lang = getenv("LANG");
        if (lang == nullptr) {
            guDebug(60, kLabel, "call CFLocaleCopyCurrent\n");
            // Leaves room for the suffix: 186 bytes here plus the 6 of ".utf8" with its NUL make
            // 192, so the name below is not cut.
            char identifier[kNameSize - sizeof(".utf8")];
            if (guPlatformCurrentLocaleIdentifier(identifier, sizeof(identifier)) != nullptr) {
                // The platform's identifier carries no encoding, so UTF-8 is assumed: ja_JP
                // becomes ja_JP.utf8 and is found in the table as 10.
                snprintf(name, sizeof(name), "%s.utf8", identifier);
                lang = name;
            }
        }
    }
    // An empty LANG ends here too; the platform is asked only when LANG is not set at all.
    if (lang == nullptr || lang[0] == '\0') {
        guDebug(60, kLabel, "NULL lang\n");
        return -1;
    }
    guDebug(80, kLabel, "lang = %s\n", lang);
    for (const LocaleName &l : kJapaneseLocales) {
        if (strcmp(lang, l.name) == 0) return l.code;
    }
    // A locale outside the table gives the same -1 as a missing one, and the locale wrappers then
    // return without touching their buffer.
    return -1;
}

guKanjiCode guConvertKanjiCode(const char *src, char *dst, int size, guKanjiCode icode,
                               guKanjiCode ocode)
{
    if (src == nullptr || dst == nullptr || size < 1) return -1;
    guMutex *m = lockConverter();
    if (m == nullptr) return -1;
    guKanjiCode r = convertLocked(src, dst, size, icode, ocode);
    unlockConverter(m);
    return r;
}

guKanjiCode guConvertKanji(const char *src, char *dst, int size)
{
    // Leaves both codes open, so earlier settings decide the input and output.
    return guConvertKanjiCode(src, dst, size, -1, -1);
}

guKanjiCode guConvertKanjiToLocaleCode(char *buf, int size, guKanjiCode icode)
{
    static const char *const kLabel = "guConvertKanjiToLocaleCode";
    if (buf == nullptr || size < 1) return -1;
    guKanjiCode lc = guGetLocaleKanjiCode(nullptr);
    if (lc == -1) {
        guDebug(20, kLabel, "failed\n");
        return -1;
    }
    guDebug(80, kLabel, "ocode = %d\n", lc);
    // Returns the code found for the input, not the locale's.
    guKanjiCode r = convertInPlace(buf, size, icode, lc);
    if (r != -1) guDebug(80, kLabel, "icode = %d\n", r);
    return r;
}

guKanjiCode guConvertKanjiFromLocaleCode(char *buf, int size, guKanjiCode ocode)
{
    if (buf == nullptr || size < 1) return -1;
    guKanjiCode lc = guGetLocaleKanjiCode(nullptr);
    if (lc == -1) return -1;
    return convertInPlace(buf, size, lc, ocode);
}

guKanjiCode guGetKanjiCode(void) { return detectedCode(); }

const char *guGetKanjiCodeLabel(guKanjiCode code)
{
    // -1 asks about the last conversion, through current_code, rather than about a code of that
    // number.
    if (code == -1) {
        if (state.current_code >= 4 && state.current_code <= 6) {
            return kDetectedLabel[state.current_code - 4];
        }
        return state.o_utf8_flag ? "UTF8" : "Unknown";
    }
    if (code >= 0 && code <= 10) return kCodeLabel[code];
    return "Unknown";
}

const char *guGetKanjiCodeEncoding(guKanjiCode code)
{
    // Unlike the label, -1 does not consult the last conversion and yields US, as do other codes
    // outside the table.
    const char *encoding = (code >= 0 && code <= 10) ? kCodeEncoding[code] : "US";
    guDebug(60, "guGetKanjiCodeEncoding", "encoding = %s\n", encoding);
    return encoding;
}

void guSetDefaultKanjiCode(guKanjiCode icode)
{
    // Cleared first because a UTF-8 input assumption and a byte code must not stand together:
    // fromUtf8 would win whenever the input is left open.
    state.i_utf8_flag = 0;
    if (icode == GU_KANJI_CODE_UTF8) {
        state.i_utf8_flag = 1;
    } else {
        setInputCode(icode);
    }
}

void guSetKanjiCode(guKanjiCode icode, guKanjiCode ocode)
{
    guSetDefaultKanjiCode(icode);
    // Cleared before setOutputCode, which can only raise it.
    state.o_utf8_flag = 0;
    setOutputCode(ocode);
    state.estab_f = 0;
}

void guDecodeMime(int flag) { state.mime_f = flag != 0; }

int guSetKanjiOptions(int argc, char **argv)
{
    if (argc < 1 || argv == nullptr) return 0;
    for (int i = 0; i < argc; i++) {
        // Starts at index 0, so a program name in argv[0] is looked at too and ignored unless it
        // begins with '-'. Each argument may bundle several letters, as in -jS.
        if (argv[i] != nullptr && argv[i][0] == '-') applyLetters(argv[i] + 1);
    }
    // The number of arguments given, not of options found.
    return argc;
}

void guKanjiUsage(const char *prog) { gukanji::usage(prog); }

void destroyKanjiMutex(void *)
{
    guMutex *m;
    {
        std::lock_guard<std::mutex> hold(gu_kanji_guard);
        m = gu_kanji_hmutex;
        if (m == nullptr) return;
        if (gu_kanji_users > 0) {
            // held or awaited, perhaps by the thread that runs this callback
            gu_kanji_retired = true;
            return;
        }
        gu_kanji_hmutex = nullptr;
    }
    guDestroyMutex(m);
}

}  // extern "C"
