// libFuzzer target: any bytes as a WAV file through the LIST/INFO readers
// (the whole-file search, the one through wave info, the one from the
// samples' end, the header walk's on a file and on a pipe, which must
// agree), then the song info read written back after the samples and read
// again, from there and from the start (no earlier list stays in the
// way): every text written reads back the same.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "guBase.h"
#include "guWave.h"
#include "guWave_Wav.h"

namespace {

bool sameTexts(const guSongInfo &a, const guSongInfo &b)
{
    const struct {
        long bit;
        size_t offset;
    } fields[] = {
        {GU_SONG_TITLE_MASK, offsetof(guSongInfo, title)},     {GU_SONG_ARTIST_MASK, offsetof(guSongInfo, artist)},
        {GU_SONG_COMMENT_MASK, offsetof(guSongInfo, comment)}, {GU_SONG_GENRE_MASK, offsetof(guSongInfo, genre)},
        {GU_SONG_RELEASE_MASK, offsetof(guSongInfo, release)}, {GU_SONG_COPYRIGHT_MASK, offsetof(guSongInfo, copyright)},
        {GU_SONG_ENGINEER_MASK, offsetof(guSongInfo, engineer)}, {GU_SONG_SOURCE_MASK, offsetof(guSongInfo, source)},
        {GU_SONG_SOFTWARE_MASK, offsetof(guSongInfo, software)}, {GU_SONG_SUBJECT_MASK, offsetof(guSongInfo, subject)},
    };
    for (const auto &f : fields) {
        const char *x = (const char *)&a + f.offset;
        const char *y = (const char *)&b + f.offset;
        if (!(a.info_mask & f.bit) || x[0] == '\0') continue;
        if (!(b.info_mask & f.bit) || strncmp(x, y, 128) != 0) return false;
    }
    return true;
}

// The bytes as a stream that cannot seek, as a pipe reads.
struct Pipe {
    const uint8_t *data;
    size_t size, at;
};

ssize_t pipeRead(void *cookie, char *buf, size_t n)
{
    Pipe *p = static_cast<Pipe *>(cookie);
    size_t k = p->size - p->at < n ? p->size - p->at : n;
    memcpy(buf, p->data + p->at, k);
    p->at += k;
    return (ssize_t)k;
}

// The header walk's list is read alike from a file and from a pipe.
void sameOnAPipe(const uint8_t *data, size_t size)
{
    FILE *file = fmemopen((void *)data, size, "rb");
    Pipe pipe = {data, size, 0};
    cookie_io_functions_t io = {pipeRead, nullptr, nullptr, nullptr};
    FILE *piped = fopencookie(&pipe, "rb", io);
    if (file != nullptr && piped != nullptr) {
        guWavHeader a, b;
        guSongInfo x, y;
        memset(&x, 0, sizeof x);
        memset(&y, 0, sizeof y);
        int found_x = 0, found_y = 0;
        long at_x = guParseWavHeaderSongInfo(&a, &x, &found_x, file);
        long at_y = guParseWavHeaderSongInfo(&b, &y, &found_y, piped);
        if (at_x != at_y || found_x != found_y || x.info_mask != y.info_mask || !sameTexts(x, y)) abort();
    }
    if (file != nullptr) fclose(file);
    if (piped != nullptr) fclose(piped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sameOnAPipe(data, size);
    FILE *fp = fmemopen((void *)data, size, "rb");
    if (fp == nullptr) return 0;
    guSongInfo info;
    memset(&info, 0, sizeof info);
    int found = guGetWavSongInfo(&info, fp);
    if (found != 0 && found != 1) abort();
    if (found && (info.track != 1 || (info.info_mask & ~(long)guGetWavSongInfoMask()) != 0)) abort();
    for (const char *field = info.title; field < (const char *)&info.padding; field += 128)
        if (memchr(field, '\0', 128) == nullptr) abort();
    guWaveInfo wave;
    memset(&wave, 0, sizeof wave);
    rewind(fp);
    bool wav = guReadWavInfo(&wave, fp) == 1;
    guWavHeader header;
    memset(&header, 0, sizeof header);
    const long data_offset = wav ? guParseWavHeader(&header, fp) : 0;
    guSongInfo other;
    if (wav) guReadWavSongInfo(&wave, &other, fp);
    fclose(fp);
    if (!wav || !found || wave.length <= 0 || wave.num_channel <= 0 || wave.samp_bit < 8) return 0;

    // Written after the samples and read from there again.
    FILE *out = tmpfile();
    if (out == nullptr) return 0;
    fwrite(data, 1, size, out);
    const int64_t end = wave.header_size + (int64_t)wave.num_channel * wave.length * (wave.samp_bit / 8);
    if (end < 0xFFFFFF00LL && guWriteWavSongInfo(&wave, &info, out) == 1) {
        guSongInfo back;
        memset(&back, 0, sizeof back);
        if (guSeekFile64(out, end, SEEK_SET) != 0 || guFindWavSongInfo(&back, out) != 1 || !sameTexts(info, back))
            abort();
        // Where the samples end as the header says, the whole-file read
        // meets no earlier list either.
        rewind(out);
        memset(&back, 0, sizeof back);
        if (end == data_offset + (int64_t)header.data_size && (guGetWavSongInfo(&back, out) != 1 || !sameTexts(info, back)))
            abort();
    }
    fclose(out);
    return 0;
}
