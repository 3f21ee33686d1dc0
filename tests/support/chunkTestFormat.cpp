// The tests' own chunk format for driving the chunk-tree framework.
#include "chunkTestFormat.h"

#include <stddef.h>
#include <string.h>

#include "guBase.h"

namespace tf {

// The callbacks below count into this one global record, so counts run on from test to test until
// reset is called.
Calls calls;
bool refuse_init = false;

void reset()
{
    calls = Calls();
    refuse_init = false;
}

namespace {

Header *hdr(void *header) { return static_cast<Header *>(header); }

bool isExtra(const char *type) { return strncmp(type, "EXTR", 4) == 0; }

// The part of a header that every chunk has. The four further bytes of an "EXTR" chunk are read
// and written by the Rest callbacks, and headerSize counts them, giving 12.
long bufferHeaderSize(void *) { return 8; }
long bufferContentSize(void *header) { return hdr(header)->size; }
long headerSize(guChunk *c) { return isExtra(c->header.type) ? 12 : 8; }
long contentSize(guChunk *c) { return as(c)->header.size; }
int setContentSize(guChunk *c, long size)
{
    as(c)->header.size = size;
    return 1;
}
long contentMargin(guChunk *c) { return as(c)->margin; }
void setContentMargin(guChunk *c, long margin) { as(c)->margin = margin; }

// The call is counted before the refusal, so refused chunks show up in the count too.
int initChunk(guChunk *, guChunk *, unsigned long)
{
    calls.init_chunk++;
    return refuse_init ? 0 : 1;
}

// Returns 0 when fewer than 8 bytes are left. The size is big-endian: bytes 00 00 01 02 give 258.
// The bytes are widened before the shift so that a high first byte does not overflow a signed int.
long readHeader(guChunk *, void *header, int, FILE *fp)
{
    calls.read_header++;
    unsigned char b[8];
    if (fread(b, 1, 8, fp) != 8) return 0;
    memcpy(hdr(header)->type, b, 4);
    hdr(header)->size = (long)((unsigned long)b[4] << 24 | (unsigned long)b[5] << 16 | (unsigned long)b[6] << 8 | b[7]);
    return 8;
}

// Takes the header readHeader left in scratch over into the chunk, then reads four more bytes if
// the row has kExtraHeader. 0 means there was nothing more to read, and -1 means the file ended
// too early.
long readHeaderRest(guChunk *, void *chunk_header, void *scratch, unsigned long options, int, FILE *fp)
{
    memcpy(chunk_header, scratch, sizeof(Header));
    if ((options & kExtraHeader) == 0) return 0;
    unsigned char b[4];
    if (fread(b, 1, 4, fp) != 4) return -1;
    hdr(chunk_header)->extra = (unsigned)b[0] << 24 | (unsigned)b[1] << 16 | (unsigned)b[2] << 8 | b[3];
    return 4;
}

// Padding runs to the end of its parent; anything else is its content size.
long skip(guChunk *, void *header, long remain_size, int, FILE *fp)
{
    calls.skip++;
    // An empty type marks padding, whose stored size is not used; the bytes left in the parent are
    // skipped instead.
    long n = hdr(header)->type[0] == '\0' ? remain_size : hdr(header)->size;
    if (n <= 0) return 0;
    // Seeking past the end of a file succeeds, so a good result does not prove that the skipped
    // bytes exist.
    if (fseeko(fp, n, SEEK_CUR) != 0) return -1;
    // Recorded after the seek, so the padding's header then tells how much was really passed over.
    if (hdr(header)->type[0] == '\0') hdr(header)->size = n;
    return n;
}

long writeHeader(guChunk *, void *header, int, FILE *fp)
{
    calls.write_header++;
    std::string bytes = std::string(hdr(header)->type, 4) + be32((unsigned long)hdr(header)->size);
    return fwrite(bytes.data(), 1, 8, fp) == 8 ? 8 : 0;
}

long writeHeaderRest(guChunk *, void *header, unsigned long options, int, FILE *fp)
{
    if ((options & kExtraHeader) == 0) return 0;
    std::string bytes = be32(hdr(header)->extra);
    return fwrite(bytes.data(), 1, 4, fp) == 4 ? 4 : -1;
}

// Fills the rest of a chunk with zeros and returns how many were written, which is less than
// remain_size if the disk refuses one. A negative remain_size writes nothing.
long writeContentRest(guChunk *, long, long remain_size, int, int, FILE *fp)
{
    long n = 0;
    for (; n < remain_size; n++) {
        if (fputc(0, fp) == EOF) break;
    }
    return n;
}

// Containers
long readList(guChunk *, long depth, guChunk *chunk, int flag, FILE *fp)
{
    // The flag picks the spec and is also handed on, so containers nested at any depth keep using
    // the same one.
    const guChunkFileSpec *s = (flag == 1) ? &plain_spec : &spec;
    return guReadChildChunk(s, chunk, 0, 0, depth, flag, fp);
}
long writeList(guChunk *chunk, long depth, int rewrite_flag, int flag, FILE *fp)
{
    const guChunkFileSpec *s = (flag == 1) ? &plain_spec : &spec;
    return guWriteChildChunk(s, chunk, depth, rewrite_flag, flag, nullptr, fp);
}
long copyList(guChunk *dest, guChunk *src, long depth)
{
    // Both formats share the rows; the plain one copies the same way.
    return guCopyChildChunk(&plain_spec, dest, src, depth) + 1;
}

// Data chunks
long readData(guChunk *, long, guChunk *chunk, int, FILE *fp)
{
    Chunk *c = as(chunk);
    long size = c->header.size;
    // Noted before the allocation, so a test can see how large a buffer a header's size led to.
    if (size > calls.largest_data) calls.largest_data = size;
    c->data = static_cast<unsigned char *>(xguMalloc(size));
    // data_len is what the file really held and may be less than the header's size in a cut-off
    // file.
    c->data_len = (long)fread(c->data, 1, (size_t)size, fp);
    return c->data_len;
}
// Reads only the first two bytes of its content (a reader that falls short).
long readShort(guChunk *, long, guChunk *chunk, int, FILE *fp)
{
    Chunk *c = as(chunk);
    c->data = static_cast<unsigned char *>(xguMalloc(2));
    c->data_len = (long)fread(c->data, 1, 2, fp);
    return c->data_len;
}
long writeData(guChunk *chunk, long, int, int, FILE *fp)
{
    Chunk *c = as(chunk);
    // Writes the smaller of what is held and what the header allows. A "SHRT" chunk of size 6
    // holds 2 bytes, so 2 are written; after its size is set to 1, just 1 is.
    long n = c->data_len < c->header.size ? c->data_len : c->header.size;
    if (n <= 0 || c->data == nullptr) return 0;
    return (long)fwrite(c->data, 1, (size_t)n, fp);
}
int freeData(guChunk *chunk)
{
    calls.free_data++;
    _xguFree(as(chunk)->data);
    as(chunk)->data = nullptr;
    as(chunk)->data_len = 0;
    return 1;
}
long copyData(guChunk *dest, guChunk *src, long)
{
    Chunk *d = as(dest);
    Chunk *s = as(src);
    // The pointer in dest is dropped without being freed, so dest must not own a buffer on entry.
    // Clearing it first also means that dest cannot end up sharing src's buffer.
    d->data = nullptr;
    d->data_len = 0;
    if (s->data != nullptr) {
        d->data = static_cast<unsigned char *>(xguMalloc(s->data_len));
        memcpy(d->data, s->data, (size_t)s->data_len);
        d->data_len = s->data_len;
    }
    return s->data_len;
}
int refuse(guChunk *, guChunk *, unsigned long) { return 0; }
long twelve(guChunk *) { return 12; }

constexpr int kSize = (int)sizeof(Chunk);
constexpr int kHead = (int)offsetof(Chunk, head);

// Fills a row's columns from read to copy for an ordinary data chunk: no init, no update and a
// free_flag of 1.
#define DATA_FUNCS readData, writeData, nullptr, freeData, 1, nullptr, copyData

// "FAIL", "UPDT", "NOFR" and "SHRT" each depart from DATA_FUNCS in one column: init refuses,
// update returns 12, free_flag is 0, and read stops after two bytes. The last row, with the empty
// type, is the padding that skip recognises.
const guChunkInfo rows[] = {
    // type, parent, mandatory, options, offset, size, content_size, read, write, init, free, free_flag, update, copy
    {"HEAD", "L", 1, 0, kHead, kSize, 4, DATA_FUNCS},
    {"OPTN", "L", 2, 0, 0, kSize, 0, DATA_FUNCS},
    {"TOPM", "!TOP", 1, 0, 0, kSize, 2, DATA_FUNCS},
    {"L", "", 0, 0, 0, kSize, 0, readList, writeList, nullptr, nullptr, 1, nullptr, copyList},
    {"ZERO", "", 0, GU_CHUNK_INFO_OPTION_WRITE_ZEROS_MASK, 0, kSize, 0, DATA_FUNCS},
    {"PAUS", "", 0, GU_CHUNK_INFO_OPTION_PAUSE_BEFORE_WRITE_MASK, 0, kSize, 0, DATA_FUNCS},
    {"PAFT", "", 0, GU_CHUNK_INFO_OPTION_PAUSE_AFTER_WRITE_MASK, 0, kSize, 0, DATA_FUNCS},
    {"KEEP", "", 0, GU_CHUNK_INFO_OPTION_REWRITE_MASK, 0, kSize, 0, DATA_FUNCS},
    {"EXTR", "", 0, kExtraHeader, 0, kSize, 0, DATA_FUNCS},
    {"FAIL", "", 0, 0, kHead, kSize, 0, readData, writeData, refuse, freeData, 1, nullptr, copyData},
    {"UPDT", "", 0, 0, 0, kSize, 0, readData, writeData, nullptr, freeData, 1, twelve, copyData},
    {"NOFR", "", 0, 0, 0, kSize, 0, readData, writeData, nullptr, freeData, 0, nullptr, copyData},
    {"SHRT", "", 0, 0, 0, kSize, 0, readShort, writeData, nullptr, freeData, 1, nullptr, copyData},
    {"D", "", 0, 0, 0, kSize, 0, DATA_FUNCS},
    {"", "", 0, GU_CHUNK_INFO_OPTION_CONTENT_MARGIN_MASK, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
     nullptr},
};

}  // namespace

// Initialised by position, so the order must follow guChunkFileSpec's fields.
const guChunkFileSpec spec = {
    (int)sizeof(Header), kSize, rows, (int)(sizeof(rows) / sizeof(rows[0])), initChunk,
    bufferHeaderSize, bufferContentSize, headerSize, contentSize, setContentSize, contentMargin,
    setContentMargin, readHeader, readHeaderRest, skip, writeHeader, writeHeaderRest, writeContentRest,
    nullptr,
};

// Differs from spec just in the two null margin callbacks; a change to one belongs in the other as
// well.
const guChunkFileSpec plain_spec = {
    (int)sizeof(Header), kSize, rows, (int)(sizeof(rows) / sizeof(rows[0])), initChunk,
    bufferHeaderSize, bufferContentSize, headerSize, contentSize, setContentSize, nullptr,
    nullptr, readHeader, readHeaderRest, skip, writeHeader, writeHeaderRest, writeContentRest,
    nullptr,
};

Root::Root(long size)
{
    memcpy(chunk.header.type, "FORM", 4);
    chunk.header.size = size;
    chunk.offset = -1;
}

// Types shorter than four characters are filled up with zero bytes, which are cut here: "L" and
// three zeros give "L", and padding gives "".
std::string typeOf(const guChunk *c)
{
    std::string t(c->header.type, 4);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

// Takes the high byte first: 258 becomes 00 00 01 02. Bits above the 32nd are dropped.
std::string be32(unsigned long value)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; i++) b[i] = (char)((value >> (24 - 8 * i)) & 0xff);
    return b;
}

// A negative size stands for the content's true length. Any other value goes into the header as it
// is, so a test can build a chunk whose size disagrees with its content. chunk("D", "abc") gives
// 11 bytes: four of type, 00 00 00 03, then the content.
std::string chunk(const std::string &type, const std::string &content, long size)
{
    std::string t = type;
    t.resize(4, '\0');
    return t + be32((unsigned long)(size < 0 ? (long)content.size() : size)) + content;
}


std::string contents(FILE *fp)
{
    // Pending writes must be flushed before the stream is read. The position is put back at the
    // end, so a test can look at the file in the middle of its work.
    fflush(fp);
    long pos = ftell(fp);
    rewind(fp);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) out.append(buf, n);
    fseek(fp, pos, SEEK_SET);
    return out;
}

std::vector<std::string> childTypes(guChunk *chunk)
{
    std::vector<std::string> out;
    for (guChunk *c = chunk->child; c != nullptr; c = c->next) out.push_back(typeOf(c));
    return out;
}

}  // namespace tf
