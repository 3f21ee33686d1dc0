// guhost decode: sets the decoder options, opens a file with the input
// plug-in, reads it in blocks and writes the samples as a WAV file.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "guhost.h"
#include "guhostInput.h"
#include "guhostSongInfo.h"
#include "guhostWav.h"

namespace guhost {
namespace {

// Sample frames asked of the plug-in per read: a whole number of frames of
// every layer and rate (384, 576 and 1152 sample frames, halved or
// quartered), so the plug-in decodes every frame straight into this buffer
// and none through its own.
constexpr long kReadFrames = 4608;
// Files shorter than this many seconds get no progress line.
constexpr double kProgressSeconds = 5.0;

// Defaults that decode a whole file as it is coded: no option bits in the mask, start at sample 0,
// no length limit. decodeToWav relies on them and fills in only the two names.
struct DecodeArgs {
    DecodeOption option = {};
    bool mulaw = false;
    long seek = 0;
    long length = -1;  // samples per channel; -1 all
    std::string in, out;
};

// Reads a whole decimal number of at least low, and leaves *value untouched on failure, so a
// default survives a bad text.
bool parseCount(const std::string &text, long low, long *value)
{
    // strtol would turn an empty text into 0 with end at the terminator, which the test below
    // would accept as a number.
    if (text.empty()) return false;
    char *end = nullptr;
    // strtol reports overflow only through errno and never clears it, so a stale value would
    // reject a good number.
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < low) return false;
    *value = v;
    return true;
}

bool parseChoice(const std::string &text, long high, int *value)
{
    long v = 0;
    if (!parseCount(text, 0, &v) || v > high) return false;
    *value = (int)v;
    return true;
}

// Returns an empty text when the options are good, else what is wrong.
std::string parseOptions(const Args &args, DecodeArgs *d)
{
    bool eight_bit = false;
    for (const auto &option : args.options) {
        const std::string &a = option.first;
        const std::string &value = option.second;
        if (a == "--8bit") {
            eight_bit = true;
        } else if (a == "--reduce") {
            // Each option also sets its mask bit, even for the value 0, so "--reduce 0" still has
            // the option record handed to openInput.
            if (!parseChoice(value, 2, &d->option.reduction_code)) return "--reduce takes 0, 1 or 2";
            d->option.mask |= 0x10;
        } else if (a == "--convert") {
            if (!parseChoice(value, 3, &d->option.convert_code)) return "--convert takes 0, 1, 2 or 3";
            d->option.mask |= 0x08;
        } else if (a == "--8khz") {
            if (value == "16") d->option.decode8_code = 1;
            else if (value == "8") d->option.decode8_code = 2;
            else if (value == "ulaw") d->option.decode8_code = 3;
            else return "--8khz takes 16, 8 or ulaw";
            d->option.decode8_flag = 1;
            d->option.mask |= 0x02 | 0x04;
            // Follows the last --8khz given; decodeStream needs it because 8-bit samples alone do
            // not tell mu-law codes from unsigned PCM.
            d->mulaw = d->option.decode8_code == 3;
        } else if (a == "--freq-limit") {
            if (!parseCount(value, 1, &d->option.freq_limit)) return "--freq-limit takes a frequency in Hz";
            d->option.mask |= 0x20;
        } else if (a == "--seek") {
            if (!parseCount(value, 0, &d->seek)) return "--seek takes a sample count";
        } else if (a == "--length") {
            if (!parseCount(value, 0, &d->length)) return "--length takes a sample count";
        }
    }
    // Added after the loop because --convert assigns the code and would wipe out an earlier
    // --8bit. In either order, "--8bit --convert 2" gives 2 + 8 = 10, and a repeated --8bit adds 8
    // only once.
    if (eight_bit) {
        d->option.convert_code += 8;
        d->option.mask |= 0x08;
    }
    d->in = args.operands[0];
    d->out = args.operands[1];
    return "";
}

class Progress {
public:
    Progress(long total, double rate)
        : total_(total), rate_(rate), shown_(-1),
          enabled_(total > 0 && rate > 0 && total / rate > kProgressSeconds && isatty(2))
    {
    }
    void update(long done)
    {
        if (!enabled_) return;
        // Whole percents, so the line is redrawn only when the number changes: 4608 of 441000
        // samples is 460800 / 441000 = 1. Reads beyond the expected total stay at 100.
        int percent = (int)(done >= total_ ? 100 : done * 100 / total_);
        if (percent == shown_) return;
        shown_ = percent;
        fprintf(stderr, "\rdecoding: %.1f of %.1f s (%3d%%)", done / rate_, total_ / rate_, percent);
        fflush(stderr);
    }
    void finish()
    {
        // Ends the line left open by "\r", and only if one was drawn, so later messages start on a
        // fresh line.
        if (enabled_ && shown_ >= 0) fprintf(stderr, "\n");
    }

private:
    long total_;
    double rate_;
    int shown_;
    bool enabled_;
};

int decodeStream(const DecodeArgs &d, InputStream *in)
{
    const guPluginRec &rec = *in->plugin.rec;
    const std::string in_name = quoted(d.in);
    const std::string out_name = outputName(d.out);
    WavSampleKind kind;
    if (in->bits == 16) kind = WavSampleKind::kPcm16;
    else if (in->bits == 8) kind = d.mulaw ? WavSampleKind::kMuLaw : WavSampleKind::kUnsigned8;
    else return fail(kExitFailed, in_name + ": the plug-in gives " + std::to_string(in->bits) + "-bit samples");
    if (in->channels < 1 || in->channels > 2 || in->rate < 1)
        return fail(kExitFailed, in_name + ": the plug-in reports no usable format");
    // Past the end there is nothing to read: the output is a valid WAV
    // file without samples, and the user learns where the end is.
    bool past_end = d.seek > 0 && d.seek >= in->total_length;
    if (past_end)
        warn("--seek " + std::to_string(d.seek) + " is at or past the end of " + in_name + " (total length " +
             std::to_string(in->total_length) + " samples per channel): the output holds no samples");
    else if (d.seek > 0 && (rec.seek == nullptr || !rec.seek(in->instance, d.seek)))
        return fail(kExitFailed, in_name + ": cannot seek to " + std::to_string(d.seek));
    long length = past_end ? 0 : d.length;  // samples per channel; -1 up to the end
    long wanted = in->total_length > d.seek ? in->total_length - d.seek : 0;
    if (length >= 0 && length < wanted) wanted = length;
    WavWriter wav(in->channels, (long)(in->rate + 0.5), kind);
    SongInfo song;
    memset(&song, 0, sizeof(song));
    if (rec.get_song_info != nullptr && rec.get_song_info(in->instance, reinterpret_cast<guSongInfoV2 *>(&song)))
        wav.setSongInfo(wavSongInfoFrom(song));
    // The length is known before the first sample: what cannot fit is
    // refused before anything is written, not after hours of decoding.
    long most = wav.maxFrames();
    if (wanted > most)
        return fail(kExitFailed, in_name + ": " + std::to_string(wanted) +
                                     " samples per channel do not fit a WAV file, whose sizes are 32 bits (at most " +
                                     std::to_string(most) + " here): decode a part with --seek and --length");
    OutputFile output(d.out);
    std::string error;
    if (!wav.open(d.out, &error)) return fail(kExitFailed, error);
    output.opened();
    std::vector<unsigned char> buf((size_t)(kReadFrames * in->channels * (in->bits / 8)));
    Progress progress(wanted, in->rate);
    long done = 0;  // samples per channel written
    while (length < 0 || done < length) {
        long frames = kReadFrames;
        if (length >= 0 && length - done < frames) frames = length - done;
        long got = rec.read(in->instance, buf.data(), frames * in->channels);
        if (got < 0) {
            progress.finish();
            output.discard();
            return fail(kExitFailed, in_name + ": the plug-in could not read");
        }
        if (got == 0) break;
        if (!wav.write(buf.data(), got)) break;
        done += got / in->channels;
        progress.update(done);
    }
    progress.finish();
    if (!wav.close(&error))
        return fail(kExitFailed, out_name + ": " + error + output.discardNote());
    return kExitOk;
}

}  // namespace

