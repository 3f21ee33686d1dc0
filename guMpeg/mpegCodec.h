/* The MPEG layer's ID3v1/ID3v1.1 tag: the 128 bytes as stored at the end of
 * a file, made fresh, read from the end of a file and appended to one, and
 * the genre name table with look-ups both ways. */
#ifndef MPEGCODEC_H
#define MPEGCODEC_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MPEG_ID3_TAG_SIZE 128
#define MPEG_ID3_NUM_GENRES 149
/* Stands for every genre byte from 148 to 255; the genre of a fresh tag. */
#define MPEG_ID3_UNKNOWN_GENRE 148

/* Texts are Shift_JIS, padded with blanks (or NULs from other software),
 * never terminated.  ID3v1.1: when comment[28] is 0 and comment[29] is
 * not, comment[29] is the track number. */
typedef struct mpegID3Tag {
    char tag[3]; /* "TAG" */
    char title[30];
    char artist[30];
    char album[30];
    char year[4];
    char comment[30];
    unsigned char genre;
} mpegID3Tag;

int mpegInitID3Tag(mpegID3Tag *tag);
int mpegReadID3Tag(mpegID3Tag *tag, FILE *fp);
int mpegWriteID3Tag(const mpegID3Tag *tag, FILE *fp);

const char *mpegGetID3TagGenreString(int number);
int mpegGetID3TagGenreNumber(const mpegID3Tag *tag);
const char *mpegGetID3TagGenre(const mpegID3Tag *tag);
int mpegSetID3TagGenreNumber(mpegID3Tag *tag, int number);
int mpegSetID3TagGenre(mpegID3Tag *tag, const char *name);

#ifdef __cplusplus
}
#endif

#endif
