// Google Benchmark of the plug-ins' hot paths, each on its own so that a
// change to one can be measured in isolation: the read loop per block, the
// frame skipper (alone and behind seek), the open with its total-length walk,
// and the write loop per block.  The plug-ins are loaded as a host loads them.
//
// Inputs come from bench/run (bench/scratch/, or $GU_BENCH_SCRATCH):
// music10.mp3, music10.wav and music60.mp3.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "guhostPlugin.h"

#if GU_BENCH_HAVE_DECODER_WRAPPER
#include "mpegDecode.h"
#endif

namespace {

// One block of the plug-ins: four frames of 1152 stereo sample frames.
constexpr long kBlockValues = 4 * 1152 * 2;

std::string scratchPath(const char *name)
{
    const char *dir = getenv("GU_BENCH_SCRATCH");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : GU_BENCH_SCRATCH) + "/" + name;
}

bool haveFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<unsigned char> readWhole(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) return bytes;
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(fp);
    return bytes;
}

// The plug-ins, loaded once per process like a host does.
const guPluginRec *plugin(const char *path)
{
    static guhost::Plugin dec, enc;
    guhost::Plugin *p = strcmp(path, GU_BENCH_DECPLUG) == 0 ? &dec : &enc;
    if (p->rec == nullptr) {
        std::string error;
        if (!guhost::loadPlugin(path, p, &error)) {
            fprintf(stderr, "gu_bench_hot: %s\n", error.c_str());
            return nullptr;
        }
    }
    return p->rec;
}

// An open decoding stream for one benchmark; skips the benchmark when the
// plug-in or the input is missing.
struct DecodeStream {
    const guPluginRec *rec = nullptr;
    void *instance = nullptr;

    DecodeStream(benchmark::State &state, const char *input)
    {
        std::string path = scratchPath(input);
        if (!haveFile(path)) {
            state.SkipWithError(("no " + path + ": run bench/run first").c_str());
            return;
        }
        rec = plugin(GU_BENCH_DECPLUG);
        if (rec == nullptr || rec->init_instance == nullptr || rec->open == nullptr) {
            state.SkipWithError("decplug has no stream operations");
            rec = nullptr;
            return;
        }
        instance = rec->init_instance();
        if (instance == nullptr || rec->open(instance, path.c_str()) != 1) {
            state.SkipWithError(("decplug cannot open " + path).c_str());
            close();
        }
    }
    ~DecodeStream() { close(); }
    bool ok() const { return instance != nullptr; }
    void close()
    {
        if (instance != nullptr) {
            rec->close(instance);
            rec->free_instance(instance);
        }
        instance = nullptr;
    }
};

