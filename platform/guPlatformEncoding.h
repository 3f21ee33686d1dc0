/* The platform's string-encoding service, on glibc iconv: character sets
 * named by IANA names, texts decoded into code points and encoded back.
 * Conversions are strict: a byte sequence that is not valid in its
 * character set, one cut at the end, or a character the target cannot
 * hold fails; nothing is transliterated, skipped or dropped. */
#ifndef GUPLATFORMENCODING_H
#define GUPLATFORMENCODING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Encoding numbers follow the platform string service the library was
 * first written for, so stored numbers keep their meaning. */
typedef uint32_t guPlatformEncoding;
#define GU_PLATFORM_ENCODING_INVALID 0xFFFFFFFFu
#define GU_PLATFORM_ENCODING_UTF8 0x08000100u

/* The number of an IANA character-set name or alias (case ignored), or
 * GU_PLATFORM_ENCODING_INVALID for NULL or a name the service lacks. */
guPlatformEncoding guPlatformEncodingFromIANAName(const char *name);
/* 1 when the service can convert texts of this encoding, else 0. */
int guPlatformIsKnownEncoding(guPlatformEncoding encoding);

/* A text decoded into code points. */
typedef struct guPlatformString guPlatformString;

/* Decodes the NUL-terminated text; NULL when the text is not valid in the
 * encoding (a cut sequence included), the encoding is unknown or memory
 * runs out. */
guPlatformString *guPlatformStringCreate(const char *text, guPlatformEncoding encoding);
void guPlatformStringRelease(guPlatformString *string);
/* The number of code points. */
long guPlatformStringLength(const guPlatformString *string);

/* A first buffer size in bytes (terminator excluded) for a text of length
 * code points in the encoding: right for most texts, never a promise;
 * -1 when the encoding is unknown or the size does not fit a long. */
long guPlatformEncodingSizeGuess(long length, guPlatformEncoding encoding);

#define GU_PLATFORM_ENCODED 1
#define GU_PLATFORM_UNREPRESENTABLE 0
#define GU_PLATFORM_NO_ROOM (-1)

/* Encodes string into buf, at most size bytes with the terminating NUL,
 * the shift back to the initial state of a stateful encoding included:
 * GU_PLATFORM_ENCODED, GU_PLATFORM_NO_ROOM when buf is too small (its
 * content is then undefined: call again with a larger buffer), or
 * GU_PLATFORM_UNREPRESENTABLE for a character the encoding cannot hold,
 * an unknown encoding or a failure of the converter. */
int guPlatformStringGetBytes(const guPlatformString *string, guPlatformEncoding encoding,
                             char *buf, long size);

#ifdef __cplusplus
}
#endif

#endif
