// MPEG audio decoder wrapper: decoder options, engine selection, the first
// frame search, the Xing VBR header and frame-by-frame decoding and skipping.
#include "mpegDecode.h"

#include "guBase.h"

#include <cstring>

extern "C" {

/* The integer entry shares the floating-point decoder; nothing selects it. */
const mpeg_audio_entry mpeg_audio_table[4] = {
    {audio_decode_init, audio_decode_info, audio_decode, audio_decode_skip},
    {audio_decode8_init, audio_decode8_info, audio_decode8, audio_decode8_skip},
    {audio_decode_init, audio_decode_info, audio_decode, audio_decode_skip},
    {audio_decode8_init, audio_decode8_info, audio_decode8, audio_decode8_skip},
};
// One engine choice serves the whole process, not one decoder. It stays null until selectEngine
// first runs, so the functions that can be called earlier test it before use, and a later
// mpegDecodeHeader on another decoder changes it for both.
const mpeg_audio_entry *mpeg_audio = nullptr;
// Shared storage as well: decoder->toc points here, so the next Xing header with a table
// overwrites what an earlier decoder's toc shows.
unsigned char xing_toc[100];

}  // extern "C"

namespace {

// Indexed by the header's two-bit rate field; the fourth entry keeps the reserved index 3 inside
// the array.
const long kXingSampRates[4] = {44100, 48000, 32000, 99999};

// Each byte is widened to unsigned long before shifting, so a first byte of 0x80 or more does not
// shift into the sign bit of an int. Bytes 00 00 01 02 give 258.
long readBE32(const unsigned char *p)
{
    return (long)(((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) |
                  ((unsigned long)p[2] << 8) | (unsigned long)p[3]);
}

// Run before each parse so that a stream without a Xing header shows nothing of the one before. A
// cleared scale is 0, whereas a header that was read but carries no scale leaves -1.
void clearXing(mpegDecoder *decoder)
{
    decoder->xhead_flag = 0;
    decoder->xing_mpeg1 = 0;
    decoder->xing_samp_rate = 0;
    decoder->xing_flags = 0;
    decoder->xing_frames = 0;
    decoder->xing_bytes = 0;
    decoder->xing_vbr_scale = 0;
    decoder->toc = nullptr;
}

// The Xing header's bytes from the tag on, as its flags call for.
long xingLength(long flags)
{
    // The 8 bytes are the tag and the flags word. Flags 0x1 give 12 bytes in all, flags 0xF give 8
    // + 4 + 4 + 100 + 4 = 120.
    return 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x2) ? 4 : 0) + ((flags & 0x4) ? 100 : 0) +
           ((flags & 0x8) ? 4 : 0);
}

// frame: the first frame's start, avail bytes of the buffer from there on.
void readXing(mpegDecoder *decoder, const unsigned char *frame, long avail)
{
    // Clearing comes first, so each early return below leaves xhead_flag at 0 and toc null. The
    // next line reads frame[1] to frame[3] before avail is tested, so the caller must pass a frame
    // with its four header bytes present.
    clearXing(decoder);
    const int b1 = frame[1], b2 = frame[2], b3 = frame[3];
    const int mpeg1 = (b1 >> 3) & 1;
    const bool single = (b3 >> 6) == 3;
    // The tag sits behind the 4 header bytes and the Layer III side information: 32 bytes for
    // MPEG-1 with two channels (36), 17 for MPEG-1 mono or MPEG-2 with two channels (21), 9 for
    // MPEG-2 mono (13).
    const long offset = mpeg1 ? (single ? 21 : 36) : (single ? 13 : 21);
    // The length test must stay in front of memcmp, which would otherwise read past the buffer
    // when the frame is cut short.
    if (avail - offset < 8 || std::memcmp(frame + offset, "Xing", 4) != 0) return;
    const unsigned char *p = frame + offset;
    const long flags = readBE32(p + 4);
    // A header not held in full counts as absent; no field is filled from a partial one.
    if (avail - offset < xingLength(flags)) return;
    decoder->xing_mpeg1 = mpeg1;
    // Lower-rate streams use the MPEG-1 table halved: index 1 gives 48000 with the MPEG-1 bit set
    // and 24000 without it.
    decoder->xing_samp_rate = (int)(kXingSampRates[(b2 >> 2) & 3] >> (mpeg1 ? 0 : 1));
    decoder->xing_flags = (int)flags;
    p += 8;
    // The optional fields follow in the order of their flag bits, and p moves on only past those
    // present, so these blocks cannot be reordered.
    if (flags & 0x1) {
        decoder->xing_frames = (int)readBE32(p);
        p += 4;
    }
    if (flags & 0x2) {
        decoder->xing_bytes = (int)readBE32(p);
        p += 4;
    }
    if (flags & 0x4) {
        std::memcpy(xing_toc, p, sizeof(xing_toc));
        p += 100;
        decoder->toc = xing_toc;
    }
    // Without the TOC flag xing_toc still holds an earlier stream's table,
    // which must not be taken for this stream's.
    decoder->xing_vbr_scale = -1;
    if (flags & 0x8) decoder->xing_vbr_scale = (int)readBE32(p);
    // Set last, once all fields are filled; maxFrameSize chooses its formula by this flag.
    decoder->xhead_flag = 1;
}

