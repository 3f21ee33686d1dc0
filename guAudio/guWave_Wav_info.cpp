// Song info in a WAV file's LIST/INFO chunk: read into a song-info record
// (texts from Shift_JIS to the locale's code) and written at the end of the
// sample data with the RIFF size kept up to date.
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "guBase.h"
#include "guKanji.h"
#include "guWave_Wav.h"
#include "guWave_Wav_private.h"

namespace {

struct InfoItem {
    const char *id;
    size_t field;  // offset of the text in guSongInfo
    unsigned long bit;
};

// The order of this table is the order in which items are written.
const InfoItem kInfoItems[] = {
    {"INAM", offsetof(guSongInfo, title), GU_SONG_TITLE_MASK},
    {"IART", offsetof(guSongInfo, artist), GU_SONG_ARTIST_MASK},
    {"ICMT", offsetof(guSongInfo, comment), GU_SONG_COMMENT_MASK},
    {"IGNR", offsetof(guSongInfo, genre), GU_SONG_GENRE_MASK},
    {"ICRD", offsetof(guSongInfo, release), GU_SONG_RELEASE_MASK},
    {"ICOP", offsetof(guSongInfo, copyright), GU_SONG_COPYRIGHT_MASK},
    {"IENG", offsetof(guSongInfo, engineer), GU_SONG_ENGINEER_MASK},
    {"ISRC", offsetof(guSongInfo, source), GU_SONG_SOURCE_MASK},
    {"ISFT", offsetof(guSongInfo, software), GU_SONG_SOFTWARE_MASK},
    {"ISBJ", offsetof(guSongInfo, subject), GU_SONG_SUBJECT_MASK},
};

constexpr size_t kFieldSize = sizeof(((guSongInfo *)nullptr)->title);
constexpr long kItemBufferSize = 1024;
constexpr unsigned long kMax32 = 0xffffffffUL;

char *fieldOf(guSongInfo *info, const InfoItem &item) { return (char *)info + item.field; }

const InfoItem *findItem(const char id[4])
{
    for (const InfoItem &item : kInfoItems)
        if (memcmp(item.id, id, 4) == 0) return &item;
    return nullptr;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
using guwav::sameId;

// Steps over pad bytes (any non-letter) before an id, one byte at a time.
// Returns the bytes shifted, or -1 when the file ends first.
long shiftToLetter(char id[4], const char *funcname, FILE *fp)
{
    long shifted = 0;
    while (!isLetter(id[0])) {
        guDebug(10, funcname, "id[0] is not alphabet.\n");
        memmove(id, id + 1, 3);
        if (fread(id + 3, 1, 1, fp) != 1) return -1;
        shifted++;
    }
    return shifted;
}

using guwav::readULong;

// Over size bytes: a seek, or reading them where the stream cannot seek
// (a pipe).
bool skipForward(unsigned long size, FILE *fp)
{
    if (size == 0 || guSeekFile64(fp, (int64_t)size, SEEK_CUR) == 0) return true;
    return guFSkipByte((long)size, fp) == (long)size;
}

enum class Search { kFound, kNone, kStopped };

// The chunk walk from the current position to a "LIST" of type "INFO";
// lists of other types are passed over.  With stop_at_data the walk ends at
// the "data" chunk (the chunks between "fmt " and the samples).
Search findInfoList(unsigned long *list_size, bool stop_at_data, FILE *fp)
{
    static const char *const kName = "guGetWavSongInfo";
    char id[4];
    for (;;) {
        unsigned long size = 0;
        if (fread(id, 1, 4, fp) != 4 || shiftToLetter(id, kName, fp) < 0) return Search::kNone;
        if (stop_at_data && sameId(id, "data")) return Search::kStopped;
        if (!readULong(&size, fp)) return Search::kNone;
        guDebug(10, kName, "chunk id: %c%c%c%c\n", id[0], id[1], id[2], id[3]);
        guDebug(10, kName, "chunk_size = %ld\n", (long)size);
        if (sameId(id, "LIST")) {
            char type[4];
            if (fread(type, 1, 4, fp) != 4) {
                guDebug(10, kName, "Can't find INFO chunk.\n");
                return Search::kNone;
            }
            if (sameId(type, "INFO")) {
                *list_size = size;
                return Search::kFound;
            }
            guDebug(10, kName, "list type %c%c%c%c passed over\n", type[0], type[1], type[2],
                    type[3]);
            if (size < 4) return Search::kNone;
            size -= 4;
        }
        if (!skipForward(size, fp)) return Search::kNone;
    }
}

void readItems(guSongInfo *info, unsigned long list_size, FILE *fp)
{
    static const char *const kName = "guGetWavSongInfo";
    unsigned long mask = 0;
    unsigned long count = 4;
    // An item needs its 8-byte header inside the list: after a last item's
    // pad byte the walk must not read the next chunk as an item.
    while (list_size > count && list_size - count >= 8) {
        char id[4];
        if (fread(id, 1, 4, fp) != 4) break;
        count += 8;
        long shifted = shiftToLetter(id, kName, fp);
        if (shifted < 0) break;
        count += (unsigned long)shifted;
        guDebug(10, kName, "chunk id: %c%c%c%c\n", id[0], id[1], id[2], id[3]);
        unsigned long size = 0;
        readULong(&size, fp);
        guDebug(10, kName, "info_size = %ld\n", (long)size);
        // The text may not reach beyond its list.
        unsigned long room = list_size > count ? list_size - count : 0;
        const InfoItem *item = findItem(id);
        if (item != nullptr) {
            long got = readTextInfo((long)(size < room ? size : room), fieldOf(info, *item),
                                    item->bit, &mask, fp);
            if (got <= 0) break;
            count += (unsigned long)got;
        } else {
            if (!skipForward(size, fp)) break;
            count += size;
        }
    }
    info->info_mask = (long)mask;
}

// The record as the list found holds it: every field cleared first.
int readInfoList(guSongInfo *info, unsigned long list_size, FILE *fp)
{
    guDebug(10, "guGetWavSongInfo", "read INFO chunk done\n");
    memset(info, 0, sizeof(*info));
    info->track = 1;
    readItems(info, list_size, fp);
    guDebug(10, "guGetWavSongInfo", "done\n");
    return 1;
}

// The item's bytes: id, size (text and NUL) and the text in Shift_JIS,
// then a pad byte after an odd size so that the next item stays on a word
// boundary as RIFF readers expect.  Empty for an empty text.
std::string infoItem(const char *id, const char *text)
{
    char buf[kFieldSize];
    size_t len = strnlen(text, kFieldSize - 1);
    memcpy(buf, text, len);
    buf[len] = '\0';
    guConvertKanjiFromLocaleCode(buf, (int)sizeof(buf), GU_KANJI_CODE_SJIS);
    unsigned long n = strnlen(buf, kFieldSize - 1) + 1;
    if (n < 2) return std::string();
    std::string bytes(id, 4);
    for (int k = 0; k < 4; k++) bytes.push_back((char)((n >> (8 * k)) & 0xff));
    bytes.append(buf, n - 1);
    bytes.push_back('\0');
    if (n & 1) bytes.push_back('\0');
    return bytes;
}

std::string le32(unsigned long v)
{
    std::string s;
    for (int k = 0; k < 4; k++) s.push_back((char)((v >> (8 * k)) & 0xff));
    return s;
}

bool writeBytes(const std::string &bytes, FILE *fp)
{
    return fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
}

// Drops what an older, longer chunk left behind the new end.
bool truncateBehind(FILE *fp, int64_t end)
{
    struct stat st;
    int fd = fileno(fp);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= end) return true;
    return ftruncate(fd, (off_t)end) == 0;
}

int64_t endOfSamples(const guWaveInfo *w)
{
    return (int64_t)w->header_size +
           (int64_t)w->num_channel * (int64_t)w->length * (int64_t)(w->samp_bit / 8);
}

}  // namespace

