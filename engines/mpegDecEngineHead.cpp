// Frame-header parsing of the decoding engine: sync search at even offsets,
// the coded fields, frame bytes and bit rate.
#include "mpegDecEngine.h"
#include "mpegDecEngineCore.h"

#include <climits>

namespace {

// kbit/s by [MPEG-1][layer code][index]; index 0 (free format) and 15 are invalid.
const int kBitRates[2][4][16] = {
    {   // MPEG-2 and MPEG-2.5
        {0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    },
    {   // MPEG-1
        {0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    },
};

// Indexed by the header's two-bit rate field at MPEG-1 speed; nativeRate derives the lower
// versions by division, and the fourth code is reserved.
const long kRates[3] = {44100, 48000, 32000};

}  // namespace

namespace guengine {

// The sync == 2 test comes first because MPEG-2.5 carries id 0 as MPEG-2 does. Index 0 thus gives
// 44100, 22050 or 11025 Hz. An index outside the table gives 0, so a caller that divides by the
// result must rule that out beforehand.
long nativeRate(const mpegAudioHead *head)
{
    if (head->sr_index < 0 || head->sr_index > 2) return 0;
    long rate = kRates[head->sr_index];
    if (head->sync == 2) return rate / 4;
    return head->id ? rate : rate / 2;
}

// The option field holds the header's layer code, which runs backwards: 3 is Layer I, 2 is Layer
// II, 1 is Layer III. Only Layer III halves its frame below MPEG-1.
int samplesPerFrame(const mpegAudioHead *head)
{
    if (head->option == 3) return 384;
    if (head->option == 1 && !(head->sync == 1 && head->id == 1)) return 576;
    return 1152;
}

bool validHead(const mpegAudioHead *head)
{
    if (head == nullptr) return false;
    if (head->sync != 1 && head->sync != 2) return false;
    if (head->id != 0 && head->id != 1) return false;
    if (head->sync == 2 && head->id == 1) return false;
    if (head->option < 1 || head->option > 3) return false;
    if (head->sr_index < 0 || head->sr_index > 2) return false;
    // Index 0 (free format) has no table entry to compute a length from, and 15 is forbidden.
    if (head->br_index < 1 || head->br_index > 14) return false;
    return head->mode >= 0 && head->mode <= 3;
}

FrameCheck checkFrame(const mpegAudioHead *setup, const unsigned char *in, long nin, long *len)
{
    mpegAudioHead head;
    // Fewer than four bytes also end up as Bad, since head_info2 cannot read a header from them.
    const int framebytes = head_info2(in, nin, &head, nullptr);
    if (framebytes <= 0) return FrameCheck::Bad;
    const long length = head_frame_length(&head, framebytes);
    *len = length;
    // Tested before the stream comparison, so a cut-off frame of another stream counts as Short.
    if (length > nin) return FrameCheck::Short;
    if (!head_same_stream(setup, &head)) return FrameCheck::Foreign;
    return (setup->mode == 3) == (head.mode == 3) ? FrameCheck::Ok : FrameCheck::OtherChannels;
}

}  // namespace guengine

extern "C" long head_frame_length(const mpegAudioHead *head, int framebytes)
{
    if (head == nullptr || framebytes <= 0) return 0;
    if (!head->pad) return framebytes;
    return framebytes + (head->option == 3 ? 4 : 1);
}

extern "C" int head_same_stream(const mpegAudioHead *a, const mpegAudioHead *b)
{
    if (a == nullptr || b == nullptr) return 0;
    // Bit rate, padding and channel mode are left out, so frames of a variable-rate stream still
    // match.
    return a->sync == b->sync && a->id == b->id && a->option == b->option &&
           a->sr_index == b->sr_index;
}

// Returns the frame's bytes without padding, or 0 for an unusable header. The fields are filled in
// before the later checks, so head may be overwritten even when 0 comes back; bit_rate is written
// only on success.
extern "C" int head_info2(const unsigned char *frame, long n, mpegAudioHead *head, int *bit_rate)
{
    if (frame == nullptr || head == nullptr || n < 4) return 0;
    if (frame[0] != 0xFF || frame[1] < 0xE0) return 0;
    const int b1 = frame[1], b2 = frame[2], b3 = frame[3];
    head->sync = (b1 & 0x10) ? 1 : 2;
    head->id = (b1 >> 3) & 1;
    head->option = (b1 >> 1) & 3;
    head->prot = b1 & 1;
    head->br_index = b2 >> 4;
    head->sr_index = (b2 >> 2) & 3;
    head->pad = (b2 >> 1) & 1;
    head->private_bit = b2 & 1;
    head->mode = b3 >> 6;
    head->mode_ext = (b3 >> 4) & 3;
    head->copyright = (b3 >> 3) & 1;
    head->original = (b3 >> 2) & 1;
    head->emphasis = b3 & 3;
    // 0xFFE with the MPEG-1 bit is the reserved version code.
    if (head->sync == 2 && head->id == 1) return 0;
    // This also keeps nativeRate from returning 0, which the divisions below rely on.
    if (head->option == 0 || head->sr_index == 3) return 0;
    const int kbps = kBitRates[head->id][head->option][head->br_index];
    if (kbps <= 0) return 0;
    const long rate = guengine::nativeRate(head);
    const long bps = kbps * 1000L;
    if (bit_rate != nullptr) *bit_rate = (int)bps;
    if (head->option == 3) return (int)(12 * bps / rate * 4);
    if (head->option == 1 && head->id == 0) return (int)(72 * bps / rate);
    // 144 is 1152 samples over 8 bits: 128 kbit/s at 44100 Hz gives 417 bytes.
    return (int)(144 * bps / rate);
}

// The rule reads the sync, version, layer, rate, bit-rate index and
// padding bits of a header and nothing else; the same-stream check reads
// a subset of them.  Every word that agrees with the stream in all but the
// bit-rate index and padding bit is therefore decided by those two alone.
extern "C" void head_stream_lengths(const mpegAudioHead *stream, mpegStreamLengths *table)
{
    if (table == nullptr) return;
    *table = mpegStreamLengths{};
    // The mask is for the four header bytes read as a big-endian word; it leaves out the
    // protection bit, so frames with and without CRC share a key.
    table->key_mask = 0xFFFE0C00UL;
    if (stream == nullptr) return;
    const unsigned b1 = 0xE0u | (stream->sync == 1 ? 0x10u : 0u) | ((unsigned)(stream->id & 1) << 3) |
                        ((unsigned)(stream->option & 3) << 1);
    const unsigned b2 = (unsigned)(stream->sr_index & 3) << 2;
    // MPEG-1 Layer III at 44100 Hz gives 0xFFFA0000; its length[0][9] becomes 417 and length[1][9]
    // 418.
    table->key = (0xFFUL << 24) | ((unsigned long)b1 << 16) | ((unsigned long)b2 << 8);
    for (int pad = 0; pad < 2; pad++) {
        for (int index = 0; index < 16; index++) {
            const unsigned char bytes[4] = {0xFF, (unsigned char)b1,
                                            (unsigned char)(b2 | (unsigned)index << 4 | (unsigned)pad << 1), 0};
            mpegAudioHead head;
            const long length = head_frame_length(&head, head_info2(bytes, 4, &head, nullptr));
            // The fields were masked to fit the header bits, so an out-of-range stream value could
            // turn into a different valid header; the comparison leaves such entries at 0.
            if (length > 0 && head_same_stream(stream, &head)) table->length[pad][index] = length;
        }
    }
}

extern "C" int head_info3(const unsigned char *buf, long n, mpegAudioHead *head, int *bit_rate,
                          int *search_forward)
{
    if (buf == nullptr || head == nullptr) return 0;
    for (long i = 0; n - i >= 2 && i <= INT_MAX; i += 2) {
        if (buf[i] != 0xFF || buf[i + 1] < 0xE0) continue;
        // Set as soon as a sync is found, even if the header then proves invalid; without a sync
        // it stays untouched.
        if (search_forward != nullptr) *search_forward = (int)i;
        // The first sync decides: a 0 from head_info2 is returned as it is, and the search does
        // not go on.
        return head_info2(buf + i, n - i, head, bit_rate);
    }
    return 0;
}
