// guhost options: the options a plug-in offers its host, in the host's
// language, one line per row with the value its variable holds now.
#include <stdio.h>

#include <string>

#include "guhost.h"
#include "guhostOptions.h"

namespace guhost {
namespace {

// Indexed by the low byte of a row's type, so the order must agree with the cases in valueText.
// Slot 0 only makes the codes start at 1; typeName must not return it, since a std::string cannot
// be built from a null pointer.
const char *const kTypeNames[] = {nullptr, "boolean", "string", "int", "short", "long",
                                  "float", "double", "char", "string_buffer", "int_variant"};

std::string typeName(unsigned short type)
{
    // Higher bits are dropped: 0x0102 gives 2, "string", while 0x010b gives 11 and prints as "type
    // 11".
    int code = type & 0xff;
    if (code >= 1 && code <= 10) return kTypeNames[code];
    return "type " + std::to_string(code);
}

std::string number(const char *format, double value)
{
    char text[64];
    snprintf(text, sizeof(text), format, value);
    return text;
}

// The variable's value, read through the row's pointer by its type code.
std::string valueText(const OptionRow &row)
{
    if (row.value == nullptr) return "-";
    const void *v = row.value;
    switch (row.type & 0xff) {
    case 1:
    case 3:
    case 10: return std::to_string(*static_cast<const int *>(v));
    // The variable is itself a pointer to the text, hence the extra dereference; in case 9 the row
    // points straight at the characters.
    case 2: {
        const char *text = *static_cast<const char *const *>(v);
        return text != nullptr ? escaped(text) : "-";
    }
    case 4: return std::to_string(*static_cast<const short *>(v));
    case 5: return std::to_string(*static_cast<const long *>(v));
    case 6: return number("%g", *static_cast<const float *>(v));
    case 7: return number("%g", *static_cast<const double *>(v));
    case 8: return escaped(std::string(1, *static_cast<const char *>(v)).c_str());
    case 9: return escaped(static_cast<const char *>(v));
    default: return "-";
    }
}

// Field number index, from 0, of a label split at '|'; a null label or too few fields give "". For
// "a|bc|d" and index 1, start moves to 2, the next bar is at 4, and substr(2, 2) gives "bc".
std::string labelField(const char *label, int index)
{
    std::string text = label != nullptr ? label : "";
    size_t start = 0;
    for (int i = 0; i < index; i++) {
        start = text.find('|', start);
        if (start == std::string::npos) return "";
        start++;
    }
    // In the last field find gives npos; the count is then huge and substr stops at the end of the
    // text.
    return text.substr(start, text.find('|', start) - start);
}

std::string text(const char *value) { return value != nullptr ? escaped(value) : "-"; }

void printRow(int i, const OptionRow &row)
{
    printf("option[%d]: %s | %s | %s | %s | %s | %s | %s\n", i, text(row.flag).c_str(),
           escaped(labelField(row.label, 0).c_str()).c_str(), escaped(labelField(row.label, 1).c_str()).c_str(),
           text(row.desc).c_str(), typeName(row.type).c_str(), valueText(row).c_str(),
           text(row.default_value).c_str());
}

// Teardown mirrors setup: options, then the instance, then the plug-in's own free, on the failure
// paths too for whatever was made by then.
int printOptions(const Plugin &plugin, const std::string &language)
{
    const guPluginRec &rec = *plugin.rec;
    if (rec.init_instance == nullptr) return fail(kExitFailed, quoted(plugin.path) + " makes no instances");
    if (rec.init != nullptr) rec.init();
    void *instance = rec.init_instance();
    if (instance == nullptr) {
        if (rec.free != nullptr) rec.free();
        return fail(kExitFailed, quoted(plugin.path) + " gave no instance");
    }
    int status = kExitOk;
    // A plug-in without init_options is no failure: it lists 0 options. Null from initOptions is
    // one.
    OptionContainer *options = rec.init_options != nullptr ? initOptions(rec, instance, language) : nullptr;
    if (rec.init_options != nullptr && options == nullptr) {
        status = fail(kExitFailed, quoted(plugin.path) + " gave no options for " + language);
    } else {
        int n = options != nullptr && options->option != nullptr && options->num_option > 0 ? options->num_option : 0;
        printf("language: %s\noptions: %d\n", escaped(language.c_str()).c_str(), n);
        for (int i = 0; i < n; i++) printRow(i, options->option[i]);
        // Only after the loop, as printRow reads the rows in place.
        freeOptions(rec, instance, options);
    }
    if (rec.free_instance != nullptr) rec.free_instance(instance);
    if (rec.free != nullptr) rec.free();
    return status;
}

int cmdOptions(const Options &options, const Args &args)
{
    std::string language = hostLanguage();
    // No break, so the last --lang wins.
    for (const auto &option : args.options)
        if (option.first == "--lang") language = expandLanguage(option.second);
    Plugin plugin;
    if (!openPlugin(args.operands[0], options, &plugin)) return kExitUsage;
    int status = printOptions(plugin, language);
    // Must follow printOptions, which calls through plugin.rec.
    unloadPlugin(&plugin);
    return status;
}

const OptionSpec kOptionsOptions[] = {
    {"--lang", "LOCALE", "the language asked for (en, ja or a locale name; default: the host's locale)"},
};

}  // namespace

// The first 1 is the number of rows in kOptionsOptions and must change with it.
const CommandSpec kOptionsCommand = {
    "options", "PLUGIN_FILE", "list the options a plug-in offers, in the host's language",
    kOptionsOptions, 1, 1, 1, cmdOptions,
};

}  // namespace guhost