// The read loop: one call of one block's worth of values, as a host reads.
void BM_ReadBlock(benchmark::State &state)
{
    DecodeStream stream(state, "music10.mp3");
    if (!stream.ok()) return;
    std::vector<short> buf(kBlockValues);
    long values = 0;
    for (auto _ : state) {
        long got = stream.rec->read(stream.instance, buf.data(), kBlockValues);
        if (got < kBlockValues) {
            state.PauseTiming();
            stream.rec->stop(stream.instance);
            state.ResumeTiming();
        }
        values += got > 0 ? got : 0;
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(values * 2);
    state.counters["frames"] = benchmark::Counter((double)values / 2304, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadBlock)->Unit(benchmark::kMicrosecond);

// The frame skipper behind seek: a seek of state.range(0) seconds, per frame.
void BM_SeekSkip(benchmark::State &state)
{
    DecodeStream stream(state, "music10.mp3");
    if (!stream.ok()) return;
    long position = state.range(0) * 44100;
    for (auto _ : state) {
        if (stream.rec->seek(stream.instance, position) != 1) {
            state.SkipWithError("seek failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * (position / 1152));
}
BENCHMARK(BM_SeekSkip)->Arg(60)->Arg(540)->Unit(benchmark::kMillisecond);

// Open with its total-length walk (what `guhost info` costs), then close.
void BM_OpenWalk(benchmark::State &state)
{
    const char *input = state.range(0) == 60 ? "music60.mp3" : "music10.mp3";
    std::string path = scratchPath(input);
    const guPluginRec *rec = plugin(GU_BENCH_DECPLUG);
    if (!haveFile(path) || rec == nullptr || rec->open == nullptr) {
        state.SkipWithError(("no decplug stream or no " + path).c_str());
        return;
    }
    void *instance = rec->init_instance();
    long length = 0;
    for (auto _ : state) {
        if (rec->open(instance, path.c_str()) != 1) {
            state.SkipWithError("open failed");
            break;
        }
        length = rec->get_total_length(instance);
        rec->close(instance);
    }
    rec->free_instance(instance);
    state.counters["samples"] = (double)length;
    state.SetItemsProcessed(state.iterations() * (length / 1152));
}
BENCHMARK(BM_OpenWalk)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

#if GU_BENCH_HAVE_DECODER_WRAPPER
// The decoder wrapper over the whole file in memory: no file reads, no
// plug-in loop, so the skipper's own cost per frame shows.
struct InMemoryStream {
    std::vector<unsigned char> bytes;
    mpegDecoder *decoder = nullptr;
    mpegHeader header{};
    mpegInfo info{};
    long first = 0;

    InMemoryStream(benchmark::State &state)
    {
        std::string path = scratchPath("music10.mp3");
        bytes = readWhole(path);
        if (bytes.size() < 1024) {
            state.SkipWithError(("no " + path + ": run bench/run first").c_str());
            return;
        }
        decoder = mpegOpenDecoder();
        long len = 1024;
        if (decoder == nullptr || mpegDecodeHeader(decoder, &header, bytes.data(), &len) != 1 ||
            mpegGetDecodeInfo(decoder, &header, &info) != 1) {
            state.SkipWithError("the decoder wrapper refuses the stream");
            return;
        }
        first = info.data_offset;
    }
    ~InMemoryStream()
    {
        if (decoder != nullptr) mpegCloseDecoder(decoder);
    }
    bool ok() const { return decoder != nullptr && info.max_output_size > 0; }
    long size() const { return (long)bytes.size(); }
};

void BM_SkipFrame(benchmark::State &state)
{
    InMemoryStream s(state);
    if (!s.ok()) return;
    long pos = s.first, frames = 0;
    for (auto _ : state) {
        long nin = s.size() - pos;
        long out = nin > 4 ? mpegDecodeSkipFrame(s.decoder, &s.header, s.bytes.data() + pos, &nin) : 0;
        if (out <= 0 || nin <= 0) {
            pos = s.first;
            continue;
        }
        pos += nin;
        frames++;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_SkipFrame);

// The engine's decode through the wrapper, frame by frame, for comparison
// with the read loop's cost per frame.
void BM_DecodeFrame(benchmark::State &state)
{
    InMemoryStream s(state);
    if (!s.ok()) return;
    std::vector<unsigned char> out((size_t)s.info.max_output_size);
    long pos = s.first, frames = 0;
    for (auto _ : state) {
        long nin = s.size() - pos;
        long got = nin > 4 ? mpegDecodeFrame(s.decoder, &s.header, s.bytes.data() + pos, &nin, out.data()) : 0;
        if (got <= 0 || nin <= 0) {
            state.PauseTiming();
            pos = s.first;
            mpegDecodeReset(s.decoder);
            state.ResumeTiming();
            continue;
        }
        pos += nin;
        frames++;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_DecodeFrame)->Unit(benchmark::kMicrosecond);
#endif

// The write loop: one call of one block's worth of values into /dev/null,
// so the plug-in and the engine are measured, not the disk.
void BM_WriteBlock(benchmark::State &state)
{
    std::string wav = scratchPath("music10.wav");
    std::vector<unsigned char> bytes = readWhole(wav);
    const guPluginRec *rec = plugin(GU_BENCH_ENCPLUG);
    if (bytes.size() < 44 + 10 * kBlockValues * 2 || rec == nullptr || rec->open == nullptr) {
        state.SkipWithError(("no encplug stream or no " + wav).c_str());
        return;
    }
    // The generated WAV has a plain 44-byte header: 16-bit stereo at 44.1 kHz.
    const short *samples = reinterpret_cast<const short *>(bytes.data() + 44);
    long total = (long)(bytes.size() - 44) / 2 / kBlockValues * kBlockValues;
    void *instance = rec->init_instance();
    rec->set_sample_rate(instance, 44100.0);
    rec->set_channel(instance, 2);
    char rate[] = "128";
    rec->set_other_info(instance, "bit_rate", rate);
    if (rec->open(instance, "/dev/null") != 1) {
        state.SkipWithError("encplug cannot open /dev/null");
        rec->free_instance(instance);
        return;
    }
    long pos = 0, blocks = 0;
    for (auto _ : state) {
        rec->write(instance, samples + pos, kBlockValues);
        pos += kBlockValues;
        if (pos >= total) pos = 0;
        blocks++;
    }
    rec->close(instance);
    rec->free_instance(instance);
    state.SetBytesProcessed(blocks * kBlockValues * 2);
    state.counters["frames"] = benchmark::Counter((double)blocks * 4, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
