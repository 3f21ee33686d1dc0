// Song info in a WAV file's LIST/INFO chunk: read into a song-info record
// (texts from Shift_JIS to the locale's code) before or after the samples,
// and written at the end of the sample data with the RIFF size kept up to
// date and earlier lists made JUNK.
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

using guwav::readId;
using guwav::readULong;
using guwav::sameId;

constexpr const char *kReadName = "guGetWavSongInfo";

// Chunk and item ids are four printable ASCII characters: "_PMX" (Adobe's
// XMP) as well as "LIST" and "INAM".
bool isIdText(const char id[4])
{
    for (int k = 0; k < 4; k++)
        if (id[k] < 0x20 || id[k] > 0x7e) return false;
    return true;
}

// Where the bytes read for an id cannot be one, steps on one byte at a
// time, reading at most limit more and counting each into *count: this
// passes over the pad byte after an odd size (a zero) and the items and
// chunks of writers that leave the pad out alike.  False when the file or
// the limit ends first.
bool shiftToId(char id[4], unsigned long limit, unsigned long *count, FILE *fp)
{
    for (unsigned long n = 0; !isIdText(id); n++) {
        if (n == limit) return false;
        guDebug(10, kReadName, "id[0] is not alphabet.\n");
        memmove(id, id + 1, 3);
        if (fread(id + 3, 1, 1, fp) != 1) return false;
        (*count)++;
    }
    return true;
}

// Over size bytes: a seek, or reading them where the stream cannot seek
// (a pipe).
bool skipForward(unsigned long size, FILE *fp)
{
    if (size == 0 || guSeekFile64(fp, (int64_t)size, SEEK_CUR) == 0) return true;
    return guFSkipByte((long)size, fp) == (long)size;
}

// The chunk walk from the current position to a "LIST" of type "INFO",
// which it leaves after the list type; lists of other types are passed
// over.
bool findInfoList(unsigned long *list_size, FILE *fp)
{
    for (;;) {
        char id[4];
        unsigned long size = 0, shifted = 0;
        if (!readId(id, fp) || !shiftToId(id, ~0UL, &shifted, fp) || !readULong(&size, fp)) return false;
        guDebug(10, kReadName, "chunk id: %c%c%c%c\n", id[0], id[1], id[2], id[3]);
        guDebug(10, kReadName, "chunk_size = %ld\n", (long)size);
        if (sameId(id, "LIST")) {
            char type[4];
            if (!readId(type, fp)) {
                guDebug(10, kReadName, "Can't find INFO chunk.\n");
                return false;
            }
            if (sameId(type, "INFO")) {
                *list_size = size;
                return true;
            }
            guDebug(10, kReadName, "list type %c%c%c%c passed over\n", type[0], type[1], type[2], type[3]);
            if (size < 4) return false;
            size -= 4;
        }
        if (!skipForward(size, fp)) return false;
    }
}

// The items of a list of list_size bytes whose type is read; never reads
// beyond the list.  Returns the bytes of the list consumed, its type
// included.
unsigned long readItems(guSongInfo *info, unsigned long list_size, FILE *fp)
{
    unsigned long mask = 0;
    unsigned long count = 4;
    // An item needs its 8-byte header inside the list: after a last item's
    // pad byte the walk must not read the next chunk as an item.
    while (list_size > count && list_size - count >= 8) {
        char id[4];
        if (!readId(id, fp)) break;
        count += 4;
        if (!shiftToId(id, list_size - count - 4, &count, fp)) break;
        guDebug(10, kReadName, "chunk id: %c%c%c%c\n", id[0], id[1], id[2], id[3]);
        unsigned long size = 0;
        if (!readULong(&size, fp)) break;
        count += 4;
        guDebug(10, kReadName, "info_size = %ld\n", (long)size);
        // The text may not reach beyond its list.
        const unsigned long body = size < list_size - count ? size : list_size - count;
        const InfoItem *item = findItem(id);
        long got = item != nullptr ? readTextInfo((long)body, fieldOf(info, *item), item->bit, &mask, fp)
                                   : (skipForward(body, fp) ? (long)body : 0);
        // An empty item is no end: only a short read is.
        if (got < (long)body) break;
        count += body;
    }
    info->info_mask = (long)mask;
    return count;
}

// The record as the list found holds it: every field cleared first.
// Returns the bytes of the list consumed, its type included.
unsigned long readInfoList(guSongInfo *info, unsigned long list_size, FILE *fp)
{
    guDebug(10, kReadName, "read INFO chunk done\n");
    memset(info, 0, sizeof(*info));
    info->track = 1;
    unsigned long count = readItems(info, list_size, fp);
    guDebug(10, kReadName, "done\n");
    return count;
}

