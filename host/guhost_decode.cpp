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
#include "guhostWav.h"

namespace guhost {
namespace {

const char *const kUsage =
    "usage: guhost decode [--reduce 0|1|2] [--convert 0|1|2|3] [--8bit] [--8khz 16|8|ulaw] "
    "[--freq-limit HZ] [--seek SAMPLES] [--length SAMPLES] IN OUT.wav";

// Sample frames asked of the plug-in per read.
constexpr long kReadFrames = 4096;
// Files shorter than this many seconds get no progress line.
constexpr double kProgressSeconds = 5.0;

struct DecodeArgs {
    DecodeOption option = {};
    bool mulaw = false;
    long seek = 0;
    long length = -1;  // samples per channel; -1 all
    std::string in, out;
};

bool parseCount(const std::string &text, long low, long *value)
{
    if (text.empty()) return false;
    char *end = nullptr;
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

// Returns an empty text when the arguments are good, else what is wrong.
std::string parseArgs(const std::vector<std::string> &args, DecodeArgs *d)
{
    std::vector<std::string> files;
    bool eight_bit = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        bool has_value = i + 1 < args.size();
        if (a == "--8bit") {
            eight_bit = true;
        } else if (a == "--reduce" && has_value) {
            if (!parseChoice(args[++i], 2, &d->option.reduction_code)) return "--reduce takes 0, 1 or 2";
            d->option.mask |= 0x10;
        } else if (a == "--convert" && has_value) {
            if (!parseChoice(args[++i], 3, &d->option.convert_code)) return "--convert takes 0, 1, 2 or 3";
            d->option.mask |= 0x08;
        } else if (a == "--8khz" && has_value) {
            const std::string &code = args[++i];
            if (code == "16") d->option.decode8_code = 1;
            else if (code == "8") d->option.decode8_code = 2;
            else if (code == "ulaw") d->option.decode8_code = 3;
            else return "--8khz takes 16, 8 or ulaw";
            d->option.decode8_flag = 1;
            d->option.mask |= 0x02 | 0x04;
            d->mulaw = d->option.decode8_code == 3;
        } else if (a == "--freq-limit" && has_value) {
            if (!parseCount(args[++i], 1, &d->option.freq_limit)) return "--freq-limit takes a frequency in Hz";
            d->option.mask |= 0x20;
        } else if (a == "--seek" && has_value) {
            if (!parseCount(args[++i], 0, &d->seek)) return "--seek takes a sample count";
        } else if (a == "--length" && has_value) {
            if (!parseCount(args[++i], 0, &d->length)) return "--length takes a sample count";
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return "unknown or incomplete option " + a;
        } else {
            files.push_back(a);
        }
    }
    if (eight_bit) {
        d->option.convert_code += 8;
        d->option.mask |= 0x08;
    }
    if (files.size() != 2) return "give one input file and one output file";
    d->in = files[0];
    d->out = files[1];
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
        int percent = (int)(done >= total_ ? 100 : done * 100 / total_);
        if (percent == shown_) return;
        shown_ = percent;
        fprintf(stderr, "\rdecoding: %.1f of %.1f s (%3d%%)", done / rate_, total_ / rate_, percent);
        fflush(stderr);
    }
    void finish()
    {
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
    WavSampleKind kind;
    if (in->bits == 16) kind = WavSampleKind::kPcm16;
    else if (in->bits == 8) kind = d.mulaw ? WavSampleKind::kMuLaw : WavSampleKind::kUnsigned8;
    else return fail(kExitFailed, d.in + ": the plug-in gives " + std::to_string(in->bits) + "-bit samples");
    if (in->channels < 1 || in->channels > 2 || in->rate < 1)
        return fail(kExitFailed, d.in + ": the plug-in reports no usable format");
    if (d.seek > 0 && (rec.seek == nullptr || !rec.seek(in->instance, d.seek)))
        return fail(kExitFailed, d.in + ": cannot seek to " + std::to_string(d.seek));
    long wanted = in->total_length > d.seek ? in->total_length - d.seek : 0;
    if (d.length >= 0) wanted = d.length;
    if (sameFile(d.in, d.out))
        return fail(kExitFailed, d.out + " is the same file as " + d.in +
                                     ": writing it would destroy the input");
    WavWriter wav;
    std::string error;
    if (!wav.open(d.out, in->channels, (long)(in->rate + 0.5), kind, &error)) return fail(kExitFailed, error);
    std::vector<unsigned char> buf((size_t)(kReadFrames * in->channels * (in->bits / 8)));
    Progress progress(wanted, in->rate);
    long done = 0;  // samples per channel written
    while (d.length < 0 || done < d.length) {
        long frames = kReadFrames;
        if (d.length >= 0 && d.length - done < frames) frames = d.length - done;
        long got = rec.read(in->instance, buf.data(), frames * in->channels);
        if (got < 0) return fail(kExitFailed, d.in + ": the plug-in could not read");
        if (got == 0) break;
        if (!wav.write(buf.data(), got)) break;
        done += got / in->channels;
        progress.update(done);
    }
    progress.finish();
    if (!wav.close(&error)) return fail(kExitFailed, (d.out == "-" ? "standard output" : d.out) + ": " + error);
    return kExitOk;
}

}  // namespace

int cmdDecode(const Options &options, const std::vector<std::string> &args)
{
    DecodeArgs d;
    std::string wrong = parseArgs(args, &d);
    if (!wrong.empty()) {
        fprintf(stderr, "%s\n", kUsage);
        return fail(kExitUsage, wrong);
    }
    InputStream in;
    int status = openInput(options, d.in, d.option.mask != 0 ? &d.option : nullptr, &in);
    if (status == kExitOk) status = decodeStream(d, &in);
    closeInput(&in);
    return status;
}

}  // namespace guhost
