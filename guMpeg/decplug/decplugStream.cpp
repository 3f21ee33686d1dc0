// The input plug-in's stream: instance creation and release, open with the
// tags and the first-frame search, block-wise reading and skipping, seek,
// stop, position and the total length.
#include <limits.h>
#include <string.h>

#include "decplug.h"
#include "decplugInstance.h"
#include "guBase.h"
#include "mpegDecEngine.h"
#include "mpegHeaderSkip.h"

namespace {

// ---------------------------------------------------------------------------
// Frame lengths from the four header bytes, measured by the engine's header
// parser.  The stream needs its own bounded look to tell a frame that runs
// past the bytes held (carried to the next block) from a bad one.

long paddingSlot(const mpegAudioHead &head) { return head.pad ? (head.option == 3 ? 4 : 1) : 0; }

// Bytes of the frame at p, padding included; 0 when p holds no header this
// look can measure (then the wrapper decides).
long frameLength(const unsigned char *p, long avail)
{
    mpegAudioHead head;
    long bytes = head_info2(p, avail, &head, nullptr);
    return bytes > 0 ? bytes + paddingSlot(head) : 0;
}

// The largest frame a stream of this frame's version, layer and rate can
// hold: the highest bit rate (index 14) with a padding slot.
long largestFrameLength(const unsigned char *p, long avail)
{
    if (avail < 4) return 0;
    const unsigned char top[4] = {p[0], p[1], (unsigned char)((p[2] & 0x0d) | 0xe2), p[3]};
    return frameLength(top, 4);
}

// Both headers valid and of one version, layer and sampling rate.
bool sameStreamHeaders(const unsigned char *a, const unsigned char *b, long b_avail)
{
    mpegAudioHead ha, hb;
    if (head_info2(a, 4, &ha, nullptr) <= 0 || head_info2(b, b_avail, &hb, nullptr) <= 0)
        return false;
    return ha.sync == hb.sync && ha.id == hb.id && ha.option == hb.option &&
           ha.sr_index == hb.sr_index;
}

// ---------------------------------------------------------------------------

guMpegInputInstance *asInstance(void *instance) { return static_cast<guMpegInputInstance *>(instance); }

long firstFrameOffset(const guMpegInputInstance *p) { return p->skip_header_len + p->info.data_offset; }

void rewindCounters(guMpegInputInstance *p)
{
    p->current_frame = 0;
    p->current_pos = 0;
    p->o_offset = 0;
    p->r_offset = 0;
    p->i_start = 0;
}

void releaseBuffers(guMpegInputInstance *p)
{
    if (p->i_buf != NULL) _xguFree(p->i_buf);
    if (p->o_buf != NULL) _xguFree(p->o_buf);
    p->i_buf = NULL;
    p->o_buf = NULL;
}

// The ID3v2 root without frames; frames a failed read left are released.
void clearID3v2(guMpegInputInstance *p)
{
    guFreeID3Header(&p->id3_header);
    guInitID3Header(&p->id3_header, 3, 0);
    p->id3_header_size = 0;
}

// The ID3v2 tag at the file's current position: its bytes, or 0 when the
// file does not begin with a tag the reader takes.
long readID3v2(guMpegInputInstance *p)
{
    p->id3_header_size = guReadID3Header(&p->id3_header, p->fp);
    if (p->id3_header_size <= 0) clearID3v2(p);
    return p->id3_header_size;
}

// A new file's song info must hold nothing of the previous file's tags.
void resetTags(guMpegInputInstance *p)
{
    mpegInitID3Tag(&p->id3_tag);
    clearID3v2(p);
}

// The C library's default stream buffer is one file-system block (4 KiB),
// so the total-length walk made one read call per 4 KiB of the file and the
// calls cost most of opening a long file.  64 KiB makes sixteen times fewer
// calls and still fits the second-level cache; larger buffers were slower.
void bufferStream(guMpegInputInstance *p)
{
    p->stream_buf = static_cast<char *>(xguMalloc(GU_MPEG_STREAM_BUFFER));
    if (p->stream_buf == NULL) return;
    if (setvbuf(p->fp, p->stream_buf, _IOFBF, GU_MPEG_STREAM_BUFFER) != 0) {
        guDebug(10, "guOpenPluginMpeg", "setvbuf failed: the default buffer stays\n");
        _xguFree(p->stream_buf);
        p->stream_buf = NULL;
    }
}

// The buffer is released only after the stream that uses it is closed.
void closeStreamFile(guMpegInputInstance *p)
{
    guCloseFile(p->fp);
    p->fp = NULL;
    if (p->stream_buf != NULL) _xguFree(p->stream_buf);
    p->stream_buf = NULL;
}

bool failOpen(guMpegInputInstance *p)
{
    closeStreamFile(p);
    return false;
}

// Fills the search window from the file's current position behind the
// `keep` bytes it already holds; returns the bytes the file gave.
long fillWindow(guMpegInputInstance *p, long keep)
{
    if (keep >= p->h_buf_len) return 0;
    return (long)fread(p->h_buf + keep, 1, (size_t)(p->h_buf_len - keep), p->fp);
}

// A tagger that puts a new tag in front of an old one leaves further ID3v2
// tags behind the first; their bytes (a picture above all) must not be
// searched for the first frame, so each is stepped over by its size.
// Returns the bytes the window holds after them, 0 when the file ends.
long stepOverFurtherTags(guMpegInputInstance *p, long nread)
{
    while (nread >= 10 && memcmp(p->h_buf, "ID3", 3) == 0) {
        long size = mpegGetUnsupportedHeaderSize(reinterpret_cast<const char *>(p->h_buf), nread);
        if (size <= 0) break;
        p->skip_header_len += size;
        if (guSeekFile(p->fp, p->skip_header_len, SEEK_SET) != 0) return 0;
        nread = fillWindow(p, 0);
        if (nread <= 0) guDebug(10, "guOpenPluginMpeg", "fread error: h_buf_len = %ld\n", p->h_buf_len);
    }
    return nread;
}

// Steps 3 and 4 of open: the ID3v2 tag or another leading header, then the
// first window.  Returns the bytes the window holds, 0 on failure.
long readFirstWindow(guMpegInputInstance *p)
{
    const char *fn = "guOpenPluginMpeg";
    guSeekFile(p->fp, 0, SEEK_SET);
    if (readID3v2(p) > 0) {
        // The window starts where the tag reader left the file: just after
        // the tag, whatever its frames held.
        long pos = guTellFile(p->fp);
        p->skip_header_len = pos > 0 ? pos : p->id3_header_size;
        guSeekFile(p->fp, p->skip_header_len, SEEK_SET);
        long nread = fillWindow(p, 0);
        if (nread <= 0) guDebug(10, fn, "fread error: h_buf_len = %ld\n", p->h_buf_len);
        return stepOverFurtherTags(p, nread);
    }
    p->skip_header_len = 0;
    guSeekFile(p->fp, 0, SEEK_SET);
    long nread = fillWindow(p, 0);
    if (nread <= 0) {
        guDebug(1, fn, "Can't read header.\n");
        return 0;
    }
    long skip_len = mpegGetUnsupportedHeaderSize(reinterpret_cast<const char *>(p->h_buf), nread);
    guDebug(10, fn, "skip_len = %ld\n", skip_len);
    if (skip_len <= 0) return nread;
    p->skip_header_len = skip_len;
    if (guSeekFile(p->fp, skip_len, SEEK_SET) != 0) return 0;
    long again = (long)fread(p->h_buf, 1, (size_t)nread, p->fp);
    if (again <= 0) guDebug(10, fn, "fread error: h_buf_len = %ld\n", p->h_buf_len);
    return stepOverFurtherTags(p, again);
}

// The decoder's search looks for syncs at even offsets of the bytes it is
// given, so a stream behind an odd count of junk bytes (a stray byte, a tag
// whose size is one short) has every frame at an odd offset: it would lose
// its first frame, or, when all its frames have even lengths, never be
// found.  The window is searched from its second byte too, and the earlier
// of the two frames is the stream's first.  Returns true when a frame was
// found (the decoder is set up for it and the window starts so that
// data_offset is its offset); else *scanned holds the bytes searched in both
// parities.
bool searchWindow(guMpegInputInstance *p, long *have, long *scanned)
{
    long even_len = *have;
    bool even = mpegDecodeHeader(p->decode, &p->header, p->h_buf, &even_len) != 0;
    long even_at = even ? p->decode->buf_offset : LONG_MAX;
    if (even && even_at == 0) return true;
    long odd_len = *have - 1;
    bool odd = *have > 4 && mpegDecodeHeader(p->decode, &p->header, p->h_buf + 1, &odd_len) != 0;
    if (odd && p->decode->buf_offset + 1 < even_at) {
        // The decoder stands as the odd search left it: the window moves
        // on by one byte so that its offsets are the frame's.
        memmove(p->h_buf, p->h_buf + 1, (size_t)(*have - 1));
        p->skip_header_len += 1;
        *have -= 1;
        return true;
    }
    if (even) {
        long len = *have;
        return mpegDecodeHeader(p->decode, &p->header, p->h_buf, &len) != 0;
    }
    // A refusal leaves the length as it was: all of it counts as scanned.
    if (even_len > *have) even_len = *have;
    if (*have <= 4 || odd_len + 1 > *have) odd_len = *have - 1;
    *scanned = even_len < odd_len + 1 ? even_len : odd_len + 1;
    return false;
}

// True when next (n bytes read from the file where the frame at first
// ends) may follow a stream's frame: a frame of the same version, layer and
// rate, a tag, zero fill, or the end of the file.
bool mayFollow(const unsigned char *first, const unsigned char *next, long n)
{
    if (n < 4) return true;
    if (frameLength(next, n) > 0 && frameLength(first, 4) > 0)
        return sameStreamHeaders(first, next, n);
    if (memcmp(next, "TAG", 3) == 0 || memcmp(next, "ID3", 3) == 0) return true;
    if (n >= 8 && memcmp(next, "APETAGEX", 8) == 0) return true;
    return next[0] == 0 && next[1] == 0 && next[2] == 0 && next[3] == 0;
}

// The decoder checks that a frame follows the one it found only within the
// window; a frame that ends beyond it (long frames, or one found near the
// window's end) is checked here against the file, so a lone sync in junk or
// in a stream the decoder refused is not taken for the first frame.
bool nextFrameFollows(guMpegInputInstance *p)
{
    long at = p->decode->buf_offset;
    long length = frameLength(p->h_buf + at, p->h_buf_len - at);
    if (length <= 0) return true;
    long resume = guTellFile(p->fp);
    // The frame's last byte too: a frame cut off by the end of the file is
    // no stream's first frame.
    unsigned char bytes[9];
    long n = 0;
    if (guSeekFile(p->fp, p->skip_header_len + at + length - 1, SEEK_SET) == 0)
        n = (long)fread(bytes, 1, sizeof(bytes), p->fp);
    guSeekFile(p->fp, resume, SEEK_SET);
    return n > 0 && mayFollow(p->h_buf + at, bytes + 1, n - 1);
}

// Step 5 of open: slides the window over the file until the decoder finds
// the first frame.
bool searchFirstFrame(guMpegInputInstance *p, long have)
{
    const char *fn = "guOpenPluginMpeg";
    for (;;) {
        long scanned = 0;
        bool rejected = false;
        if (searchWindow(p, &have, &scanned)) {
            if (nextFrameFollows(p)) return true;
            guDebug(10, fn, "false sync at %ld: the next frame does not follow\n",
                    p->skip_header_len + p->decode->buf_offset);
            scanned = p->decode->buf_offset + 1;
            rejected = true;
        }
        // Nothing may keep the window from moving on.
        if (scanned <= 0 && have >= p->h_buf_len) scanned = have;
        if (scanned < 0) scanned = 0;
        long copy_len = have - scanned;
        guDebug(1, fn, "Can't decode header: h_buf_len = %ld / %ld, copy_len = %ld\n", scanned,
                p->h_buf_len, copy_len);
        memmove(p->h_buf, p->h_buf + scanned, (size_t)copy_len);
        p->skip_header_len += scanned;
        long nread = fillWindow(p, copy_len);
        // Behind a false sync the window's rest is still to be searched,
        // also when the file has no more bytes.
        if (nread <= 0 && !(rejected && copy_len >= 4)) {
            guDebug(10, fn, "fread error: h_buf_len = %ld\n", p->h_buf_len);
            return false;
        }
        have = copy_len + (nread > 0 ? nread : 0);
    }
}

long skipOutputSize(guMpegInputInstance *p)
{
    // The decoder counts two bytes per value in max_output_size except for
    // the 8-kHz variant's 8-bit codes; a skipped frame stands for what a
    // decoded one gives, at the stream's own width.
    mpegDecodeOption option;
    memset(&option, 0, sizeof(option));
    mpegGetDecodeOption(p->decode, &option);
    bool one_byte_counted = option.decode8_flag && (option.decode8_code == 2 || option.decode8_code == 3);
    if (p->info.samp_bit == 8 && !one_byte_counted) return p->info.max_output_size / 2;
    return p->info.max_output_size;
}

// Step 7 of open.
void allocateBuffers(guMpegInputInstance *p)
{
    p->nframe = p->info.max_frame_size;
    p->i_buf_len = p->info.max_frame_size * p->frames_per_block;
    p->o_buf_len = p->frames_per_block * p->info.max_output_size;
    guDebug(1, "guOpenPluginMpeg", "pinstance->i_buf_len = %ld, pinstance->o_buf_len = %ld\n",
            p->i_buf_len, p->o_buf_len);
    releaseBuffers(p);
    long off = p->info.data_offset;
    long largest = 0;
    if (off >= 0 && off < p->h_buf_len) largest = largestFrameLength(p->h_buf + off, p->h_buf_len - off);
    p->i_buf_size = p->i_buf_len;
    if (p->i_buf_size < largest * p->frames_per_block) p->i_buf_size = largest * p->frames_per_block;
    p->i_buf = static_cast<unsigned char *>(xguMalloc(p->i_buf_size + GU_MPEG_CARRY_ROOM));
    p->i_start = 0;
    p->o_buf = static_cast<unsigned char *>(xguMalloc(p->o_buf_len));
    p->skip_output_size = skipOutputSize(p);
    guDebug(1, "guOpenPluginMpeg", "alloc done\n");
}

// The bytes of the current block, the carried ones first.
unsigned char *blockStart(const guMpegInputInstance *p) { return p->i_buf + p->i_start; }

// Keeps the unconsumed bytes of a block for the next one.  A block takes
// four frames but holds room for four of the largest, so most of it is
// carried: moving that to the front of i_buf after every block copied
// three times the file's bytes.  The carried bytes stay where they are
// until the room behind i_buf_size is used up.
void carryInput(guMpegInputInstance *p, long avail, long i_offset)
{
    p->r_offset = avail - i_offset;
    p->i_start = p->r_offset > 0 ? p->i_start + i_offset : 0;
}

long readBlockInput(guMpegInputInstance *p)
{
    if (p->r_offset >= p->i_buf_size) return 0;
    if (p->i_start > GU_MPEG_CARRY_ROOM) {
        memmove(p->i_buf, p->i_buf + p->i_start, (size_t)p->r_offset);
        p->i_start = 0;
    }
    // i_start + i_buf_size lies within the GU_MPEG_CARRY_ROOM + i_buf_size
    // bytes allocated.
    return (long)fread(blockStart(p) + p->r_offset, 1, (size_t)(p->i_buf_size - p->r_offset), p->fp);
}

// True when the frame at the block's offset is whole within the bytes
// left; one that runs past them waits for the next block.
// No MPEG audio frame is longer: MPEG-2.5 Layer II at 160 kbit/s and 8 kHz
// with its padding slot.
constexpr long kLongestFrame = 144 * 160000 / 8000 + 1;

bool frameFits(const unsigned char *at, long left)
{
    // Most steps have more bytes left than any frame can take; looking at
    // the header then cost a tenth of the total-length walk.
    if (left >= kLongestFrame) return true;
    long length = frameLength(at, left);
    return length <= left;
}

// The total-length scan: walks the frames by their headers without
// decoding.  The first frame is not counted, as it gives no output.
void scanTotalLength(guMpegInputInstance *p)
{
    const char *fn = "guGetPluginTotalLengthMpeg";
    guDebug(1, fn, "data_offset = %ld, skip_header_len = %ld\n", p->info.data_offset,
            p->skip_header_len);
    guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
    guDebug(1, fn, "fseek done\n");
    rewindCounters(p);
    for (;;) {
        long nread = readBlockInput(p);
        if (nread <= 0 && p->r_offset <= 0) break;
        guDebug(1, fn, "nread = %ld, pinstance->r_offset = %ld\n", nread, p->r_offset);
        long avail = p->r_offset + nread;
        long i_offset = 0, block = 0, frames = 0;
        bool stop = false;
        for (long i = 0; i < p->frames_per_block; i++) {
            long left = avail - i_offset;
            if (left <= 0) break;
            guDebug(1, fn, "i = %ld, nin = %ld\n", i, left < p->nframe ? left : p->nframe);
            if (!frameFits(blockStart(p) + i_offset, left)) break;
            long nin = left;
            long result = mpegDecodeSkipFrame(p->decode, &p->header, blockStart(p) + i_offset, &nin);
            if (result <= 0 || nin <= 0 || nin > left) {
                stop = true;
                break;
            }
            guDebug(1, fn, "after mpegDecodeSkipFrame: nin = %ld\n", nin);
            i_offset += nin;
            if (p->current_frame > 0) block += p->skip_output_size;
            p->current_frame++;
            frames++;
        }
        p->current_pos += block;
        guDebug(1, fn, "i_offset = %ld, pinstance->current_pos = %ld, pinstance->current_frame = %ld\n",
                i_offset, p->current_pos, p->current_frame);
        carryInput(p, avail, i_offset);
        // A block that takes no frame holds only a frame cut off by the end
        // of the file.
        if (stop || frames == 0) break;
    }
    long bytes_per_frame = (long)p->info.num_channel * (p->info.samp_bit / 8);
    p->total_length = bytes_per_frame > 0 ? p->current_pos / bytes_per_frame : 0;
    guDebug(1, fn, "pinstance->total_length = %ld\n", p->total_length);
    rewindCounters(p);
    mpegDecodeReset(p->decode);
}

bool openStream(guMpegInputInstance *p)
{
    const char *fn = "guOpenPluginMpeg";
    mpegReadID3Tag(&p->id3_tag, p->fp);
    long have = readFirstWindow(p);
    if (have <= 0 || !searchFirstFrame(p, have)) return failOpen(p);
    guDebug(10, fn, "header found\n");
    if (!mpegGetDecodeInfo(p->decode, &p->header, &p->info)) {
        guDebug(1, fn, "Can't get decode information.\n");
        return failOpen(p);
    }
    guDebug(1, fn, "data_offset = %ld, max_frame_size = %ld, max_output_size = %ld\n",
            p->info.data_offset, p->info.max_frame_size, p->info.max_output_size);
    if (p->info.max_frame_size <= 0 || p->info.max_output_size <= 0 || p->info.num_channel <= 0 ||
        p->info.samp_bit < 8) {
        guDebug(1, fn, "Can't get decode information.\n");
        return failOpen(p);
    }
    allocateBuffers(p);
    scanTotalLength(p);
    guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
    rewindCounters(p);
    guDebug(10, fn, "done\n");
    return true;
}

// ---------------------------------------------------------------------------
// Reading and skipping.

struct ReadCall {
    unsigned char *out;  // NULL when skipping
    long want;           // bytes asked for
    long delivered;      // bytes handed over or passed over
    bool skip;
    bool reset_pending;  // a skipping call resets the engine before it first decodes
};

void deliver(guMpegInputInstance *p, ReadCall *call, long bytes)
{
    if (call->out != NULL) memcpy(call->out + call->delivered, p->o_buf, (size_t)bytes);
    call->delivered += bytes;
    p->o_offset -= bytes;
    if (p->o_offset > 0) memmove(p->o_buf, p->o_buf + bytes, (size_t)p->o_offset);
}

// A seek decodes, rather than skips, the frames within this many output
// bytes of its target, so the engine's state (the Layer III bit reservoir,
// the filter bank's overlap) is whole again when the target is reached.
// 96 x max_frame_size alone is too short for a stream whose first frame is
// small: a reservoir of 255 bytes spans about 24 of the smallest MPEG-2
// frames, so never fewer than 32 frames are decoded.
constexpr long kDecodeAheadFrames = 32;

long decodeAheadBytes(const guMpegInputInstance *p)
{
    long by_size = 96 * p->info.max_frame_size;
    long by_frames = kDecodeAheadFrames * p->skip_output_size;
    return by_size > by_frames ? by_size : by_frames;
}

// One frame step of a block; returns the step's result (0 or less ends
// the block) and the input bytes and output bytes it took and gave.
long frameStep(guMpegInputInstance *p, ReadCall *call, long delivered_before, long i_offset,
               long left, long out_offset, long *nin, long *nout)
{
    *nin = left;
    if (call->skip && delivered_before + decodeAheadBytes(p) <= call->want) {
        long result = mpegDecodeSkipFrame(p->decode, &p->header, blockStart(p) + i_offset, nin);
        if (result <= 0) return result;
        *nout = p->skip_output_size;
        memset(p->o_buf + out_offset, 0, (size_t)*nout);
        return result;
    }
    if (call->reset_pending) {
        mpegDecodeReset(p->decode);
        call->reset_pending = false;
    }
    long result = mpegDecodeFrame(p->decode, &p->header, blockStart(p) + i_offset, nin, p->o_buf + out_offset);
    if (result <= 0) return result;
    *nout = result < p->info.max_output_size ? result : p->info.max_output_size;
    return result;
}

// Decodes or skips one block of up to frames_per_block frames.  Returns
// false when no further block should follow in this call.
bool readBlock(guMpegInputInstance *p, ReadCall *call, long nread)
{
    const char *fn = "readPlugin";
    guDebug(1, fn, "nread = %ld, pinstance->r_offset = %ld\n", nread, p->r_offset);
    long avail = p->r_offset + nread;
    long i_offset = 0, frames = 0, last_result = 1;
    long delivered_before = call->delivered;
    p->o_offset = 0;
    for (long i = 0; i < p->frames_per_block; i++) {
        long left = avail - i_offset;
        if (left <= 0) break;
        guDebug(1, fn, "i = %ld, pinstance->nframe = %ld, i_offset = %ld, nin = %ld\n", i,
                p->nframe, i_offset, left < p->nframe ? left : p->nframe);
        if (!frameFits(blockStart(p) + i_offset, left)) break;
        long nin = 0, nout = 0;
        last_result = frameStep(p, call, delivered_before, i_offset, left, p->o_offset, &nin, &nout);
        if (last_result <= 0) break;
        if (nin <= 0 || nin > left) {
            last_result = 0;
            break;
        }
        guDebug(1, fn, "nin = %ld, nout = %ld\n", nin, nout);
        i_offset += nin;
        if (p->current_frame > 0) p->o_offset += nout;
        p->current_frame++;
        frames++;
    }
    carryInput(p, avail, i_offset);
    long missing = call->want - call->delivered;
    if (p->o_offset >= missing) {
        deliver(p, call, missing);
        return false;
    }
    deliver(p, call, p->o_offset);
    // No frame taken: what is left is cut off by the end of the file.
    return last_result > 0 && frames > 0;
}

long readPlugin(guMpegInputInstance *p, void *buf, long n, int skip)
{
    if (p->fp == NULL || p->i_buf == NULL || p->o_buf == NULL) return -1;
    if (n <= 0) return 0;
    long bps = p->info.samp_bit / 8;
    if (n > LONG_MAX / 2 / bps) n = LONG_MAX / 2 / bps;
    ReadCall call = {skip ? NULL : static_cast<unsigned char *>(buf), n * bps, 0, skip != 0, skip != 0};
    if (p->o_offset > 0 && call.want <= p->o_offset) {
        deliver(p, &call, call.want);
        p->current_pos += n / p->info.num_channel;
        return n;
    }
    if (p->o_offset > 0) deliver(p, &call, p->o_offset);
    for (;;) {
        long nread = readBlockInput(p);
        if (nread <= 0 && p->r_offset <= 0) break;
        if (!readBlock(p, &call, nread)) break;
    }
    p->current_pos += call.delivered / (bps * p->info.num_channel);
    return call.delivered / bps;
}

}  // namespace

