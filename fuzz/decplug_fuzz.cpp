// libFuzzer target: any bytes as a file the input plug-in opens, driven
// through its record as a host drives it.  The first two bytes choose the
// decoder options and the file's suffix; the rest is the file.  A run fails
// when read delivers more than asked, when a full read disagrees with the
// total length, or when a seek past the end still delivers samples.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guPlugin.h"
#include "guWave.h"
#include "mpegDecode.h"

namespace {

const std::string &scratchPath(const char *suffix)
{
    static std::string path[2];
    const int i = suffix[1] == 'w' ? 1 : 0;
    if (path[i].empty()) {
        const char *dir = getenv("TMPDIR");
        path[i] = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/gu_decplug_fuzz_" +
                  std::to_string((long)getpid()) + suffix;
    }
    return path[i];
}

bool writeInput(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr) return false;
    const bool ok = fwrite(data, 1, size, fp) == size;
    return fclose(fp) == 0 && ok;
}

mpegDecodeOption optionFrom(uint8_t a, uint8_t b)
{
    mpegDecodeOption option;
    memset(&option, 0, sizeof option);
    option.mask = GU_MPEG_DECODE8_FLAG_MASK | GU_MPEG_DECODE8_CODE_MASK |
                  GU_MPEG_CONVERT_CODE_MASK | GU_MPEG_REDUCTION_CODE_MASK;
    option.decode8_flag = (a & 0x02) != 0;
    option.decode8_code = 1 + (a >> 2) % 3;
    option.convert_code = ((a >> 4) & 3) + ((a & 0x40) ? 8 : 0);
    option.reduction_code = b % 3;
    if (b & 0x04) {
        option.mask |= GU_MPEG_FREQ_LIMIT_MASK;
        option.freq_limit = 1000L * ((b >> 3) + 1);
    }
    return option;
}

// Reads to the end in blocks of a size the input chose; returns the values
// delivered, or aborts when a call gives more than it was asked for.
long readAll(const guPluginRec *rec, void *instance, long block, long bytes_per_value)
{
    std::vector<unsigned char> buf((size_t)(block * bytes_per_value));
    long total = 0;
    for (int calls = 0; calls < 1000000; calls++) {
        const long got = rec->read(instance, buf.data(), block);
        if (got > block) abort();
        if (got <= 0) break;
        total += got;
    }
    return total;
}

void drive(const guPluginRec *rec, const std::string &path, uint8_t a, uint8_t b)
{
    void *instance = rec->init_instance();
    if (instance == nullptr) return;
    if (a & 0x01) {
        mpegDecodeOption option = optionFrom(a, b);
        rec->set_other_info(instance, "mpeg_decode_option", &option);
    }
    if (rec->open(instance, path.c_str()) == 1) {
        int bits = 0, channels = 0;
        double rate = 0;
        rec->get_sample_bit(instance, &bits);
        rec->get_channel(instance, &channels);
        rec->get_sample_rate(instance, &rate);
        rec->get_file_type(instance);
        rec->get_best_suffix(instance);
        if (channels < 1 || channels > 2 || (bits != 8 && bits != 16)) abort();
        // The file's tags as song info: every text ends within its field.
        guSongInfoV2 info;
        memset(&info, 0x55, sizeof info);
        if (rec->get_song_info(instance, &info) != 1) abort();
        if (memchr(info.title, 0, sizeof info.title) == nullptr || memchr(info.genre, 0, sizeof info.genre) == nullptr ||
            memchr(info.comment, 0, sizeof info.comment) == nullptr)
            abort();
        const long bytes_per_value = bits / 8;
        const long total = rec->get_total_length(instance);
        const long block = 1 + (long)(b >> 5) * 700;
        const long values = readAll(rec, instance, block, bytes_per_value);
        if (total >= 0 && values != total * channels) {
            fprintf(stderr, "decplug_fuzz: read %ld values, total length %ld x %d channels\n", values, total, channels);
            abort();
        }

        rec->seek(instance, 0);
        readAll(rec, instance, 4096, bytes_per_value);
        rec->seek(instance, total / 2);
        readAll(rec, instance, block, bytes_per_value);
        rec->seek(instance, total + 1);
        if (readAll(rec, instance, 4096, bytes_per_value) != 0) abort();
        rec->seek(instance, LONG_MAX);
        if (readAll(rec, instance, 4096, bytes_per_value) != 0) abort();
        rec->stop(instance);
        rec->get_current_position(instance);
        rec->close(instance);
    }
    rec->free_instance(instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    static const guPluginRec *rec = [] {
        const guPluginRec *r = guGetPluginRec();
        if (r->init != nullptr) r->init();
        return r;
    }();
    const std::string &path = scratchPath((data[1] & 0x80) ? ".wav" : ".mp3");
    if (!writeInput(path, data + 2, size - 2)) return 0;
    if (rec->is_supported(path.c_str())) drive(rec, path, data[0], data[1]);
    unlink(path.c_str());
    return 0;
}
