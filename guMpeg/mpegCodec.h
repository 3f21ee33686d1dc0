/* The MPEG layer's ID3v1/ID3v1.1 tag: the 128 bytes as stored at the end of
 * a file, made fresh, read from the end of a file and appended to one, the
 * genre name table with look-ups both ways, the items as locale texts, the
 * mapping to and from song info, and printers of a tag and a frame header. */
#ifndef MPEGCODEC_H
#define MPEGCODEC_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

struct guSongInfo;
struct guSongInfoV2;
struct guID3Header;
struct mpegHeader;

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

/* Items, as locale texts. */
#define MPEG_ID3_TITLE 1
#define MPEG_ID3_ARTIST 2
#define MPEG_ID3_ALBUM 3
#define MPEG_ID3_YEAR 4
#define MPEG_ID3_COMMENT 5
#define MPEG_ID3_GENRE 6        /* the genre name */
#define MPEG_ID3_GENRE_NUMBER 7 /* the genre number as decimal text */
#define MPEG_ID3_ITEM_SIZE 31   /* bytes of an item buffer */

/* buf: MPEG_ID3_ITEM_SIZE bytes at least.  0 for an unknown item and for
 * a blank text item (only blanks and tabs); an empty one is there. */
int mpegGetID3TagItem(const mpegID3Tag *tag, int item, char *buf);
/* 0 for an unknown item, and in a Japanese locale for a text Shift_JIS
 * cannot hold (the field stays as it was). */
int mpegSetID3TagItem(mpegID3Tag *tag, int item, const char *text);
/* The record is read and written only in the fields both song-info
 * layouts share, each text within its second-layout field.  Empty texts
 * and genre 148 set no bit.  The tag's texts are all ISO-8859-1 when every
 * one fits it, else all UTF-8 (Shift_JIS in Japanese locales); song info
 * with a text Shift_JIS cannot hold gives 0 and leaves the tag as it was. */
int mpegCopyID3TagToSongInfo(struct guSongInfo *info, const mpegID3Tag *tag);
int mpegCopySongInfoToID3Tag(mpegID3Tag *tag, const struct guSongInfo *info);
/* A NULL fp is standard error; the prefix is written as it is.  Every item
 * but a blank one is printed (the genre always); a blank comment ends the
 * list before the track. */
int mpegShowID3TagInfo(const mpegID3Tag *tag, const char *prefix, FILE *fp);
int mpegShowHeaderInfo(const struct mpegHeader *header, const char *prefix, FILE *fp);
/* An ID3v2 genre text that names an ID3v1 genre ("(17)", "(17)Rock" or
 * "17", 0 to 147) becomes that genre's name, within size bytes; 1 when it
 * did. */
int mpegNameID3v2Genre(char *genre, int size);

/* A plug-in instance's song info: its ID3v2 tag (root and bytes) and its
 * ID3v1 tag.  Each set replaces what the last one made: with a tag-version
 * bit the ID3v2 tag is made afresh in that version, without one the
 * ID3v2 tag is dropped (*v2_size 0) and the ID3v1 tag rebuilt.  Get
 * answers from the ID3v2 tag when v2_size is above 0, else from the
 * ID3v1 tag; an ID3v2 genre naming an ID3v1 genre number comes back as
 * its name. */
int mpegSetPluginSongInfo(mpegID3Tag *v1, struct guID3Header *v2, long *v2_size,
                          const struct guSongInfoV2 *info);
int mpegGetPluginSongInfo(const mpegID3Tag *v1, struct guID3Header *v2, long v2_size,
                          struct guSongInfoV2 *info);

#ifdef __cplusplus
}
#endif

#endif