extern "C" {

void *guInitPluginInstanceMpeg(void)
{
    mpegDecoder *decode = mpegOpenDecoder();
    if (decode == NULL) return NULL;
    auto *p = static_cast<guMpegInputInstance *>(xguMalloc((long)sizeof(guMpegInputInstance)));
    if (p == NULL) {
        mpegCloseDecoder(decode);
        return NULL;
    }
    memset(p, 0, sizeof(*p));
    p->file_type = 0;
    mpegInitID3Tag(&p->id3_tag);
    p->decode = decode;
    guInitID3Header(&p->id3_header, 3, 0);
    p->h_buf_len = GU_MPEG_SEARCH_WINDOW;
    p->frames_per_block = 4;
    return p;
}

int guFreePluginInstanceMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 1;
    // A host that frees without closing would otherwise lose the file and
    // the buffers for good: nothing else can reach them any more.
    guClosePluginMpeg(p);
    if (p->decode != NULL) mpegCloseDecoder(p->decode);
    guFreeID3Header(&p->id3_header);
    _xguFree(p);
    return 1;
}

int guOpenPluginMpeg(void *instance, const char *filename)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 0;
    if (filename == NULL || filename[0] == '\0') return -2;
    // A second open without close must not leak the first stream.
    guClosePluginMpeg(p);
    resetTags(p);
    p->skip_header_len = 0;
    p->fp = guOpenFile(filename, "rb");
    if (p->fp == NULL) return -2;
    guDebug(10, "guOpenPluginMpeg", "filename = %s\n", filename);
    if (p->fp == stdin) {
        // The tags at both ends and the length scan need a file that can
        // be positioned.
        guDebug(1, "guOpenPluginMpeg", "standard input cannot be positioned\n");
        failOpen(p);
        return 0;
    }
    bufferStream(p);
    return openStream(p) ? 1 : 0;
}

int guClosePluginMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL || p->fp == NULL) return 1;
    closeStreamFile(p);
    releaseBuffers(p);
    p->total_length = 0;
    p->current_frame = 0;
    p->current_pos = 0;
    p->o_buf_len = 0;
    p->i_buf_len = 0;
    p->i_buf_size = 0;
    p->o_offset = 0;
    p->r_offset = 0;
    p->i_start = 0;
    return 1;
}

long guReadPluginMpeg(void *instance, void *buf, long n)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return -1;
    if (p->fp != NULL && n > 0 && buf == NULL) return 0;
    return readPlugin(p, buf, n, 0);
}

int guSeekPluginMpeg(void *instance, long position)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL || p->fp == NULL || p->i_buf == NULL || position < 0) return 0;
    guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
    rewindCounters(p);
    if (position == 0) {
        mpegDecodeReset(p->decode);
        return 1;
    }
    long per_position = (long)p->info.num_channel * (p->info.samp_bit / 8);
    if (position > LONG_MAX / 2 / per_position) position = LONG_MAX / 2 / per_position;
    readPlugin(p, NULL, position * p->info.num_channel, 1);
    return 1;
}

int guStopPluginMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 1;
    if (p->fp != NULL) {
        guSeekFile(p->fp, firstFrameOffset(p), SEEK_SET);
        mpegDecodeReset(p->decode);
    }
    rewindCounters(p);
    return 1;
}

int guPausePluginMpeg(void *) { return 1; }
int guRestartPluginMpeg(void *) { return 1; }

int guGetPluginStateMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    return p != NULL && p->current_pos > 0 ? 1 : 0;
}

long guGetPluginCurrentPositionMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    return p != NULL ? p->current_pos : 0;
}

long guGetPluginTotalLengthMpeg(void *instance)
{
    guMpegInputInstance *p = asInstance(instance);
    if (p == NULL) return 0;
    // The scan ran at open.  A 0 it gave stays: scanning again would move
    // the file and reset the engine under a stream being read, and would
    // find the same frames.
    return p->total_length;
}

}  // extern "C"