// The 8-bit switch belongs to the floating-point variant; letting it into
// the 8-kHz code would turn one output code into another.
void selectEngine(mpegDecoder *decoder)
{
    if (decoder->decode8_flag) {
        mpeg_audio = &mpeg_audio_table[decoder->integer_flag ? 3 : 1];
        // Bit 8 is masked off before the range test. A convert_code of 9 becomes 1, and with
        // decode8_code 2 the engine gets 2 * 4 + 1 = 9; a pair outside the known ranges becomes
        // -1.
        const int channel_code = decoder->convert_code & ~8;
        const bool known = decoder->decode8_code >= 1 && decoder->decode8_code <= 3 &&
                           channel_code >= 0 && channel_code <= 3;
        decoder->engine_convert = known ? decoder->decode8_code * 4 + channel_code : -1;
    } else {
        mpeg_audio = &mpeg_audio_table[decoder->integer_flag ? 2 : 0];
        decoder->engine_convert = decoder->convert_code;
    }
}

// The rate the stream is coded at, before any reduction. Index 0 gives 44100 for MPEG-1, 22050 for
// MPEG-2 and 11025 when sync is 2 (MPEG-2.5); the reserved index gives 0, which maxFrameSize has
// to catch before dividing.
long codedRate(const mpegAudioHead &h)
{
    static const long rates[3] = {44100, 48000, 32000};
    if (h.sr_index < 0 || h.sr_index > 2) return 0;
    if (h.sync == 2) return rates[h.sr_index] / 4;
    return h.id ? rates[h.sr_index] : rates[h.sr_index] / 2;
}

void fillHeader(const mpegDecoder *decoder, const mpegAudioInfo &info, mpegHeader *header)
{
    const mpegAudioHead &h = decoder->head;
    // Undoes the engine's reduction: an output rate of 11025 with reduction code 2 is shifted back
    // to 44100. The code must be the one given to decode_init, hence the setup_ copy and not the
    // current option.
    header->samp_rate = info.samprate << decoder->setup_reduction_code;
    // A halved or quartered 22050 or 11025 Hz is rounded down, so shifting it
    // back misses the coded rate the floating-point decoder ran at.
    if (!decoder->decode8_flag) header->samp_rate = codedRate(h);
    // 1 is MPEG-1, 0 is MPEG-2 and 2 is MPEG-2.5; maxFrameSize branches on these values.
    header->version = h.sync == 2 ? 2 : h.id;
    // Kept as coded in the header, which counts backwards: 1 is Layer III, 2 is Layer II, 3 is
    // Layer I.
    header->layer = h.option;
    header->prot = h.prot;
    header->pad = h.pad;
    header->private_bit = h.private_bit;
    header->mode = h.mode;
    header->mode_ext = h.mode_ext;
    header->copyright = h.copyright;
    header->original = h.original;
    header->emphasis = h.emphasis;
}

