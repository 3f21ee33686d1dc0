/* Song-info and wave-info records: initialise, copy, compare and print.
 * The two song-info layouts are one record seen two ways, so the compare
 * and print code reads fields by offset and width (numbers through memcpy,
 * texts as bytes) and serves both layouts from one table. */
#include "guWave.h"

#include <string.h>

#include "guBase.h"

namespace {

// Offers initialise, copy, compare and print for fixed-size records that the caller owns; nothing
// here allocates or keeps state between calls. The compare and show entry points turn their typed
// pointer into plain bytes and pass on which layout it came from. From there the field tables
// drive the work: a field's mask bit decides whether it counts, its offset finds it, and the
// layout picks the width of a text. A new field therefore needs a table entry, and a place in the
// compare and show lists if it is to take part there.
enum Layout { kFirst = 0, kSecond = 1 };

// One offset is enough because the header pins each shared text at the same place in both layouts;
// only the width differs. Genre starts at 396 in both, but is 128 bytes wide in the first layout
// and 32 in the second, where album_artist begins at 428.
struct TextField {
    long mask;
    size_t offset;
    size_t width[2]; /* in the first and in the second layout */
};

// The offset comes from the first layout alone, so m2 must start where m1 does. Two names are
// taken because a field may be called differently: source and publisher both sit at 908, with
// widths 128 and 48.
#define GU_SHARED(m1, m2) \
    offsetof(guSongInfo, m1), {sizeof(guSongInfo::m1), sizeof(guSongInfoV2::m2)}
/* Second-layout fields lie inside first-layout texts; they are read at
 * their own width in either layout. */
#define GU_V2_ONLY(m) \
    offsetof(guSongInfoV2, m), {sizeof(guSongInfoV2::m), sizeof(guSongInfoV2::m)}

const TextField kTitle = {GU_SONG_TITLE_MASK, GU_SHARED(title, title)};
const TextField kArtist = {GU_SONG_ARTIST_MASK, GU_SHARED(artist, artist)};
const TextField kAlbum = {GU_SONG_ALBUM_MASK, GU_SHARED(album, album)};
const TextField kGenre = {GU_SONG_GENRE_MASK, GU_SHARED(genre, genre)};
const TextField kRelease = {GU_SONG_RELEASE_MASK, GU_SHARED(release, release)};
const TextField kCopyright = {GU_SONG_COPYRIGHT_MASK, GU_SHARED(copyright, copyright)};
const TextField kEngineer = {GU_SONG_ENGINEER_MASK, GU_SHARED(engineer, engineer)};
const TextField kSource = {GU_SONG_SOURCE_MASK, GU_SHARED(source, publisher)};
const TextField kSoftware = {GU_SONG_SOFTWARE_MASK, GU_SHARED(software, software)};
const TextField kSubject = {GU_SONG_SUBJECT_MASK, GU_SHARED(subject, subject)};
const TextField kComment = {GU_SONG_COMMENT_MASK, GU_SHARED(comment, comment)};
const TextField kAlbumArtist = {GU_SONG_ALBUM_ARTIST_MASK, GU_V2_ONLY(album_artist)};
const TextField kComposer = {GU_SONG_COMPOSER_MASK, GU_V2_ONLY(composer)};
const TextField kIsrc = {GU_SONG_ISRC_MASK, GU_V2_ONLY(isrc)};

#undef GU_SHARED
#undef GU_V2_ONLY

/* The first layout's fields in their compare order (after track). */
const TextField *const kSharedTexts[] = {
    &kTitle, &kArtist, &kAlbum, &kGenre, &kRelease, &kCopyright,
    &kEngineer, &kSource, &kSoftware, &kSubject, &kComment,
};

// Bits 0 to 11, from track (0x1) to comment (0x800). The tag version bits lie outside, so two
// records that differ only there can still be equal.
const long kSharedBits = 0xfff;
/* album_artist to track_total must agree; disc, disc_total and tempo are
 * compared only when record a has them. */
const long kSecondBits = 0x3f000;

struct IntField {
    long mask;
    size_t offset;
};

const IntField kTrack = {GU_SONG_TRACK_MASK, offsetof(guSongInfo, track)};
const IntField kTrackTotal = {GU_SONG_TRACK_TOTAL_MASK, offsetof(guSongInfoV2, track_total)};
const IntField kDisc = {GU_SONG_DISC_MASK, offsetof(guSongInfoV2, disc)};
const IntField kDiscTotal = {GU_SONG_DISC_TOTAL_MASK, offsetof(guSongInfoV2, disc_total)};
const IntField kTempo = {GU_SONG_TEMPO_MASK, offsetof(guSongInfoV2, tempo)};

const IntField *const kSecondInts[] = {&kTrackTotal, &kDisc, &kDiscTotal, &kTempo};
const TextField *const kSecondTexts[] = {&kAlbumArtist, &kComposer};

// Copying the bytes out avoids reading a record of one struct type through the other. The first
// layout's offset serves both, since info_mask is at 0 in each.
long readMask(const unsigned char *record)
{
    long mask;
    memcpy(&mask, record + offsetof(guSongInfo, info_mask), sizeof mask);
    return mask;
}

int readInt(const unsigned char *record, const IntField &field)
{
    int value;
    memcpy(&value, record + field.offset, sizeof value);
    return value;
}

const char *text(const unsigned char *record, const TextField &field)
{
    return (const char *)(record + field.offset);
}

bool sameInt(const unsigned char *a, const unsigned char *b, const IntField &field)
{
    return readInt(a, field) == readInt(b, field);
}

// Stops at the first NUL or at the field's width, so bytes left behind a NUL do not count. With
// the first layout's width, a second-layout genre that fills its 32 bytes would run on into
// album_artist.
bool sameText(const unsigned char *a, const unsigned char *b, const TextField &field, Layout layout)
{
    return strncmp(text(a, field), text(b, field), field.width[layout]) == 0;
}

// The flags are compared before the contents: masks 0x3 and 0x2 differ in the track bit, so the
// result is 0 without reading a field.
int eqShared(const unsigned char *a, const unsigned char *b, Layout layout)
{
    long mask = readMask(a);
    if (((mask ^ readMask(b)) & kSharedBits) != 0)
        return 0;
    // The shared bits are known to agree by now, so testing the mask of a answers for b as well.
    if ((mask & kTrack.mask) && !sameInt(a, b, kTrack))
        return 0;
    for (const TextField *field : kSharedTexts)
        if ((mask & field->mask) && !sameText(a, b, *field, layout))
            return 0;
    return 1;
}

// The shared part runs first, with the second layout's widths, so the bytes of the added fields
// are not taken for the tail of a shared text.
int eqSecond(const unsigned char *a, const unsigned char *b)
{
    if (!eqShared(a, b, kSecond))
        return 0;
    long mask = readMask(a);
    if (((mask ^ readMask(b)) & kSecondBits) != 0)
        return 0;
    // For disc, disc_total and tempo only the flag of a is looked at, so the order of the
    // arguments matters. If a has disc 2 and b is zeroed there without the flag, 2 is compared
    // with 0 and the records differ; with the arguments swapped, disc is not compared.
    for (const IntField *field : kSecondInts)
        if ((mask & field->mask) && !sameInt(a, b, *field))
            return 0;
    for (const TextField *field : kSecondTexts)
        if ((mask & field->mask) && !sameText(a, b, *field, kSecond))
            return 0;
    return 1;
}

/* ---- printing ---- */

enum RowKind { kTextRow, kPairRow, kNumberRow };

// The kind tells which pointers are set; those a row does not use are NULL and must not be
// followed.
struct ShowRow {
    RowKind kind;
    const char *label;
    const TextField *text;  /* kTextRow */
    const IntField *number; /* kPairRow, kNumberRow: the row's bit */
    const IntField *total;  /* kPairRow: printed after " / " when set */
};

// The order of the rows is the order of the printed lines.
const ShowRow kShowRows[] = {
    {kTextRow, "Title", &kTitle, NULL, NULL},
    {kTextRow, "Artist", &kArtist, NULL, NULL},
    {kTextRow, "Album Artist", &kAlbumArtist, NULL, NULL},
    {kTextRow, "Album", &kAlbum, NULL, NULL},
    {kTextRow, "Genre", &kGenre, NULL, NULL},
    {kTextRow, "Release", &kRelease, NULL, NULL},
    {kPairRow, "Track", NULL, &kTrack, &kTrackTotal},
    {kPairRow, "Disc", NULL, &kDisc, &kDiscTotal},
    {kNumberRow, "Tempo", NULL, &kTempo, NULL},
    {kTextRow, "Composer", &kComposer, NULL, NULL},
    {kTextRow, "Copyright", &kCopyright, NULL, NULL},
    {kTextRow, "Engineer", &kEngineer, NULL, NULL},
    {kTextRow, "ISRC", &kIsrc, NULL, NULL},
    {kTextRow, "Software", &kSoftware, NULL, NULL},
    {kTextRow, "Subject", &kSubject, NULL, NULL},
    {kTextRow, "Comment", &kComment, NULL, NULL},
};

// A pair row hangs on its first number: a record that flags track_total but not track prints no
// Track line.
long rowMask(const ShowRow &row)
{
    return row.kind == kTextRow ? row.text->mask : row.number->mask;
}

void showRow(const unsigned char *record, long mask, const ShowRow &row, Layout layout, FILE *fp)
{
    if (row.kind == kTextRow) {
        // A host text may fill its field without a NUL: print the field
        // at most, never beyond it.
        fprintf(fp, "%s: %.*s\n", row.label, (int)row.text->width[layout], text(record, *row.text));
        return;
    }
    long value = readInt(record, *row.number);
    // Track 3 with a flagged total of 12 prints "Track: 3 / 12"; without that flag it prints
    // "Track: 3".
    if (row.kind == kPairRow && (mask & row.total->mask))
        fprintf(fp, "%s: %ld / %ld\n", row.label, value, (long)readInt(record, *row.total));
    else
        fprintf(fp, "%s: %ld\n", row.label, value);
}

// Gives 0 only for a NULL record. A record with no flagged field, or no stream to print on, still
// gives 1.
int showSongInfo(const unsigned char *record, const char *prefix, FILE *fp, Layout layout)
{
    if (record == NULL)
        return 0;
    long mask = readMask(record);
    guDebug(10, "guShowSongInfoV2", "song_info->info_mask = %ld\n", mask);
    if (fp == NULL)
        fp = gugetstderr();
    if (fp == NULL)
        return 1;
    for (const ShowRow &row : kShowRows) {
        if ((mask & rowMask(row)) == 0)
            continue;
        // The prefix is the caller's text, never a format.
        if (prefix != NULL)
            fputs(prefix, fp);
        showRow(record, mask, row, layout, fp);
    }
    return 1;
}

// NULL stays NULL through the cast, so the show functions can leave that check to showSongInfo.
const unsigned char *bytes(const void *record)
{
    return (const unsigned char *)record;
}

}  // namespace