// Decodes a stream the caller has already opened, from its start to its end; in_name serves the
// messages and the same-file check.
int decodeToWav(const std::string &in_name, InputStream *in, const std::string &out)
{
    DecodeArgs d;
    d.in = in_name;
    d.out = out;
    return decodeStream(d, in);
}

namespace {

// parseOptions compares these same names and passes over one it does not know, so a new row needs
// a branch there too.
const OptionSpec kDecodeOptions[] = {
    {"--reduce", "0|1|2", "output at the full (0), half (1) or quarter (2) sample rate"},
    {"--convert", "0|1|2|3", "channels as coded (0), mixed to mono (1), left only (2), right only (3)"},
    {"--8bit", nullptr, "8-bit unsigned samples instead of 16-bit"},
    {"--8khz", "16|8|ulaw", "the 8000 Hz variant with 16-bit, 8-bit or mu-law samples (not MPEG-2.5)"},
    {"--freq-limit", "HZ", "decode no frequency above HZ"},
    {"--seek", "SAMPLES", "start at this sample (per channel)"},
    {"--length", "SAMPLES", "write at most this many samples per channel"},
};

int cmdDecode(const Options &options, const Args &args);

}  // namespace

const CommandSpec kDecodeCommand = {
    "decode", "IN OUT.wav", "decode an MPEG audio file to WAV with decplug.so (OUT \"-\": standard output)",
    kDecodeOptions, sizeof(kDecodeOptions) / sizeof(kDecodeOptions[0]), 2, 2, cmdDecode,
};

namespace {

int cmdDecode(const Options &options, const Args &args)
{
    DecodeArgs d;
    std::string wrong = parseOptions(args, &d);
    if (!wrong.empty()) return usageError(wrong);
    // Before the plug-in opens the input: an output that is the input may
    // already have been emptied by the shell.
    std::string refusal = emptyNameRefusal(d.in, d.out);
    if (refusal.empty()) refusal = sameFileRefusal(d.in, -1, d.out);
    if (!refusal.empty()) return fail(kExitFailed, refusal);
    useLibrary(options);
    InputStream in;
    int status = openInput(options, d.in, d.option.mask != 0 ? &d.option : nullptr, &in);
    if (status == kExitOk) status = decodeStream(d, &in);
    closeInput(&in);
    return status;
}

}  // namespace
}  // namespace guhost
