// The input side of guhost: load the plug-in, make an instance, set the
// decoder options, open the file and read the stream's format.
#include "guhostInput.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace guhost {
namespace {

const char *const kInputPlugin = "decplug.so";

}  // namespace

int openInput(const Options &options, const std::string &path, const DecodeOption *decode_option,
              InputStream *in)
{
    if (!openPlugin(kInputPlugin, options, &in->plugin)) return kExitUsage;
    const guPluginRec &rec = *in->plugin.rec;
    if (!in->plugin.is_input || rec.init_instance == nullptr || rec.open == nullptr ||
        rec.read == nullptr)
        return fail(kExitUsage, quoted(in->plugin.path) + " is no input plug-in");
    // The plug-in reads files that can be positioned, never a stream; a
    // FIFO without a writer would hold its open forever.
    if (path == "-") return fail(kExitFailed, "cannot read standard input: decplug.so reads files only");
    std::string why = notReadableFile(path);
    if (!why.empty()) return fail(kExitFailed, "cannot read " + quoted(path) + ": " + why);
    if (rec.is_supported != nullptr && !rec.is_supported(path.c_str()))
        return fail(kExitFailed, quoted(path) + ": not a file " + kInputPlugin + " reads");
    if (rec.init != nullptr) rec.init();
    in->initialized = true;
    in->instance = rec.init_instance();
    if (in->instance == nullptr) return fail(kExitFailed, "the plug-in gave no instance");
    if (decode_option != nullptr && rec.set_other_info != nullptr) {
        DecodeOption option = *decode_option;
        if (!rec.set_other_info(in->instance, "mpeg_decode_option", &option))
            return fail(kExitFailed, "the plug-in refused the decoder options");
    }
    errno = 0;
    int opened = rec.open(in->instance, path.c_str());
    if (opened == -2) return fail(kExitFailed, "cannot open " + quoted(path) + ": " + (errno != 0 ? strerror(errno) : "refused"));
    if (opened != 1 && decode_option != nullptr && (decode_option->mask & 0x02) && decode_option->decode8_flag)
        return fail(kExitFailed, quoted(path) + ": no MPEG audio stream found that decodes to 8 kHz (MPEG-2.5 does not)");
    if (opened != 1) return fail(kExitFailed, quoted(path) + ": no MPEG audio stream found");
    in->opened = true;
    if (rec.get_sample_bit != nullptr) rec.get_sample_bit(in->instance, &in->bits);
    if (rec.get_channel != nullptr) rec.get_channel(in->instance, &in->channels);
    if (rec.get_sample_rate != nullptr) rec.get_sample_rate(in->instance, &in->rate);
    if (rec.get_total_length != nullptr) in->total_length = rec.get_total_length(in->instance);
    return kExitOk;
}

void closeInput(InputStream *in)
{
    if (in->plugin.rec != nullptr) {
        const guPluginRec &rec = *in->plugin.rec;
        if (in->opened && rec.close != nullptr) rec.close(in->instance);
        if (in->instance != nullptr && rec.free_instance != nullptr) rec.free_instance(in->instance);
        if (in->initialized && rec.free != nullptr) rec.free();
    }
    in->opened = false;
    in->initialized = false;
    in->instance = nullptr;
    // The plug-in stays loaded until the process ends: its decoding engine
    // keeps process-wide state that unloading the file would strand.
    in->plugin = Plugin();
}

}  // namespace guhost
