// guhost encode: reads a WAV file through the audio library as 16-bit
// values and has the output plug-in write it as MPEG audio, driving the
// plug-in only through its record.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guhost.h"
#include "guhostSongInfo.h"
#include "guhostOptions.h"
#include "guhostWav.h"

namespace guhost {
namespace {

const char kEncodePlugin[] = "encplug.so";

// Options a later version of the plug-in takes through its option container
// or its song info; until then the host says so instead of ignoring them.
// Switches set through the plug-in's option container, by the row's flag.
struct OptionSwitch {
    const char *name;
    const char *flag;
};
const OptionSwitch kOptionSwitches[] = {
    {"--crc", "-crc"},
    {"--copyright", "-copyright"},
    {"--copy", "-copy"},
};

const OptionSpec kEncodeOptions[] = {
    {"--br", "KBPS", "bit rate in kbit/s: 32, 40, 48, 56, 64, 80, 96, 112, 128 (default), 160, 192, 224, 256 or 320"},
    {"--crc", nullptr, "a CRC in every frame"},
    {"--copyright", nullptr, "set the copyright bit of every frame"},
    {"--copy", nullptr, "clear the original bit of every frame (the file is a copy)"},
    {"--id3v2", "2.2|2.3|2.4", "write the song info as an ID3v2 tag of this version (default: ID3v1)"},
    {"--title", "TEXT", "title (at most 127 bytes; ID3v1 keeps 30)"},
    {"--artist", "TEXT", "artist (at most 127 bytes; ID3v1 keeps 30)"},
    {"--album", "TEXT", "album (at most 127 bytes; ID3v1 keeps 30)"},
    {"--year", "TEXT", "release date or year (at most 47 bytes; ID3v1 and ID3v2.2/2.3 keep the year)"},
    {"--comment", "TEXT", "comment (at most 127 bytes; ID3v1 keeps 30, 28 with a track)"},
    {"--track", "N[/M]", "track number N, of M tracks (ID3v1: N from 1 to 255, no M)"},
    {"--genre", "TEXT", "genre (at most 31 bytes; ID3v1 keeps it only when it is an ID3v1 genre name)"},
};

// The bit rates of MPEG-1 Layer III frames.
const long kLayer3BitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// A progress line is worth showing only for files longer than this.
const double kProgressSeconds = 5.0;

// Sample frames handed to the plug-in per write call.
const long kFramesPerWrite = 4096;

struct EncodeArgs {
    std::string bit_rate;  // empty: the plug-in's default
    bool has_song_info = false;
    SongInfo song_info;
    std::vector<const OptionSwitch *> switches;
    std::string in;
    std::string out;
};

// ---- command line ----

bool isLayer3BitRate(const std::string &text)
{
    char *end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') return false;
    for (long rate : kLayer3BitRates)
        if (v == rate) return true;
    return false;
}

int parseEncodeArgs(const Args &args, EncodeArgs *out)
{
    for (const auto &option : args.options) {
        const std::string &a = option.first;
        if (a == "--br") {
            out->bit_rate = option.second;
            if (!isLayer3BitRate(out->bit_rate))
                return usageError("--br takes an MPEG-1 Layer III bit rate (32, 40, 48, 56, "
                                  "64, 80, 96, 112, 128, 160, 192, 224, 256 or 320), not " +
                                  out->bit_rate);
            continue;
        }
        for (const OptionSwitch &sw : kOptionSwitches)
            if (a == sw.name) out->switches.push_back(&sw);
    }
    int status = songInfoFromOptions(args.options, &out->song_info, &out->has_song_info);
    if (status != kExitOk) return status;
    out->in = args.operands[0];
    out->out = args.operands[1];
    return kExitOk;
}

// ---- driving the plug-in ----

// The host reports every failure in its own one line; the plug-in's
// library warnings ("Can't open file") would repeat it, so they stay quiet
// unless the user asked for the plug-in's own output with --debug.
void quietPluginWarnings(const Plugin &plugin, const Options &options)
{
    if (options.debug_set) return;
    using SetFlag = void (*)(int);
    auto set_warning_flag = reinterpret_cast<SetFlag>(dlsym(plugin.handle, "guSetWarningFlag"));
    if (set_warning_flag != nullptr) set_warning_flag(0);
}

bool hasEncodeOperations(const guPluginRec &rec)
{
    return rec.init_instance && rec.free_instance && rec.set_sample_rate && rec.set_channel &&
           rec.open && rec.close && rec.write;
}

class Progress {
public:
    Progress(const WavStream &wav)
        : rate_(wav.rate), total_frames_(wav.sized ? (double)(wav.data_size / wav.block_align) : 0)
    {
        shown_ = isatty(fileno(stderr)) && rate_ > 0 && total_frames_ / rate_ > kProgressSeconds;
    }
    void update(double frames_done)
    {
        if (!shown_) return;
        int percent = (int)(100.0 * frames_done / total_frames_);
        if (percent == last_percent_) return;
        last_percent_ = percent;
        fprintf(stderr, "\rencoding: %.1f of %.1f s (%3d%%)", frames_done / rate_,
                total_frames_ / rate_, percent);
    }
    void finish()
    {
        if (shown_) fprintf(stderr, "\n");
    }

private:
    double rate_;
    double total_frames_;
    bool shown_ = false;
    int last_percent_ = -1;
};

// Sets the stream format through the record; returns an empty text or the
// reason the plug-in refused.
std::string setStreamFormat(const guPluginRec &rec, void *inst, const WavStream &wav,
                            const EncodeArgs &args)
{
    if (rec.set_sample_bit != nullptr && !rec.set_sample_bit(inst, 16))
        return "refused 16-bit samples";
    if (!rec.set_sample_rate(inst, (double)wav.rate))
        return "refused the sample rate " + std::to_string(wav.rate) +
               " Hz (it takes 32000, 44100 and 48000 Hz)";
    if (!rec.set_channel(inst, wav.channels))
        return "refused " + std::to_string(wav.channels) + " channels (it takes 1 or 2)";
    if (!args.bit_rate.empty()) {
        std::string value = args.bit_rate;
        if (rec.set_other_info == nullptr ||
            !rec.set_other_info(inst, "bit_rate", const_cast<char *>(value.c_str())))
            return "refused the bit rate " + args.bit_rate + " kbit/s";
    }
    return "";
}

// Hands song info to the plug-in: true when it took it.  Else *why is
// guhost's line for a text the ID3v1 tag cannot hold, or empty.
bool setSongInfo(const guPluginRec &rec, void *inst, const SongInfo &info, const EncodeArgs &args,
                 std::string *why)
{
    SongInfo copy = info;
    why->clear();
    if (rec.set_song_info != nullptr && rec.set_song_info(inst, reinterpret_cast<guSongInfoV2 *>(&copy)))
        return true;
    long mask = 0;
    const char *option = id3v1UnstorableOption(info, &mask);
    if (option == nullptr) return false;
    std::string from = (args.song_info.info_mask & mask) ? std::string(option) : "from its LIST/INFO chunk";
    *why = inputName(args.in) + ": the " + (option + 2) + " (" + from +
           ") cannot be written in Shift_JIS, the code of an ID3v1 tag in this locale: give --id3v2 for an "
           "ID3v2 tag";
    return false;
}

// The sample values of one read, ready for the plug-in's write.
struct Block {
    std::vector<short> values;
    long frames = 0;
};

int writeAll(const guPluginRec &rec, void *inst, WavStream *wav, const std::string &in, Block *block,
             long *frames_done)
{
    Progress progress(*wav);
    while (block->frames > 0) {
        long n = block->frames * wav->channels;
        if (rec.write(inst, block->values.data(), n) != n) {
            progress.finish();
            return fail(kExitFailed, "encplug.so did not take the samples of " + quoted(in));
        }
        *frames_done += block->frames;
        progress.update((double)*frames_done);
        block->frames = readFrames(wav, &block->values, kFramesPerWrite);
    }
    progress.finish();
    if (ferror(wav->fp)) return fail(kExitFailed, "cannot read " + quoted(in) + ": " + strerror(errno));
    return kExitOk;
}

// The frames of an MPEG-1 Layer III file as encplug writes it: an ID3v2
// tag, whole frames, and the ID3v1 tag last.  True when every frame of
// `frames` sample frames is there and only the tag at the end is missing
// or cut: a write that failed this late lost no audio.  The file starts
// at byte start of path.
bool onlyClosingTagMissing(const std::string &path, off_t start, long frames)
{
    static const long kBitRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const long kRates[] = {44100, 48000, 32000};
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) return false;
    unsigned char h[10];
    off_t pos = start;
    long count = 0;
    if (fseeko(fp, pos, SEEK_SET) == 0 && fread(h, 1, 10, fp) == 10 && memcmp(h, "ID3", 3) == 0)
        pos += 10 + ((long)(h[6] & 0x7f) << 21 | (long)(h[7] & 0x7f) << 14 | (long)(h[8] & 0x7f) << 7 |
                     (long)(h[9] & 0x7f)) + ((h[5] & 0x10) ? 10 : 0);
    bool whole = false;
    for (;;) {
        size_t got = fseeko(fp, pos, SEEK_SET) == 0 ? fread(h, 1, 4, fp) : 0;
        bool header = got == 4 && h[0] == 0xff && (h[1] & 0xfe) == 0xfa && (h[2] >> 4) != 0 &&
                      (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
        if (!header) {
            // After the last frame: nothing, or the start of "TAG".
            whole = got < 3 ? memcmp(h, "TAG", got) == 0 : memcmp(h, "TAG", 3) == 0;
            if (whole && got >= 3) {
                unsigned char rest[128];
                whole = fseeko(fp, pos, SEEK_SET) == 0 && fread(rest, 1, sizeof(rest), fp) < sizeof(rest);
            }
            break;
        }
        long size = 144000 * kBitRates[h[2] >> 4] / kRates[(h[2] >> 2) & 3] + ((h[2] >> 1) & 1);
        unsigned char last;
        if (fseeko(fp, pos + size - 1, SEEK_SET) != 0 || fread(&last, 1, 1, fp) != 1) break;  // cut frame
        pos += size;
        count++;
    }
    fclose(fp);
    return whole && count * 1152 >= frames;
}

// Where the plug-in's first byte lands in OUT, known before it opens OUT:
// standard output may have bytes before it, or append to them.
off_t outputStart(const std::string &out)
{
    struct stat st;
    if (out != "-" || fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (flags >= 0 && (flags & O_APPEND) != 0) return st.st_size;
    return at > 0 ? at : 0;
}

// What a failed close lost: every frame but the closing tag, or frames
// (also when the output cannot be read back to tell).
std::string closeFailure(const EncodeArgs &args, off_t start, long frames_done, int error)
{
    std::string reason = error != 0 ? strerror(error) : "a write failed";
    struct rlimit limit;
    struct stat st;
    bool to_stdout = args.out == "-";
    bool known = to_stdout ? fstat(STDOUT_FILENO, &st) == 0 : stat(args.out.c_str(), &st) == 0;
    if (known && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (rlim_t)st.st_size >= limit.rlim_cur)
        reason = "the file reached the size limit of " + std::to_string((unsigned long long)limit.rlim_cur) +
                 " bytes";
    // Only a regular file is read back: a FIFO would wait for a writer.
    // Standard output's file is opened anew, as its descriptor may be
    // write-only.
    const std::string what = "writing " + outputName(args.out) + " failed: ";
    if (known && S_ISREG(st.st_mode) &&
        onlyClosingTagMissing(to_stdout ? "/dev/stdout" : args.out, start, frames_done))
        return what + "every frame was written but not the closing ID3v1 tag (" + reason + ")";
    return what + "frames were lost (" + reason + ")";
}

// Sets each switch as a host sets an option: the row found by its flag,
// of the boolean type, 1 written through its value pointer.  Returns an
// empty text, or why it could not be done.
std::string setSwitches(const guPluginRec &rec, void *inst, const EncodeArgs &args, OptionContainer **options)
{
    if (args.switches.empty()) return "";
    std::string name = args.switches.front()->name;
    if (rec.init_options == nullptr) return "offers no options, so " + name + " cannot be set";
    *options = initOptions(rec, inst, hostLanguage());
    if (*options == nullptr) return "gave no options, so " + name + " cannot be set";
    for (const OptionSwitch *sw : args.switches) {
        OptionRow *row = findOptionRow(*options, sw->flag);
        if (row == nullptr) return std::string("has no option ") + sw->flag + " for " + sw->name;
        if ((row->type & 0xff) != kTypeBoolean || row->value == nullptr)
            return std::string("has an option ") + sw->flag + " that is no switch";
        *static_cast<int *>(row->value) = 1;
    }
    return "";
}

// Song info that followed the samples of a pipe: still in time for the
// ID3v1 tag close appends, not for an ID3v2 tag open wrote.  A text the
// ID3v1 tag cannot hold fails the encode.
int setLateSongInfo(const guPluginRec &rec, void *inst, const WavStream &wav, const EncodeArgs &args)
{
    SongInfo info = overlaySongInfo(songInfoFromWav(wav.song_info), args.song_info);
    std::string why;
    if (setSongInfo(rec, inst, info, args, &why)) return kExitOk;
    if (!why.empty()) return fail(kExitFailed, why);
    warn("the song info of " + inputName(args.in) +
         " came after its samples, too late for the ID3v2 tag: the tag holds only the options' fields");
    return kExitOk;
}

int encodeWith(const guPluginRec &rec, WavStream *wav, const EncodeArgs &args)
{
    if (rec.init != nullptr) rec.init();
    void *inst = rec.init_instance();
    if (inst == nullptr) return fail(kExitFailed, "encplug.so could not make an instance");
    int status = kExitOk;
    OptionContainer *options = nullptr;
    std::string refused = setSwitches(rec, inst, args, &options);
    if (!refused.empty()) {
        freeOptions(rec, inst, options);
        rec.free_instance(inst);
        if (rec.free != nullptr) rec.free();
        return fail(kExitFailed, std::string(kEncodePlugin) + " " + refused);
    }
    // The input's own song info, the options' fields over it.
    EncodeArgs with_wav = args;
    if (wav->song_info.info_mask != 0) {
        with_wav.song_info = overlaySongInfo(songInfoFromWav(wav->song_info), args.song_info);
        with_wav.has_song_info = true;
    }
    refused = setStreamFormat(rec, inst, *wav, with_wav);
    std::string song_refusal;
    if (refused.empty() && with_wav.has_song_info &&
        !setSongInfo(rec, inst, with_wav.song_info, args, &song_refusal))
        refused = "refused the song info";
    const off_t start = outputStart(args.out);
    // The first samples are read before the output exists, so a file
    // without samples leaves no file behind.
    Block block;
    if (refused.empty()) block.frames = readFrames(wav, &block.values, kFramesPerWrite);
    OutputFile output(args.out);
    int opened = 0;
    if (!song_refusal.empty()) {
        status = fail(kExitFailed, song_refusal);
    } else if (!refused.empty()) {
        status = fail(kExitFailed, inputName(args.in) + ": encplug.so " + refused);
    } else if (block.frames <= 0) {
        status = ferror(wav->fp) ? fail(kExitFailed, "cannot read " + quoted(args.in) + ": " + strerror(errno))
                                 : fail(kExitFailed, inputName(args.in) +
                                                         " holds no samples: nothing to encode");
    } else if (errno = 0, (opened = rec.open(inst, args.out.c_str())) != 1) {
        std::string why = errno != 0 ? strerror(errno) : "refused";
        status = fail(kExitFailed, opened == -2 ? "cannot create " + outputName(args.out) + ": " + why
                                                : "encplug.so could not set up the encoder for " +
                                                      outputName(args.out));
    } else {
        output.opened();
        long frames_done = 0;
        status = writeAll(rec, inst, wav, args.in, &block, &frames_done);
        if (status == kExitOk && readSongInfoAfterSamples(wav)) status = setLateSongInfo(rec, inst, *wav, args);
        errno = 0;
        int closed = rec.close(inst);
        int close_error = errno;
        if (!closed && status == kExitOk) {
            std::string what = closeFailure(args, start, frames_done, close_error);  // reads the file first
            status = fail(kExitFailed, what + output.discardNote());
        }
        if (status != kExitOk) output.discard();
    }
    // The rows point into the instance: they go first.
    freeOptions(rec, inst, options);
    rec.free_instance(inst);
    if (rec.free != nullptr) rec.free();
    return status;
}

int cmdEncode(const Options &options, const Args &args);

}  // namespace

const CommandSpec kEncodeCommand = {
    "encode", "IN.wav OUT.mp3",
    "encode a WAV file (PCM of 8, 16, 24 or 32 bits, A-law, u-law) to MPEG-1 Layer III with encplug.so "
    "(\"-\": standard input or output)",
    kEncodeOptions, sizeof(kEncodeOptions) / sizeof(kEncodeOptions[0]), 2, 2, cmdEncode,
};

namespace {

int cmdEncode(const Options &options, const Args &args)
{
    EncodeArgs encode_args;
    int status = parseEncodeArgs(args, &encode_args);
    if (status != kExitOk) return status;
    useLibrary(options);

    std::string why = emptyNameRefusal(encode_args.in, encode_args.out);
    if (!why.empty()) return fail(kExitFailed, why);
    WavStream wav;
    if (!openWav(encode_args.in, encode_args.out, &wav, &why)) {
        closeWav(&wav);
        return fail(kExitFailed, why);
    }
    Plugin plugin;
    if (!openPlugin(kEncodePlugin, options, &plugin)) {
        closeWav(&wav);
        return kExitUsage;
    }
    if (plugin.is_input || !hasEncodeOperations(*plugin.rec)) {
        closeWav(&wav);
        unloadPlugin(&plugin);
        return fail(kExitUsage, quoted(plugin.path) + " is not an output plug-in with a stream to write");
    }
    quietPluginWarnings(plugin, options);
    status = encodeWith(*plugin.rec, &wav, encode_args);
    closeWav(&wav);
    unloadPlugin(&plugin);
    return status;
}

}  // namespace
}  // namespace guhost
