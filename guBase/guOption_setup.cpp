// Setup files and preferences: option values kept between runs, and the
// global setup written back by a normal process exit.
#include "guBase.h"
#include "guBase_clocale.h"
#include "guBase_text.h"
#include "guOption.h"
#include "guPlatformFile.h"
#include "guPlatformPrefs.h"

#include <charconv>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Owned clone of the global setup's path. NULL means there is no global setup, and then no path is
// treated as one.
char *gu_setup_file = nullptr;

// Room for the longest line the writer makes: a name and a value as the
// scanner takes them, every byte of the value escaped.
constexpr int kSetupLineSize = GU_SETUP_NAME_BUF_SIZE + 2 * GU_SETUP_VALUE_BUF_SIZE;

int typeCode(int type) { return type & 0xff; }

// Field 0 of the label, as the fixed value buffer holds it.
std::string optionKey(const guOption *option)
{
    // An empty key means the option takes no part in setups: the writers pass over it and the
    // readers never set it.
    if (option->label == nullptr) return "";
    char buf[GU_OPTION_VALUE_SIZE];
    guStrCopy(buf, (int)sizeof buf, option->label);
    char *bar = strchr(buf, '|');
    // The label "color|Colour" gives the key "color". The same key serves setup files and
    // preferences, so changing it orphans stored values.
    if (bar != nullptr) *bar = '\0';
    return buf;
}

// Compares the last path component because both callers pass a name already made exact, which may
// have a directory in front.
bool isStandardStreamName(const char *path)
{
    const char *base = guGetBaseName(path);
    return base != nullptr &&
           (strcmp(base, "-") == 0 || strcmp(base, "stdin") == 0 || strcmp(base, "stdout") == 0);
}

// ---- the text form ----

