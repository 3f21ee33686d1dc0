// ID3v1 tags at the end of MPEG audio files and the genre name table.
#include "mpegCodec.h"

#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <atomic>

#include "guBase.h"

static_assert(sizeof(mpegID3Tag) == MPEG_ID3_TAG_SIZE, "an ID3v1 tag is 128 bytes exactly");
static_assert(offsetof(mpegID3Tag, title) == 3 && offsetof(mpegID3Tag, artist) == 33 &&
                  offsetof(mpegID3Tag, album) == 63 && offsetof(mpegID3Tag, year) == 93 &&
                  offsetof(mpegID3Tag, comment) == 97 && offsetof(mpegID3Tag, genre) == 127,
              "ID3v1 field offsets");

namespace {

// Genre numbers of ID3v1 with the Winamp extension.  Genre 133 carries the
// name Winamp and today's tag tools give it in place of the original one.
const char *const mpeg_id3_genres[MPEG_ID3_NUM_GENRES] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical",
    "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alt", "Bass",
    "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic",
    "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta Rap", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes",
    "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "Fast-Fusion",
    "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band",
    "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire",
    "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop",
    "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal",
    "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop", "Unknown Genre",
};

static_assert(sizeof(mpeg_id3_genres) / sizeof(mpeg_id3_genres[0]) == MPEG_ID3_NUM_GENRES,
              "149 genre names");

bool hasTagMark(const void *bytes) { return memcmp(bytes, "TAG", 3) == 0; }

// Set by every genre function on first use; the table is read-only from
// then on and its searches run over all its names.  Atomic: first uses may
// come from several threads at once.
std::atomic<unsigned char> num_genres{0};

// The names the genre functions look at.
int genreCount()
{
    num_genres.store(1, std::memory_order_relaxed);
    return MPEG_ID3_NUM_GENRES;
}

int clampGenre(int number)
{
    return (number >= 0 && number < genreCount()) ? number : MPEG_ID3_UNKNOWN_GENRE;
}

}  // namespace

extern "C" {

int mpegInitID3Tag(mpegID3Tag *tag)
{
    if (tag == nullptr) return 0;
    memset(tag, ' ', sizeof(*tag));
    memcpy(tag->tag, "TAG", 3);
    tag->genre = MPEG_ID3_UNKNOWN_GENRE;
    return 1;
}

int mpegReadID3Tag(mpegID3Tag *tag, FILE *fp)
{
    if (tag == nullptr || fp == nullptr) return 0;
    // A file shorter than a tag cannot seek this far back: no tag.
    if (guSeekFile(fp, -MPEG_ID3_TAG_SIZE, SEEK_END) != 0) {
        guDebug(50, "mpegReadID3Tag", "cannot seek to the tag\n");
        return 0;
    }
    unsigned char bytes[MPEG_ID3_TAG_SIZE];
    size_t got = fread(bytes, 1, sizeof(bytes), fp);
    if (got != sizeof(bytes)) {
        guDebug(50, "mpegReadID3Tag", "read %zu bytes\n", got);
        return 0;
    }
    if (!hasTagMark(bytes)) {
        guDebug(50, "mpegReadID3Tag", "no tag\n");
        return 0;
    }
    memcpy(tag, bytes, sizeof(bytes));
    return 1;
}

int mpegWriteID3Tag(const mpegID3Tag *tag, FILE *fp)
{
    if (tag == nullptr || fp == nullptr) return 0;
    if (!hasTagMark(tag->tag)) {
        guDebug(50, "mpegWriteID3Tag", "not a tag\n");
        return 0;
    }
    // A pipe (a file written to standard output) cannot seek, but it is
    // always at its end.
    if (guSeekFile(fp, 0, SEEK_END) != 0 && errno != ESPIPE) {
        guDebug(50, "mpegWriteID3Tag", "cannot seek to the end\n");
        return 0;
    }
    size_t put = fwrite(tag, 1, sizeof(*tag), fp);
    // Flush so that a full disk shows here rather than as a silent loss.
    if (put != sizeof(*tag) || fflush(fp) != 0) {
        guDebug(50, "mpegWriteID3Tag", "wrote %zu bytes\n", put);
        return 0;
    }
    return 1;
}

const char *mpegGetID3TagGenreString(int number)
{
    if (number < 0 || number >= genreCount()) return nullptr;
    return mpeg_id3_genres[number];
}

int mpegGetID3TagGenreNumber(const mpegID3Tag *tag)
{
    int number = tag != nullptr ? tag->genre : MPEG_ID3_UNKNOWN_GENRE;
    return clampGenre(number);
}

const char *mpegGetID3TagGenre(const mpegID3Tag *tag)
{
    return mpeg_id3_genres[mpegGetID3TagGenreNumber(tag)];
}

int mpegSetID3TagGenreNumber(mpegID3Tag *tag, int number)
{
    if (tag == nullptr) return -1;
    tag->genre = (unsigned char)clampGenre(number);
    return tag->genre;
}

int mpegSetID3TagGenre(mpegID3Tag *tag, const char *name)
{
    if (tag == nullptr || name == nullptr) return -1;
    int number = MPEG_ID3_UNKNOWN_GENRE;
    int count = genreCount();
    for (int i = 0; i < count; i++) {
        if (guStrCaseCmp(name, mpeg_id3_genres[i]) == 0) {
            number = i;
            break;
        }
    }
    return mpegSetID3TagGenreNumber(tag, number);
}

}  // extern "C"
