// The output plug-in's stream: the instance, open with the leading ID3v2
// tag, the write loop in blocks of four frames, and close with the last
// frames, the engine's flush and the trailing ID3v1 tag.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "encplug.h"
#include "encplugInstance.h"
#include "guBase.h"

namespace {

const long kFramesPerBlock = 4;
// The level of traces made for every frame or block while writing.
const int kFrameTrace = 100;
const uint32_t kFileTypeMPG3 = 0x4D504733;  // "MPG3"

guMpegOutputInstance *outputInstance(void *instance)
{
    return static_cast<guMpegOutputInstance *>(instance);
}

void presetHeader(mpegHeader *header)
{
    memset(header, 0, sizeof(*header));
    header->version = 1;
    header->layer = 1;
    header->prot = 1;
    header->bit_rate = 128000;
    header->samp_rate = 44100;
    header->original = 1;
}

void releaseBuffers(guMpegOutputInstance *p)
{
    _xguFree(p->i_buf);
    _xguFree(p->o_buf);
    p->i_buf = nullptr;
    p->o_buf = nullptr;
}

void releaseLongFilename(guMpegOutputInstance *p)
{
    _xguFree(p->long_filename);
    p->long_filename = nullptr;
}

// The field holds 255 characters; a longer path is kept whole beside it so
// that the file-information call at close still names the file written.
void holdFilename(guMpegOutputInstance *p, const char *filename)
{
    releaseLongFilename(p);
    size_t len = strlen(filename);
    if (len < sizeof(p->filename)) {
        memcpy(p->filename, filename, len + 1);
        return;
    }
    memcpy(p->filename, filename, sizeof(p->filename) - 1);
    p->filename[sizeof(p->filename) - 1] = '\0';
    p->long_filename = xguStrClone(filename);
}

const char *heldFilename(const guMpegOutputInstance *p)
{
    return p->long_filename != nullptr ? p->long_filename : p->filename;
}

// One write of encoded bytes.  A write that stores less than it was given
// loses frames; the stream remembers it so that close can say so.
long writeBytes(guMpegOutputInstance *p, const char *funcname, const char *bytes, long len)
{
    size_t nwrite = fwrite(bytes, 1, (size_t)len, p->fp);
    if ((long)nwrite != len) {
        p->write_failed = 1;
        guDebug(1, funcname, "Can't write %ld bytes: %ld written\n", len, (long)nwrite);
    }
    return (long)nwrite;
}

// 0 - x in 16-bit arithmetic, so -32768 stays -32768.
inline short negated(short x)
{
    return (short)(uint16_t)(0u - (uint16_t)x);
}

void copyNegated(short *dst, const unsigned char *src, long nvalues)
{
    for (long i = 0; i < nvalues; i++) {
        short x;
        memcpy(&x, src + 2 * i, sizeof(x));  // the host's buffer need not be aligned
        dst[i] = negated(x);
    }
}

// Encodes the len bytes at the front of i_buf frame by frame into o_buf;
// returns the output bytes and leaves the input bytes taken in *nencoded.
long encodeBuffer(guMpegOutputInstance *p, const char *funcname, long len, long max_frames,
                  long *nencoded)
{
    long i_offset = 0;
    long o_offset = 0;
    for (long i = 0; i < max_frames; i++) {
        long nin = p->nframe < len - i_offset ? p->nframe : len - i_offset;
        if (nin <= 0) break;
        guDebug(kFrameTrace, funcname, "i = %ld, pinstance->nframe = %ld, i_offset = %ld, nin = %ld\n", i,
                p->nframe, i_offset, nin);
        long nout = mpegEncodeFrame(p->encode, &p->header, p->i_buf + i_offset / 2, &nin,
                                    p->o_buf + o_offset);
        guDebug(kFrameTrace, funcname, "nin = %ld, nout = %ld, i_offset = %ld, o_offset = %ld\n", nin, nout,
                i_offset, o_offset);
        if (nout > 0) o_offset += nout;
        i_offset += nin;
    }
    *nencoded = i_offset;
    return o_offset;
}

// The tag keeps 148 for "unknown genre", but readers that know the
// extended genre list (mutagen, ffmpeg) take 148 for "Abstract"; in the
// file the unknown genre is 255, which every reader takes for none and
// which reads back here as 148.
int writeId3v1Tag(const guMpegOutputInstance *p)
{
    mpegID3Tag tag = p->id3_tag;
    if (tag.genre == MPEG_ID3_UNKNOWN_GENRE) tag.genre = 255;
    return mpegWriteID3Tag(&tag, p->fp);
}

int fileTypeOfHeader(const mpegHeader *header)
{
    if (header->version == 1) return 2 * header->layer - 2;
    if (header->version == 0) return 2 * header->layer - 1;
    return -1;
}

void headerFromSettings(guMpegOutputInstance *p)
{
    // Any kbit/s the "bit_rate" text gives, however large, stays in range
    // on its way to bit/s; the encoder then takes the nearest listed rate.
    const long kbps_limit = LONG_MAX / 1000;
    long kbps = p->bit_rate;
    if (kbps > kbps_limit) kbps = kbps_limit;
    if (kbps < -kbps_limit) kbps = -kbps_limit;
    p->header.bit_rate = kbps * 1000;
    p->header.copyright = p->copyright == 1 ? 1 : 0;
    p->header.original = p->copy == 1 ? 0 : 1;
    p->header.prot = p->crc == 1 ? 1 : 0;
    guDebug(1, "guOpenPluginMpeg", "bit_rate = %ld, copyright = %d, original = %d\n",
            p->header.bit_rate, p->header.copyright, p->header.original);
}

}  // namespace

