// The song-info record a plug-in reads and fills, as the host sees it (the
// 1424-byte second layout), the options of guhost encode that fill one, and
// the lines of guhost info that show one.
#ifndef GUHOST_SONGINFO_H
#define GUHOST_SONGINFO_H

#include <stddef.h>

#include <string>
#include <vector>

#include "guWave.h"
#include "guhost.h"

namespace guhost {

// The second layout as guAudio pins it: the host fills and reads the same
// bytes the plug-ins see.
using SongInfo = guSongInfoV2;

// Bits of info_mask.
constexpr long kSongTrack = GU_SONG_TRACK_MASK;
constexpr long kSongTitle = GU_SONG_TITLE_MASK;
constexpr long kSongArtist = GU_SONG_ARTIST_MASK;
constexpr long kSongAlbum = GU_SONG_ALBUM_MASK;
constexpr long kSongGenre = GU_SONG_GENRE_MASK;
constexpr long kSongRelease = GU_SONG_RELEASE_MASK;
constexpr long kSongCopyright = GU_SONG_COPYRIGHT_MASK;
constexpr long kSongPublisher = GU_SONG_SOURCE_MASK;
constexpr long kSongSoftware = GU_SONG_SOFTWARE_MASK;
constexpr long kSongComment = GU_SONG_COMMENT_MASK;
constexpr long kSongAlbumArtist = GU_SONG_ALBUM_ARTIST_MASK;
constexpr long kSongComposer = GU_SONG_COMPOSER_MASK;
constexpr long kSongLyricist = GU_SONG_LYRICIST_MASK;
constexpr long kSongIsrc = GU_SONG_ISRC_MASK;
constexpr long kSongTrackTotal = GU_SONG_TRACK_TOTAL_MASK;
constexpr long kSongDisc = GU_SONG_DISC_MASK;
constexpr long kSongDiscTotal = GU_SONG_DISC_TOTAL_MASK;
constexpr long kSongTempo = GU_SONG_TEMPO_MASK;
constexpr long kSongID3v22 = GU_SONG_ID3V22_MASK;
constexpr long kSongID3v23 = GU_SONG_ID3V23_MASK;
constexpr long kSongID3v24 = GU_SONG_ID3V24_MASK;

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
// The lines of guhost info: "tag: ...", then one per set bit.
std::vector<std::string> songInfoLines(const SongInfo &info);

}  // namespace guhost

#endif