long maxFrameSize(const mpegDecoder *decoder, const mpegHeader *header, long framebytes)
{
    const long r = header->samp_rate;
    // Without a Xing header the first frame stands for the stream. The same path takes a rate of
    // 0, which would otherwise divide by zero below.
    if (!decoder->xhead_flag || r <= 0) {
        // The first frame's bytes with a padding slot.
        mpegAudioHead padded = decoder->head;
        // Set on a copy, so the header kept for restarts does not change; frames of one bit rate
        // differ by at most this slot.
        padded.pad = 1;
        return head_frame_length(&padded, (int)framebytes);
    }
    if (header->layer == 3) return (header->version == 1 ? 10752000 : 6144000) / r * 4 + 4;
    // MPEG-1 Layer III at 44100 Hz gives 92160000 / 44100 + 1 = 2090 bytes; the added 1 covers the
    // padding byte.
    if (header->version == 1) return (header->layer == 2 ? 110592000 : 92160000) / r + 1;
    if (header->version == 0) return 46080000 / r + 1;
    return 23040000 / r + 1;
}

}  // namespace

extern "C" mpegDecoder *mpegOpenDecoder(void)
{
    mpegDecoder *decoder = static_cast<mpegDecoder *>(xguMalloc((long)sizeof(mpegDecoder)));
    if (decoder == nullptr) return nullptr;
    // Zeroing matters beyond the defaults set below: flags, counters and the toc pointer all start
    // out empty.
    std::memset(decoder, 0, sizeof(*decoder));
    decoder->decode8_code = 1;
    decoder->freq_limit = 24000;
    decoder->setup_freq_limit = 24000;
    return decoder;
}

extern "C" int mpegCloseDecoder(mpegDecoder *decoder)
{
    if (decoder == nullptr) return 0;
    // The struct is the only thing released; toc points at the static table and must not be freed.
    _xguFree(decoder);
    return 1;
}

// Copies only the fields whose mask bit is set. Engine, conversion, reduction and frequency limit
// take effect at the next mpegDecodeHeader, but mpegGetDecodeInfo reads the 8-bit options
// directly, so set options before the header is decoded and leave them until the info is fetched.
extern "C" int mpegSetDecodeOption(mpegDecoder *decoder, const mpegDecodeOption *option)
{
    if (decoder == nullptr || option == nullptr) return 0;
    if (option->mask & GU_MPEG_DECODE8_FLAG_MASK) decoder->decode8_flag = option->decode8_flag;
    if (option->mask & GU_MPEG_DECODE8_CODE_MASK) decoder->decode8_code = option->decode8_code;
    if (option->mask & GU_MPEG_CONVERT_CODE_MASK) decoder->convert_code = option->convert_code;
    if (option->mask & GU_MPEG_REDUCTION_CODE_MASK)
        decoder->reduction_code = option->reduction_code;
    // A limit of zero or less is ignored and the old one kept, yet the call still returns 1.
    if ((option->mask & GU_MPEG_FREQ_LIMIT_MASK) && option->freq_limit > 0)
        decoder->freq_limit = option->freq_limit;
    return 1;
}

// Reports the options as last set, which can differ from those the running engine was started
// with.
extern "C" int mpegGetDecodeOption(mpegDecoder *decoder, mpegDecodeOption *option)
{
    if (decoder == nullptr || option == nullptr) return 0;
    option->mask = 0x3e;
    option->decode8_flag = decoder->decode8_flag;
    option->decode8_code = decoder->decode8_code;
    option->convert_code = decoder->convert_code;
    option->reduction_code = decoder->reduction_code;
    option->freq_limit = decoder->freq_limit;
    return 1;
}

// Looks for the first usable frame. On success it returns the frame size, *buf_offset is the
// frame's start and a non-negative *len is unchanged; on failure it returns 0 and *len becomes the
// number of bytes scanned, so a caller can drop those and keep the tail.
extern "C" int decodeHeaderMain(mpegAudioHead *head, const unsigned char *buf, long *len,
                                long *buf_offset, int *bit_rate)
{
    static const char *fn = "decodeHeaderMain";
    if (head == nullptr || buf == nullptr || len == nullptr || buf_offset == nullptr) return 0;
    if (*len < 0) *len = 0;
    long offset = 0;
    long frame_size = 0;
    do {
        *buf_offset = offset;
        // Reset for each attempt, since a value still negative afterwards means that no candidate
        // was found.
        int search_forward = -1;
        frame_size = head_info3(buf + offset, *len - offset, head, bit_rate, &search_forward);
        guDebug(10, fn, "frame_size = %ld, search_forward = %d\n", frame_size, search_forward);
        if (frame_size > 0) {
            *buf_offset += search_forward;
            guDebug(10, fn, "header found: buf_offset = %ld, frame_size = %ld, data_offset = %d\n",
                    *buf_offset, frame_size, search_forward);
            return (int)frame_size;
        }
        guDebug(10, fn, "buf_offset = %ld, frame_size = %ld is wrong\n", *buf_offset, frame_size);
        if (search_forward < 0) {
            offset = *len;  // no candidate sync left: all of it is scanned
            break;
        }
        // Steps past the two bytes of the rejected sync so the search always advances: a candidate
        // 10 bytes on moves offset from 0 to 12. Fewer than 4 remaining bytes cannot hold a
        // header, so the loop ends there.
        offset += search_forward + 2;
    } while (*len - offset >= 4);
    guDebug(10, fn, "cannot find header: buf_offset = %ld / %ld, frame_size = %ld\n", offset, *len,
            frame_size);
    *len = offset;
    return 0;
}

