// The host's side of a plug-in's option container: the language it asks
// for, and the rows it finds by their flags.
#include "guhostOptions.h"

#include <stdlib.h>
#include <string.h>

namespace guhost {

std::string hostLanguage()
{
    // An empty variable counts as unset, as the C library takes it.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "C";
}

std::string expandLanguage(const std::string &name)
{
    if (name == "en") return "en_US.UTF-8";
    if (name == "ja") return "ja_JP.UTF-8";
    return name;
}

OptionContainer *initOptions(const guPluginRec &rec, void *instance, const std::string &language)
{
    return reinterpret_cast<OptionContainer *>(rec.init_options(instance, language.c_str()));
}

void freeOptions(const guPluginRec &rec, void *instance, OptionContainer *options)
{
    if (options != nullptr && rec.free_options != nullptr)
        rec.free_options(instance, reinterpret_cast<struct guOptions *>(options));
}

OptionRow *findOptionRow(OptionContainer *options, const char *flag)
{
    if (options == nullptr || options->option == nullptr) return nullptr;
    for (int i = 0; i < options->num_option; i++) {
        const char *row_flag = options->option[i].flag;
        if (row_flag != nullptr && strcmp(row_flag, flag) == 0) return &options->option[i];
    }
    return nullptr;
}

}  // namespace guhost
