// guhost record: prints a plug-in's record, one key: value line per filled
// slot.
#include <stdio.h>

#include <string>

#include "guhost.h"

namespace guhost {
namespace {

// Prints what a loaded plug-in declares in its record, as text lines on standard output. cmdRecord
// opens the plug-in named by the first operand, prints the values kept in Plugin, then goes
// through the record in a fixed order with printText, printFileTypes and printOps. The record is
// read in place through plugin.rec, so all printing comes before unloadPlugin. A null text gives
// no line, while numbers are printed even when zero. Strings from the plug-in go through escaped
// before they are printed.
void printText(const char *key, const char *value)
{
    if (value != nullptr) printf("%s: %s\n", key, escaped(value).c_str());
}

// Walks the list from its start because it ends at a null and may be shorter than file_type_list.
// For {"a", null} and i = 3, the loop stops at k = 1 and returns "" without reading list[3]. A
// missing text is "" and not null, so the result can go straight to escaped.
const char *entry(const char *const *list, int i)
{
    if (list == nullptr) return "";
    for (int k = 0; k < i; k++)
        if (list[k] == nullptr) return "";
    return list[i] != nullptr ? list[i] : "";
}

void printFileTypes(const guPluginRec &rec)
{
    if (rec.file_type_list == nullptr) return;
    // file_type_list alone decides how many lines appear; the other two lists only fill columns.
    // The cap of 256 ends the loop even when no null turns up.
    for (int i = 0; i < 256 && rec.file_type_list[i] != nullptr; i++) {
        printf("file_type[%d]: %s | %s | %s\n", i, escaped(rec.file_type_list[i]).c_str(),
               escaped(entry(rec.file_desc_list, i)).c_str(),
               escaped(entry(rec.file_filter_list, i)).c_str());
    }
}

// Prints one line with the names of the non-null function slots; a record with none still gives a
// bare "ops:".
void printOps(const guPluginRec &rec, bool is_input)
{
    struct Op {
        const char *name;
        bool set;
    };
    // Names come out in the order of this table. The read slot serves both plug-in kinds, so its
    // label is "read" for an input plug-in and "write" otherwise.
    const Op ops[] = {
        {"init", rec.init != nullptr},
        {"free", rec.free != nullptr},
        {"init_instance", rec.init_instance != nullptr},
        {"free_instance", rec.free_instance != nullptr},
        {"init_options", rec.init_options != nullptr},
        {"free_options", rec.free_options != nullptr},
        {"is_supported", rec.is_supported != nullptr},
        {"set_file_type", rec.set_file_type != nullptr},
        {"get_file_type", rec.get_file_type != nullptr},
        {"set_song_info", rec.set_song_info != nullptr},
        {"get_song_info", rec.get_song_info != nullptr},
        {"get_best_suffix", rec.get_best_suffix != nullptr},
        {"set_sample_bit", rec.set_sample_bit != nullptr},
        {"get_sample_bit", rec.get_sample_bit != nullptr},
        {"set_channel", rec.set_channel != nullptr},
        {"get_channel", rec.get_channel != nullptr},
        {"set_sample_rate", rec.set_sample_rate != nullptr},
        {"get_sample_rate", rec.get_sample_rate != nullptr},
        {"set_other_info", rec.set_other_info != nullptr},
        {"get_other_info", rec.get_other_info != nullptr},
        {"open", rec.open != nullptr},
        {"close", rec.close != nullptr},
        {"get_state", rec.get_state != nullptr},
        {"get_current_position", rec.get_current_position != nullptr},
        {"stop", rec.stop != nullptr},
        {"pause", rec.pause != nullptr},
        {"restart", rec.restart != nullptr},
        {is_input ? "read" : "write", rec.read != nullptr},
        {"seek", rec.seek != nullptr},
        {"get_total_length", rec.get_total_length != nullptr},
    };
    printf("ops:");
    for (const Op &op : ops)
        if (op.set) printf(" %s", op.name);
    printf("\n");
}

}  // namespace

// Declared ahead because kRecordCommand refers to it before its definition.
int cmdRecord(const Options &options, const Args &args);

const CommandSpec kRecordCommand = {
    "record", "PLUGIN_FILE", "print a plug-in's record, one key: value line per slot", nullptr, 0, 1, 1, cmdRecord,
};

// Reads operands[0] without looking at the count, so the caller must have made sure that there is
// one operand.
int cmdRecord(const Options &options, const Args &args)
{
    Plugin plugin;
    if (!openPlugin(args.operands[0], options, &plugin)) return kExitUsage;
    const guPluginRec &rec = *plugin.rec;
    printf("file: %s\n", plugin.path.c_str());
    printf("system_version: %d\n", plugin.system_version);
    printf("supported_version: %d\n", plugin.supported_version);
    printText("plugin_id", rec.plugin_id);
    printText("plugin_name", rec.plugin_name);
    printf("host_value1: %ld\n", rec.host_value1);
    printf("host_value2: %ld\n", rec.host_value2);
    printText("description", rec.description);
    printText("about", rec.about);
    printFileTypes(rec);
    // Padded to eight hex digits: a mask of 0x13 prints as 0x00000013.
    printf("song_info_mask: 0x%08lx\n", rec.song_info_mask);
    printOps(rec, plugin.is_input);
    unloadPlugin(&plugin);
    return kExitOk;
}

}  // namespace guhost