extern "C" int mpegDecodeHeader(mpegDecoder *decoder, mpegHeader *header, const unsigned char *buf,
                                long *len)
{
    static const char *fn = "mpegDecodeHeader";
    if (decoder == nullptr || header == nullptr || buf == nullptr || len == nullptr) return 0;
    // Must come before decode_init, which is called through the pointer chosen here with the
    // engine_convert computed here.
    selectEngine(decoder);
    mpegAudioHead head;
    long buf_offset = 0;
    int bit_rate = 0;
    // Parsed into a local head, so a failed search leaves the decoder's previous head and frame
    // size alone.
    const long frame_size = decodeHeaderMain(&head, buf, len, &buf_offset, &bit_rate);
    if (frame_size <= 0) {
        guDebug(10, fn, "cannot find header: buf_size = %ld\n", *len);
        return 0;
    }
    decoder->head = head;
    decoder->frame_size = frame_size;
    decoder->buf_offset = buf_offset;
    readXing(decoder, buf + buf_offset, *len - buf_offset);
    guDebug(10, fn, "decode->xhead_flag = %d\n", decoder->xhead_flag);

    header->bit_rate = bit_rate;
    guDebug(10, fn, "decode->frame_size = %ld, bit_rate = %d\n", decoder->frame_size, bit_rate);
    // Remembers what this start used, so mpegDecodeReset can repeat it even if the options change
    // in between.
    decoder->setup_reduction_code = decoder->reduction_code;
    decoder->setup_freq_limit = decoder->freq_limit;
    if (!mpeg_audio->decode_init(&decoder->head, (int)frame_size, decoder->reduction_code, 0,
                                 decoder->engine_convert, decoder->freq_limit)) {
        guDebug(10, fn, "mpeg_audio->decode_init failed\n");
        return 0;
    }
    guDebug(10, fn, "id = %d, option = %d, prot = %d, br_index = %d, sr_index = %d, pad = %d\n",
            head.id, head.option, head.prot, head.br_index, head.sr_index, head.pad);
    mpegAudioInfo info;
    mpeg_audio->decode_info(&info);
    guDebug(10, fn,
            "decode_info result: channels = %d, outvalues = %d, samprate = %ld, bits = %d, "
            "framebytes = %d, type = %d\n",
            info.channels, info.outvalues, info.samprate, info.bits, info.framebytes, info.type);
    fillHeader(decoder, info, header);
    return 1;
}

// Needs a successful mpegDecodeHeader on the same decoder first: the figures come from the shared
// engine's current state, and output_size is stored in the decoder as a side effect.
extern "C" int mpegGetDecodeInfo(mpegDecoder *decoder, const mpegHeader *header, mpegInfo *info)
{
    if (decoder == nullptr || header == nullptr || info == nullptr || mpeg_audio == nullptr)
        return 0;
    mpegAudioInfo ei;
    mpeg_audio->decode_info(&ei);
    info->num_channel = ei.channels;
    info->samp_bit = ei.bits;
    info->bit_rate = header->bit_rate;
    info->samp_rate = ei.samprate;
    info->max_frame_size = maxFrameSize(decoder, header, ei.framebytes);
    const bool one_byte = decoder->decode8_flag &&
                          (decoder->decode8_code == 2 || decoder->decode8_code == 3);
    // Codes 2 and 3 take one byte a value, the rest two: 2304 values need 4608 bytes as 16-bit
    // samples and 2304 as one-byte codes.
    info->max_output_size = (long)ei.outvalues * (one_byte ? 1 : 2);
    // What a frame really gives, so skipped frames count as decoded ones do
    // (8-bit output of the floating-point variant is one byte a value).
    decoder->output_size = (long)ei.outvalues * ei.bits / 8;
    info->data_offset = decoder->buf_offset;
    return 1;
}

