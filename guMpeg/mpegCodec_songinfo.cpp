// The song info both plug-ins exchange with the host through their
// instance's ID3v2 and ID3v1 tags.
#include "guBase.h"
#include "guID3.h"
#include "guWave.h"
#include "mpegCodec.h"

namespace {

constexpr long kVersionBits = GU_SONG_ID3V22_MASK | GU_SONG_ID3V23_MASK | GU_SONG_ID3V24_MASK;

}  // namespace

extern "C" {

int mpegSetPluginSongInfo(mpegID3Tag *v1, guID3Header *v2, long *v2_size, const guSongInfoV2 *info)
{
    if (v1 == nullptr || v2 == nullptr || v2_size == nullptr || info == nullptr) return 0;
    if (!(info->info_mask & kVersionBits)) {
        // A refused ID3v1 song info leaves both tags as the last set made them.
        if (!mpegCopySongInfoToID3Tag(v1, reinterpret_cast<const guSongInfo *>(info))) return 0;
        guFreeID3Header(v2);
        guInitID3Header(v2, 3, 0);
        *v2_size = 0;
        return 1;
    }
    guFreeID3Header(v2);
    guInitID3Header(v2, 3, 0);
    // The root holds no frames, so it takes the version the bits ask for.
    mpegInitID3Tag(v1);
    guAppendID3SongInfo(v2, info);
    *v2_size = guGetID3HeaderSize(v2);
    guDebug(10, "mpegSetPluginSongInfo", "id3_header_size = %ld\n", *v2_size);
    return 1;
}

int mpegGetPluginSongInfo(const mpegID3Tag *v1, guID3Header *v2, long v2_size, guSongInfoV2 *info)
{
    if (v1 == nullptr || v2 == nullptr || info == nullptr) return 0;
    int done = v2_size > 0 ? guParseID3SongInfo(v2, info)
                           : mpegCopyID3TagToSongInfo(reinterpret_cast<guSongInfo *>(info), v1);
    // Taggers still write ID3v1 genre numbers into ID3v2 tags ("(17)",
    // "17"); readers show them as names.
    if (done && (info->info_mask & GU_SONG_GENRE_MASK)) mpegNameID3v2Genre(info->genre, (int)sizeof(info->genre));
    return done;
}

}  // extern "C"