template <typename T>
std::string shortestText(T value)
{
    // 64 bytes hold the shortest form of any float or double, so the conversion cannot run out of
    // room. That form reads back to the same value and ignores the locale: the float 0.1 is
    // written as "0.1", not with its digits as a double.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// What follows the key and its blank.
enum class ValueForm {
    kText,     // a text for the setup line writer
    kEmpty,    // two blanks: a line the reader passes over
    kNothing,  // an unknown type code
};

// The value text of one option, unescaped.
ValueForm valueText(const guOption *option, std::string *out)
{
    // Fills out only when the answer is kText; in the other cases the caller must not use it as a
    // value.
    const void *value = option->value;
    if (value == nullptr) return ValueForm::kEmpty;
    const char *text = nullptr;
    switch (typeCode(option->type)) {
    // The words fit the reader, which takes a text starting with 'T' as true.
    case GU_TYPE_BOOLEAN:
        *out = *static_cast<const int *>(value) != 0 ? "True" : "False";
        return ValueForm::kText;
    case GU_TYPE_INT:
    case GU_TYPE_INT_VARIANT:
        *out = std::to_string(*static_cast<const int *>(value));
        return ValueForm::kText;
    case GU_TYPE_SHORT:
        *out = std::to_string(*static_cast<const short *>(value));
        return ValueForm::kText;
    case GU_TYPE_LONG:
        *out = std::to_string(*static_cast<const long *>(value));
        return ValueForm::kText;
    case GU_TYPE_FLOAT:
        *out = shortestText(*static_cast<const float *>(value));
        return ValueForm::kText;
    case GU_TYPE_DOUBLE:
        *out = shortestText(*static_cast<const double *>(value));
        return ValueForm::kText;
    case GU_TYPE_CHAR:
        *out = std::string(1, *static_cast<const char *>(value));
        // A NUL character cannot be carried by a text line, so it counts as empty.
        return (*out)[0] != '\0' ? ValueForm::kText : ValueForm::kEmpty;
    case GU_TYPE_STRING:
        // The variable of this type is a pointer to the text, while a string buffer is the text
        // itself.
        text = *static_cast<char *const *>(value);
        break;
    case GU_TYPE_STRING_BUFFER:
        text = static_cast<const char *>(value);
        break;
    default:
        return ValueForm::kNothing;
    }
    // A NULL string and an empty one are written alike, so a setup file cannot tell them apart.
    if (text == nullptr || text[0] == '\0') return ValueForm::kEmpty;
    // The reader's value buffer takes no more; the cut keeps whole
    // characters of the locale's code, as the option's own cut does.
    long keep = (long)strlen(text);
    if (keep > GU_SETUP_VALUE_BUF_SIZE - 1)
        keep = guTextWholeLength(text, keep, GU_SETUP_VALUE_BUF_SIZE - 1, guGetLocaleTextCode());
    out->assign(text, (size_t)keep);
    return ValueForm::kText;
}

// All lines of the container; false when one option could not be written.
bool writeLines(guOptions *options, FILE *fp)
{
    bool all = true;
    for (int i = 0; i < options->num_option; i++) {
        const guOption *option = &options->option[i];
        std::string key = optionKey(option);
        if (key.empty()) continue;
        std::string value;
        ValueForm form = valueText(option, &value);
        if (form != ValueForm::kText) {
            // The key is still listed, with blanks alone after it. As the reader passes over such
            // a line, an empty value in the file does not clear the variable at the next start.
            fprintf(fp, "%s %s\n", key.c_str(), form == ValueForm::kEmpty ? "  " : "");
            continue;
        }
        char *line = _xguSetupLine(key.c_str(), value.c_str());
        // One value that cannot be carried drops only its own line; the remaining options are
        // still written and the failure is reported through the result.
        if (line == nullptr) {
            guDebug(10, "guWriteSetup", "%s: the value would not read back from one line, not written\n",
                    key.c_str());
            all = false;
            continue;
        }
        fprintf(fp, "%s\n", line);
        _xguFree(line);
    }
    return all;
}

// Keeps two outcomes apart: written says whether the output itself succeeded, lines_ok whether
// every option found its way into it. Only both together answer 1.
int writeTextSetup(const char *filename, guOptions *options)
{
    char *exact = xguGetExactName(filename);
    if (exact == nullptr) {
        guMessage("Can't open setup file: %s\n", filename);
        return 0;
    }
    guDebug(40, "guWriteSetup", "exactname = %s\n", exact);
    bool lines_ok = true;
    bool written;
    // A standard stream cannot be replaced as a whole file, so it is written directly.
    if (isStandardStreamName(exact)) {
        FILE *fp = guOpenFile(exact, "w");
        if (fp == nullptr) {
            guMessage("Can't open setup file: %s\n", exact);
            _xguFree(exact);
            return 0;
        }
        lines_ok = writeLines(options, fp);
        // Flushed before the close, so that an error held back by buffering shows up while the
        // stream can still be asked.
        written = fflush(fp) == 0 && !ferror(fp);
        guCloseFile(fp);
    } else {
        // Lines go to the atomic file's stream and take the setup's place only at the finish, so a
        // failed write leaves the old setup intact.
        guPlatformAtomicFile *file = guPlatformAtomicCreate(exact, 0666);
        if (file == nullptr) {
            guMessage("Can't open setup file: %s\n", exact);
            _xguFree(exact);
            return 0;
        }
        lines_ok = writeLines(options, guPlatformAtomicStream(file));
        // Finished even when lines_ok is false: a setup lacking one option is kept, and the 0
        // returned tells the caller about it.
        written = guPlatformAtomicFinish(file, 1) == 1;
    }
    if (!written) guMessage("Can't write setup file: %s\n", exact);
    _xguFree(exact);
    guDebug(40, "guWriteSetup", "done\n");
    return (written && lines_ok) ? 1 : 0;
}

// A numeric option takes only a whole number text: the conversion would
// make 12 of "12x" and 0 of "abc".
bool isNumberFor(const guOption *option, const char *value)
{
    int code = typeCode(option->type);
    bool integer = code == GU_TYPE_INT || code == GU_TYPE_INT_VARIANT || code == GU_TYPE_SHORT ||
                   code == GU_TYPE_LONG;
    bool real = code == GU_TYPE_FLOAT || code == GU_TYPE_DOUBLE;
    if (!integer && !real) return true;
    // Tests the entry the conversion will really use: for "1|@2|3" that is "2". Options that are
    // not numeric have already been accepted.
    char *entry = xguCutOptionValue(value, -1);
    if (entry == nullptr) return false;
    guCLocaleScope c_locale;
    char *end = nullptr;
    errno = 0;
    if (integer) (void)strtol(entry, &end, 10);
    else (void)strtod(entry, &end);
    // end equal to entry means no digits were found, and a remaining character means trailing
    // text, so "abc" and "12x" both fail. A number too large passes here and is limited later.
    // This must be settled before the free, since end points into entry.
    bool number = end != entry && *end == '\0';
    _xguFree(entry);
    return number;
}

// With duplicate keys the first option wins, so a later one is never set from a file.
int findOption(guOptions *options, const char *name)
{
    for (int j = 0; j < options->num_option; j++) {
        if (optionKey(&options->option[j]) == name) return j;
    }
    return -1;
}

void applyLine(guOptions *options, const char *line)
{
    const char *fn = "guReadSetup";
    char name[GU_SETUP_NAME_BUF_SIZE];
    // The string serves as a raw buffer for the scanner. Its size() stays the full buffer size
    // whatever is scanned, so the text must be read through c_str().
    std::string value(GU_SETUP_VALUE_BUF_SIZE, '\0');
    int parts = guSScanSetup(line, name, &value[0]);
    guDebug(100, fn, "name = %s, value = %s\n", name, value.c_str());
    // Only a line with both a name and a value sets something; others leave the variable as it is.
    if (parts != 2) return;
    int j = findOption(options, name);
    if (j < 0) return;
    guDebug(100, fn, "j = %d\n", j);
    // An option given on the command line outranks the stored setup. A container not made from a
    // command line has no update_flag, and then every line may apply.
    if (options->update_flag != nullptr && options->update_flag[j] == 1) {
        guDebug(100, fn, "%s: already updated\n", name);
        return;
    }
    // A bad number is dropped, so the variable keeps its default or earlier value instead of
    // becoming 0.
    if (!isNumberFor(&options->option[j], value.c_str())) {
        guDebug(10, fn, "%s: not a number: %s\n", name, value.c_str());
        return;
    }
    guDebug(100, fn, "call guConvertOptionValue\n");
    // The value goes through the choice-list rule here, so a stored "a|@b" sets "b".
    guConvertOptionValue(&options->option[j], value.c_str());
}

int readTextSetup(const char *filename, guOptions *options)
{
    char *exact = xguGetExactName(filename);
    if (exact == nullptr) return 0;
    // Only a standard stream goes through the library's opener: a missing
    // setup file is no warning, just nothing to read.
    FILE *fp = isStandardStreamName(exact) ? guOpenFile(exact, "r") : fopen(exact, "r");
    if (fp == nullptr) {
        guDebug(80, "guReadSetup", "can't open %s\n", exact);
        _xguFree(exact);
        return 0;
    }
    _xguFree(exact);
    // As large as the longest line the writer makes, so the cutting below concerns only lines from
    // elsewhere.
    std::string line(kSetupLineSize, '\0');
    std::string rest(kSetupLineSize, '\0');
    int cut = 0;
    // A negative answer ends the reading. cut reports that the line goes on beyond the buffer, and
    // it must be looked at before the next line is read.
    while (_guFGetSetupLinePart(&line[0], kSetupLineSize, fp, &cut) >= 0) {
        applyLine(options, line.c_str());
        if (!cut) continue;
        // A longer line gives what the buffer holds, and its tail is no
        // setting of its own.
        guDebug(10, "guReadSetup", "a line longer than %d bytes cut\n", kSetupLineSize - 1);
        // Reads the rest of the long line into a second buffer and discards it. Without this the
        // tail would come back as a new line and could set an unrelated option.
        while (cut && _guFGetSetupLinePart(&rest[0], kSetupLineSize, fp, &cut) >= 0) {
        }
    }
    guCloseFile(fp);
    return 1;
}

// ---- the preferences ----

int readPreference(guOption *option, const char *key)
{
    void *value = option->value;
    // The answer is 1 only when a stored value reached the variable; a missing key or variable
    // gives 0 and changes nothing.
    if (value == nullptr) return 0;
    int b;
    int16_t h;
    int32_t i;
    int64_t l;
    float f;
    double d;
    char *s = nullptr;
    switch (typeCode(option->type)) {
    case GU_TYPE_BOOLEAN:
        if (!guPlatformPrefsGetBool(key, &b)) return 0;
        *static_cast<int *>(value) = b ? 1 : 0;
        return 1;
    case GU_TYPE_INT:
    case GU_TYPE_INT_VARIANT:
        if (!guPlatformPrefsGetInt32(key, &i)) return 0;
        *static_cast<int *>(value) = i;
        return 1;
    case GU_TYPE_LONG:
        if (!guPlatformPrefsGetInt64(key, &l)) return 0;
        *static_cast<long *>(value) = (long)l;
        return 1;
    case GU_TYPE_SHORT:
        if (!guPlatformPrefsGetInt16(key, &h)) return 0;
        *static_cast<short *>(value) = h;
        return 1;
    case GU_TYPE_FLOAT:
        if (!guPlatformPrefsGetFloat(key, &f)) return 0;
        *static_cast<float *>(value) = f;
        return 1;
    case GU_TYPE_DOUBLE:
        if (!guPlatformPrefsGetDouble(key, &d)) return 0;
        *static_cast<double *>(value) = d;
        return 1;
    case GU_TYPE_STRING:
    case GU_TYPE_STRING_BUFFER:
    case GU_TYPE_CHAR:
        break;
    default:
        return 0;
    }
    // The three text types share this lookup. It comes before the old string is freed, so a
    // missing key keeps the present value.
    if (!guPlatformPrefsGetString(key, &s)) return 0;
    int code = typeCode(option->type);
    if (code == GU_TYPE_STRING) {
        char **string = static_cast<char **>(value);
        // The variable gets its own clone in place of the string it owned, because s is released
        // below.
        _xguFree(*string);
        *string = xguStrClone(s);
    } else if (code == GU_TYPE_STRING_BUFFER) {
        guStrCopy(static_cast<char *>(value), GU_OPTION_VALUE_SIZE, s);
    } else {
        *static_cast<char *>(value) = s[0];
    }
    // This string is returned with plain free, unlike the blocks of the xgu allocator, so the two
    // must not be swapped.
    free(s);
    return 1;
}

int readPreferences(guOptions *options)
{
    int found = 0;
    for (int j = 0; j < options->num_option; j++) {
        std::string key = optionKey(&options->option[j]);
        // Each lookup adds 0 or 1, and a single hit is enough for the read to count as done.
        if (!key.empty()) found += readPreference(&options->option[j], key.c_str());
    }
    int damaged = guPlatformPrefsDamagedLines();
    // Damaged lines are only logged; they do not alter the answer.
    if (damaged > 0) guDebug(10, "guReadSetup", "%d damaged preference lines passed over\n", damaged);
    return found > 0 ? 1 : 0;
}

// guExit's first step: a normal end writes the global setup back; every
// end releases its name.
void exitSetupStep(int status)
{
    if (status == 0 && gu_setup_file != nullptr) {
        // The container may have been released before the exit, and then there is nothing to write
        // back. It must still be alive when this step runs, because the values are reached through
        // its rows.
        guOptions *options = _guGetStartupOptions();
        if (options != nullptr) guWriteSetup(gu_setup_file, options);
    }
    _xguFree(gu_setup_file);
    gu_setup_file = nullptr;
}

}  // namespace

