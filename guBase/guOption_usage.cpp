// Help, usage and the manual page from the option records.
#include "guBase.h"
#include "guBase_clocale.h"
#include "guOption.h"

#include <ctype.h>
#include <stdarg.h>
#include <string.h>

#include <string>

namespace {

// Least width of the column before the colon in guPrintOption. A longer column is not cut to it
// but pushes its description to the right.
int gu_option_desc_offset = 32;
// Empty until guSetHelpMessage fills it; guPrintMan then falls back to a line of its own.
char gu_help_message[GU_OPTION_VALUE_SIZE];
// Points to the caller's own flag, so that int must outlive its use here. A change made after
// guSetHelpMessage is seen by _guIsHelpAsked.
int *gu_help_flag = nullptr;

int typeCode(int type) { return type & 0xff; }

// Asked again for each piece of output, so a change of the library's stream takes effect at once.
FILE *output() { return gugetstdout() != nullptr ? gugetstdout() : stdout; }
void put(const std::string &text) { fputs(text.c_str(), output()); }

std::string formatted(const char *fmt, va_list args)
{
    // Longer text is limited to this buffer. The caller starts and ends the argument list.
    char text[GU_OPTION_VALUE_SIZE];
    guvsnprintf(text, sizeof text, fmt, args);
    return text;
}

// A text as the fixed buffers of the option code hold it.
std::string cut(const std::string &text, size_t size)
{
    // The size counts a terminator, as for a char buffer: with size 256, a text of 256 characters
    // is cut to 255.
    return text.size() < size ? text : text.substr(0, size - 1);
}

std::string valueName(guOption *option)
{
    char *key = xguGetOptionLabel(option, 0);
    std::string name = key != nullptr ? key : "";
    _xguFree(key);
    return name;
}

bool hasLabel(const guOption *option) { return option->label != nullptr && option->label[0] != '\0'; }

// The current value text, "" when there is none.
std::string currentValue(guOption *option)
{
    char buf[GU_OPTION_VALUE_SIZE];
    // An option without a default counts as having no value to show, even if its value is set, so
    // help prints its name without brackets after it.
    if (option->value == nullptr || option->default_value == nullptr) return "";
    if (!guGetOptionValueString(option, buf, (int)sizeof buf)) return "";
    return buf;
}

void printHelpHeader(const std::string &text)
{
    guOptions *options = _guGetStartupOptions();
    // Without startup options there is no program name to show, so the text stands alone.
    if (options == nullptr) {
        put(text + "\n");
        return;
    }
    char name[GU_OPTION_VALUE_SIZE] = "";
    if (options->progname != nullptr)
        snprintf(name, sizeof name, "%s (%d)", options->progname, options->section);
    char line[512];
    // The name is padded to 24 columns: "view (1)" takes 8, and 16 blanks follow before the dash.
    snprintf(line, sizeof line, "%-24s- %s\n", name, text.c_str());
    put(line);
}

// "\-" for every '-', as troff wants a minus sign in a switch.
std::string manEscaped(const char *flag)
{
    std::string out;
    for (const char *p = flag; *p != '\0'; p++) {
        // "-size" becomes "\-size".
        if (*p == '-') out += '\\';
        out += *p;
    }
    return cut(out, GU_OPTION_VALUE_SIZE);
}

bool isBracket(char c) { return c == '<' || c == '[' || c == '{'; }

// "[file]" as " [\fIfile\fR]": the brackets upright, the name in italics.
std::string bracketed(const std::string &label)
{
    // Fewer than two characters cannot hold a pair of brackets, and taking the inside of an empty
    // label would throw.
    if (label.size() < 2) return " " + label;
    return " " + label.substr(0, 1) + "\\fI" + label.substr(1, label.size() - 2) + "\\fR" +
           label.substr(label.size() - 1);
}

std::string manFilePart(guOptions *options)
{
    std::string part;
    for (int k = 0; k < options->num_file; k++) {
        const char *label = options->file_label != nullptr ? options->file_label[k] : nullptr;
        std::string text = label != nullptr ? label : "";
        // A label that brings its own brackets keeps them, and any other gets angle brackets:
        // "file" becomes " <\fIfile\fR>".
        part += (!text.empty() && isBracket(text[0])) ? bracketed(text) : " <\\fI" + text + "\\fR>";
    }
    return cut(part, 256);
}

std::string manOptionLine(guOption *option)
{
    // The flag, and desc further down, are used unchecked; guPrintMan calls this only when both
    // are set.
    std::string line = "\\fB" + manEscaped(option->flag) + "\\fR";
    if (option->subflag != nullptr && option->subflag[0] != '\0')
        line += ", \\fB" + manEscaped(option->subflag) + "\\fR";
    // The text is put together from pieces because two question marks followed by ">" form a
    // trigraph, which a compiler that honours trigraphs would turn into "}".
    std::string name = hasLabel(option) ? valueName(option) : std::string("<") + "???" + ">";
    if (typeCode(option->type) == GU_TYPE_BOOLEAN) {
        // A boolean without a label shows its flags alone. With one, the current state follows the
        // name, unless there is no value to read.
        if (hasLabel(option)) {
            if (option->value == nullptr) line += " (\\fI" + name + "\\fR)";
            else if (*static_cast<int *>(option->value) == 0) line += " (\\fI" + name + "\\fR[False])";
            else line += " (\\fI" + name + "\\fR[True])";
        }
    } else {
        std::string value = currentValue(option);
        // Only an option that lacks a value or a default has its bracketed label split into
        // upright brackets and italic name. If both are there but the text is empty, the whole
        // label goes in italics.
        bool plain = option->value == nullptr || option->default_value == nullptr;
        if (!value.empty()) line += " \\fI" + name + "\\fR[" + value + "]";
        else if (plain && !name.empty() && isBracket(name[0])) line += bracketed(name);
        else line += " \\fI" + name + "\\fR";
    }
    return line + "\n" + option->desc + "\n";
}

}  // namespace

