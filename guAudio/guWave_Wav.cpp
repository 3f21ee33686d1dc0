// RIFF/WAVE headers: the chunk walk to "fmt " and "data" and the format
// record in a strict and a lenient form, the canonical 44-byte header and
// the format-tag labels.
#include "guWave_Wav.h"

#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include "guBase.h"
#include "guWave_Wav_private.h"

namespace {

// Finds the sample data of a RIFF/WAVE stream and writes the plain header that goes before such
// data. Both public readers enter readWavHeader, which checks the RIFF and WAVE ids, searches for
// "fmt ", reads it, then searches on for "data" and returns the bytes counted so far. The stream
// position is the state these steps share: each one starts where the last stopped, so their order
// is fixed and each must consume its chunk to the end. The writer works out and checks all its
// numbers before it touches the stream. Failures give 0 or false, with the cause sent to guDebug
// in most cases.
struct FormatLabel {
    int tag;
    const char *label;
};

// Searched from the top in both directions, tag to label and label to tag, so tags and labels
// should each stay unique.
const FormatLabel gu_wav_format_labels[] = {
    {0, "Microsoft Official Unknown"},
    {1, "Microsoft PCM"},
    {2, "Microsoft ADPCM"},
    {3, "Microsoft IEEE FLOAT"},
    {6, "Microsoft A-law"},
    {7, "Microsoft U-law"},
    {16, "OKI ADPCM format."},
    {21, "Digistd format."},
    {22, "Digifix format."},
};

constexpr unsigned long kMax32 = 0xffffffffUL;
// 12 bytes of RIFF id, size and WAVE id, 8 of "fmt " header, 16 of format record and 8 of "data"
// header.
constexpr long kCanonicalHeaderSize = 44;
// cbSize, valid bits, channel mask and the sub-format GUID.
constexpr unsigned long kExtensionSize = 24;
// 40 bytes, the smallest "fmt " chunk that can hold a sub-format.
constexpr unsigned long kExtensibleFormatSize = 16 + kExtensionSize;

// The GUID of a standard sub-format past its leading 16-bit tag:
// tag-0000-0010-8000-00AA00389B71 as stored.
const unsigned char kBaseGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

using guwav::readULong;
using guwav::readWord;
using guwav::sameId;

// The rest of a chunk of size bytes of which done are read, and the pad
// byte that follows an odd size.
long discardChunkRest(FILE *fp, unsigned long size, unsigned long done)
{
    // The test keeps the unsigned subtraction from wrapping when done is past size. A chunk of 18
    // bytes with 16 read leaves 2 to skip; an unread chunk of 5 leaves 5 plus its pad byte, 6.
    unsigned long rest = size > done ? size - done : 0;
    return guFSkipByte((long)(rest + (size & 1)), fp);
}

// By the label table these are PCM, A-law and U-law. The strict reader and the writer share this
// test, so a tag added here is accepted by both.
bool isStrictTag(unsigned tag) { return tag == 1 || tag == 6 || tag == 7; }

// The result is always false, so a caller can report and fail in one statement. In
// readFormatRecord it turns into 0, the failure value there.
bool refuseTag(unsigned tag)
{
    guDebug(1, NULL, "%s format is not supported.\n", guGetWavFormatLabelFromTag((int)tag));
    return false;
}

// The format record; extensible lets the extensible tag past the strict
// check, for the caller to judge its sub-format.
long readFormatRecord(unsigned short *format_tag, unsigned short *channels,
                      unsigned long *samples_per_sec, unsigned long *avg_bytes_per_sec,
                      unsigned short *block_align, unsigned short *bits_per_sample, FILE *fp,
                      int read_bits, int strict, bool extensible)
{
    if (!readWord(format_tag, fp)) {
        guDebug(1, NULL, "wFormatTag not found\n");
        return 0;
    }
    guDebug(1, "readWaveFormatInfo", "wFormatTag = %d, BYTE_ORDER = %d, GU_WAV_NEED_SWAP = %d\n",
            *format_tag, 1234, GU_WAV_NEED_SWAP);
    // The extensible tag does not tell the real format, which stands in the extension behind this
    // record. Refusing it here would stop the strict reader before it could look there.
    bool deferred = extensible && *format_tag == GU_WAVE_FORMAT_EXTENSIBLE;
    if (strict && !deferred && !isStrictTag(*format_tag)) return refuseTag(*format_tag);
    if (!readWord(channels, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nChannels failed\n");
        return 0;
    }
    if (!readULong(samples_per_sec, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nSamplesPerSec failed\n");
        return 0;
    }
    if (!readULong(avg_bytes_per_sec, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nAvgBytesPerSec failed\n");
        return 0;
    }
    if (!readWord(block_align, fp)) {
        guDebug(50, "readWaveFormatInfo", "read nBlockAlign failed\n");
        return 0;
    }
    // Two bytes each for tag, channels and block align, and four each for sample rate and byte
    // rate. The bits field adds two more.
    long read_size = 14;
    // Without the bits field the width is worked out from the block: a block align of 4 over 2
    // channels gives 2 bytes a sample, so 16 bits.
    if (read_bits) {
        if (!readWord(bits_per_sample, fp)) {
            guDebug(50, "readWaveFormatInfo", "read wBitsPerSample failed\n");
            return 0;
        }
        read_size = 16;
    } else {
        // A header without channels cannot give bits per sample.
        if (*channels == 0) return 0;
        *bits_per_sample = (unsigned short)((unsigned short)(*block_align / *channels) * 8);
    }
    guDebug(50, "readWaveFormatInfo", "done: read_size = %ld\n", read_size);
    return read_size;
}

// The extension of an extensible "fmt " chunk: a standard sub-format is
// reported by its own tag.  Returns the bytes read, 0 when cut short.
long readExtension(guWavHeader *header, FILE *fp)
{
    unsigned char ext[kExtensionSize];
    size_t got = fread(ext, 1, sizeof(ext), fp);
    if (got < sizeof(ext)) return 0;
    // The GUID follows 2 bytes of cbSize, 2 of valid bits and 4 of channel mask.
    const unsigned char *guid = ext + 8;
    // Only a GUID with the standard tail carries a format tag in its first two bytes, low byte
    // first: 01 00 gives tag 1. With another tail the header keeps the extensible tag, which the
    // strict check in readFormatChunk then refuses.
    if (memcmp(guid + 2, kBaseGuidTail, sizeof(kBaseGuidTail)) == 0)
        header->wFormatTag = (unsigned short)(guid[0] | guid[1] << 8);
    return (long)got;
}

struct Passing {
    guwav::PassedChunk chunk;
    void *context;
};

// Reads chunk headers into id and size until one named name; every other
// chunk is shown to passing, then passed over (with its pad byte) and
// counted.
bool findChunk(char id[4], unsigned long *size, const char *name, FILE *fp, long *counter,
               const Passing &passing)
{
    for (;;) {
        // A chunk header cut short is no chunk: the file ends inside it.
        if (fread(id, 1, 4, fp) != 4 || !readULong(size, fp)) return false;
        *counter += 8;
        if (sameId(id, name)) return true;
        unsigned long done = passing.chunk != nullptr ? passing.chunk(id, *size, fp, passing.context) : 0;
        *counter += (long)done + discardChunkRest(fp, *size, done);
    }
}

bool readFormatChunk(guWavHeader *header, FILE *fp, int strict, long *counter)
{
    if (header->format_size < 16) {
        guDebug(1, NULL, "Fmt chunk is too short.\n");
        return false;
    }
    // Size alone does not make the chunk extensible, it only shows that there is room; the tag is
    // tested once the record is read.
    bool extensible = header->format_size >= kExtensibleFormatSize;
    if (readFormatRecord(&header->wFormatTag, &header->nChannels, &header->nSamplesPerSec,
                         &header->nAvgBytesPerSec, &header->nBlockAlign, &header->wBitsPerSample,
                         fp, 1, strict, extensible) == 0) {
        guDebug(10, "readWavHeader", "readWaveFormatInfo failed\n");
        return false;
    }
    *counter += 16;
    // counter runs from the start of the file, while done counts within this chunk and tells
    // discardChunkRest how much is left.
    unsigned long done = 16;
    // A long chunk with an ordinary tag does not enter here; its extra bytes are skipped below as
    // the chunk's rest.
    if (extensible && header->wFormatTag == GU_WAVE_FORMAT_EXTENSIBLE) {
        long got = readExtension(header, fp);
        if (got == 0) {
            guDebug(1, NULL, "Fmt chunk is too short.\n");
            return false;
        }
        *counter += got;
        done += (unsigned long)got;
        // The check put off in readFormatRecord is made here, on the tag taken from the
        // sub-format.
        if (strict && !isStrictTag(header->wFormatTag)) return refuseTag(header->wFormatTag);
    }
    *counter += discardChunkRest(fp, header->format_size, done);
    return true;
}

// data_size is a parameter of its own because the writer does not store its computed size in the
// header it passes.
void traceFormat(const char *funcname, const guWavHeader &h, unsigned long data_size, long size)
{
    guDebug(10, funcname, "%s format, %d channel, %ld samp/sec\n", guGetWavFormatLabel(h),
            h.nChannels, (long)h.nSamplesPerSec);
    guDebug(10, funcname, "%ld byte/sec, %d block align, %d bits/samp, %u data bytes\n",
            (long)h.nAvgBytesPerSec, h.nBlockAlign, h.wBitsPerSample, (unsigned)data_size);
    guDebug(10, funcname, "header size = %ld\n", size);
}

// The numbers of the canonical header, each within its field; false with
// a report when one is not.
struct HeaderNumbers {
    unsigned long block_align, byte_rate, data_bytes, riff_size;
};

bool headerNumbers(long length, const guWavHeader &h, HeaderNumbers *n)
{
    if (!isStrictTag(h.wFormatTag)) return refuseTag(h.wFormatTag);
    if (h.nSamplesPerSec == 0 || h.nSamplesPerSec > kMax32) {
        guDebug(1, NULL, "Invalid sampling frequency: %ld\n", (long)h.nSamplesPerSec);
        return false;
    }
    if (h.nChannels == 0) {
        guDebug(1, NULL, "Invalid number of channels: %d\n", h.nChannels);
        return false;
    }
    if (h.wBitsPerSample < 8) {
        guDebug(1, NULL, "Invalid bits/sample: %d\n", h.wBitsPerSample);
        return false;
    }
    n->block_align = (unsigned long)(h.wBitsPerSample / 8) * h.nChannels;
    if (n->block_align > 0xffffUL) {
        guDebug(1, NULL, "Invalid block align: %lu\n", n->block_align);
        return false;
    }
    if (length < 0 || (unsigned long)length > (kMax32 - 37) / n->block_align) {
        guDebug(1, NULL, "Too many frames for a WAV file: %ld\n", length);
        return false;
    }
    if (h.nSamplesPerSec > kMax32 / n->block_align) {
        guDebug(1, NULL, "Byte rate too large for a WAV file: %lu samp/sec\n", (unsigned long)h.nSamplesPerSec);
        return false;
    }
    n->byte_rate = h.nSamplesPerSec * n->block_align;
    n->data_bytes = (unsigned long)length * n->block_align;
    n->riff_size = n->data_bytes + 36;
    return true;
}

// Odd sample data is followed by a pad byte, which the RIFF size may only
// count where the file holds it: behind samples already written (a header
// rewritten at the end) it is there or is written now when the file ends
// with them.  A header written before its samples, or to a stream that is
// not a regular file, leaves it out, as nothing here writes it later.
bool padAfterSamples(FILE *fp, unsigned long data_bytes)
{
    if ((data_bytes & 1) == 0) return false;
    struct stat st;
    int fd = fileno(fp);
    if (fflush(fp) != 0 || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int64_t end = kCanonicalHeaderSize + (int64_t)data_bytes;
    if (st.st_size != end) return st.st_size > end;
    const char pad = 0;
    return guSeekFile64(fp, end, SEEK_SET) == 0 && fwrite(&pad, 1, 1, fp) == 1 && fflush(fp) == 0;
}

bool writeId(const char *id, FILE *fp) { return fwrite(id, 1, 4, fp) == 4; }
bool writeULong(unsigned long value, FILE *fp) { return guFWriteULONG(&value, 1, fp) == 1; }
bool writeWord(unsigned long value, FILE *fp)
{
    // The cast drops high bits without a word, so values must fit 16 bits; headerNumbers has made
    // sure of that for block_align.
    unsigned short v = (unsigned short)value;
    return guFWriteWORD(&v, 1, fp) == 1;
}

}  // namespace

extern "C" {

// Gives 0 only when the id is cut short, and then leaves *size alone. A failed size read does not
// change the result of 8, unlike in findChunk, which takes it as the end.
int guReadRiffFourCC(char id[4], unsigned long *size, FILE *fp)
{
    size_t nread = fread(id, 1, 4, fp);
    if (nread < 4) return 0;
    *size = 0;
    readULong(size, fp);
    guDebug(100, "guReadRiffFourCC", "fourcc = %c%c%c%c, size = %ld, read_size = %ld\n", id[0],
            id[1], id[2], id[3], (long)*size, (long)nread);
    return 8;
}

// An unlisted tag such as 4 gives "Unknown", not NULL, so the result can go straight to a %s. The
// text is static and must not be freed.
const char *guGetWavFormatLabelFromTag(int tag)
{
    for (const FormatLabel &entry : gu_wav_format_labels)
        if ((unsigned)entry.tag == (unsigned)tag) return entry.label;
    return "Unknown";
}

const char *guGetWavFormatLabel(guWavHeader header)
{
    return guGetWavFormatLabelFromTag(header.wFormatTag);
}

int guGetWavFormatTag(const char *label)
{
    // No label means PCM, tag 1. An unlisted label gives 0, which is also the tag of the first
    // table entry, so 0 alone does not tell the two apart.
    if (label == NULL || label[0] == '\0') return 1;
    for (const FormatLabel &entry : gu_wav_format_labels)
        if (guStrCaseCmp(entry.label, label) == 0) return entry.tag;
    return 0;
}

long readWaveFormatInfo(unsigned short *format_tag, unsigned short *channels,
                        unsigned long *samples_per_sec, unsigned long *avg_bytes_per_sec,
                        unsigned short *block_align, unsigned short *bits_per_sample, FILE *fp,
                        int read_bits, int strict)
{
    // Passing false for extensible means a strict call refuses the extensible tag at once, as this
    // function does not read an extension.
    return readFormatRecord(format_tag, channels, samples_per_sec, avg_bytes_per_sec, block_align,
                            bits_per_sample, fp, read_bits, strict, false);
}

long readWavHeader(guWavHeader *header, FILE *fp, int strict)
{
    return guwav::readWavHeaderPassing(header, fp, strict, nullptr, nullptr);
}

}  // extern "C"

long guwav::readWavHeaderPassing(guWavHeader *header, FILE *fp, int strict, PassedChunk passed, void *context)
{
    const Passing passing = {passed, context};
    if (header == NULL || fp == NULL) return 0;
    fseek(fp, 0, SEEK_SET);
    if (guReadRiffFourCC(header->riff_id, &header->riff_size, fp) == 0 ||
        !sameId(header->riff_id, "RIFF")) {
        guDebug(1, NULL, "Can't find RIFF chunk.\n");
        return 0;
    }
    if (fread(header->wave_id, 1, 4, fp) != 4 || !sameId(header->wave_id, "WAVE")) {
        guDebug(1, NULL, "Can't find WAVE chunk.\n");
        return 0;
    }
    long counter = 12;
    if (!findChunk(header->format_id, &header->format_size, "fmt ", fp, &counter, passing)) {
        guDebug(1, NULL, "Can't find fmt chunk\n");
        return 0;
    }
    if (!readFormatChunk(header, fp, strict, &counter)) return 0;
    if (!findChunk(header->data_id, &header->data_size, "data", fp, &counter, passing)) {
        guDebug(1, NULL, "Sorry, missing data chunk\n");
        return 0;
    }
    traceFormat("readWavHeader", *header, header->data_size, counter);
    return counter;
}

extern "C" {

long guReadWavHeader(guWavHeader *header, FILE *fp) { return readWavHeader(header, fp, 1); }

// Takes any format tag, so a caller must look at wFormatTag before decoding the samples.
long guParseWavHeader(guWavHeader *header, FILE *fp) { return readWavHeader(header, fp, 0); }

long guWriteWavHeader(long length, FILE *fp, guWavHeader header)
{
    HeaderNumbers n{};
    if (fp == NULL || !headerNumbers(length, header, &n)) return 0;
    if (padAfterSamples(fp, n.data_bytes)) n.riff_size++;
    fseek(fp, 0, SEEK_SET);
    bool ok = writeId("RIFF", fp) && writeULong(n.riff_size, fp) && writeId("WAVE", fp) &&
              writeId("fmt ", fp) && writeULong(16, fp) && writeWord(header.wFormatTag, fp) &&
              writeWord(header.nChannels, fp) && writeULong(header.nSamplesPerSec, fp) &&
              writeULong(n.byte_rate, fp) && writeWord(n.block_align, fp) &&
              writeWord(header.wBitsPerSample, fp) && writeId("data", fp) &&
              writeULong(n.data_bytes, fp);
    // Only a flush shows whether a buffered stream took the bytes.
    if (fflush(fp) != 0) ok = false;
    if (!ok) {
        guDebug(1, NULL, "Can't write WAV header.\n");
        return 0;
    }
    header.nAvgBytesPerSec = n.byte_rate;
    header.nBlockAlign = (unsigned short)n.block_align;
    traceFormat("guWriteWavHeader", header, n.data_bytes, kCanonicalHeaderSize);
    return kCanonicalHeaderSize;
}

int guIsWavFile(const char *path)
{
    if (path == NULL) return 0;
    FILE *fp = guOpenFile(path, "rb");
    if (fp == NULL) return 0;
    guWavHeader header;
    // The strict reader decides, so a well-formed WAV file with, say, ADPCM data (tag 2) gives 0.
    long offset = guReadWavHeader(&header, fp);
    guCloseFile(fp);
    int flag = offset > 0 ? 1 : 0;
    guDebug(20, "guIsWavFile", "%s: flag = %d\n", path, flag);
    return flag;
}

}  // extern "C"