extern "C" {

void *guInitPluginInstanceMpeg(void)
{
    mpegEncoder *encode = mpegOpenEncoder();
    if (encode == nullptr) {
        guDebug(1, "guInitPluginInstanceMpeg", "Can't open encoder.\n");
        return nullptr;
    }
    auto *p = static_cast<guMpegOutputInstance *>(xguMalloc((long)sizeof(guMpegOutputInstance)));
    if (p == nullptr) {
        mpegCloseEncoder(encode);
        return nullptr;
    }
    memset(p, 0, sizeof(*p));
    p->file_type = 0;
    mpegInitID3Tag(&p->id3_tag);
    guInitID3Header(&p->id3_header, 3, 0);
    p->bit_rate = 128;
    p->encode = encode;
    presetHeader(&p->header);
    // Nothing but 16-bit samples is ever taken, so say so before open too.
    p->info.samp_bit = 16;
    p->info.num_channel = 2;
    p->frames_per_block = kFramesPerBlock;
    return p;
}

int guFreePluginInstanceMpeg(void *instance)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr) return 1;
    if (p->fp != nullptr) {
        // The host skipped close: the file keeps what was written so far,
        // but neither its handle, the buffers nor the engine's state
        // outlive the instance.
        guDebug(1, "guFreePluginInstanceMpeg", "stream still open: %s\n", heldFilename(p));
        // Ending the engine's stream releases its state; its last frames
        // are dropped with the rest of the unfinished stream.
        if (p->o_buf != nullptr) mpegEncodeLastFrame(p->encode, &p->header, p->o_buf);
        guCloseFile(p->fp);
        p->fp = nullptr;
    }
    releaseBuffers(p);
    if (p->encode != nullptr) mpegCloseEncoder(p->encode);
    guFreeID3Header(&p->id3_header);
    releaseLongFilename(p);
    _xguFree(p);
    return 1;
}

int guOpenPluginMpeg(void *instance, const char *filename)
{
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr) return 0;
    if (filename == nullptr || filename[0] == '\0') {
        guDebug(1, "guOpenPluginMpeg", "no file name given\n");
        return -2;
    }
    if (p->fp != nullptr) {
        // Opening over an open stream would lose its file and its frames.
        guDebug(1, "guOpenPluginMpeg", "a stream is already open: %s\n", heldFilename(p));
        return 0;
    }
    guDebug(10, "guOpenPluginMpeg", "filename = %s\n", filename);
    p->fp = guOpenFile(filename, "wb");
    if (p->fp == nullptr) return -2;
    p->write_failed = 0;

    if (p->id3_header_size > 0 && guWriteID3Header(&p->id3_header, p->fp) <= 0) {
        p->write_failed = 1;
        guDebug(1, "guOpenPluginMpeg", "Can't write ID3v2 tag.\n");
    }

    holdFilename(p, filename);
    headerFromSettings(p);

    if (!mpegGetEncodeInfo(p->encode, &p->header, &p->info)) {
        guDebug(1, "guOpenPluginMpeg", "Can't get encode information.\n");
        guCloseFile(p->fp);
        p->fp = nullptr;
        return 0;
    }
    p->file_type = fileTypeOfHeader(&p->header);

    p->nframe = p->info.max_frame_size;
    p->i_buf_len = p->info.max_frame_size * p->frames_per_block;
    p->o_buf_len = p->frames_per_block * p->info.max_output_size;
    guDebug(1, "guOpenPluginMpeg", "pinstance->i_buf_len = %ld, pinstance->o_buf_len = %ld\n",
            p->i_buf_len, p->o_buf_len);
    releaseBuffers(p);
    p->i_buf = static_cast<short *>(xguMalloc(p->i_buf_len));
    p->o_buf = static_cast<char *>(xguMalloc(p->o_buf_len));
    if (p->i_buf == nullptr || p->o_buf == nullptr) {
        releaseBuffers(p);
        guCloseFile(p->fp);
        p->fp = nullptr;
        return 0;
    }
    p->r_offset = 0;
    p->current_pos = 0;
    return 1;
}

