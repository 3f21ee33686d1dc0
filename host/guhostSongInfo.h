// The song-info record a plug-in reads and fills, as the host sees it: its
// own copy of the 1424-byte second layout (the host has only bytes to go
// by), the options of guhost encode that fill one, and the lines of guhost
// info that show one.
//
// The copy is on purpose: a host is built apart from the plug-ins and knows
// the record only by its layout, so guhost keeps its own, pinned here and
// checked field by field against the library's in the tests, rather than
// taking the library's type.
#ifndef GUHOST_SONGINFO_H
#define GUHOST_SONGINFO_H

#include <stddef.h>

#include <string>
#include <vector>

#include "guWave.h"
#include "guhost.h"

namespace guhost {

struct SongInfo {
    long info_mask;
    int track;
    char title[128];
    char artist[128];
    char album[128];
    char genre[32];
    char album_artist[96];
    char release[48];
    char reserved[64];
    int track_total;
    int disc;
    int disc_total;
    int tempo;
    char copyright[128];
    char engineer[128];
    char publisher[48];
    char composer[80];
    char software[48];
    char lyricist[80];
    char subject[104];
    char isrc[24];
    char comment[128];
    char padding[4];
};
static_assert(sizeof(SongInfo) == 1424 && alignof(SongInfo) == 8, "a song-info record is 1424 bytes");
static_assert(offsetof(SongInfo, track) == 8 && offsetof(SongInfo, title) == 12 &&
                  offsetof(SongInfo, artist) == 140 && offsetof(SongInfo, album) == 268 &&
                  offsetof(SongInfo, genre) == 396 && offsetof(SongInfo, album_artist) == 428 &&
                  offsetof(SongInfo, release) == 524 && offsetof(SongInfo, reserved) == 572 &&
                  offsetof(SongInfo, track_total) == 636 && offsetof(SongInfo, disc) == 640 &&
                  offsetof(SongInfo, disc_total) == 644 && offsetof(SongInfo, tempo) == 648 &&
                  offsetof(SongInfo, copyright) == 652 && offsetof(SongInfo, engineer) == 780 &&
                  offsetof(SongInfo, publisher) == 908 && offsetof(SongInfo, composer) == 956 &&
                  offsetof(SongInfo, software) == 1036 && offsetof(SongInfo, lyricist) == 1084 &&
                  offsetof(SongInfo, subject) == 1164 && offsetof(SongInfo, isrc) == 1268 &&
                  offsetof(SongInfo, comment) == 1292 && offsetof(SongInfo, padding) == 1420,
              "song-info fields keep their offsets");

// Bits of info_mask.
constexpr long kSongTrack = 0x1;
constexpr long kSongTitle = 0x2;
constexpr long kSongArtist = 0x4;
constexpr long kSongAlbum = 0x8;
constexpr long kSongGenre = 0x10;
constexpr long kSongRelease = 0x20;
constexpr long kSongCopyright = 0x40;
constexpr long kSongPublisher = 0x100;
constexpr long kSongSoftware = 0x200;
constexpr long kSongComment = 0x800;
constexpr long kSongAlbumArtist = 0x1000;
constexpr long kSongComposer = 0x2000;
constexpr long kSongLyricist = 0x4000;
constexpr long kSongIsrc = 0x10000;
constexpr long kSongTrackTotal = 0x20000;
constexpr long kSongDisc = 0x40000;
constexpr long kSongDiscTotal = 0x80000;
constexpr long kSongTempo = 0x100000;
constexpr long kSongID3v22 = 0x2000000;
constexpr long kSongID3v23 = 0x4000000;
constexpr long kSongID3v24 = 0x8000000;

// Whether an option of guhost encode is one of the song-info options.
bool isSongOption(const std::string &name);
// Fills a zeroed record from the song-info options given (in order);
// returns kExitOk, or the usage error's status after printing it.
int songInfoFromOptions(const std::vector<std::pair<std::string, std::string>> &options, SongInfo *info,
                        bool *any);
// The fields a WAV file's LIST/INFO chunk carries, from and to the
// library's first layout: album and track have no item; a text is cut on
// a whole character to its shorter field here.
guSongInfo wavSongInfoFrom(const SongInfo &info);
SongInfo songInfoFromWav(const guSongInfo &wav);
// The fields the options set (their bits in options.info_mask) replace
// those of base, one by one.
SongInfo overlaySongInfo(const SongInfo &base, const SongInfo &options);
// The option of the first song-info text (title, artist, album, year,
// comment) that an ID3v1 tag cannot hold in this locale, its bit in
// *mask; nullptr when there is none or the song info asks for ID3v2.  In a
// Japanese locale the tag holds Shift_JIS, and the plug-in refuses song
// info with a text the converter cannot put into it.
const char *id3v1UnstorableOption(const SongInfo &info, long *mask);
// The lines of guhost info: "tag: ...", then one per set bit.
std::vector<std::string> songInfoLines(const SongInfo &info);

}  // namespace guhost

#endif
