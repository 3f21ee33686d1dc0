// guhost info: opens a file with the input plug-in and prints the stream's
// file type, suffix and format and the song info of its tags as key: value
// lines.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "guhost.h"
#include "guhostInput.h"
#include "guhostSongInfo.h"

namespace guhost {
namespace {

// cmdInfo opens the stream, queries the plug-in record and prints one line per answer, with the
// two helpers turning a type index and a rate into text. Each record callback is tested for null
// before use, so a plug-in lacking one yields "unknown", "none" or no song lines. The stream stays
// open until the last line is out, because the callbacks need its instance.
std::string fileTypeName(const guPluginRec &rec, int index)
{
    if (index < 0 || rec.file_type_list == nullptr) return "unknown";
    // The list ends at a null entry, so the walk starts at 0: with two types, index 5 stops at
    // entry 2 and reads nothing beyond it.
    for (int i = 0; i <= index; i++)
        if (rec.file_type_list[i] == nullptr) return "unknown";
    return rec.file_type_list[index];
}

std::string rateText(double rate)
{
    char text[64];
    // 44100.0 prints as "44100" and 22050.5 as "22050.5"; %g alone would turn 1000000 into
    // "1e+06".
    if (rate == floor(rate)) snprintf(text, sizeof(text), "%.0f", rate);
    else snprintf(text, sizeof(text), "%g", rate);
    return text;
}

}  // namespace

int cmdInfo(const Options &options, const Args &args);

const CommandSpec kInfoCommand = {
    "info", "FILE", "describe an MPEG audio file as decplug.so opens it", nullptr, 0, 1, 1, cmdInfo,
};

int cmdInfo(const Options &options, const Args &args)
{
    InputStream in;
    int status = openInput(options, args.operands[0], nullptr, &in);
    if (status != kExitOk) {
        closeInput(&in);
        return status;
    }
    const guPluginRec &rec = *in.plugin.rec;
    int type = rec.get_file_type != nullptr ? rec.get_file_type(in.instance) : -1;
    const char *suffix = rec.get_best_suffix != nullptr ? rec.get_best_suffix(in.instance) : nullptr;
    printf("file_type: %s\n", fileTypeName(rec, type).c_str());
    printf("best_suffix: %s\n", suffix != nullptr ? suffix : "none");
    printf("sample_rate: %s\n", rateText(in.rate).c_str());
    printf("channels: %d\n", in.channels);
    printf("bits: %d\n", in.bits);
    printf("total_length: %ld\n", in.total_length);
    SongInfo info;
    // Zeroed first, so fields the plug-in leaves alone don't hold stack garbage.
    memset(&info, 0, sizeof(info));
    if (rec.get_song_info != nullptr && rec.get_song_info(in.instance, reinterpret_cast<guSongInfoV2 *>(&info))) {
        for (const std::string &line : songInfoLines(info)) printf("%s\n", line.c_str());
    }
    closeInput(&in);
    return kExitOk;
}

}  // namespace guhost