extern "C" {

int guGetWavSongInfoMask(void)
{
    unsigned long mask = 0;
    for (const InfoItem &item : kInfoItems) mask |= item.bit;
    return (int)mask;
}

long readTextInfo(long size, char *field, unsigned long bit, unsigned long *mask, FILE *fp)
{
    if (size <= 0 || field == NULL || fp == NULL) return size < 0 ? size : 0;
    char buf[kItemBufferSize];
    long want = size < kItemBufferSize ? size : kItemBufferSize;
    long got = (long)fread(buf, 1, (size_t)want, fp);
    if (got <= 0) return got;
    size_t len = strnlen(buf, (size_t)got);
    if (len > kFieldSize - 1) len = kFieldSize - 1;
    memcpy(field, buf, len);
    field[len] = '\0';
    guConvertKanjiToLocaleCode(field, (int)kFieldSize, GU_KANJI_CODE_SJIS);
    if (mask != NULL) *mask |= bit;
    // The rest of a text longer than the buffer is passed over, so the item
    // counts its full size.
    if (got == want && size > want && skipForward((unsigned long)(size - want), fp)) return size;
    return got;
}

int guGetWavSongInfo(guSongInfo *info, FILE *fp)
{
    if (info == NULL || fp == NULL) return 0;
    unsigned long list_size = 0;
    Search found = Search::kNone;
    if (guTellFile(fp) <= 0) {
        guWavHeader header;
        long offset = guParseWavHeader(&header, fp);
        if (offset <= 0) return 0;
        // ffmpeg writes its INFO list before the samples.
        if (guSeekFile(fp, 12, SEEK_SET) != 0) return 0;
        found = findInfoList(&list_size, true, fp);
        if (found != Search::kFound &&
            guSeekFile64(fp, (int64_t)offset + (int64_t)header.data_size, SEEK_SET) != 0)
            return 0;
    }
    if (found == Search::kFound) return readInfoList(info, list_size, fp);
    return guFindWavSongInfo(info, fp);
}

int guFindWavSongInfo(guSongInfo *info, FILE *fp)
{
    if (info == NULL || fp == NULL) return 0;
    unsigned long list_size = 0;
    if (findInfoList(&list_size, false, fp) != Search::kFound) {
        guDebug(10, "guGetWavSongInfo", "Can't find LIST chunk.\n");
        return 0;
    }
    return readInfoList(info, list_size, fp);
}

int guReadWavSongInfo(guWaveInfo *wave_info, guSongInfo *info, FILE *fp)
{
    if (wave_info == NULL || info == NULL || fp == NULL || wave_info->header_size <= 0) return 0;
    // The chunks between "fmt " and the samples first, as ffmpeg puts its
    // list there; then those after the samples.
    if (guSeekFile(fp, 12, SEEK_SET) == 0) {
        unsigned long list_size = 0;
        if (findInfoList(&list_size, true, fp) == Search::kFound &&
            guTellFile(fp) < wave_info->header_size)
            return readInfoList(info, list_size, fp);
    }
    if (guSeekFile64(fp, endOfSamples(wave_info), SEEK_SET) != 0) return 0;
    return guGetWavSongInfo(info, fp);
}

unsigned long writeTextInfo(const char *id, const char *text, FILE *fp)
{
    if (id == NULL || text == NULL || fp == NULL) return 0;
    std::string bytes = infoItem(id, text);
    if (bytes.empty() || !writeBytes(bytes, fp)) return 0;
    return bytes.size();
}

int guAddWavSongInfo(guSongInfo *info, FILE *fp)
{
    static const char *const kName = "guAddWavSongInfo";
    if (info == NULL || fp == NULL || info->info_mask == 0) return 0;
    long pos = guTellFile(fp);
    if (pos <= 0) {
        if (guSeekFile(fp, 0, SEEK_END) != 0) return 0;
        pos = guTellFile(fp);
    }
    if (pos <= 0) return 0;
    // A chunk starts on a word boundary: odd sample data gets its pad byte.
    std::string pad = (pos & 1) ? std::string(1, '\0') : std::string();
    int64_t offset = pos + (int64_t)pad.size();
    std::string items;
    for (const InfoItem &item : kInfoItems)
        if ((unsigned long)info->info_mask & item.bit) items += infoItem(item.id, fieldOf(info, item));
    unsigned long list_size = 4 + items.size();
    if ((uint64_t)offset + list_size > kMax32) {
        guDebug(1, NULL, "Too large for a WAV file: %ld bytes\n", (long)(offset + list_size));
        return 0;
    }
    unsigned long riff_size = (unsigned long)offset + list_size;
    bool ok = writeBytes(pad + "LIST" + le32(list_size) + "INFO" + items, fp) &&
              guSeekFile(fp, 4, SEEK_SET) == 0 && writeBytes(le32(riff_size), fp) &&
              fflush(fp) == 0 && truncateBehind(fp, offset + 8 + (int64_t)list_size) &&
              guSeekFile(fp, 0, SEEK_END) == 0;
    guDebug(10, kName, "list_size = %ld, riff_size = %ld\n", (long)list_size, (long)riff_size);
    if (!ok) {
        guDebug(1, NULL, "Can't write LIST chunk.\n");
        return 0;
    }
    return 1;
}

int guWriteWavSongInfo(guWaveInfo *wave_info, guSongInfo *info, FILE *fp)
{
    if (wave_info == NULL || info == NULL || fp == NULL || wave_info->header_size <= 0 ||
        wave_info->length <= 0)
        return 0;
    if (guSeekFile64(fp, endOfSamples(wave_info), SEEK_SET) != 0) return 0;
    return guAddWavSongInfo(info, fp);
}

}  // extern "C"