extern "C" long mpegDecodeFrame(mpegDecoder *decoder, const mpegHeader *header,
                                const unsigned char *in, long *nin, void *out)
{
    (void)header;
    if (decoder == nullptr || in == nullptr || nin == nullptr || out == nullptr ||
        mpeg_audio == nullptr)
        return -1;
    // *nin goes in as the bytes available and comes back as the bytes consumed; out has to hold
    // the max_output_size that mpegGetDecodeInfo reports.
    const mpegAudioInOut result = mpeg_audio->decode(in, *nin, out);
    *nin = result.in_bytes;
    // A call that yields no output is not counted as a frame.
    if (result.out_bytes > 0) decoder->frame_count++;
    return result.out_bytes;
}

// Steps over one frame without decoding and returns the bytes it would have given. -1 means bad
// arguments or no sync at in; 0 means the frame could not be skipped.
extern "C" long mpegDecodeSkipFrame(mpegDecoder *decoder, const mpegHeader *header,
                                    const unsigned char *in, long *nin)
{
    static const char *fn = "mpegDecodeSkipFrame";
    (void)header;
    if (decoder == nullptr || in == nullptr || nin == nullptr) return -1;
    if (*nin < 2) {
        guDebug(10, fn, "cannot find sync bit: %ld bytes\n", *nin);
        return -1;
    }
    const int b0 = in[0], b1 = in[1] >> 4;
    guDebug(100, fn, "b0 = %x, b1 = %x\n", b0, b1);
    // 0xFFE as well: MPEG-2.5 frames are walked like the others.
    if (b0 != 0xFF || b1 < 0xE) {
        guDebug(10, fn, "cannot find sync bit: %x %x\n", b0, b1);
        return -1;
    }
    // Every frame by its own header, so variable bit rate streams without a
    // Xing header are walked frame by frame too; the stream's first header
    // stays in the decoder for restarts.
    mpegAudioHead head;
    int bit_rate = 0;
    const long size = head_info2(in, *nin, &head, &bit_rate);
    // size leaves out the padding slot and length includes it; stepping by size alone would lose
    // the next sync after a padded frame.
    const long length = head_frame_length(&head, (int)size);
    if (length <= 0) return 0;
    // With 300 bytes held of a 417-byte frame, *nin becomes 417 and the result is 0, so the caller
    // can fetch more and call again.
    if (length > *nin) {
        // As decoding does: a frame not held in full is refused, and *nin
        // tells the caller how many bytes it takes.
        guDebug(10, fn, "frame of %ld bytes runs past the %ld held\n", length, *nin);
        *nin = length;
        return 0;
    }
    *nin = length;
    const long output = mpegDecodeCountFrame(decoder);
    if (output < 0) return 0;
    guDebug(100, fn, "frame_size = %ld, output_size = %ld\n", size, output);
    guDebug(100, fn, "padding = %ld\n", length - size);
    guDebug(100, fn, "frame_count = %ld\n", decoder->frame_count);
    return output;
}

// Also serves callers that pass over a frame without having its bytes. Unlike mpegDecodeFrame it
// counts the frame whatever the engine reports.
extern "C" long mpegDecodeCountFrame(mpegDecoder *decoder)
{
    if (decoder == nullptr || mpeg_audio == nullptr) return -1;
    decoder->frame_count++;
    // The engine knows what the frame would have given.
    return mpeg_audio->skip();
}

// Restarts the engine from the stored first header without searching again, so mpegDecodeHeader
// must have succeeded before. It neither reselects the engine nor picks up newly set options, and
// the Xing fields stay as they are.
extern "C" int mpegDecodeReset(mpegDecoder *decoder)
{
    if (decoder == nullptr || mpeg_audio == nullptr) return 0;
    decoder->frame_count = 0;
    return mpeg_audio->decode_init(&decoder->head, (int)decoder->frame_size,
                                   decoder->setup_reduction_code, 0, decoder->engine_convert,
                                   decoder->setup_freq_limit) != 0;
}
