/* The song-info record the host exchanges with the plug-ins (two layouts of
 * one 1424-byte record), the wave-info record of sample files, and their
 * initialise, copy, compare and print operations. */
#ifndef GUWAVE_H
#define GUWAVE_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of info_mask: a field holds data only when its bit is set. */
#define GU_SONG_TRACK_MASK 0x1L
#define GU_SONG_TITLE_MASK 0x2L
#define GU_SONG_ARTIST_MASK 0x4L
#define GU_SONG_ALBUM_MASK 0x8L
#define GU_SONG_GENRE_MASK 0x10L
#define GU_SONG_RELEASE_MASK 0x20L
#define GU_SONG_COPYRIGHT_MASK 0x40L
#define GU_SONG_ENGINEER_MASK 0x80L
#define GU_SONG_SOURCE_MASK 0x100L /* source, or publisher in the second layout */
#define GU_SONG_SOFTWARE_MASK 0x200L
#define GU_SONG_SUBJECT_MASK 0x400L
#define GU_SONG_COMMENT_MASK 0x800L
#define GU_SONG_ALBUM_ARTIST_MASK 0x1000L
#define GU_SONG_COMPOSER_MASK 0x2000L
#define GU_SONG_LYRICIST_MASK 0x4000L
#define GU_SONG_ISRC_MASK 0x10000L
#define GU_SONG_TRACK_TOTAL_MASK 0x20000L
#define GU_SONG_DISC_MASK 0x40000L
#define GU_SONG_DISC_TOTAL_MASK 0x80000L
#define GU_SONG_TEMPO_MASK 0x100000L
/* the tag version the data came from or is to be written as */
#define GU_SONG_ID3V22_MASK 0x2000000L
#define GU_SONG_ID3V23_MASK 0x4000000L
#define GU_SONG_ID3V24_MASK 0x8000000L

#define GU_SONG_INFO_SIZE 1424

/* First layout: twelve texts of 128 bytes (NUL included), locale's code. */
typedef struct guSongInfo {
    long info_mask;
    int track;
    char title[128];
    char artist[128];
    char album[128];
    char genre[128];
    char release[128];
    char copyright[128];
    char engineer[128];
    char source[128];
    char software[128];
    char subject[128];
    char comment[128];
    char padding[4];
} guSongInfo;

/* Second layout: five texts cut shorter, further fields in the freed
 * bytes, so every first-layout text keeps its offset. */
typedef struct guSongInfoV2 {
    long info_mask;
    int track;
    char title[128];
    char artist[128];
    char album[128];
    char genre[32];
    char album_artist[96];
    char release[48];
    char reserved[64]; /* never read or written */
    int track_total;
    int disc;
    int disc_total;
    int tempo; /* beats per minute */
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
} guSongInfoV2;

typedef struct guWaveInfo {
    char file_type[32];   /* "wav" */
    char file_desc[128];  /* format label */
    char file_filter[40]; /* "*.wav" */
    long header_size;     /* bytes before the sample data */
    int samp_bit;
    int num_channel;
    double samp_rate;     /* Hz */
    long bit_rate;        /* bits per second */
    long length;          /* sample frames */
} guWaveInfo;

/* Each gives 1, or 0 when a pointer argument is NULL. */
int guInitWaveInfo(guWaveInfo *info);
int guCopyWaveInfo(guWaveInfo *dest, const guWaveInfo *src);
int guInitSongInfo(guSongInfo *info);
int guInitSongInfoV2(guSongInfoV2 *info);
int guCopySongInfo(guSongInfo *dest, const guSongInfo *src);
int guCopySongInfoV2(guSongInfoV2 *dest, const guSongInfoV2 *src);
/* 1 when equal under the mask rules, else 0.  A text is compared only
 * within its field, so a host text that fills its field without a NUL
 * never makes the comparison read past it. */
int guEqSongInfo(const guSongInfo *a, const guSongInfo *b);
int guEqSongInfoV2(const guSongInfoV2 *a, const guSongInfoV2 *b);
/* One line per flagged field, each after the prefix (written as it is);
 * NULL fp is standard error. */