// The first LIST/INFO chunk the header walk passes before the samples, as
// ffmpeg writes it (on a pipe too).
struct ListBeforeSamples {
    guSongInfo info;
    bool found;
};

unsigned long readListPassed(const char id[4], unsigned long size, FILE *fp, void *context)
{
    ListBeforeSamples *seen = static_cast<ListBeforeSamples *>(context);
    char type[4];
    if (seen->found || !sameId(id, "LIST") || size < 4 || !readId(type, fp)) return 0;
    if (!sameId(type, "INFO")) return 4;
    seen->found = true;
    return readInfoList(&seen->info, size, fp);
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

unsigned long noteListPassed(const char id[4], unsigned long size, FILE *fp, void *context)
{
    char type[4];
    if (!sameId(id, "LIST") || size < 4 || !readId(type, fp)) return 0;
    if (sameId(type, "INFO")) static_cast<std::vector<int64_t> *>(context)->push_back(guTellFile(fp) - 12);
    return 4;
}

// The offsets of the LIST/INFO chunks that begin before offset, met as the
// readers meet them: by the header walk before the samples, then by the
// search after them.
std::vector<int64_t> infoListsBefore(int64_t offset, FILE *fp)
{
    std::vector<int64_t> at;
    guWavHeader header;
    long data = guwav::readWavHeaderPassing(&header, fp, 0, noteListPassed, &at);
    unsigned long size = 0;
    if (data > 0 && guSeekFile64(fp, (int64_t)data + (int64_t)header.data_size, SEEK_SET) == 0) {
        while (findInfoList(&size, fp) && size >= 4) {
            int64_t start = guTellFile(fp) - 12;
            if (start >= offset) break;
            at.push_back(start);
            if (!skipForward(size - 4, fp)) break;
        }
    }
    std::vector<int64_t> before;
    for (int64_t a : at)
        if (a >= 0 && a < offset) before.push_back(a);
    return before;
}

// A list written after an earlier one would not replace it: this library
// reads the first list, ffprobe and libsndfile take the items of every
// list, a later one's winning.  Renamed "JUNK" (its size and bytes left)
// an earlier list is passed over by all of them.  A stream open for
// writing only holds none that could be read.
bool junkEarlierLists(int64_t offset, FILE *fp)
{
    int fd = fileno(fp);
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) return true;
    for (int64_t at : infoListsBefore(offset, fp)) {
        guDebug(10, "guAddWavSongInfo", "earlier INFO list at %ld made JUNK\n", (long)at);
        if (guSeekFile64(fp, at, SEEK_SET) != 0 || !writeBytes("JUNK", fp)) return false;
    }
    return true;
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

long guParseWavHeaderSongInfo(guWavHeader *header, guSongInfo *info, int *found, FILE *fp)
{
    if (found != NULL) *found = 0;
    if (header == NULL || info == NULL || fp == NULL) return 0;
    ListBeforeSamples seen;
    memset(&seen, 0, sizeof(seen));
    long offset = guwav::readWavHeaderPassing(header, fp, 0, readListPassed, &seen);
    if (offset <= 0) return 0;
    if (seen.found) {
        *info = seen.info;
        if (found != NULL) *found = 1;
    }
    return offset;
}

int guGetWavSongInfo(guSongInfo *info, FILE *fp)
{
    if (info == NULL || fp == NULL) return 0;
    if (guTellFile(fp) <= 0) {
        guWavHeader header;
        int found = 0;
        long offset = guParseWavHeaderSongInfo(&header, info, &found, fp);
        if (offset <= 0) return 0;
        if (found) return 1;
        if (guSeekFile64(fp, (int64_t)offset + (int64_t)header.data_size, SEEK_SET) != 0) return 0;
    }
    return guFindWavSongInfo(info, fp);
}

int guFindWavSongInfo(guSongInfo *info, FILE *fp)
{
    if (info == NULL || fp == NULL) return 0;
    unsigned long list_size = 0;
    if (!findInfoList(&list_size, fp)) {
        guDebug(10, kReadName, "Can't find LIST chunk.\n");
        return 0;
    }
    readInfoList(info, list_size, fp);
    return 1;
}

int guReadWavSongInfo(guWaveInfo *wave_info, guSongInfo *info, FILE *fp)
{
    if (wave_info == NULL || info == NULL || fp == NULL || wave_info->header_size <= 0) return 0;
    guWavHeader header;
    int found = 0;
    if (guParseWavHeaderSongInfo(&header, info, &found, fp) > 0 && found) return 1;
    if (guSeekFile64(fp, endOfSamples(wave_info), SEEK_SET) != 0) return 0;
    return guFindWavSongInfo(info, fp);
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
    bool ok = writeBytes(pad + "LIST" + le32(list_size) + "INFO" + items, fp) && junkEarlierLists(offset, fp) &&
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