extern "C" {

void guSetSetup(const char *name)
{
    _xguFree(gu_setup_file);
    gu_setup_file = nullptr;
    // A NULL or empty name ends here with the old path released, which switches the global setup
    // off.
    if (name == nullptr || name[0] == '\0') return;
    guDebug(20, "guSetSetup", "filename = %s\n", name);
    const char *base = guGetBaseName(name);
    // An exact name is kept as given. Any other name loses its directory and moves to the
    // application directory: "conf/my.setup" becomes "my.setup" there.
    if (guIsExactName(name) || base == nullptr) {
        gu_setup_file = xguStrClone(name);
    } else {
        const char *dir = guGetApplicationDir(nullptr);
        std::string path = std::string(dir) + "/" + base;
        guDebug(100, "guSetSetup", "size = %d, appdir = %s, basename = %s\n", (int)path.size() + 1,
                dir, base);
        gu_setup_file = xguStrClone(path.c_str());
    }
    guDebug(80, "guSetSetup", "gu_setup_file = %s\n", gu_setup_file);
    // Registered only once a name is set, so a program without a global setup writes nothing back
    // at its exit.
    guSetExitSetupFunc(exitSetupStep);
}

// Directories are ignored: with "/a/my.setup" set, "my.setup" and "/b/my.setup" both mean the
// global setup.
int guIsGlobalSetup(const char *name)
{
    if (gu_setup_file == nullptr) return 0;
    const char *a = guGetBaseName(gu_setup_file);
    const char *b = guGetBaseName(name);
    return (a != nullptr && b != nullptr && strcmp(a, b) == 0) ? 1 : 0;
}

int guReadSetup(const char *filename, guOptions *options)
{
    guDebug(80, "guReadSetup", "filename = %s\n", filename ? filename : "(null)");
    if (filename == nullptr || filename[0] == '\0' || options == nullptr) return 0;
    // Decided before any file is opened, so a file with the global setup's base name is not read
    // here.
    if (guIsGlobalSetup(filename)) return readPreferences(options);
    return readTextSetup(filename, options);
}

int guWriteOptionValueToPreferences(guOption *option)
{
    // An option without a variable or a key answers 0, which guWriteSetup then takes as a failure
    // of the whole write.
    if (option == nullptr || option->value == nullptr) return 0;
    std::string key = optionKey(option);
    if (key.empty()) return 0;
    const char *k = key.c_str();
    const void *value = option->value;
    switch (typeCode(option->type)) {
    case GU_TYPE_BOOLEAN: return guPlatformPrefsSetBool(k, *static_cast<const int *>(value) != 0);
    case GU_TYPE_INT:
    case GU_TYPE_INT_VARIANT: return guPlatformPrefsSetInt32(k, *static_cast<const int *>(value));
    case GU_TYPE_LONG: return guPlatformPrefsSetInt64(k, *static_cast<const long *>(value));
    case GU_TYPE_SHORT: return guPlatformPrefsSetInt16(k, *static_cast<const short *>(value));
    case GU_TYPE_FLOAT: return guPlatformPrefsSetFloat(k, *static_cast<const float *>(value));
    case GU_TYPE_DOUBLE: return guPlatformPrefsSetDouble(k, *static_cast<const double *>(value));
    case GU_TYPE_STRING: return guPlatformPrefsSetString(k, *static_cast<char *const *>(value));
    case GU_TYPE_STRING_BUFFER: return guPlatformPrefsSetString(k, static_cast<const char *>(value));
    case GU_TYPE_CHAR: {
        // A single character is stored as a one-byte string, the form readPreference takes it back
        // from.
        char one[2] = {*static_cast<const char *>(value), '\0'};
        return guPlatformPrefsSetString(k, one);
    }
    default: return 0;
    }
}

int guWriteSetup(const char *filename, guOptions *options)
{
    if (filename == nullptr || filename[0] == '\0' || options == nullptr) return 0;
    if (!guIsGlobalSetup(filename)) return writeTextSetup(filename, options);
    // An empty container is a success, and the preferences are left untouched.
    if (options->num_option <= 0) return 1;
    int result = 1;
    for (int i = 0; i < options->num_option; i++) {
        // The loop goes on after a failure, so one bad option does not keep the later ones from
        // being stored.
        if (!guWriteOptionValueToPreferences(&options->option[i])) result = 0;
    }
    // Synchronised once after all the values are set, even when some of them failed.
    if (!guPlatformPrefsSynchronize()) result = 0;
    return result;
}

// The pointer stays owned here and is valid until the next guSetSetup or the exit step.
const char *_guGetSetupFile(void) { return gu_setup_file; }

// With no global setup or no start-up container, guWriteSetup finds a NULL argument and answers 0.
int guWriteGlobalSetup(void) { return guWriteSetup(gu_setup_file, _guGetStartupOptions()); }

}  // extern "C"
