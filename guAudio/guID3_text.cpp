/* ID3v2 text frames as locale texts and numbers, and whole tags to and from
 * the host's song info. */
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "guBase.h"
#include "guBase_string.h"
#include "guBase_text.h"
#include "guChunk_private.h"
#include "guID3.h"
#include "guID3_private.h"
#include "guMemory.h"
#include "guWave.h"

namespace {

// Number texts are read through a buffer of this size.
constexpr int kNumberBuffer = 192;

// Encodings 1 and 2 hold two-byte units that end at a two-byte zero. Other values, 3 included, are
// handled as single bytes ending at one zero, so a wrong answer here misreads lengths and
// terminators.
bool isWide(int encoding) { return encoding == 1 || encoding == 2; }

// The text fields of the three text kinds: the description and language
// kinds share the layout up to `opaque`.
struct TextAccess {
    // These pointers lead into the frame itself, so a write through them changes the frame, and
    // they must not outlive it.
    unsigned char *encoding;
    int *bom_flag;
    int *swap_flag;
    unsigned char **string;
    // Points into the block that string owns: it is not freed by itself and has to be set again
    // whenever string is replaced.
    unsigned char **value; /* NULL for plain text rows */
    long *string_len;
    unsigned char **opaque;
    bool language;
};

// The frame's text row, or false: the row is looked up under the frame's
// parent, so only a frame in a tag has one.
bool textAccess(guID3Frame *frame, TextAccess *a)
{
    if (frame == NULL || frame->parent == NULL) return false;
    /* the row the tree holds the frame under: a frame kept as bytes has
     * no text body, whatever its id */
    const guChunkInfo *row = guchunk::rowOf(&gu_id3_file_spec, (guChunk *)frame);
    if (row == NULL || !(row->options & GU_ID3_FRAME_INFO_OPTION_TEXT_MASK)) return false;
    // This cast also serves frames that have a description but no language, so nothing behind
    // opaque may be touched through it. The language flag records whether three language bytes
    // count in the frame size.
    if (row->options & GU_ID3_FRAME_INFO_OPTION_DESCRIPTION_MASK) {
        guID3LangTextFrame *t = (guID3LangTextFrame *)frame;
        *a = {&t->encoding, &t->bom_flag, &t->swap_flag, &t->string, &t->value, &t->string_len, &t->opaque,
              (row->options & GU_ID3_FRAME_INFO_OPTION_LANGUAGE_MASK) != 0};
    } else {
        guID3TextFrame *t = (guID3TextFrame *)frame;
        *a = {&t->encoding, &t->bom_flag, &t->swap_flag, &t->string, NULL, &t->string_len, &t->opaque, false};
    }
    return true;
}

// For kinds with a description, string begins with that description, so the text proper is found
// through value. The result may be NULL.
unsigned char *textOf(const TextAccess &a) { return a.value != NULL ? *a.value : *a.string; }

// Counts units before the two-byte zero: bytes 41 00 42 00 00 00 give 2. There is no length limit,
// so the text must be terminated. Comparing whole pairs matters because a single zero byte is half
// of many ordinary units.
long wideUnits(const unsigned char *text)
{
    long n = 0;
    while (text[2 * n] != 0 || text[2 * n + 1] != 0) n++;
    return n;
}

// The text as UTF-8 when it is UTF-16, else as stored; false when the
// UTF-16 text cannot be converted.
bool storedBytes(const unsigned char *text, int encoding, std::string *out)
{
    out->clear();
    if (!isWide(encoding)) {
        *out = reinterpret_cast<const char *>(text);
        return true;
    }
    long units = wideUnits(text);
    unsigned short *copy = static_cast<unsigned short *>(xguMalloc(2 * (units + 1)));
    if (copy == NULL) return false;
    memcpy(copy, text, (size_t)(2 * units));
    copy[units] = 0;
    int need = guUnicode16ToUTF8(copy, NULL, 0);
    if (need > 0) {
        out->resize((size_t)need);
        guUnicode16ToUTF8(copy, &(*out)[0], need);
        out->resize(strlen(out->c_str()));
    }
    _xguFree(copy);
    return need > 0;
}

// The number text in 8-bit form, cut to the number buffer.
void numberText(const unsigned char *text, int encoding, char *buf)
{
    int n = 0;
    if (isWide(encoding)) {
        // Stops after 191 characters to leave room for the terminator.
        for (long i = 0; n < kNumberBuffer - 1; i++) {
            unsigned short u;
            memcpy(&u, text + 2 * i, 2);
            if (u == 0) break;
            // Units outside ASCII become '?', where strtol stops, so a 7 followed by such a unit
            // still reads as 7.
            buf[n++] = u < 0x80 ? (char)u : '?';
        }
    } else {
        while (n < kNumberBuffer - 1 && text[n] != 0) {
            buf[n] = (char)text[n];
            n++;
        }
    }
    buf[n] = '\0';
}

// Reads leading digits and ignores what follows: "12abc" gives 12, and text without a leading
// number gives 0. Values beyond the range of int are clamped to its limits instead of wrapping.
int readInt(const char *text)
{
    long v = strtol(text, NULL, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

const char *currentId(guID3Header *header, const char *type, const char *fn)
{
    const char *cur = guGetID3CurrentVersionTypeId(header, type);
    if (cur == NULL) guDebug(80, fn, "cannot find current version type: type = %s\n", type);
    return cur;
}

// Two cases give NULL with different debug lines: the tag's version has no id for the type, or the
// tag holds no such frame. Callers pass the NULL straight on, since textAccess refuses it.
guID3Frame *findFrame(guID3Header *header, const char *type, const char *fn)
{
    if (header == NULL || type == NULL) return NULL;
    if (currentId(header, type, fn) == NULL) return NULL;
    guID3Frame *frame = guFindID3FrameFromHeader(header, type);
    if (frame == NULL) guDebug(80, fn, "cannot find frame: type = %s\n", type);
    return frame;
}

// Frames without a text row or without a string count as not empty, which keeps findComment from
// choosing a frame it could not read.
bool emptyDescription(guID3Frame *frame)
{
    TextAccess a;
    if (!textAccess(frame, &a) || *a.string == NULL) return false;
    const unsigned char *s = *a.string;
    return isWide(*a.encoding) ? (s[0] == 0 && s[1] == 0) : s[0] == 0;
}

// Comments: iTunes and others put their own ("iTunNORM", "iTunSMPB") first,
// so the one without a description is the comment, else the first.
guID3Frame *findComment(guID3Header *header, const char *fn)
{
    guID3Frame *first = findFrame(header, "COMM", fn);
    if (first == NULL) return NULL;
    const guid3::FrameId id(guGetID3CurrentVersionTypeId(header, "COMM"));
    for (guChunk *c = (guChunk *)first; c != NULL; c = c->next) {
        guID3Frame *f = (guID3Frame *)c;
        if (id.matches(f->header.type) && emptyDescription(f)) return f;
    }
    return first;
}

// The frame's new body: the text option's description terminator and the
// value's mark come before the text.
unsigned char *buildString(const TextAccess &a, int encoding, const unsigned char *text, long len, long *prefix,
                           long *held)
{
    // A plain text has no prefix. With a description the prefix is its terminator, 1 byte or 2
    // when wide, plus 2 for the mark in encoding 1. Four bytes of text in encoding 1 thus give
    // prefix 4 and held 8.
    long width = isWide(encoding) ? 2 : 1;
    *prefix = a.value != NULL ? width + (encoding == 1 ? 2 : 0) : 0;
    *held = *prefix + len;
    // The two extra bytes are a terminator wide enough for every encoding. They are not counted in
    // held and so do not reach the frame size.
    unsigned char *s = static_cast<unsigned char *>(xguMalloc(*held + 2));
    if (s == NULL) return NULL;
    memset(s, 0, (size_t)*prefix);
    if (a.value != NULL && encoding == 1) {
        unsigned short mark = 0xFEFF;
        // Copied as a native unsigned short, the mark takes the machine's own byte order: FF FE on
        // a little-endian machine.
        memcpy(s + width, &mark, 2);
    }
    memcpy(s + *prefix, text, (size_t)len);
    s[*held] = s[*held + 1] = 0;
    return s;
}

void dropOpaque(guID3Frame *frame, const TextAccess &a)
{
    if (*a.opaque == NULL) return;
    // The new text is written plain: the flags that made the old body
    // unreadable go with it.
    _xguFree(*a.opaque);
    *a.opaque = NULL;
    // Bytes that these flags add count inside the frame size, and the size computed for the new
    // text has no share for them.
    frame->header.flag2 = 0;
    memset(&frame->header.tail, 0, sizeof(frame->header.tail));
}

// Encoding 0 is ISO-8859-1 to every reader.  Outside Japanese locales a
// text it cannot hold comes back from the conversion as UTF-8 (code
// GU_TEXT_CODE_UTF8); stored as such under encoding 0 it would read back
// garbled here and everywhere, so it gets the tag's Unicode encoding
// instead: UTF-16 with a mark in 2.2 and 2.3, UTF-8 in 2.4.
int encodingThatHolds(guID3Frame *frame, int encoding, int code)
{
    if (encoding != 0 || code != GU_TEXT_CODE_UTF8 || guIsJapaneseTextLocale()) return encoding;
    const guID3Header *root = guGetID3HeaderFromFrame(frame);
    return root != NULL && root->version >= 4 ? 3 : 1;
}

guID3Frame *appendNumber(guID3Header *header, const char *type, int number, int total)
{
    guID3Frame *frame = guAppendID3Frame(header, type, 1);
    if (frame == NULL) return NULL;
    char text[kNumberBuffer];
    // A total of zero or less is left out: 3 and 12 give "3/12", 3 and 0 give "3".
    if (total > 0) snprintf(text, sizeof(text), "%d/%d", number, total);
    else snprintf(text, sizeof(text), "%d", number);
    guSetID3TextFrameString(frame, 0, reinterpret_cast<const unsigned char *>(text), (long)strlen(text));
    return frame;
}

// When the frame is absent, number and total keep the caller's values.
int findNumberPair(guID3Header *header, const char *type, int *number, int *total, const char *fn)
{
    guID3Frame *frame = findFrame(header, type, fn);
    if (frame == NULL) return 0;
    return guGetID3TextFrameTrackNumber(frame, number, total);
}

// One song-info text and its frame.
struct SongText {
    // A four-character id; findFrame and currentId look up its counterpart in the tag's own
    // version.
    const char *type;
    // Offset and size let one loop read or write any of the fields. The size is that of the whole
    // field, so fields listed in the table must be character arrays, not pointers.
    size_t offset;
    size_t size;
    long mask;
};

#define GU_SONG_TEXT(type, field, mask) \
    {type, offsetof(guSongInfoV2, field), sizeof(((guSongInfoV2 *)0)->field), mask}
// In the order frames are appended.
const SongText kSongTexts[] = {
    GU_SONG_TEXT("TIT2", title, GU_SONG_TITLE_MASK),
    GU_SONG_TEXT("TPE1", artist, GU_SONG_ARTIST_MASK),
    GU_SONG_TEXT("TPE2", album_artist, GU_SONG_ALBUM_ARTIST_MASK),
    GU_SONG_TEXT("TALB", album, GU_SONG_ALBUM_MASK),
    GU_SONG_TEXT("TSRC", isrc, GU_SONG_ISRC_MASK),
    GU_SONG_TEXT("TCOM", composer, GU_SONG_COMPOSER_MASK),
    GU_SONG_TEXT("TEXT", lyricist, GU_SONG_LYRICIST_MASK),
    GU_SONG_TEXT("TCON", genre, GU_SONG_GENRE_MASK),
    GU_SONG_TEXT("TDRC", release, GU_SONG_RELEASE_MASK),
    GU_SONG_TEXT("TENC", software, GU_SONG_SOFTWARE_MASK),
    GU_SONG_TEXT("TCOP", copyright, GU_SONG_COPYRIGHT_MASK),
    GU_SONG_TEXT("TPUB", publisher, GU_SONG_SOURCE_MASK),
    GU_SONG_TEXT("COMM", comment, GU_SONG_COMMENT_MASK),
};
#undef GU_SONG_TEXT

// A host text ends at its first NUL or its field's end.
std::string fieldText(const guSongInfoV2 *info, const SongText &t)
{
    // The field may be filled to its end without a NUL, hence the bounded length. The copy gives
    // callers a terminated string.
    const char *p = reinterpret_cast<const char *>(info) + t.offset;
    return std::string(p, strnlen(p, t.size));
}

// TYER and TYE hold a year: of a date the year alone, which readers show
// where they show nothing for the whole date.
std::string yearOf(const std::string &release)
{
    // "2021-05-04" becomes "2021", while "May 2021" stays whole because its first four characters
    // are not all digits.
    if (release.size() > 4) {
        bool digits = true;
        for (int i = 0; i < 4; i++) digits = digits && release[(size_t)i] >= '0' && release[(size_t)i] <= '9';
        if (digits) return release.substr(0, 4);
    }
    return release;
}

// If several version bits are set the highest version wins. 0 means none is set, and
// guAppendID3SongInfo refuses such a mask.
int versionOfMask(long mask)
{
    if (mask & GU_SONG_ID3V24_MASK) return 4;
    if (mask & GU_SONG_ID3V23_MASK) return 3;
    if (mask & GU_SONG_ID3V22_MASK) return 2;
    return 0;
}

// Any version other than 2 or 3 is reported as 2.4.
long maskOfVersion(int version)
{
    if (version == 3) return GU_SONG_ID3V23_MASK;
    if (version == 2) return GU_SONG_ID3V22_MASK;
    return GU_SONG_ID3V24_MASK;
}

}  // namespace

extern "C" {

// Returns a pointer into the frame, not a copy: the caller must not free it, and it goes stale
// once the text is set again. Read the encoding along with it, since that decides the unit width
// and the terminator.
unsigned char *guGetID3TextFrameString(guID3Frame *frame, unsigned char *encoding)
{
    TextAccess a;
    if (!textAccess(frame, &a)) return NULL;
    unsigned char *text = textOf(a);
    if (text == NULL) return NULL;
    if (encoding != NULL) *encoding = *a.encoding;
    return text;
}

int guGetID3TextFrameStringToLocaleCode(guID3Frame *frame, char *buf, int size)
{
    static const char *fn = "guGetID3TextFrameStringToLocaleCode";
    unsigned char encoding = 0;
    const unsigned char *text = guGetID3TextFrameString(frame, &encoding);
    if (text == NULL || buf == NULL || size < 1) return 0;
    guDebug(80, fn, "encoding = %d\n", encoding);
    buf[0] = '\0';
    std::string stored;
    if (!storedBytes(text, encoding, &stored)) return 0;
    int how = encoding == 0 ? GU_TEXT_STORED_LATIN1 : GU_TEXT_STORED_UTF8;
    guStoredTextToLocale(stored.data(), (long)stored.size(), how, buf, size, NULL);
    guDebug(80, fn, "str_in_locale = %s\n", buf);
    return 1;
}

int guGetID3TextFrameTrackNumber(guID3Frame *frame, int *number, int *total)
{
    unsigned char encoding = 0;
    const unsigned char *text = guGetID3TextFrameString(frame, &encoding);
    if (text == NULL) return 0;
    char buf[kNumberBuffer];
    numberText(text, encoding, buf);
    // Cleared first, so a text without a slash reports a total of 0.
    if (total != NULL) *total = 0;
    char *slash = strchr(buf, '/');
    if (slash != NULL) {
        // For "3/12" the total is read behind the slash, then the slash is overwritten in the
        // local copy so that the number reads as 3.
        if (total != NULL) *total = readInt(slash + 1);
        *slash = '\0';
    }
    if (number != NULL) *number = readInt(buf);
    return 1;
}

int guGetID3TextFrameNumber(guID3Frame *frame, int *number)
{
    unsigned char encoding = 0;
    const unsigned char *text = guGetID3TextFrameString(frame, &encoding);
    if (text == NULL) return 0;
    char buf[kNumberBuffer];
    numberText(text, encoding, buf);
    if (number != NULL) *number = readInt(buf);
    return 1;
}

unsigned char *guFindID3TextFrameString(guID3Header *header, const char *type, unsigned char *encoding)
{
    return guGetID3TextFrameString(findFrame(header, type, "guFindID3TextFrameString"), encoding);
}

int guFindID3TextFrameStringToLocaleCode(guID3Header *header, const char *type, char *buf, int size)
{
    static const char *fn = "guFindID3TextFrameStringToLocaleCode";
    guID3Frame *frame = type != NULL && strcmp(type, "COMM") == 0 ? findComment(header, fn)
                                                                  : findFrame(header, type, fn);
    return guGetID3TextFrameStringToLocaleCode(frame, buf, size);
}

int guFindID3TextFrameTrackNumber(guID3Header *header, int *number, int *total)
{
    return findNumberPair(header, "TRCK", number, total, "guFindID3TextFrameTrackNumber");
}

int guFindID3TextFrameDiscNumber(guID3Header *header, int *number, int *total)
{
    return findNumberPair(header, "TPOS", number, total, "guFindID3TextFrameDiscNumber");
}

int guFindID3TextFrameTempo(guID3Header *header, int *tempo)
{
    return guGetID3TextFrameNumber(findFrame(header, "TBPM", "guFindID3TextFrameTempo"), tempo);
}

// The length is in bytes without a terminator. On frames with a description, the new body has an
// empty one, so an earlier description is lost; language bytes stay as they are.
int guSetID3TextFrameString(guID3Frame *frame, int encoding, const unsigned char *text, long len)
{
    TextAccess a;
    if (frame == NULL || text == NULL || len < 1 || !textAccess(frame, &a)) return 0;
    encoding &= 0xFF;
    // Five bytes become four, and a single byte becomes none and is refused below.
    if (isWide(encoding)) len -= len % 2;  // whole units only
    if (len < 1) return 0;
    long prefix = 0, held = 0;
    // The new block is complete before the old one is freed. A failed allocation therefore leaves
    // the frame as it was, and text may even point into the frame's own string.
    unsigned char *s = buildString(a, encoding, text, len, &prefix, &held);
    if (s == NULL) return 0;
    _xguFree(*a.string);
    dropOpaque(frame, a);
    *a.string = s;
    *a.string_len = held;
    if (a.value != NULL) *a.value = s + prefix;
    *a.encoding = (unsigned char)encoding;
    *a.bom_flag = encoding == 1 ? 1 : 0;
    *a.swap_flag = encoding == 2 ? 1 : 0;
    // Encoding byte, language, mark of the first string, then the body. Four bytes of text in
    // encoding 1 make 1 + 2 + 4 = 7 in a plain frame and 1 + 3 + 2 + 8 = 14 in a comment, whose
    // body holds the second mark.
    long size = 1 + (a.language ? 3 : 0) + (*a.bom_flag ? 2 : 0) + held;
    // The difference has to be taken before the size is overwritten; it is negative when the text
    // gets shorter.
    long diff = size - frame->header.size;
    frame->header.size = size;
    guPropagateID3FrameContentSize(frame, diff);
    return 1;
}

int guSetID3TextFrameStringFromLocaleCode(guID3Frame *frame, int encoding, const char *text)
{
    if (frame == NULL || text == NULL) return 0;
    encoding &= 0xFF;
    long n = 0;
    int code = 0;
    char *stored = xguLocaleTextToStored(text, encoding == 0 ? GU_TEXT_STORED_LATIN1 : GU_TEXT_STORED_UTF8, &n,
                                         &code);
    if (stored == NULL) return 0;
    guDebug(80, "guSetID3TextFrameStringFromLocaleCode", "encoding = %d, icode = %d\n", encoding, code);
    encoding = encodingThatHolds(frame, encoding, code);
    int done = 1;
    if (n > 0 && isWide(encoding)) {
        int bytes = guUTF8ToUnicode16(stored, NULL, 0);
        unsigned short *units = bytes > 0 ? static_cast<unsigned short *>(xguMalloc(bytes)) : NULL;
        done = units != NULL;
        if (units != NULL) {
            int got = guUTF8ToUnicode16(stored, units, bytes);
            if (got > 2) done = guSetID3TextFrameString(frame, encoding, (const unsigned char *)units, got - 2);
            _xguFree(units);
        }
    } else if (n > 0) {
        done = guSetID3TextFrameString(frame, encoding, (const unsigned char *)stored, n);
    }
    _xguFree(stored);
    return done;
}

guID3Frame *guAppendID3TextFrameString(guID3Header *header, const char *type, int reuse_flag, int encoding,
                                       const unsigned char *text, long len)
{
    if (header == NULL || text == NULL) return NULL;
    // ID3v2 has encoding 3, UTF-8, from 2.4 on. Refusing it before the append keeps an unusable
    // frame out of the tag.
    if ((encoding & 0xFF) == 3 && header->version < 4) return NULL;
    guID3Frame *frame = guAppendID3Frame(header, type, reuse_flag);
    if (frame != NULL) guSetID3TextFrameString(frame, encoding, text, len);
    return frame;
}

// An empty text does not erase anything: with reuse_flag set, the existing frame comes back
// unchanged, or NULL if there is none.
guID3Frame *guAppendID3TextFrameStringFromLocaleCode(guID3Header *header, const char *type, int reuse_flag,
                                                     int encoding, const char *text)
{
    if (header == NULL || text == NULL) return NULL;
    if ((encoding & 0xFF) == 3 && header->version < 4) return NULL;
    // An empty text would leave a frame without content behind.
    if (text[0] == '\0') return reuse_flag ? guFindID3FrameFromHeader(header, type) : NULL;
    guID3Frame *frame = guAppendID3Frame(header, type, reuse_flag);
    if (frame != NULL) guSetID3TextFrameStringFromLocaleCode(frame, encoding, text);
    return frame;
}

guID3Frame *guAppendID3TextFrameTrackNumber(guID3Header *header, int number, int total)
{
    return appendNumber(header, "TRCK", number, total);
}

guID3Frame *guAppendID3TextFrameDiscNumber(guID3Header *header, int number, int total)
{
    return appendNumber(header, "TPOS", number, total);
}

guID3Frame *guAppendID3TextFrameTempo(guID3Header *header, int tempo)
{
    return appendNumber(header, "TBPM", tempo, 0);
}

// The mask starts with the version bit, which guAppendID3SongInfo needs to choose the version when
// the info is written back. The info is initialized first, so whatever it held before is not kept.
int guParseID3SongInfo(guID3Header *header, guSongInfoV2 *info)
{
    if (header == NULL || info == NULL) return 0;
    guInitSongInfoV2(info);
    info->info_mask = maskOfVersion(header->version);
    for (const SongText &t : kSongTexts) {
        char *field = reinterpret_cast<char *>(info) + t.offset;
        // A frame without text holds nothing the host could show.
        if (guFindID3TextFrameStringToLocaleCode(header, t.type, field, (int)t.size) && field[0] != '\0')
            info->info_mask |= t.mask;
    }
    // A number and its total are judged separately: "0/12" sets the total's bit but not the
    // track's.
    if (guFindID3TextFrameTrackNumber(header, &info->track, &info->track_total)) {
        if (info->track > 0) info->info_mask |= GU_SONG_TRACK_MASK;
        if (info->track_total > 0) info->info_mask |= GU_SONG_TRACK_TOTAL_MASK;
    }
    if (guFindID3TextFrameDiscNumber(header, &info->disc, &info->disc_total)) {
        if (info->disc > 0) info->info_mask |= GU_SONG_DISC_MASK;
        if (info->disc_total > 0) info->info_mask |= GU_SONG_DISC_TOTAL_MASK;
    }
    if (guFindID3TextFrameTempo(header, &info->tempo)) info->info_mask |= GU_SONG_TEMPO_MASK;
    return 1;
}

int guAppendID3SongInfo(guID3Header *header, const guSongInfoV2 *info)
{
    static const char *fn = "guAppendID3SongInfo";
    if (header == NULL || info == NULL || info->info_mask == 0) return 0;
    guDebug(10, fn, "song_info->info_mask = %lx\n", info->info_mask);
    int version = versionOfMask(info->info_mask);
    if (version == 0) return 0;
    // Frames made for one version keep its ids and sizes: another version
    // would be written over them wrongly.
    if (header->child != NULL && header->version != version) {
        guDebug(10, fn, "the tag holds frames of version %d, not %d\n", header->version, version);
        return 0;
    }
    // Must come before the appends, which pick frame ids and check encodings by the header's
    // version.
    header->version = (unsigned char)version;
    long mask = info->info_mask;
    for (const SongText &t : kSongTexts) {
        // A field whose bit is clear is skipped, so a frame the tag already has for it stays.
        if (!(mask & t.mask)) continue;
        std::string text = fieldText(info, t);
        if (t.mask == GU_SONG_RELEASE_MASK && version < 4) text = yearOf(text);
        // Encoding 1, UTF-16 with a mark, is accepted for all three versions, unlike 3. An empty
        // field yields NULL unless the tag already has that frame, and the loop then goes on with
        // the next text.
        if (guAppendID3TextFrameStringFromLocaleCode(header, t.type, 1, 1, text.c_str()) == NULL)
            guDebug(10, fn, "no frame for %s\n", t.type);
    }
    // The total is written just as part of the number's text, so a total bit without the track bit
    // has no effect. The disc below works the same way.
    if (mask & GU_SONG_TRACK_MASK)
        guAppendID3TextFrameTrackNumber(header, info->track, (mask & GU_SONG_TRACK_TOTAL_MASK) ? info->track_total : 0);
    if (mask & GU_SONG_DISC_MASK)
        guAppendID3TextFrameDiscNumber(header, info->disc, (mask & GU_SONG_DISC_TOTAL_MASK) ? info->disc_total : 0);
    // Parsing sets the tempo bit for any tempo text, even one that reads as 0, so the value is
    // checked as well.
    if ((mask & GU_SONG_TEMPO_MASK) && info->tempo > 0) guAppendID3TextFrameTempo(header, info->tempo);
    return 1;
}

}  // extern "C"
