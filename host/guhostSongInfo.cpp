// Song info on guhost's side: the encode options that fill a record and
// the info lines that show one, every text bounded by its field.
#include "guhostSongInfo.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "guBase_text.h"

namespace guhost {
namespace {

// A text option and the field it fills.
struct TextOption {
    const char *name;
    size_t offset;
    // The whole field with its closing NUL, so a text may hold one byte less.
    size_t size;
    long mask;
};

// Expands to two initializers, offset and size, so the members they fill must stay next to each
// other in that order. The null pointer stands inside sizeof and is never followed.
#define GU_SONG_FIELD(field) offsetof(SongInfo, field), sizeof(((SongInfo *)0)->field)
// Parsing, overlaying and the ID3v1 check all walk this table, so a new row reaches all three. Its
// order also decides which option id3v1UnstorableOption names first.
const TextOption kTextOptions[] = {
    {"--title", GU_SONG_FIELD(title), kSongTitle},       {"--artist", GU_SONG_FIELD(artist), kSongArtist},
    {"--album", GU_SONG_FIELD(album), kSongAlbum},       {"--year", GU_SONG_FIELD(release), kSongRelease},
    {"--comment", GU_SONG_FIELD(comment), kSongComment}, {"--genre", GU_SONG_FIELD(genre), kSongGenre},
};

// A line of guhost info: a text field or a number, shown when its bit is set.
struct InfoLine {
    const char *key;
    long mask;
    size_t offset;
    size_t size;  // 0: an int
};
// Rows are printed in this order. Engineer and subject have no row, so they are not shown even
// when songInfoFromWav has filled them.
const InfoLine kInfoLines[] = {
    {"title", kSongTitle, GU_SONG_FIELD(title)},
    {"artist", kSongArtist, GU_SONG_FIELD(artist)},
    {"album_artist", kSongAlbumArtist, GU_SONG_FIELD(album_artist)},
    {"album", kSongAlbum, GU_SONG_FIELD(album)},
    {"genre", kSongGenre, GU_SONG_FIELD(genre)},
    {"release", kSongRelease, GU_SONG_FIELD(release)},
    {"track", kSongTrack, offsetof(SongInfo, track), 0},
    {"track_total", kSongTrackTotal, offsetof(SongInfo, track_total), 0},
    {"disc", kSongDisc, offsetof(SongInfo, disc), 0},
    {"disc_total", kSongDiscTotal, offsetof(SongInfo, disc_total), 0},
    {"tempo", kSongTempo, offsetof(SongInfo, tempo), 0},
    {"composer", kSongComposer, GU_SONG_FIELD(composer)},
    {"lyricist", kSongLyricist, GU_SONG_FIELD(lyricist)},
    {"copyright", kSongCopyright, GU_SONG_FIELD(copyright)},
    {"publisher", kSongPublisher, GU_SONG_FIELD(publisher)},
    {"software", kSongSoftware, GU_SONG_FIELD(software)},
    {"isrc", kSongIsrc, GU_SONG_FIELD(isrc)},
    {"comment", kSongComment, GU_SONG_FIELD(comment)},
};

// The items of a LIST/INFO chunk: the first layout's field, the second's.
struct WavField {
    size_t wav_offset;
    size_t offset;
    size_t size;
    long mask;
};
#define GU_WAV_FIELD(wav, field) offsetof(guSongInfo, wav), GU_SONG_FIELD(field)
// One mask per row tests and sets info_mask in both layouts, so the library's bits must agree with
// the kSong bits. The names differ in one row: source in the first layout is publisher in the
// second.
const WavField kWavFields[] = {
    {GU_WAV_FIELD(title, title), GU_SONG_TITLE_MASK},
    {GU_WAV_FIELD(artist, artist), GU_SONG_ARTIST_MASK},
    {GU_WAV_FIELD(comment, comment), GU_SONG_COMMENT_MASK},
    {GU_WAV_FIELD(genre, genre), GU_SONG_GENRE_MASK},
    {GU_WAV_FIELD(release, release), GU_SONG_RELEASE_MASK},
    {GU_WAV_FIELD(copyright, copyright), GU_SONG_COPYRIGHT_MASK},
    {GU_WAV_FIELD(engineer, engineer), GU_SONG_ENGINEER_MASK},
    {GU_WAV_FIELD(source, publisher), GU_SONG_SOURCE_MASK},
    {GU_WAV_FIELD(software, software), GU_SONG_SOFTWARE_MASK},
    {GU_WAV_FIELD(subject, subject), GU_SONG_SUBJECT_MASK},
};
#undef GU_WAV_FIELD
#undef GU_SONG_FIELD

// These bits are handled as a group: setVersion leaves one of them set, and none set stands for
// ID3v1.
constexpr long kVersionBits = kSongID3v22 | kSongID3v23 | kSongID3v24;
// An ID3v1 tag keeps the track in one byte and no total.
constexpr long kID3v1MaxTrack = 255;

// A whole number from 1 that fits an int, else 0.
int wholeNumber(const std::string &text)
{
    // INT_MAX, 2147483647, has ten digits, so ten are enough and strtol cannot overflow the 8-byte
    // long. Eleven characters are refused even when the first ones are zeros.
    if (text.empty() || text.size() > 10) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    long v = strtol(text.c_str(), nullptr, 10);
    return v >= 1 && v <= INT_MAX ? (int)v : 0;
}

int setTrack(const std::string &value, SongInfo *info)
{
    size_t slash = value.find('/');
    // Without a slash, substr up to npos takes the whole value. "3/12" gives 3 and 12; "3/" leaves
    // an empty total and "3/12/1" the total "12/1", both of which wholeNumber turns into 0 and so
    // into a usage error.
    int number = wholeNumber(value.substr(0, slash));
    int total = slash == std::string::npos ? 0 : wholeNumber(value.substr(slash + 1));
    if (number == 0 || (slash != std::string::npos && total == 0))
        return usageError("--track takes N or N/M, whole numbers from 1, not '" + value + "'");
    info->track = number;
    info->info_mask |= kSongTrack;
    if (total > 0) {
        info->track_total = total;
        info->info_mask |= kSongTrackTotal;
    } else {
        // A later --track replaces an earlier one completely: "3/12" followed by "5" must not keep
        // the total 12.
        info->track_total = 0;
        info->info_mask &= ~kSongTrackTotal;
    }
    return kExitOk;
}

int setVersion(const std::string &value, SongInfo *info)
{
    long bit = value == "2.2" ? kSongID3v22 : value == "2.3" ? kSongID3v23 : value == "2.4" ? kSongID3v24 : 0;
    if (bit == 0) return usageError("--id3v2 takes 2.2, 2.3 or 2.4, not '" + value + "'");
    // The old version bit goes before the new one is set, so the last --id3v2 wins.
    info->info_mask = (info->info_mask & ~kVersionBits) | bit;
    return kExitOk;
}

int setText(const TextOption &option, const std::string &value, SongInfo *info)
{
    // A text that is too long is refused, not cut: the 128-byte title takes 127 bytes and leaves
    // one for the NUL.
    if (value.size() > option.size - 1)
        return usageError(std::string(option.name) + " takes at most " + std::to_string(option.size - 1) +
                          " bytes, not " + std::to_string(value.size()));
    char *field = reinterpret_cast<char *>(info) + option.offset;
    // Clearing the whole field supplies the closing NUL and removes the tail of a longer value
    // from an earlier use of the same option. An empty value still sets the bit, so
    // overlaySongInfo uses it to blank the text of its base.
    memset(field, 0, option.size);
    memcpy(field, value.data(), value.size());
    info->info_mask |= option.mask;
    return kExitOk;
}

// An ID3v1 tag holds a track of 1 to 255 and no total.
int checkID3v1Track(const SongInfo &info)
{
    // With a version bit set, or without a track, there is nothing to check.
    if ((info.info_mask & kVersionBits) != 0 || !(info.info_mask & kSongTrack)) return kExitOk;
    if (info.info_mask & kSongTrackTotal)
        return usageError("--track N/M needs --id3v2: an ID3v1 tag holds no track total");
    if (info.track > kID3v1MaxTrack)
        return usageError("--track above 255 needs --id3v2: an ID3v1 tag holds tracks 1 to 255");
    return kExitOk;
}

// The plug-ins hand texts in Shift_JIS under the LANG values their
// Japanese converter names Shift_JIS.
bool shiftJisLocale()
{
    const char *lang = getenv("LANG");
    return lang != nullptr && guGetLocaleKanjiCode(lang) == GU_KANJI_CODE_SJIS;
}

std::string fieldText(const SongInfo &info, size_t offset, size_t size)
{
    const char *p = reinterpret_cast<const char *>(&info) + offset;
    // strnlen stops at the field's end, so a field filled to its last byte without a NUL is still
    // read within bounds. The std::string adds the terminator that escaped looks for.
    return escaped(std::string(p, strnlen(p, size)).c_str(), shiftJisLocale());
}

std::string tagLine(long mask)
{
    // Should a record carry several version bits, the newest is reported.
    if (mask & kSongID3v24) return "tag: id3v2.4";
    if (mask & kSongID3v23) return "tag: id3v2.3";
    if (mask & kSongID3v22) return "tag: id3v2.2";
    // Any bit apart from the version bits counts as ID3v1 song info; a mask of 0 gives "tag:
    // none".
    return (mask & ~kVersionBits) != 0 ? "tag: id3v1" : "tag: none";
}

}  // namespace

bool isSongOption(const std::string &name)
{
    if (name == "--id3v2" || name == "--track") return true;
    for (const TextOption &t : kTextOptions)
        if (name == t.name) return true;
    return false;
}

int songInfoFromOptions(const std::vector<std::pair<std::string, std::string>> &options, SongInfo *info,
                        bool *any)
{
    memset(info, 0, sizeof(*info));
    *any = false;
    for (const auto &option : options) {
        // Other options are passed over, so a caller can hand in its full list and learn from any
        // whether song info was asked for.
        if (!isSongOption(option.first)) continue;
        *any = true;
        int status = kExitOk;
        if (option.first == "--id3v2") status = setVersion(option.second, info);
        else if (option.first == "--track") status = setTrack(option.second, info);
        // No row of the table is named --id3v2 or --track, so this loop cannot overwrite the
        // status of those two.
        for (const TextOption &t : kTextOptions)
            if (option.first == t.name) status = setText(t, option.second, info);
        if (status != kExitOk) return status;
    }
    // This waits until all options are read, because --id3v2 may come after the --track it
    // permits.
    return checkID3v1Track(*info);
}

guSongInfo wavSongInfoFrom(const SongInfo &info)
{
    guSongInfo wav;
    memset(&wav, 0, sizeof(wav));
    for (const WavField &f : kWavFields) {
        if (!(info.info_mask & f.mask)) continue;
        const char *text = reinterpret_cast<const char *>(&info) + f.offset;
        // The size is that of the SongInfo field, so the copy relies on the guSongInfo field being
        // at least as long. The NUL comes from the memset above.
        memcpy(reinterpret_cast<char *>(&wav) + f.wav_offset, text, strnlen(text, f.size - 1));
        wav.info_mask |= f.mask;
    }
    return wav;
}

SongInfo songInfoFromWav(const guSongInfo &wav)
{
    SongInfo info;
    memset(&info, 0, sizeof(info));
    for (const WavField &f : kWavFields) {
        if (!(wav.info_mask & f.mask)) continue;
        const char *text = reinterpret_cast<const char *>(&wav) + f.wav_offset;
        char *field = reinterpret_cast<char *>(&info) + f.offset;
        // The text is cut in a scratch copy, since wav is const and its fields can be longer than
        // the ones they go to. The size of title serves for every row.
        char cut[sizeof(wav.title)];
        size_t len = strnlen(text, sizeof(cut) - 1);
        memcpy(cut, text, len);
        cut[len] = '\0';
        guCutText(cut, (long)f.size, guGetLocaleTextCode());
        // Copied without its NUL, which the zeroed record already holds.
        memcpy(field, cut, strlen(cut));
        info.info_mask |= f.mask;
    }
    return info;
}

SongInfo overlaySongInfo(const SongInfo &base, const SongInfo &options)
{
    SongInfo out = base;
    for (const TextOption &t : kTextOptions) {
        if (!(options.info_mask & t.mask)) continue;
        // The full field is copied, not just the text, so nothing of a longer base text remains
        // behind a shorter new one.
        memcpy(reinterpret_cast<char *>(&out) + t.offset, reinterpret_cast<const char *>(&options) + t.offset,
               t.size);
        out.info_mask |= t.mask;
    }
    // Track and total are replaced as a pair: a base of 3/12 with --track 5 becomes track 5
    // without a total, not 5/12.
    if (options.info_mask & kSongTrack) {
        out.track = options.track;
        out.track_total = options.track_total;
        out.info_mask = (out.info_mask & ~kSongTrackTotal) | kSongTrack | (options.info_mask & kSongTrackTotal);
    }
    // Without a version among the options, the version bits of base stay.
    if (options.info_mask & kVersionBits) out.info_mask = (out.info_mask & ~kVersionBits) | (options.info_mask & kVersionBits);
    return out;
}

const char *id3v1UnstorableOption(const SongInfo &info, long *mask)
{
    if (info.info_mask & kVersionBits) return nullptr;
    for (const TextOption &t : kTextOptions) {
        // The genre goes in as a number, found by its name.
        if (t.mask == kSongGenre || !(info.info_mask & t.mask)) continue;
        const char *p = reinterpret_cast<const char *>(&info) + t.offset;
        if (!guLocaleTextStores(std::string(p, strnlen(p, t.size)).c_str(), GU_TEXT_STORED_SJIS)) {
            *mask = t.mask;
            return t.name;
        }
    }
    // *mask is left as it was on this path, so it means something only when a name is returned.
    return nullptr;
}

std::vector<std::string> songInfoLines(const SongInfo &info)
{
    std::vector<std::string> lines{tagLine(info.info_mask)};
    for (const InfoLine &l : kInfoLines) {
        // The bit decides, not the value: a track of 0 with its bit set is shown as "track: 0",
        // and a filled field without its bit is left out.
        if (!(info.info_mask & l.mask)) continue;
        std::string value;
        if (l.size == 0) {
            int v;
            // The field is known only by its byte offset, and memcpy reads an int from there
            // without casting the pointer to int.
            memcpy(&v, reinterpret_cast<const char *>(&info) + l.offset, sizeof(v));
            value = std::to_string(v);
        } else {
            value = fieldText(info, l.offset, l.size);
        }
        lines.push_back(std::string(l.key) + ": " + value);
    }
    return lines;
}

}  // namespace guhost