long guWritePluginMpeg(void *instance, const void *buf, long n)
{
    const char *fn = "guWritePluginMpeg";
    guMpegOutputInstance *p = outputInstance(instance);
    // Without an open stream there are no buffers to take the values.
    if (p == nullptr || p->fp == nullptr || p->i_buf == nullptr || p->o_buf == nullptr) {
        guDebug(1, fn, "no stream is open\n");
        return 0;
    }
    long value_bytes = p->info.samp_bit / 8;
    if (n <= 0 || buf == nullptr || value_bytes <= 0 || n > LONG_MAX / value_bytes) {
        if (n != 0) guDebug(1, fn, "bad arguments: buf = %p, n = %ld\n", buf, n);
        return 0;
    }
    long nsize = n * value_bytes;
    guDebug(kFrameTrace, fn, "nsize = %ld\n", nsize);
    const unsigned char *in = static_cast<const unsigned char *>(buf);
    long data_offset = 0;
    long nread = p->i_buf_len - p->r_offset;
    guDebug(kFrameTrace, fn, "nread = %ld, pinstance->r_offset = %ld, data_offset = %ld\n", nread,
            p->r_offset, data_offset);
    while (nread > 0 && nsize - data_offset >= nread) {
        short *first = p->i_buf + p->r_offset / 2;
        copyNegated(first, in + data_offset, nread / 2);
        if (p->current_pos <= 0 && *first == 0) *first = 1;
        p->r_offset = 0;

        long nencoded = 0;
        long nout = encodeBuffer(p, fn, p->i_buf_len, p->frames_per_block, &nencoded);
        if (nout > 0 && writeBytes(p, fn, p->o_buf, nout) == 0) {
            guDebug(1, fn, "block dropped: the file took none of its %ld bytes\n", nout);
            return n;
        }
        p->current_pos += (nencoded / 2) / p->info.num_channel;
        guDebug(kFrameTrace, fn, "pinstance->current_pos = %ld\n", p->current_pos);

        long left = p->i_buf_len - nencoded;
        if (left > 0) {
            memmove(p->i_buf, reinterpret_cast<char *>(p->i_buf) + nencoded, (size_t)left);
            p->r_offset = left;
        }
        data_offset += nread;
        nread = p->i_buf_len - p->r_offset;
        guDebug(kFrameTrace, fn, "nread = %ld, pinstance->r_offset = %ld, data_offset = %ld\n", nread,
                p->r_offset, data_offset);
    }
    long rest = nsize - data_offset;
    if (rest > 0 && rest <= p->i_buf_len - p->r_offset) {
        copyNegated(p->i_buf + p->r_offset / 2, in + data_offset, rest / 2);
        p->r_offset += rest;
    }
    return n;
}

int guClosePluginMpeg(void *instance)
{
    const char *fn = "guClosePluginMpeg";
    guMpegOutputInstance *p = outputInstance(instance);
    if (p == nullptr || p->fp == nullptr) return 1;
    guDebug(1, fn, "last frame: pinstance->r_offset = %ld\n", p->r_offset);
    if (p->r_offset > 0 && p->i_buf != nullptr && p->o_buf != nullptr) {
        long nencoded = 0;
        long nout = encodeBuffer(p, fn, p->r_offset, p->frames_per_block, &nencoded);
        if (nout > 0) writeBytes(p, fn, p->o_buf, nout);
        p->current_pos += (nencoded / 2) / p->info.num_channel;
        guDebug(1, fn, "pinstance->current_pos = %ld\n", p->current_pos);
        p->r_offset = 0;
    }
    if (p->o_buf != nullptr) {
        long nlast = mpegEncodeLastFrame(p->encode, &p->header, p->o_buf);
        if (nlast > 0) writeBytes(p, fn, p->o_buf, nlast);
    }
    if (mpegEncodeOutputLost(p->encode)) {
        p->write_failed = 1;
        guDebug(1, fn, "the encoder lost output: frames are missing\n");
    }
    if (p->id3_header_size <= 0 && !writeId3v1Tag(p)) {
        p->write_failed = 1;
        guDebug(1, fn, "Can't write ID3v1 tag.\n");
    }
    // Buffered bytes that cannot be flushed are frames lost as well.
    int flushed = fflush(p->fp) == 0;
    if (guCloseFile(p->fp) != 0 || !flushed) {
        p->write_failed = 1;
        guDebug(1, fn, "Can't finish writing the file.\n");
    }
    p->fp = nullptr;
    mpegEncodeTag(p->encode);
    releaseBuffers(p);
    p->current_pos = 0;
    p->r_offset = 0;
    p->i_buf_len = 0;
    p->o_buf_len = 0;
    guSetMacFileInfo(heldFilename(p), 0, kFileTypeMPG3);
    if (p->write_failed) {
        guDebug(1, fn, "frames were lost: a write of this stream failed\n");
        return 0;
    }
    return 1;
}

int guGetPluginStateMpeg(void *instance)
{
    guMpegOutputInstance *p = outputInstance(instance);
    return p != nullptr && p->current_pos > 0 ? 1 : 0;
}

long guGetPluginCurrentPositionMpeg(void *instance)
{
    guMpegOutputInstance *p = outputInstance(instance);
    return p != nullptr ? p->current_pos : 0;
}

// The encoder has nothing to stop or hold: the host decides when to write.
int guStopPluginMpeg(void *) { return 1; }
int guPausePluginMpeg(void *) { return 1; }
int guRestartPluginMpeg(void *) { return 1; }

}  // extern "C"
