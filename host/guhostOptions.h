// The option container a plug-in's init_options hands the host, as the
// host sees it: its own copy of the two record layouts (the host has only
// bytes to go by), the host's language, and setting an option by its flag.
//
// The copy is on purpose: a host is built apart from the plug-ins and knows
// the record only by its layout, so guhost keeps its own, pinned here and
// checked field by field against the library's in the tests, rather than
// taking the library's type.
#ifndef GUHOST_OPTIONS_H
#define GUHOST_OPTIONS_H

#include <stddef.h>

#include <string>

#include "guhostPlugin.h"

namespace guhost {

// One option row: seven 8-byte slots; the type word's low byte is the
// type code, its high byte flag bits.
struct OptionRow {
    const char *flag;
    const char *subflag;
    const char *desc;
    const char *label;  // "key|display label|..."
    unsigned short type;
    unsigned short type_pad16;
    unsigned int type_pad32;
    void *value;
    const char *default_value;
};
static_assert(sizeof(OptionRow) == 56, "an option row is 56 bytes");
static_assert(offsetof(OptionRow, subflag) == 8 && offsetof(OptionRow, desc) == 16 &&
                  offsetof(OptionRow, label) == 24 && offsetof(OptionRow, type) == 32 &&
                  offsetof(OptionRow, value) == 40 && offsetof(OptionRow, default_value) == 48,
              "option rows keep their offsets");

struct OptionContainer {
    char *progname;
    int section;
    int num_option;
    OptionRow *option;
    int alloc_flag;
    int num_file;
    const char **file_label;
    char **files;
    int *update_flag;
    int arg_index;
    int num_read_file;
    int file_index;
    int ignore_unknown;
};
static_assert(sizeof(OptionContainer) == 72, "an option container is 72 bytes");
static_assert(offsetof(OptionContainer, section) == 8 && offsetof(OptionContainer, num_option) == 12 &&
                  offsetof(OptionContainer, option) == 16 && offsetof(OptionContainer, alloc_flag) == 24 &&
                  offsetof(OptionContainer, num_file) == 28 && offsetof(OptionContainer, file_label) == 32 &&
                  offsetof(OptionContainer, files) == 40 && offsetof(OptionContainer, update_flag) == 48 &&
                  offsetof(OptionContainer, arg_index) == 56 &&
                  offsetof(OptionContainer, num_read_file) == 60 &&
                  offsetof(OptionContainer, file_index) == 64 &&
                  offsetof(OptionContainer, ignore_unknown) == 68,
              "option containers keep their offsets");

constexpr int kTypeBoolean = 1;

// The host's own locale name: LC_ALL, else LC_MESSAGES, else LANG, else "C".
std::string hostLanguage();

// guhost's short forms "en" and "ja"; any other name as it is.
std::string expandLanguage(const std::string &name);

OptionContainer *initOptions(const guPluginRec &rec, void *instance, const std::string &language);
void freeOptions(const guPluginRec &rec, void *instance, OptionContainer *options);

// The row whose flag is flag, or NULL.
OptionRow *findOptionRow(OptionContainer *options, const char *flag);

}  // namespace guhost

#endif