int guShowSongInfo(const guSongInfo *info, const char *prefix, FILE *fp);
int guShowSongInfoV2(const guSongInfoV2 *info, const char *prefix, FILE *fp);

#ifdef __cplusplus
}

#define GU_PIN_SONG(type, member, offset) \
    static_assert(offsetof(type, member) == (offset), #type "." #member " offset")
static_assert(sizeof(long) == 8 && sizeof(int) == 4, "64-bit long, 32-bit int");
static_assert(sizeof(guSongInfo) == GU_SONG_INFO_SIZE && alignof(guSongInfo) == 8, "guSongInfo");
static_assert(sizeof(guSongInfoV2) == GU_SONG_INFO_SIZE && alignof(guSongInfoV2) == 8, "guSongInfoV2");
GU_PIN_SONG(guSongInfo, info_mask, 0);
GU_PIN_SONG(guSongInfo, track, 8);
GU_PIN_SONG(guSongInfo, title, 12);
GU_PIN_SONG(guSongInfo, artist, 140);
GU_PIN_SONG(guSongInfo, album, 268);
GU_PIN_SONG(guSongInfo, genre, 396);
GU_PIN_SONG(guSongInfo, release, 524);
GU_PIN_SONG(guSongInfo, copyright, 652);
GU_PIN_SONG(guSongInfo, engineer, 780);
GU_PIN_SONG(guSongInfo, source, 908);
GU_PIN_SONG(guSongInfo, software, 1036);
GU_PIN_SONG(guSongInfo, subject, 1164);
GU_PIN_SONG(guSongInfo, comment, 1292);
GU_PIN_SONG(guSongInfo, padding, 1420);
GU_PIN_SONG(guSongInfoV2, info_mask, 0);
GU_PIN_SONG(guSongInfoV2, track, 8);
GU_PIN_SONG(guSongInfoV2, title, 12);
GU_PIN_SONG(guSongInfoV2, artist, 140);
GU_PIN_SONG(guSongInfoV2, album, 268);
GU_PIN_SONG(guSongInfoV2, genre, 396);
GU_PIN_SONG(guSongInfoV2, album_artist, 428);
GU_PIN_SONG(guSongInfoV2, release, 524);
GU_PIN_SONG(guSongInfoV2, reserved, 572);
GU_PIN_SONG(guSongInfoV2, track_total, 636);
GU_PIN_SONG(guSongInfoV2, disc, 640);
GU_PIN_SONG(guSongInfoV2, disc_total, 644);
GU_PIN_SONG(guSongInfoV2, tempo, 648);
GU_PIN_SONG(guSongInfoV2, copyright, 652);
GU_PIN_SONG(guSongInfoV2, engineer, 780);
GU_PIN_SONG(guSongInfoV2, publisher, 908);
GU_PIN_SONG(guSongInfoV2, composer, 956);
GU_PIN_SONG(guSongInfoV2, software, 1036);
GU_PIN_SONG(guSongInfoV2, lyricist, 1084);
GU_PIN_SONG(guSongInfoV2, subject, 1164);
GU_PIN_SONG(guSongInfoV2, isrc, 1268);
GU_PIN_SONG(guSongInfoV2, comment, 1292);
GU_PIN_SONG(guSongInfoV2, padding, 1420);
GU_PIN_SONG(guWaveInfo, file_type, 0);
GU_PIN_SONG(guWaveInfo, file_desc, 32);
GU_PIN_SONG(guWaveInfo, file_filter, 160);
GU_PIN_SONG(guWaveInfo, header_size, 200);
GU_PIN_SONG(guWaveInfo, samp_bit, 208);
GU_PIN_SONG(guWaveInfo, num_channel, 212);
GU_PIN_SONG(guWaveInfo, samp_rate, 216);
GU_PIN_SONG(guWaveInfo, bit_rate, 224);
GU_PIN_SONG(guWaveInfo, length, 232);
static_assert(sizeof(guWaveInfo) == 240, "guWaveInfo size");
#undef GU_PIN_SONG
#endif

#endif
