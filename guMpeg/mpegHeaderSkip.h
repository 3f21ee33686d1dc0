/* Headers and tags that are no MPEG audio: a leading RIFF header up to its
 * "data" chunk or ID3v2 tag the tag reader could not take, and an APE tag
 * at the end. */
#ifndef MPEGHEADERSKIP_H
#define MPEGHEADERSKIP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of such a header at the start of buf (len bytes), 0 when there is
 * none or it does not lie within the buffer. */
long mpegGetUnsupportedHeaderSize(const char *buf, long len);
/* The size field of the "data" chunk of a RIFF header at the start of buf,
 * -1 when there is none within the buffer. */
long mpegGetRiffDataSize(const char *buf, long len);
/* Bytes of the APE tag whose 32-byte footer is at buf (len bytes): its
 * items, footer and, when the footer says it has one, header; 0 when buf
 * holds no APE footer. */
long mpegGetApeTagSize(const char *buf, long len);

#ifdef __cplusplus
}
#endif

#endif