int guInitWaveInfo(guWaveInfo *info)
{
    if (info == NULL)
        return 0;
    // Clearing must come first, or it would wipe the defaults set below: 16 bits, one channel,
    // 8000 Hz.
    memset(info, 0, sizeof *info);
    info->samp_bit = 16;
    info->num_channel = 1;
    info->samp_rate = 8000.0;
    return 1;
}

int guCopyWaveInfo(guWaveInfo *dest, const guWaveInfo *src)
{
    if (dest == NULL || src == NULL)
        return 0;
    // memmove allows dest and src to overlap or be the same record. The record holds no pointers,
    // so the copy shares nothing with its source.
    memmove(dest, src, sizeof *dest);
    return 1;
}

int guInitSongInfo(guSongInfo *info)
{
    if (info == NULL)
        return 0;
    // A zero mask marks every field as absent, so a fresh record prints no lines and equals
    // another fresh one.
    memset(info, 0, GU_SONG_INFO_SIZE);
    return 1;
}

int guInitSongInfoV2(guSongInfoV2 *info)
{
    if (info == NULL)
        return 0;
    memset(info, 0, GU_SONG_INFO_SIZE);
    return 1;
}

int guCopySongInfo(guSongInfo *dest, const guSongInfo *src)
{
    if (dest == NULL || src == NULL)
        return 0;
    // The whole record is copied, flagged or not, so bytes that only the second layout gives a
    // meaning survive too.
    memmove(dest, src, GU_SONG_INFO_SIZE);
    return 1;
}

int guCopySongInfoV2(guSongInfoV2 *dest, const guSongInfoV2 *src)
{
    if (dest == NULL || src == NULL)
        return 0;
    memmove(dest, src, GU_SONG_INFO_SIZE);
    return 1;
}

int guEqSongInfo(const guSongInfo *a, const guSongInfo *b)
{
    // Two NULL pointers do not count as equal.
    if (a == NULL || b == NULL)
        return 0;
    return eqShared(bytes(a), bytes(b), kFirst);
}

int guEqSongInfoV2(const guSongInfoV2 *a, const guSongInfoV2 *b)
{
    if (a == NULL || b == NULL)
        return 0;
    return eqSecond(bytes(a), bytes(b));
}

int guShowSongInfo(const guSongInfo *info, const char *prefix, FILE *fp)
{
    return showSongInfo(bytes(info), prefix, fp, kFirst);
}

int guShowSongInfoV2(const guSongInfoV2 *info, const char *prefix, FILE *fp)
{
    return showSongInfo(bytes(info), prefix, fp, kSecond);
}