extern "C" {

char *xguGetOptionLabel(guOption *option, int index)
{
    if (option == nullptr || index < 0 || !hasLabel(option)) return nullptr;
    const char *field = option->label;
    // Steps over one bar for each index. For "width|Width", index 1 gives "Width" and index 2
    // gives null; for plain "width", index 1 gives "width".
    for (int k = 0; k < index; k++) {
        const char *bar = strchr(field, '|');
        if (bar == nullptr) {
            // The display label of a one-field label is its key.
            if (index == 1 && k == 0) break;
            return nullptr;
        }
        field = bar + 1;
    }
    char buf[GU_OPTION_VALUE_SIZE];
    guStrCopy(buf, (int)sizeof buf, field);
    char *bar = strchr(buf, '|');
    if (bar != nullptr) *bar = '\0';
    guDebug(50, "xguGetOptionLabel", "label = %s\n", buf);
    // The caller owns the copy and frees it with _xguFree, as valueName does.
    return xguStrClone(buf);
}

int guGetOptionValueString(guOption *option, char *buf, int size)
{
    if (option == nullptr || option->value == nullptr) return 0;
    const void *value = option->value;
    char text[512];
    // Keeps the decimal point a '.', which the trimming of zeros below searches for.
    guCLocaleScope c_locale;
    switch (typeCode(option->type)) {
    case GU_TYPE_BOOLEAN:
        snprintf(text, sizeof text, "%s", *static_cast<const int *>(value) != 0 ? "True" : "False");
        break;
    case GU_TYPE_INT:
    case GU_TYPE_INT_VARIANT:
        snprintf(text, sizeof text, "%d", *static_cast<const int *>(value));
        break;
    case GU_TYPE_SHORT:
        snprintf(text, sizeof text, "%d", *static_cast<const short *>(value));
        break;
    case GU_TYPE_LONG:
        snprintf(text, sizeof text, "%ld", *static_cast<const long *>(value));
        break;
    case GU_TYPE_FLOAT:
    case GU_TYPE_DOUBLE: {
        double v = typeCode(option->type) == GU_TYPE_FLOAT ? *static_cast<const float *>(value)
                                                          : *static_cast<const double *>(value);
        // Even the largest double needs about 317 characters in this form, so it fits in text.
        snprintf(text, sizeof text, "%f", v);
        char *point = strchr(text, '.');
        // Trailing zeros go, but one digit stays after the point: 2.500000 becomes 2.5 and
        // 3.000000 becomes 3.0. Infinity has no point and is left as it is.
        if (point != nullptr) {
            size_t len = strlen(text);
            while (len > (size_t)(point - text) + 2 && text[len - 1] == '0') text[--len] = '\0';
        }
        break;
    }
    case GU_TYPE_CHAR:
        snprintf(text, sizeof text, "%c", *static_cast<const char *>(value));
        break;
    // Strings are copied straight to the caller's buffer, so only size limits them, not the local
    // text. A null string gives an empty one.
    case GU_TYPE_STRING: {
        const char *s = *static_cast<char *const *>(value);
        guStrCopy(buf, size, s != nullptr ? s : "");
        return 1;
    }
    case GU_TYPE_STRING_BUFFER:
        guStrCopy(buf, size, static_cast<const char *>(value));
        return 1;
    // Returns 0 with buf untouched, so the caller must not read it then.
    default:
        guWarning("Unknown option data type.\n");
        return 0;
    }
    guStrCopy(buf, size, text);
    return 1;
}

void guSetOptionDescOffset(int width) { gu_option_desc_offset = width; }

void guSetHelpMessage(int *flag, const char *fmt, ...)
{
    gu_help_flag = flag;
    va_list args;
    va_start(args, fmt);
    // The text is complete in a string of its own before the copy, so the present help message can
    // be one of the arguments.
    guStrCopy(gu_help_message, (int)sizeof gu_help_message, formatted(fmt, args).c_str());
    va_end(args);
}

const char *guGetHelpMessage(void) { return gu_help_message; }
// Exactly 1 counts as asked; any other value does not.
int _guIsHelpAsked(void) { return (gu_help_flag != nullptr && *gu_help_flag == 1) ? 1 : 0; }

void guPrintHelpHeader(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatted(fmt, args);
    va_end(args);
    printHelpHeader(text);
}

void guPrintHelp(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatted(fmt, args);
    va_end(args);
    printHelpHeader(text);
    guPrintUsageHeader();
    // Ends the program through guExit, so this has to stay the last call.
    guPrintUsage();
}

void guUsage(void)
{
    guPrintUsageHeader();
    guPrintUsage();
}

void guPrintUsageHeader(void)
{
    guOptions *options = _guGetStartupOptions();
    // Without a program name no usage line is printed at all.
    if (options == nullptr || options->progname == nullptr) return;
    std::string files;
    for (int k = 0; k < options->num_file; k++) {
        const char *label = options->file_label != nullptr ? options->file_label[k] : nullptr;
        files += " " + cut(label != nullptr ? label : "", GU_OPTION_VALUE_SIZE);
    }
    files = cut(files, 256);
    guDebug(40, "guPrintUsageHeader", "num_file = %d, num_option = %d\n", options->num_file,
            options->num_option);
    // With options and one file label "<in>", the program "view" prints "usage: view [options...]
    // <in>"; without options the middle part and the "options:" line are left out.
    if (options->num_option > 0) {
        put("usage: " + std::string(options->progname) + " [options...]" + files + "\n");
        put("options:\n");
    } else {
        put("usage: " + std::string(options->progname) + files + "\n");
    }
}

void guPrintUsage(void)
{
    guOptions *options = _guGetStartupOptions();
    if (options != nullptr) {
        guPrintOptions(options);
        put("\n");
    }
    // Flushed before guExit, since the output may be the library's own stream rather than stdout.
    fflush(output());
    // The status is not 0, so the exit step does not write the global setup.
    guExit(1);
}

int guPrintOption(guOption *option)
{
    // An option lacking a flag or a description is left out of the help, and 0 tells the caller
    // so.
    if (option == nullptr || option->flag == nullptr || option->desc == nullptr) return 0;
    std::string names = option->flag;
    if (option->subflag != nullptr && option->subflag[0] != '\0') names += " " + std::string(option->subflag);
    names = cut(names, GU_OPTION_VALUE_SIZE);
    std::string name = hasLabel(option) ? cut(valueName(option), GU_OPTION_VALUE_SIZE) : "???";
    std::string column;
    if (typeCode(option->type) == GU_TYPE_BOOLEAN) {
        if (!hasLabel(option)) column = names;
        else if (option->value == nullptr) column = names + "  (" + name + ")";
        else if (*static_cast<int *>(option->value) != 0) column = names + "  (" + name + "[True])";
        else column = names + "  (" + name + "[False])";
    } else {
        std::string value = currentValue(option);
        // With flag "-w", name "width" and value 100 the column reads "-w width[100]".
        column = value.empty() ? names + " " + name : names + " " + name + "[" + value + "]";
    }
    column = cut(column, 256);
    // At the default offset of 32, the 13 characters of "-w width[100]" are followed by 19 blanks,
    // which lines up the colons.
    fprintf(output(), "    %-*s: %s\n", gu_option_desc_offset, column.c_str(), option->desc);
    return 1;
}

int guPrintOptions(guOptions *options)
{
    if (options == nullptr) return 0;
    for (int j = 0; j < options->num_option; j++) guPrintOption(&options->option[j]);
    // Returns 1 even when some options were passed over.
    return 1;
}

void guPrintMan(guOptions *options, const char *description, const char *author)
{
    if (options != nullptr) {
        std::string name = cut(options->progname != nullptr ? options->progname : "a.out",
                               GU_OPTION_VALUE_SIZE);
        // "view.exe" becomes "view". The length test keeps the subtraction from wrapping below
        // zero.
        if (guEqSuffix(name.c_str(), ".exe") && name.size() >= 4) name.resize(name.size() - 4);
        std::string upper = name;
        // The cast matters: toupper is undefined for the negative values that a plain char can
        // hold.
        for (char &c : upper) c = (char)toupper((unsigned char)c);
        put(".TH " + upper + " " + std::to_string(options->section) + "\n");
        put(".SH NAME\n" + name + " \\- ");
        // Without a help message the NAME section says "execute VIEW" for the program "view".
        put(gu_help_message[0] != '\0' ? std::string(gu_help_message) + "\n" : "execute " + upper + "\n");
        put(".SH SYNOPSIS\n.B " + name + "\n");
        put((options->num_option > 0 ? "[\\fIoptions\\fR...]" : "") + manFilePart(options) + "\n");
        if (description != nullptr && description[0] != '\0')
            put(".SH DESCRIPTION\n" + std::string(description) + "\n");
        if (options->num_option > 0) put(".SH OPTIONS\n");
        for (int j = 0; j < options->num_option; j++) {
            guOption *option = &options->option[j];
            put(".TP\n");
            if (option->flag != nullptr && option->desc != nullptr) put(manOptionLine(option));
        }
        if (author != nullptr && author[0] != '\0') put(".SH AUTHOR\n" + std::string(author) + "\n");
    }
    fflush(output());
    // Status 0 is a normal end, so a global setup named by guSetSetup is written back on the way
    // out.
    guExit(0);
}

}  // extern "C"
