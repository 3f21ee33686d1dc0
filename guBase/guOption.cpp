// Option records and containers: constructors, destructors, type-word
// comparison, choice lists and the conversion of value texts.
#include "guOption.h"

#include <float.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "guBase.h"
#include "guBase_clocale.h"
#include "guBase_text.h"

namespace {

// The start-up container; the command-line parser sets it.
guOptions *gu_options = nullptr;

// Flag bits in the high byte are masked off before a type is compared or switched on: 0x0103 gives
// 3, GU_TYPE_INT.
int typeCode(int type) { return type & 0xff; }

// Adapts the typed release to the callback signature. A callback is removed by the same function
// and container pointer that registered it, so both calls must name this function.
void freeOptionsExitCallback(void *data) { _guFreeOptionsOnExit(static_cast<guOptions *>(data)); }

// Takes the row pointer as it is. alloc_flag records who owns the rows, and the release frees them
// only when it is 1.
guOptions *newContainer(int n, guOption *rows, int alloc_flag)
{
    auto *options = static_cast<guOptions *>(xguMalloc((long)sizeof(guOptions)));
    if (options == nullptr) return nullptr;
    // Leaves progname, files and update_flag NULL until a command line fills them; the setup
    // reader tests update_flag for exactly that.
    memset(options, 0, sizeof(*options));
    options->section = 1;
    // A negative count becomes 0, so loops up to num_option do not run.
    options->num_option = n > 0 ? n : 0;
    options->option = rows;
    options->alloc_flag = alloc_flag;
    options->arg_index = 1;
    return options;
}

// Copies the rows with their padding cleared: the host reads the type
// word as a whole slot.
guOption *copyRows(int n, const guOption *rows)
{
    // Multiplied in 64 bits: 40,000,000 rows of 56 bytes are 2,240,000,000 bytes, more than an int
    // holds.
    int64_t bytes = n > 0 ? (int64_t)n * (int64_t)sizeof(guOption) : 0;
    if (bytes > LONG_MAX) return nullptr;
    auto *copy = static_cast<guOption *>(xguMalloc((long)bytes));
    if (copy == nullptr) return nullptr;
    // A request of 0 bytes still yields a one-byte block, hence the 1. With NULL rows and a
    // positive n, the zeroed records are the result.
    memset(copy, 0, bytes > 0 ? (size_t)bytes : 1);
    for (int i = 0; i < n && rows != nullptr; i++) {
        // A shallow copy: texts and the value pointer stay shared with the source rows, so both
        // tables set the same variables.
        copy[i] = rows[i];
        copy[i].type_pad16 = 0;
        copy[i].type_pad32 = 0;
    }
    return copy;
}

// The first '|' of text that is a character of its own, or NULL: in
// Shift_JIS the byte is also the trail byte of characters such as 0x837C.
const char *barOf(const char *text)
{
    int code = guGetLocaleTextCode();
    long len = (long)strlen(text);
    for (const char *bar = strchr(text, '|'); bar != nullptr; bar = strchr(bar + 1, '|')) {
        long at = bar - text;
        // A bar counts when cutting the text there splits no character. In Shift_JIS, bytes 83 7C
        // 7C have a trail byte at 1, where the whole length is 0, and a real bar at 2. The scan
        // starts at text, so callers must pass the start of a character.
        if (guTextWholeLength(text, len, at, code) == at) return bar;
    }
    return nullptr;
}

// An entry of a choice list through the fixed value buffer: cut at its
// '|', then to at most 191 bytes of whole characters of the locale's code.
char *cloneEntry(const char *entry)
{
    const char *bar = barOf(entry);
    long len = bar != nullptr ? (long)(bar - entry) : (long)strlen(entry);
    long keep = len;
    // If byte 191 of a 300-byte entry is the lead of a two-byte character, 190 bytes are kept.
    // keep never exceeds 191, which leaves room for the NUL.
    if (len > GU_OPTION_VALUE_SIZE - 1)
        keep = guTextWholeLength(entry, len, GU_OPTION_VALUE_SIZE - 1, guGetLocaleTextCode());
    char buf[GU_OPTION_VALUE_SIZE];
    memcpy(buf, entry, (size_t)keep);
    buf[keep] = '\0';
    return xguStrClone(buf);
}

// Numbers past the variable's range take its nearest end: overflow in a
// conversion is undefined, and a huge text means "as much as there is".
long parseLong(const char *text)
{
    guCLocaleScope c_locale;
    return strtol(text, nullptr, 10);  // clamped to LONG_MIN and LONG_MAX
}

// With a 64-bit long, "3000000000" parses whole and is then limited to 2147483647.
int parseInt(const char *text)
{
    long v = parseLong(text);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

double parseDouble(const char *text)
{
    // Keeps the decimal point a '.' while strtod runs, whatever locale the process uses.
    guCLocaleScope c_locale;
    return strtod(text, nullptr);
}

// Only finite values are limited: 1e39 becomes FLT_MAX, while an infinity fails the DBL_MAX test
// and a NaN fails both comparisons, so these pass through the cast unchanged.
float toFloat(double v)
{
    if (v > FLT_MAX && v <= DBL_MAX) return FLT_MAX;
    if (v < -FLT_MAX && v >= -DBL_MAX) return -FLT_MAX;
    return (float)v;
}

// Case matters: "True" and "T" are true, "true" and "on" are not. Whatever is not recognised
// counts as false.
bool isTrue(const char *text)
{
    return text[0] == 'T' || strcmp(text, "1") == 0 || strcmp(text, "ON") == 0 || strcmp(text, "On") == 0;
}

// Only the two string types have an empty state; numbers, booleans and characters keep their
// present value.
void emptyValue(guOption *option, int init_flag)
{
    if (option->value == nullptr) return;
    int code = typeCode(option->type);
    if (code == GU_TYPE_STRING_BUFFER) {
        static_cast<char *>(option->value)[0] = '\0';
    } else if (code == GU_TYPE_STRING) {
        char **string = static_cast<char **>(option->value);
        // During initialisation the pointer may never have been set, so it is overwritten without
        // being freed.
        if (!init_flag) _xguFree(*string);
        *string = nullptr;
    }
}

// Stores entry into the option's variable; -1 for an unknown type code.
int storeValue(guOption *option, const char *entry, int init_flag)
{
    // The caller has checked that value is not NULL. The result is 0 for a boolean and 1 for the
    // other known types.
    void *value = option->value;
    switch (typeCode(option->type)) {
    case GU_TYPE_BOOLEAN:
        *static_cast<int *>(value) = isTrue(entry) ? 1 : 0;
        return 0;
    case GU_TYPE_STRING: {
        char **string = static_cast<char **>(value);
        // The variable owns its string, so the old one goes before the new clone is stored, except
        // on first initialisation.
        if (!init_flag) _xguFree(*string);
        *string = xguStrClone(entry);
        guDebug(40, "convertOptionValue", "GU_TYPE_STRING: init_flag = %d, value = %s\n", init_flag,
                *string != nullptr ? *string : "(null)");
        return 1;
    }
    case GU_TYPE_INT:
    case GU_TYPE_INT_VARIANT:
        *static_cast<int *>(value) = parseInt(entry);
        return 1;
    case GU_TYPE_SHORT:
        *static_cast<short *>(value) = (short)(uint16_t)(unsigned)parseInt(entry);
        return 1;
    case GU_TYPE_LONG:
        *static_cast<long *>(value) = parseLong(entry);
        return 1;
    case GU_TYPE_FLOAT:
        *static_cast<float *>(value) = toFloat(parseDouble(entry));
        return 1;
    case GU_TYPE_DOUBLE:
        *static_cast<double *>(value) = parseDouble(entry);
        return 1;
    case GU_TYPE_CHAR:
        *static_cast<char *>(value) = entry[0];
        return 1;
    case GU_TYPE_STRING_BUFFER:
        // The entry was already cut to 191 bytes, so it fits with its NUL.
        guStrCopy(static_cast<char *>(value), GU_OPTION_VALUE_SIZE, entry);
        return 1;
    default:
        guWarning("Unknown option data type.\n");
        return -1;
    }
}

int convertOptionValue(guOption *option, const char *text, int init_flag)
{
    const char *fn = "convertOptionValue";
    if (option == nullptr) return -1;
    guDebug(40, fn, "in\n");
    if (text == nullptr || text[0] == '\0') {
        guDebug(40, fn, "value is NULL\n");
        // An empty text clears a string variable, yet still answers -1 because nothing was
        // converted.
        emptyValue(option, init_flag);
        return -1;
    }
    guDebug(40, fn, "value = %s\n", text);
    // A text that is itself a choice list stands for its marked entry.
    char *entry = xguCutOptionValue(text, -1);
    if (entry == nullptr) {
        guDebug(40, fn, "xguCutOptionValue failed\n");
        return -1;
    }
    int result;
    // Without a variable nothing is stored, but the answer still tells a boolean from the other
    // types.
    if (option->value == nullptr) result = typeCode(option->type) == GU_TYPE_BOOLEAN ? 0 : 1;
    else result = storeValue(option, entry, init_flag);
    _xguFree(entry);
    guDebug(40, fn, "done\n");
    return result;
}

}  // namespace

extern "C" {

// The rows remain the caller's and must outlive the container.
guOptions *guAllocOptions(int n, guOption *rows) { return newContainer(n, rows, 0); }

guOptions *guCopyOptions(int n, const guOption *rows)
{
    guOption *copy = copyRows(n, rows);
    if (copy == nullptr) return nullptr;
    guOptions *options = newContainer(n, copy, 1);
    // The table has no owner yet when the container fails, so it is released here.
    if (options == nullptr) _xguFree(copy);
    return options;
}

// Writes each default through the value pointers into the program's own variables. String
// variables must not yet own a block, since they are overwritten unfreed; a number without a
// default keeps what the program gave it.
guOptions *guInitOptions(int n, const guOption *rows)
{
    guOptions *options = guCopyOptions(n, rows);
    if (options == nullptr) return nullptr;
    for (int i = 0; i < options->num_option; i++)
        convertOptionValue(&options->option[i], options->option[i].default_value, 1);
    guDebug(40, "initOptions", "done\n");
    return options;
}

void _guFreeOptionsAndValues(guOptions *options, int free_values)
{
    if (options == nullptr) return;
    if (options == gu_options) {
        // Released now, so the exit callback must not release it again.
        gu_options = nullptr;
        guRemoveExitCallback(freeOptionsExitCallback, options);
    }
    // Values go before the rows, because the rows hold the pointers to them. Each string variable
    // is reset to NULL so that the program is not left with a dangling pointer.
    for (int i = 0; free_values && i < options->num_option; i++) {
        guOption *option = &options->option[i];
        if (typeCode(option->type) != GU_TYPE_STRING || option->value == nullptr) continue;
        char **string = static_cast<char **>(option->value);
        _xguFree(*string);
        *string = nullptr;
    }
    if (options->alloc_flag == 1) _xguFree(options->option);
    _xguFree(options->progname);
    _xguFree(options->files);
    _xguFree(options->update_flag);
    _xguFree(options);
}

void _guFreeOptions(guOptions *options) { _guFreeOptionsAndValues(options, 0); }

void _guFreeOptionsOnExit(guOptions *options) { _guFreeOptionsAndValues(options, 1); }

void _guSetStartupOptions(guOptions *options)
{
    // The former container is only unregistered, not released; it goes back to whoever holds it.
    // Setting the same container again leaves one registration.
    if (gu_options != nullptr) guRemoveExitCallback(freeOptionsExitCallback, gu_options);
    gu_options = options;
    if (options != nullptr) guAddExitCallback(freeOptionsExitCallback, options);
}

guOptions *_guGetStartupOptions(void) { return gu_options; }

void guIgnoreUnknownOption(guOptions *options, int flag)
{
    if (options != nullptr) options->ignore_unknown = flag;
}

void guSetSection(guOptions *options, int section)
{
    if (options != nullptr) options->section = section;
}

// -1 marks a missing container, as opposed to 0 for an empty one.
int guGetNumOption(guOptions *options) { return options != nullptr ? options->num_option : -1; }

guOption *guGetOptionList(guOptions *options) { return options != nullptr ? options->option : nullptr; }

int guEqType(int type, int kind)
{
    // A kind with an empty low byte asks about flags: type 0x0103 with kind 0x0100 answers 1.
    if (typeCode(kind) == 0) return (type & kind & 0xff00) != 0 ? 1 : 0;
    // The variant answers as a plain int, so type 10 matches kind 3.
    if (typeCode(type) == GU_TYPE_INT_VARIANT) return typeCode(kind) == GU_TYPE_INT ? 1 : 0;
    return typeCode(type) == typeCode(kind) ? 1 : 0;
}

// For "a|@b|c", index -1 and 1 both give "b", 0 gives "a" and 3 gives NULL. The result is a new
// block the caller frees.
char *xguCutOptionValue(const char *list, int index)
{
    if (list == nullptr || list[0] == '\0') return nullptr;
    if (index < 0) {
        if (list[0] == '@') return cloneEntry(list + 1);
        // '@' is a mark only at the start of an entry; in "x@y|z" it is ordinary text and the
        // first entry is taken.
        for (const char *bar = barOf(list); bar != nullptr; bar = barOf(bar + 1)) {
            if (bar[1] == '@') return cloneEntry(bar + 2);
        }
        return cloneEntry(list);
    }
    const char *entry = list;
    for (int i = 0; i < index; i++) {
        entry = barOf(entry);
        if (entry == nullptr) return nullptr;
        entry++;
    }
    if (entry[0] == '@') entry++;
    return cloneEntry(entry);
}

// Replaces a live value: a string variable must hold NULL or an allocated block, never a literal,
// because the old string is freed.
int guConvertOptionValue(guOption *option, const char *text) { return convertOptionValue(option, text, 0); }

}  // extern "C"
