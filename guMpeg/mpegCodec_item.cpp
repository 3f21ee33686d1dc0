// ID3v1 items as locale texts, the tag to and from song info, and the
// printers of a tag and an MPEG frame header.
#include <ctype.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guBase_clocale.h"
#include "guBase_string.h"
#include "guBase_text.h"
#include "guMemory.h"
#include "guWave.h"
#include "mpegCodec.h"
#include "mpegDecode.h"

namespace {

// Widths count bytes, not characters: a Shift_JIS character may take two, so 30 bytes hold as few
// as 15 of them.
constexpr int kTextWidth = 30;
constexpr int kYearWidth = 4;
// ID3v1.1: a comment of at most 28 bytes, a zero, the track number.
constexpr int kTrackedCommentWidth = 28;
// Both are indexes into the 30-byte comment field, whose last two bytes they name.
constexpr int kTrackZero = 28;
constexpr int kTrackByte = 29;
constexpr int kMaxTrack = 255;

// Host texts are bounded by the second layout's fields, the narrower of
// the two where they differ.
constexpr size_t kHostGenreSize = sizeof(((guSongInfoV2 *)0)->genre);
constexpr size_t kHostReleaseSize = sizeof(((guSongInfoV2 *)0)->release);
constexpr size_t kHostTextSize = sizeof(((guSongInfoV2 *)0)->title);

// The field's text: up to its first NUL, trailing blanks removed.
std::string fieldText(const char *field, int width)
{
    // The fields carry no terminator, so the search for a NUL must stop at the width. In an
    // ID3v1.1 comment the zero at byte 28 ends the text, which keeps the track number out of it. A
    // title of "Song" and 26 blanks goes from 30 down to 4.
    size_t n = strnlen(field, (size_t)width);
    while (n > 0 && field[n - 1] == ' ') n--;
    return std::string(field, n);
}

// Returns a pointer into the tag itself, which lets the setter write through it. The genre items
// and unknown numbers give NULL although width is set by then, so callers must test the pointer.
const char *textField(const mpegID3Tag *tag, int item, int *width)
{
    *width = kTextWidth;
    switch (item) {
    case MPEG_ID3_TITLE: return tag->title;
    case MPEG_ID3_ARTIST: return tag->artist;
    case MPEG_ID3_ALBUM: return tag->album;
    case MPEG_ID3_COMMENT: return tag->comment;
    case MPEG_ID3_YEAR: *width = kYearWidth; return tag->year;
    default: return NULL;
    }
}

// The item's text in the locale's code, into size bytes; false when it is
// blank (only blanks and tabs), and when it is empty unless empty counts.
bool textItem(const mpegID3Tag *tag, int item, char *buf, long size, bool empty_counts, const char *fn)
{
    int width = 0;
    const char *field = textField(tag, item, &width);
    buf[0] = '\0';
    if (field == NULL) return false;
    std::string raw = fieldText(field, width);
    if (raw.empty()) return empty_counts;
    if (guStrWhite(raw.c_str())) return false;
    int code = 0;
    guStoredTextToLocale(raw.data(), (long)raw.size(), GU_TEXT_STORED_SJIS, buf, size, &code);
    guDebug(80, fn, "kanji_code = %d\n", code);
    return true;
}

// Bytes 0 and 7 give track 7. Two blanks, as in a padded comment without a track, fail the first
// test and two zeros the second; track is then left alone. The cast matters where char is signed:
// 200 would otherwise come out as -56.
bool trackOf(const mpegID3Tag *tag, int *track)
{
    if (tag->comment[kTrackZero] != 0 || tag->comment[kTrackByte] == 0) return false;
    *track = (unsigned char)tag->comment[kTrackByte];
    return true;
}

// Stores a locale text (as GU_TEXT_STORED_*) into a field of width bytes,
// cut on whole characters and padded with blanks; false, the field as it
// was, when the text has no such form.
bool storeText(char *field, int width, const char *text, int form, const char *fn)
{
    if (!guLocaleTextStores(text, form)) {
        guDebug(10, fn, "no Shift_JIS form: %s\n", text);
        return false;
    }
    long n = 0;
    int code = 0;
    char *stored = xguLocaleTextToStored(text, form, &n, &code);
    if (stored == NULL) return false;
    guDebug(80, fn, "kanji_code = %d\n", code);
    long keep = guTextWholeLength(stored, n, width, code);
    memset(field, ' ', (size_t)width);
    memcpy(field, stored, (size_t)keep);
    _xguFree(stored);
    return true;
}

// A host field filled to its end may lack a terminator; the copy always has one, as the conversion
// needs.
std::string hostText(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// Outside Japanese locales a text that is no UTF-8 is taken for
// ISO-8859-1 as it is.
bool fitsLatin1(const std::string &text)
{
    if (!guIsValidUTF8(text.data(), (long)text.size())) return true;
    std::string out(text.size() + 1, '\0');
    return guUTF8ToLatin1(text.c_str(), &out[0], (long)out.size()) >= 0;
}

// How the texts of one tag are stored.  A reader takes a whole ID3v1 tag
// in one code (mutagen ISO-8859-1, ffprobe UTF-8 where the bytes are
// UTF-8), so outside Japanese locales a tag is ISO-8859-1 when every text
// fits it, else UTF-8 throughout; Japanese locales store Shift_JIS.
int tagTextForm(const std::vector<std::string> &texts)
{
    if (guIsJapaneseTextLocale()) return GU_TEXT_STORED_SJIS;
    for (const std::string &t : texts)
        if (!fitsLatin1(t)) return GU_TEXT_STORED_UTF8;
    return GU_TEXT_STORED_SJIS;
}

void putLine(FILE *fp, const char *prefix, const char *label, const char *text)
{
    if (prefix != NULL) fputs(prefix, fp);
    fprintf(fp, "%s: %s\n", label, text);
}

// Gives 17 for "(17)Rock" and "17", but -1 for "17 Rock", "(148)" and "Rock".
int genreNumberOfText(const char *text)
{
    const char *p = text;
    bool paren = *p == '(';
    if (paren) p++;
    // strtol would also take leading blanks and a sign, so the first character must be a digit.
    if (!isdigit((unsigned char)*p)) return -1;
    char *end = NULL;
    long n = strtol(p, &end, 10);
    if (paren ? *end != ')' : *end != '\0') return -1;
    // Compared as a long, so a number too large for int is refused before the cast could change
    // it.
    return n >= 0 && n < MPEG_ID3_UNKNOWN_GENRE ? (int)n : -1;
}

}  // namespace

extern "C" {

int mpegGetID3TagItem(const mpegID3Tag *tag, int item, char *buf)
{
    if (tag == NULL || buf == NULL) return 0;
    if (item == MPEG_ID3_GENRE) {
        guStrCopy(buf, MPEG_ID3_ITEM_SIZE, mpegGetID3TagGenre(tag));
        return 1;
    }
    if (item == MPEG_ID3_GENRE_NUMBER) {
        snprintf(buf, MPEG_ID3_ITEM_SIZE, "%d", mpegGetID3TagGenreNumber(tag));
        return 1;
    }
    return textItem(tag, item, buf, MPEG_ID3_ITEM_SIZE, true, "mpegGetID3TagItem") ? 1 : 0;
}

int mpegSetID3TagItem(mpegID3Tag *tag, int item, const char *text)
{
    static const char *fn = "mpegSetID3TagItem";
    if (tag == NULL || text == NULL) return 0;
    if (item == MPEG_ID3_GENRE) {
        long n = 0;
        int code = 0;
        char *stored = xguLocaleTextToStored(text, GU_TEXT_STORED_SJIS, &n, &code);
        if (stored == NULL) return 0;
        guDebug(80, fn, "kanji_code = %d\n", code);
        mpegSetID3TagGenre(tag, stored);
        _xguFree(stored);
        return 1;
    }
    if (item == MPEG_ID3_GENRE_NUMBER) {
        long n = strtol(text, NULL, 10);
        mpegSetID3TagGenreNumber(tag, n >= 0 && n < MPEG_ID3_NUM_GENRES ? (int)n : MPEG_ID3_UNKNOWN_GENRE);
        return 1;
    }
    int width = 0;
    char *field = const_cast<char *>(textField(tag, item, &width));
    if (field == NULL) return 0;
    return storeText(field, width, text, GU_TEXT_STORED_SJIS, fn) ? 1 : 0;
}

int mpegCopyID3TagToSongInfo(guSongInfo *info, const mpegID3Tag *tag)
{
    static const char *fn = "mpegGetID3TagItem";
    if (info == NULL || tag == NULL) return 0;
    guInitSongInfo(info);
    struct Field {
        int item;
        char *dst;
        long size;
        long mask;
    };
    const Field fields[] = {
        {MPEG_ID3_TITLE, info->title, (long)kHostTextSize, GU_SONG_TITLE_MASK},
        {MPEG_ID3_ARTIST, info->artist, (long)kHostTextSize, GU_SONG_ARTIST_MASK},
        {MPEG_ID3_ALBUM, info->album, (long)kHostTextSize, GU_SONG_ALBUM_MASK},
        {MPEG_ID3_COMMENT, info->comment, (long)kHostTextSize, GU_SONG_COMMENT_MASK},
        {MPEG_ID3_YEAR, info->release, (long)kHostReleaseSize, GU_SONG_RELEASE_MASK},
    };
    for (const Field &f : fields)
        if (textItem(tag, f.item, f.dst, f.size, false, fn)) info->info_mask |= f.mask;
    if (trackOf(tag, &info->track)) info->info_mask |= GU_SONG_TRACK_MASK;
    // Bytes from 148 name no genre.
    if (tag->genre < MPEG_ID3_UNKNOWN_GENRE) {
        guStrCopy(info->genre, (int)kHostGenreSize, mpegGetID3TagGenre(tag));
        info->info_mask |= GU_SONG_GENRE_MASK;
    }
    return 1;
}

int mpegCopySongInfoToID3Tag(mpegID3Tag *dst, const guSongInfo *info)
{
    static const char *fn = "mpegSetID3TagItem";
    if (dst == NULL || info == NULL) return 0;
    // Built apart and copied whole, so a refused song info leaves the
    // caller's tag as it was.
    mpegID3Tag built;
    mpegID3Tag *tag = &built;
    mpegInitID3Tag(tag);
    long mask = info->info_mask;
    // Only 1 to 255 fit the byte; another number's low 8 bits would name
    // a different track.
    bool tracked = (mask & GU_SONG_TRACK_MASK) && info->track >= 1 && info->track <= kMaxTrack;
    struct Text {
        char *field;
        int width;
        std::string text;
    };
    std::vector<Text> texts;
    if (mask & GU_SONG_TITLE_MASK) texts.push_back({tag->title, kTextWidth, hostText(info->title, kHostTextSize)});
    if (mask & GU_SONG_ARTIST_MASK) texts.push_back({tag->artist, kTextWidth, hostText(info->artist, kHostTextSize)});
    if (mask & GU_SONG_ALBUM_MASK) texts.push_back({tag->album, kTextWidth, hostText(info->album, kHostTextSize)});
    if (mask & GU_SONG_RELEASE_MASK)
        texts.push_back({tag->year, kYearWidth, hostText(info->release, kHostReleaseSize)});
    if ((mask & GU_SONG_COMMENT_MASK) || tracked)
        texts.push_back({tag->comment, tracked ? kTrackedCommentWidth : kTextWidth,
                         (mask & GU_SONG_COMMENT_MASK) ? hostText(info->comment, kHostTextSize) : ""});
    std::vector<std::string> all;
    for (const Text &t : texts) all.push_back(t.text);
    const int form = tagTextForm(all);
    for (const Text &t : texts) {
        // A text the tag's code cannot hold would be stored as bytes no
        // reader can read: the whole song info is refused instead.
        if (!storeText(t.field, t.width, t.text.c_str(), form, fn)) return 0;
    }
    if (tracked) {
        tag->comment[kTrackZero] = 0;
        tag->comment[kTrackByte] = (char)info->track;
    }
    if (mask & GU_SONG_GENRE_MASK) mpegSetID3TagItem(tag, MPEG_ID3_GENRE, hostText(info->genre, kHostGenreSize).c_str());
    *dst = built;
    return 1;
}

int mpegShowID3TagInfo(const mpegID3Tag *tag, const char *prefix, FILE *fp)
{
    if (tag == NULL) return 0;
    if (fp == NULL) fp = gugetstderr();
    static const char *fn = "mpegGetID3TagItem";
    char buf[MPEG_ID3_ITEM_SIZE];
    struct Line {
        int item;
        const char *label;
    };
    const Line lines[] = {{MPEG_ID3_TITLE, "Title"}, {MPEG_ID3_ARTIST, "Artist"}, {MPEG_ID3_ALBUM, "Album"}};
    for (const Line &l : lines)
        if (textItem(tag, l.item, buf, sizeof(buf), true, fn)) putLine(fp, prefix, l.label, buf);
    putLine(fp, prefix, "Genre", mpegGetID3TagGenre(tag));
    if (textItem(tag, MPEG_ID3_YEAR, buf, sizeof(buf), true, fn)) putLine(fp, prefix, "Year", buf);
    // A blank comment ends the list: the track byte belongs to a comment.
    if (!textItem(tag, MPEG_ID3_COMMENT, buf, sizeof(buf), true, fn)) return 1;
    putLine(fp, prefix, "Comment", buf);
    int track = 0;
    if (trackOf(tag, &track)) fprintf(fp, "Track: %d\n", track);
    return 1;
}

int mpegShowHeaderInfo(const mpegHeader *header, const char *prefix, FILE *fp)
{
    static const char *fn = "mpegShowHeaderInfo";
    if (header == NULL) return 0;
    if (fp == NULL) fp = gugetstderr();
    if (prefix != NULL) fputs(prefix, fp);
    guDebug(10, fn, "version = %d\n", header->version);
    if (header->version == 1) fputs("MPEG 1.0", fp);
    else if (header->version == 0) fputs("MPEG 2.0", fp);
    else return 0;
    fputs(" ", fp);
    guDebug(10, fn, "layer = %d\n", header->layer);
    // Indexed by the header's raw layer bits, which count downwards: 1 is Layer III and 3 is Layer
    // I. Entry 0 is NULL, so the range test has to come before the look-up.
    static const char *const kLayers[] = {NULL, "Layer III", "Layer II", "Layer I"};
    if (header->layer < 1 || header->layer > 3) return 0;
    fputs(kLayers[header->layer], fp);
    fputs("  ", fp);
    if (header->copyright) fputs("Copyrighted  ", fp);
    if (header->original) fputs("Original  ", fp);
    static const char *const kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel"};
    fputs(header->mode >= 1 && header->mode <= 3 ? kModes[header->mode] : kModes[0], fp);
    fputs("  \n", fp);
    if (prefix != NULL) fputs(prefix, fp);
    // The decimal sign of %.1f follows the locale; under the C locale 44100 prints as 44.1
    // everywhere. The object holds until the function returns.
    guCLocaleScope c_locale;
    fprintf(fp, "Bit Rate: %.0fkbit/sec  Sampling Rate: %.1fkHz\n", (double)header->bit_rate / 1000.0,
            (double)header->samp_rate / 1000.0);
    return 1;
}

int mpegNameID3v2Genre(char *genre, int size)
{
    if (genre == NULL || size < 1) return 0;
    // Works on a bounded, terminated copy, since the field may be filled to its last byte. A
    // number that passes is below 148, so the name look-up cannot return NULL.
    int n = genreNumberOfText(std::string(genre, strnlen(genre, (size_t)size)).c_str());
    if (n < 0) return 0;
    guStrCopy(genre, size, mpegGetID3TagGenreString(n));
    return 1;
}

}  // extern "C"
