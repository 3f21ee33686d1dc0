/* ID3v2 frame bodies: text, description, language, data and picture frames
 * read, written, copied and freed, the encoded strings they hold, and the
 * table that binds frame ids to body kinds. */
#include <string.h>

#include "guBase.h"
#include "guID3.h"
#include "guID3_private.h"

namespace {

// Any encoding number other than 0 and 3 counts as 16-bit text, so an unknown value such as 7 read
// from a file takes the same path as 1.
bool isUtf16(int encoding)
{
    return encoding != 0 && encoding != 3;
}

// Goes through memcpy because the text buffers are plain bytes with no promise of 2-byte
// alignment. The unit is in host order, so the text must have passed unitsToHost first or have
// been set in memory form.
uint16_t getUnit(const unsigned char *p)
{
    uint16_t u;
    memcpy(&u, p, 2);
    return u;
}

void putUnit(unsigned char *p, uint16_t u)
{
    memcpy(p, &u, 2);
}

/* Turns n bytes of file-order UTF-16 into host-order units in place. */
void unitsToHost(unsigned char *p, long nunits, bool big_endian)
{
    // Reading both bytes into u before putUnit stores it is what allows the in-place rewrite. The
    // bytes 00 41 with big_endian set give 0x0041 on any host.
    for (long i = 0; i < nunits; i++) {
        unsigned char *b = p + 2 * i;
        uint16_t u = big_endian ? (uint16_t)((b[0] << 8) | b[1]) : (uint16_t)(b[0] | (b[1] << 8));
        putUnit(b, u);
    }
}

// What a body reader needs to know about its surroundings, gathered once per body. root may be
// NULL for a frame that hangs under no tag.
struct BodyState {
    guID3Header *root;
    int version;
    int unsync;
};

BodyState bodyState(guChunk *frame)
{
    BodyState st;
    st.root = guGetID3HeaderFromFrame((guID3Frame *)frame);
    // A frame without a root gets version 0, which the helpers below treat like 2.2 and 2.3
    // because they test for version < 4.
    st.version = st.root != NULL ? st.root->version : 0;
    st.unsync = guIsID3FrameUnsynchronized((guID3Frame *)frame);
    return st;
}

// Paired with consumeLimit: for a positive n exactly one of the two is non-zero, and that one
// tells the reader which count ends the read. For n = 100, version 3 gives keep 100 and consume 0,
// so stuffing bytes come on top of the 100; version 4 gives keep 0 and consume 100, so they are
// part of it.
long keepLimit(const BodyState &st, long n)
{
    return st.version < 4 ? n : 0;
}

long consumeLimit(const BodyState &st, long n)
{
    return st.version < 4 ? 0 : n;
}

/* Bytes of the content a read used up: kept bytes for 2.2/2.3 (whose sizes
 * count the body after stuffing removal), consumed bytes for 2.4. */
long usedBytes(const BodyState &st, long consumed, long removed)
{
    // With 12 bytes consumed and 2 of them stuffing, a 2.3 body has used 10 bytes of its size and
    // a 2.4 body has used 12.
    return st.version < 4 ? consumed - removed : consumed;
}

void addUnsync(const BodyState &st, long n)
{
    // The running count of stuffing bytes lives in the tag root, so for a frame outside a tag
    // there is nowhere to add it and the number is dropped.
    if (st.root != NULL) st.root->unsync_count += n;
}

// Two counts are needed because they differ: consumed moves the file position and includes
// stuffing and the byte order mark, while mem_len is what remains in the buffer after both are
// gone.
struct StringRead {
    long consumed; /* 0 on failure */
    long mem_len;  /* bytes of text held, terminating zeros not counted */
};

/* The common encoded-string reader; buf holds limit + 2 bytes. */
StringRead readString(int encoding, unsigned char *buf, long keep_len, long consume_len,
                      int *bom_flag, int *swap_flag, int unsync, char *last, long *removed,
                      FILE *fp)
{
    StringRead r = {0, 0};
    // The callers pass one positive limit and one of 0. The limit also bounds the bytes kept,
    // since removal of stuffing can only make the text shorter, which is why limit + 2 bytes of
    // room are enough.
    long limit = keep_len > 0 ? keep_len : consume_len;
    if (bom_flag != NULL) *bom_flag = 0;
    if (swap_flag != NULL) *swap_flag = 0;
    // An empty text still ends in two zero bytes, but consumed stays 0 as it does on failure. A
    // caller that may ask for zero bytes has to tell the two apart by its own limit, as
    // readTextBody does.
    if (limit <= 0) {
        buf[0] = buf[1] = 0;
        return r;
    }
    long rem = 0;
    long n = guReadID3UnsynchronizedBuffer(buf, keep_len, consume_len, 1, 1, 0, unsync, last, &rem,
                                           fp);
    if (n <= 0) {
        guDebug(10, "guReadID3String", "guReadID3UnsynchronizedBuffer failed\n");
        return r;
    }
    if (removed != NULL) *removed += rem;
    // In keep mode the kept count is the limit itself; in consume mode it is what was read less
    // the stuffing, for instance 20 read with 3 removed leaves 17.
    long kept = keep_len > 0 ? keep_len : n - rem;
    buf[kept] = buf[kept + 1] = 0;
    r.consumed = n;
    if (!isUtf16(encoding)) {
        r.mem_len = kept;
        return r;
    }
    long units = kept / 2;
    // With 7 bytes kept there are 3 units, and byte 6 is zeroed so that the text is followed by
    // zeros from the end of its last whole unit.
    if (kept % 2) buf[kept - 1] = 0; /* a dangling half unit is no character */
    // Encoding 2 is taken as big-endian without looking for a mark, so a mark at its start would
    // stay in the text as the unit 0xFEFF.
    if (encoding == 2) {
        unitsToHost(buf, units, true);
        if (swap_flag != NULL) *swap_flag = 1;
        r.mem_len = units * 2;
        return r;
    }
    // The mark is tested on the raw file bytes, before any conversion to host order, so the
    // comparison holds on every host.
    bool le_mark = units >= 1 && buf[0] == 0xFF && buf[1] == 0xFE;
    bool be_mark = units >= 1 && buf[0] == 0xFE && buf[1] == 0xFF;
    if (le_mark || be_mark) {
        // Moves the text down over the mark and closes it again two bytes earlier. The bytes FF FE
        // 41 00 become 41 00 00 00 with one unit left, and mem_len ends up as 2.
        memmove(buf, buf + 2, (size_t)(units - 1) * 2);
        units--;
        buf[units * 2] = buf[units * 2 + 1] = 0;
        if (bom_flag != NULL) *bom_flag = 1;
    }
    // Without a mark the text is taken as big-endian. swap_flag records the byte order of the
    // file, 1 for big-endian and 0 for little-endian, whatever the host's order is;
    // guWriteID3String uses it to write the text back in the same order.
    unitsToHost(buf, units, !le_mark);
    if (swap_flag != NULL) *swap_flag = le_mark ? 0 : 1;
    r.mem_len = units * 2;
    return r;
}

/* A terminated string of a picture or object body, kept with its
 * terminator and two more zero bytes.  wide: the terminator is a zero unit
 * at an even place.  Gives the bytes consumed, 0 on failure. */
long readTerminatedString(unsigned char **out, long *len, bool wide, long step, long char_limit,
                          long byte_limit, int unsync, char *last, long *removed, FILE *fp)
{
    // The buffer starts with at least 16 bytes, so the first characters and the closing zeros fit
    // even when step is 1.
    long size = step > 16 ? step : 16;
    unsigned char *buf = (unsigned char *)xguMalloc(size);
    if (buf == NULL) return 0;
    *out = buf;
    // By now the buffer already belongs to the caller through *out and holds an empty string.
    // Every failure below leaves it there, so the frame's free callback can release it.
    buf[0] = buf[1] = 0;
    *len = 0;
    if (char_limit <= 0 && byte_limit <= 0) return 0;
    long total = 0, chars = 0, kept = 0, rem = 0;
    for (;;) {
        unsigned char c;
        // One byte at a time, because the terminator's place is not known beforehand and nothing
        // behind it may be taken from the file. last is handed from call to call so that the
        // reader can keep its state between bytes.
        long n = guReadID3UnsynchronizedBuffer(&c, 1, 0, 1, 1, 0, unsync, last, &rem, fp);
        if (n <= 0) {
            if (removed != NULL) *removed += rem;
            return 0;
        }
        total += n;
        chars++;
        bool at_limit = (char_limit > 0 && chars >= char_limit) ||
                        (byte_limit > 0 && total >= byte_limit);
        // A wide terminator needs its second zero at an odd index with another zero just before
        // it. In 41 00 00 00 the zeros at 1 and 2 do not end the string, although they are
        // neighbours, because they belong to different units; the zero at 3 does.
        bool ends = wide ? (c == 0 && kept % 2 == 1 && buf[kept - 1] == 0) : c == 0;
        if (at_limit && !ends) break;
        // Keeps room for the byte about to be stored and the two zeros after the loop. As kept
        // grows by at most one per round, enlarging by any step of 1 or more is enough.
        if (kept + 3 >= size) {
            unsigned char *grown = (unsigned char *)xguRemalloc(buf, size + step);
            if (grown == NULL) return 0;
            buf = grown;
            *out = buf;
            size += step;
        }
        // A narrow terminator is not stored here, since the zeros written after the loop stand in
        // for it. Both zero bytes of a wide one are stored.
        if (wide || !ends) buf[kept++] = c;
        if (ends || at_limit) break;
    }
    buf[kept] = buf[kept + 1] = 0;
    if (removed != NULL) *removed += rem;
    *len = total - rem;
    // The length handed out counts the terminator. "image/png" gives 10, not 9, and
    // guWriteID3MimeDataFrame relies on this to write the terminator back with the text.
    return total;
}

// Copies len bytes into a new buffer that the caller owns and puts extra_zeros zero bytes behind
// them. A negative len counts as 0, and a NULL src gives a buffer of zeros, which is how the
// picture reader makes an empty string.
unsigned char *cloneBytes(const unsigned char *src, long len, long extra_zeros)
{
    if (len < 0) len = 0;
    unsigned char *p = (unsigned char *)xguMalloc(len + extra_zeros);
    if (p == NULL) return NULL;
    if (len > 0 && src != NULL) memcpy(p, src, (size_t)len);
    if (src == NULL && len > 0) memset(p, 0, (size_t)len);
    memset(p + len, 0, (size_t)extra_zeros);
    return p;
}

// A part with a length but no buffer is written as that many zero bytes, so the body keeps the
// length its parts announce. A len of 0 returns 0 just as a failure does, so callers skip empty
// parts beforehand.
long writeRun(const unsigned char *buf, long len, int unsync, char *last, long *inserted, FILE *fp)
{
    if (len <= 0) return 0;
    if (buf != NULL) return guWriteID3UnsynchronizedBuffer(buf, len, 1, 1, 0, unsync, last, inserted, fp);
    for (long i = 0; i < len; i++) {
        unsigned char z = 0;
        if (guWriteID3UnsynchronizedBuffer(&z, 1, 1, 1, 0, unsync, last, inserted, fp) <= 0) return 0;
    }
    return len;
}

// Takes the content bytes as they stand in the file, with no removal of stuffing, because a
// compressed or encrypted body is kept raw and written back unchanged.
long readOpaque(guChunk *frame, unsigned char **out, FILE *fp)
{
    long size = ((guID3Frame *)frame)->header.size;
    return guid3::readBodyBytes(frame, out, size, fp) ? size : 0;
}

long writeOpaque(guChunk *frame, const unsigned char *p, FILE *fp)
{
    long size = ((guID3Frame *)frame)->header.size;
    if (p == NULL || size <= 0) return 0;
    return (long)fwrite(p, 1, (size_t)size, fp);
}

/* Where the text after a description starts, or NULL. */
unsigned char *findValue(unsigned char *s, long len, int encoding)
{
    if (s == NULL || len <= 0) return NULL;
    if (!isUtf16(encoding)) {
        // Skips the description, then every zero after it. "abc", a zero and "def" with len 7 give
        // s + 4. An empty description works as well, while a text with nothing behind the zeros
        // has no value and gives NULL.
        long i = 0;
        while (i < len && s[i] != 0) i++;
        while (i < len && s[i] == 0) i++;
        return i < len ? s + i : NULL;
    }
    long units = len / 2, i = 0;
    while (i < units && getUnit(s + 2 * i) != 0) i++;
    while (i < units && getUnit(s + 2 * i) == 0) i++;
    if (i >= units) return NULL;
    uint16_t first = getUnit(s + 2 * i);
    // The whole buffer was converted in the order of the first mark. If that was FF FE and the
    // value starts with FE FF 00 41, the value's units now read 0xFFFE and 0x4100; swapping each
    // one in place gives 0xFEFF and 0x0041. A later call on this text or on a copy of it finds
    // 0xFEFF and does not swap again.
    if (first == 0xFFFE) {
        /* the value carries the other byte order */
        for (long k = i; k < units; k++) {
            uint16_t u = getUnit(s + 2 * k);
            putUnit(s + 2 * k, (uint16_t)((u >> 8) | (u << 8)));
        }
        first = 0xFEFF;
    }
    // The value's own mark is stepped over but stays in the buffer, so it is still part of
    // `string` when the frame is written.
    if (first == 0xFEFF) i++;
    return i < units ? s + 2 * i : NULL;
}

// Compares all 4 bytes, so 2.2 ids need their trailing blank. "USER" shares the description layout
// and the language field but is not listed here, so its `value` stays NULL and its text stays in
// one piece.
bool splitsValue(const char *type)
{
    static const char *ids[] = {"COM ", "COMM", "ULT ", "USLT", "TXX ", "TXXX", "WXX ", "WXXX"};
    for (const char *id : ids)
        if (memcmp(type, id, 4) == 0) return true;
    return false;
}

/* Bytes a text holds when its setter left `string_len` at 0: up to its
 * terminator (every text in memory ends in two zero bytes), and for the
 * description kinds through the value's terminator; never more than cap. */
long heldLength(const unsigned char *s, int encoding, bool with_value, long cap)
{
    if (s == NULL || cap <= 0) return 0;
    long unit = isUtf16(encoding) ? 2 : 1;
    long n = 0;
    // For a description kind holding "ab", a zero, "cd" and a zero, the first pass stops at 2, the
    // second starts behind the terminator at 3 and stops at 5. The inner terminator is counted and
    // the last one is not. When the text reaches cap first, the result is cap rounded down to
    // whole units.
    for (int part = 0; part < (with_value ? 2 : 1); part++) {
        if (part == 1) n += unit; /* the description's terminator */
        while (n + unit <= cap && (s[n] != 0 || (unit == 2 && s[n + 1] != 0))) n += unit;
        if (n + unit > cap) return cap - cap % unit;
    }
    return n;
}

/* Text kinds share their reading through these fields. */
struct TextFields {
    unsigned char *encoding;
    int *bom_flag;
    int *swap_flag;
    unsigned char **string;
    unsigned char **value;
    long *string_len;
    unsigned char **opaque;
    char *lang;
};

// kind has to match the layout the frame was allocated with, because `value` shifts the fields
// after it in the description kinds.
TextFields textFields(guChunk *frame, int kind)
{
    TextFields f;
    if (kind == 0) {
        guID3TextFrame *t = (guID3TextFrame *)frame;
        f = {&t->encoding, &t->bom_flag, &t->swap_flag, &t->string, NULL, &t->string_len, &t->opaque, NULL};
    } else {
        // Kind 1 frames are guID3DescTextFrame records seen through the language type. This works
        // because both declare the same fields in the same order up to `opaque`, with `lang` last;
        // for kind 1 that last field lies outside the record and is left alone. A change to one
        // struct has to be made in the other too.
        guID3LangTextFrame *t = (guID3LangTextFrame *)frame;
        f = {&t->encoding, &t->bom_flag, &t->swap_flag, &t->string, &t->value, &t->string_len,
             &t->opaque, kind == 2 ? t->lang : NULL};
    }
    return f;
}

/* kind 0: text, 1: description, 2: description and language */
long readTextBody(guChunk *frame, int kind, FILE *fp)
{
    static const char *fn = "guReadID3TextFrame";
    guID3Frame *fr = (guID3Frame *)frame;
    TextFields f = textFields(frame, kind);
    BodyState st = bodyState(frame);
    long size = fr->header.size;
    // Cleared before the first return, so that a frame with an empty or unreadable body holds no
    // leftover text pointers.
    if (f.value != NULL) *f.value = NULL;
    *f.string = NULL;
    *f.string_len = 0;
    if (size <= 0 || fp == NULL) return 0;
    // Has to come before the encoding byte is read: in a compressed or encrypted body the first
    // byte is not an encoding.
    if (guIsID3FrameOpaque(fr)) return readOpaque(frame, f.opaque, fp);
    int c = getc(fp);
    if (c == EOF) return 0;
    *f.encoding = (unsigned char)c;
    long used = 1;
    guDebug(80, fn, "encoding = %d\n", c);
    if (f.lang != NULL) {
        // A body too short for three letters gives what it has; with a size of 3 just 2 language
        // bytes are read and no text follows.
        long want = size - 1 < 3 ? size - 1 : 3;
        if ((long)fread(f.lang, 1, (size_t)want, fp) != want) return 0;
        used += want;
        guDebug(80, fn, "lang = %c%c%c\n", f.lang[0], f.lang[1], f.lang[2]);
    }
    long rest = size - used;
    // The two extra bytes are the terminating zeros readString writes behind the text. The buffer
    // is hung into the frame before the read, so it has an owner if the read fails.
    unsigned char *buf = (unsigned char *)xguMalloc((rest > 0 ? rest : 0) + 2);
    if (buf == NULL) return 0;
    *f.string = buf;
    char last = 0;
    long removed = 0;
    StringRead r = readString(*f.encoding, buf, keepLimit(st, rest), consumeLimit(st, rest),
                              f.bom_flag, f.swap_flag, st.unsync, &last, &removed, fp);
    addUnsync(st, removed);
    // A body made up of the encoding byte alone has rest 0 and is valid: its string is empty and
    // the read returns 1.
    if (rest > 0 && r.consumed <= 0) {
        guDebug(10, fn, "Can't read string.\n");
        return 0;
    }
    *f.string_len = r.mem_len;
    if (f.value != NULL && splitsValue(fr->header.type))
        *f.value = findValue(buf, r.mem_len, *f.encoding);
    guDebug(80, fn, "done: nread = %ld / %ld\n", used + r.consumed, size);
    // Counts bytes taken from the file, which can exceed the content size in 2.2 and 2.3. With
    // size 11 and 2 stuffing bytes in the text, rest is 10, 12 bytes are consumed and the result
    // is 13.
    return used + r.consumed;
}

long writeTextBody(guChunk *frame, int kind, FILE *fp)
{
    static const char *fn = "guWriteID3TextFrame";
    guID3Frame *fr = (guID3Frame *)frame;
    TextFields f = textFields(frame, kind);
    long size = fr->header.size;
    if (size <= 0 || fp == NULL) return 0;
    if (guIsID3FrameOpaque(fr)) return writeOpaque(frame, *f.opaque, fp);
    if (putc(*f.encoding, fp) == EOF) return 0;
    long total = 1;
    if (f.lang != NULL && size >= 4) {
        if (fwrite(f.lang, 1, 3, fp) != 3) return 0;
        total += 3;
    }
    long len = size - total;
    // The byte order mark is not part of `string` but is part of the content size. With size 13,
    // encoding 1 and a mark, len goes from 12 to 10, and 1 + 2 + 10 bytes fill the size again.
    if (isUtf16(*f.encoding) && *f.encoding != 2 && *f.bom_flag) len -= 2;
    long held = *f.string_len > 0 ? *f.string_len : heldLength(*f.string, *f.encoding, f.value != NULL, len);
    // The content size may have been set larger than the text, so what the buffer really holds has
    // the last word and nothing behind it is read.
    if (len > held) len = held;
    if (*f.string == NULL) len = 0;
    guDebug(80, fn, "len = %ld\n", len);
    // An empty text without a mark ends here with just the fixed fields written. With a mark the
    // writer is still called, because the mark's two bytes have to go out.
    if (len <= 0 && !(isUtf16(*f.encoding) && *f.encoding != 2 && *f.bom_flag)) return total;
    long inserted = 0;
    char last = 0;
    /* tags we write are never unsynchronised */
    long n = guWriteID3String(*f.encoding, *f.string, len, *f.bom_flag, *f.swap_flag, 0, &last,
                              &inserted, fp);
    if (n <= 0) {
        guDebug(10, fn, "Can't write string.\n");
        return 0;
    }
    guID3Header *root = guGetID3HeaderFromFrame(fr);
    guDebug(80, fn, "done: nwrite = %ld / %ld, unsync_count = %ld\n", total + n, size,
            root != NULL ? (long)root->unsync_count : 0L);
    return total + n;
}

// Gives dst its own copies of the text buffers. The old pointers in dst are overwritten and not
// freed, so dst must not own any text when it comes here. Returns 0 when memory runs out.
long copyTextBody(guChunk *dst, guChunk *src, int kind)
{
    TextFields d = textFields(dst, kind);
    TextFields s = textFields(src, kind);
    long size = ((guID3Frame *)src)->header.size;
    *d.encoding = *s.encoding;
    *d.bom_flag = *s.bom_flag;
    *d.swap_flag = *s.swap_flag;
    if (d.lang != NULL) memcpy(d.lang, s.lang, 3);
    *d.string = NULL;
    *d.opaque = NULL;
    *d.string_len = 0;
    if (d.value != NULL) *d.value = NULL;
    if (*s.opaque != NULL) {
        *d.opaque = cloneBytes(*s.opaque, size, 2);
        if (*d.opaque == NULL) return 0;
    }
    long c = kind == 0 ? 1 : (kind == 1 ? 1 : 4);
    // These are the results of the formulas at the end for a size equal to the fixed fields alone:
    // 1 + 24 for plain text, 1 - 1 + 9 for a description and 4 - 4 + 12 with a language.
    if (*s.string == NULL) return kind == 0 ? 25 : (kind == 1 ? 9 : 12);
    *d.string = cloneBytes(*s.string, *s.string_len, 2);
    if (*d.string == NULL) return 0;
    *d.string_len = *s.string_len;
    // `value` points into `string`, so it is worked out afresh on the copy. Taking over the
    // source's pointer would leave it hanging once the source frame is freed.
    if (d.value != NULL && splitsValue(((guID3Frame *)dst)->header.type))
        *d.value = findValue(*d.string, *d.string_len, *d.encoding);
    if (kind == 0) return size + 24;
    return size - c + (kind == 1 ? 9 : 12);
}

/* The description and language kinds share one reader, writer and copier;
 * language_flag adds the 3-byte language field. */
long readID3LangTextFrame(guChunk *frame, int language_flag, FILE *fp)
{
    return readTextBody(frame, language_flag ? 2 : 1, fp);
}

long writeID3LangTextFrame(guChunk *frame, int language_flag, FILE *fp)
{
    return writeTextBody(frame, language_flag ? 2 : 1, fp);
}

long copyID3LangTextFrame(guChunk *dst, guChunk *src, int language_flag)
{
    return copyTextBody(dst, src, language_flag ? 2 : 1);
}

}  // namespace

extern "C" {

/* ---- strings ---- */

long guReadID3String(int encoding, unsigned char *buf, long keep_len, long consume_len,
                     int *bom_flag, int *swap_flag, int unsync, char *last, long *removed,
                     FILE *fp)
{
    // The caller provides room for the larger limit plus two bytes and gets back the bytes
    // consumed, not the text length. Marks are already removed and the units are in host order, so
    // the end of a 16-bit text is found by its zero unit.
    if (buf == NULL || fp == NULL) return 0;
    return readString(encoding, buf, keep_len, consume_len, bom_flag, swap_flag, unsync, last,
                      removed, fp)
        .consumed;
}

long guWriteID3String(int encoding, const unsigned char *buf, long len, int bom_flag,
                      int swap_flag, int unsync, char *last, long *inserted, FILE *fp)
{
    static const char *fn = "guWriteID3String";
    guDebug(80, fn, "encoding = %d, buf_len = %ld, bom_flag = %d, swap_flag = %d\n", encoding, len,
            bom_flag, swap_flag);
    if (fp == NULL) return 0;
    /* encoding 2 is big-endian by definition, and readers take encoding 1
     * without a mark as big-endian too */
    bool big = encoding == 2 || (isUtf16(encoding) && !bom_flag) ? true : swap_flag != 0;
    long total = 0;
    if (isUtf16(encoding) && encoding != 2 && bom_flag) {
        unsigned char mark[2] = {(unsigned char)(big ? 0xFE : 0xFF), (unsigned char)(big ? 0xFF : 0xFE)};
        long n = guWriteID3UnsynchronizedBuffer(mark, 2, 1, 1, 0, unsync, last, inserted, fp);
        if (n <= 0) {
            guDebug(10, fn, "Can't write BOM of UTF string.\n");
            return n;
        }
        total += n;
    }
    // For an empty text the result is the mark's 2 bytes, or 0 when no mark was due, so a 0 here
    // does not have to mean a failed write.
    if (len <= 0 || buf == NULL) return total;
    long n;
    if (!isUtf16(encoding)) {
        n = guWriteID3UnsynchronizedBuffer(buf, len, 1, 1, 0, unsync, last, inserted, fp);
    } else {
        n = 0;
        for (long i = 0; i + 1 < len; i += 2) {
            uint16_t u = getUnit(buf + i);
            // Shifts the value instead of copying its bytes, so the output does not depend on the
            // host's byte order.
            unsigned char b[2] = {(unsigned char)(big ? u >> 8 : u & 0xFF),
                                  (unsigned char)(big ? u & 0xFF : u >> 8)};
            long m = guWriteID3UnsynchronizedBuffer(b, 2, 1, 1, 0, unsync, last, inserted, fp);
            if (m <= 0) {
                // A failure partway drops the count, so the caller sees a failed write and not a
                // shorter success.
                n = 0;
                break;
            }
            n += m;
        }
        if (n > 0 && len % 2) {
            long m = guWriteID3UnsynchronizedBuffer(buf + len - 1, 1, 1, 1, 0, unsync, last, inserted, fp);
            n = m > 0 ? n + m : 0;
        }
    }
    if (n <= 0) {
        guDebug(10, fn, "guWriteID3UnsynchronizedBuffer failed\n");
        return n;
    }
    return total + n;
}

long guReadUnknownLengthString(unsigned char **buf, long step, long char_limit, long byte_limit,
                               int unsync, char *last, long *removed, FILE *fp)
{
    long len = 0;
    if (buf == NULL || fp == NULL) return 0;
    // A step of 0 or less would stop the buffer from growing in readTerminatedString. The caller
    // owns *buf afterwards, also when the result is 0 after the buffer was allocated.
    if (step < 1) step = 16;
    return readTerminatedString(buf, &len, false, step, char_limit, byte_limit, unsync, last,
                                removed, fp);
}

long guWriteUnknownLengthString(const unsigned char *buf, long len, int unsync, char *last,
                                long *inserted, FILE *fp)
{
    // Writes exactly len bytes and adds no terminator, so len has to include it where one is
    // wanted.
    return guWriteID3UnsynchronizedBuffer(buf, len, 1, 1, 0, unsync, last, inserted, fp);
}

/* ---- data bodies ---- */

/* The bytes of `data` a body holds: its count when set, else the frame's
 * content size, as a caller that filled `data` as the body record says
 * (content-size bytes and a zero) leaves it. */
static long dataLength(const guID3DataFrame *d)
{
    if (d->data == NULL) return 0;
    // The smaller of the two counts wins. With data_len 100, a size of 80 gives 80 and a size of
    // 120 gives 100, so a content size raised later cannot lead the writer or the copier past the
    // buffer.
    if (d->data_len > 0) return d->header.size < d->data_len ? d->header.size : d->data_len;
    return d->header.size;
}

long guReadID3DataFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp)
{
    (void)parent;
    (void)depth;
    (void)flag;
    guID3DataFrame *d = (guID3DataFrame *)frame;
    BodyState st = bodyState(frame);
    long size = d->header.size;
    d->data = NULL;
    d->data_len = 0;
    if (size <= 0 || fp == NULL) return 0;
    // Without stuffing, the file bytes and the kept bytes are the same, so the body can be read in
    // one piece. Otherwise it has to go through the reader that drops the stuffing.
    if (!st.unsync) {
        if (!guid3::readBodyBytes(frame, &d->data, size, fp)) return 0;
        d->data_len = size;
        guDebug(80, "guReadID3DataFrame", "done: nread = %ld / %ld\n", size, size);
        return size;
    }
    d->data = (unsigned char *)xguMalloc(size + 1);
    if (d->data == NULL) return 0;
    long removed = 0;
    char last = 0;
    long n = guReadID3UnsynchronizedBuffer(d->data, keepLimit(st, size), consumeLimit(st, size), 1,
                                           1, 0, st.unsync, &last, &removed, fp);
    addUnsync(st, removed);
    if (n <= 0) {
        guDebug(10, "guReadID3DataFrame", "guReadID3UnsynchronizedBuffer failed\n");
        return 0;
    }
    // A 2.4 size counts the stuffing: a size of 50 with 3 bytes removed leaves 47 bytes of data. A
    // 2.3 size counts what remains, so all 50 are data and 53 were consumed. The spare byte of the
    // allocation takes the closing zero.
    d->data_len = st.version < 4 ? size : n - removed;
    d->data[d->data_len] = 0;
    guDebug(80, "guReadID3DataFrame", "done: nread = %ld / %ld\n", n, size);
    return n;
}

long guWriteID3DataFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp)
{
    (void)depth;
    (void)rewrite_flag;
    (void)flag;
    guID3DataFrame *d = (guID3DataFrame *)frame;
    long len = dataLength(d);
    if (d->data == NULL || len <= 0 || fp == NULL) return 0;
    long n = guWriteID3UnsynchronizedBuffer(d->data, len, 1, 1, 0, 0, NULL, NULL, fp);
    if (n <= 0) {
        guDebug(10, "guWriteID3DataFrame", "guWriteID3UnsynchronizedBuffer failed\n");
        return 0;
    }
    guDebug(80, "guWriteID3DataFrame", "done: nwrite = %ld / %ld\n", n, d->header.size);
    return n;
}

// Releases the body's buffer and leaves the record itself alone. The fields are cleared so that
// the record can be read into or copied into again.
int guFreeID3DataFrame(guChunk *frame)
{
    guID3DataFrame *d = (guID3DataFrame *)frame;
    if (d == NULL) return 1;
    _xguFree(d->data);
    d->data = NULL;
    d->data_len = 0;
    return 1;
}

long guCopyID3DataFrame(guChunk *dst, guChunk *src, long depth)
{
    (void)depth;
    guID3DataFrame *d = (guID3DataFrame *)dst;
    guID3DataFrame *s = (guID3DataFrame *)src;
    d->data = NULL;
    d->data_len = 0;
    // The result is the source's content size even when there are no bytes to copy, which keeps it
    // apart from the 0 that reports a failed allocation for a body with content.
    if (s->data == NULL) return s->header.size;
    long len = dataLength(s);
    d->data = cloneBytes(s->data, len, 1);
    if (d->data == NULL) return 0;
    d->data_len = len;
    return s->header.size;
}

/* ---- text bodies ---- */

long guReadID3TextFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp)
{
    (void)parent;
    (void)depth;
    (void)flag;
    return readTextBody(frame, 0, fp);
}

long guWriteID3TextFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp)
{
    (void)depth;
    (void)rewrite_flag;
    (void)flag;
    return writeTextBody(frame, 0, fp);
}

int guFreeID3TextFrame(guChunk *frame)
{
    if (frame == NULL) return 1;
    /* the three text kinds share their first fields; the description kinds
     * hold `value` before `string_len` and `opaque` */
    char type[5];
    // The id in the header has no terminator, hence the copy with a fifth byte. It decides which
    // record layout is assumed, so the id must still be the one the frame was created with.
    memcpy(type, ((guID3Frame *)frame)->header.type, 4);
    type[4] = 0;
    const guChunkInfo *info = guFindID3FrameInfoTable("ID3", type);
    // Kind 1 will do for language frames too, because they differ from description frames just in
    // `lang`, which owns no memory.
    int kind = (info != NULL && (info->options & GU_ID3_FRAME_INFO_OPTION_DESCRIPTION_MASK)) ? 1 : 0;
    TextFields f = textFields(frame, kind);
    _xguFree(*f.string);
    _xguFree(*f.opaque);
    *f.string = NULL;
    *f.opaque = NULL;
    *f.string_len = 0;
    // `value` points into the string freed above, so it is cleared and not freed.
    if (f.value != NULL) *f.value = NULL;
    return 1;
}

long guCopyID3TextFrame(guChunk *dst, guChunk *src, long depth)
{
    (void)depth;
    return copyTextBody(dst, src, 0);
}

long guReadID3DescTextFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp)
{
    (void)parent;
    (void)depth;
    (void)flag;
    return readID3LangTextFrame(frame, 0, fp);
}

long guWriteID3DescTextFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp)
{
    (void)depth;
    (void)rewrite_flag;
    (void)flag;
    return writeID3LangTextFrame(frame, 0, fp);
}

long guCopyID3DescTextFrame(guChunk *dst, guChunk *src, long depth)
{
    (void)depth;
    return copyID3LangTextFrame(dst, src, 0);
}

long guReadID3LangTextFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp)
{
    (void)parent;
    (void)depth;
    (void)flag;
    return readID3LangTextFrame(frame, 1, fp);
}

long guWriteID3LangTextFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp)
{
    (void)depth;
    (void)rewrite_flag;
    (void)flag;
    return writeID3LangTextFrame(frame, 1, fp);
}

long guCopyID3LangTextFrame(guChunk *dst, guChunk *src, long depth)
{
    (void)depth;
    return copyID3LangTextFrame(dst, src, 1);
}

/* ---- picture and object bodies ---- */

long guReadID3MimeDataFrame(guChunk *parent, long depth, guChunk *frame, int flag, FILE *fp)
{
    static const char *fn = "guReadID3MimeDataFrame";
    (void)parent;
    (void)depth;
    (void)flag;
    guID3MimeDataFrame *m = (guID3MimeDataFrame *)frame;
    BodyState st = bodyState(frame);
    long size = m->header.size;
    // Set before anything can fail, so that guFreeID3MimeDataFrame finds either NULL or an owned
    // buffer in each field after a read that stopped halfway.
    m->mime_type = m->filename = m->description = m->data = NULL;
    m->mime_type_len = m->filename_len = m->description_len = m->data_size = 0;
    if (size <= 0 || fp == NULL) return 0;
    if (guIsID3FrameOpaque((guID3Frame *)frame)) {
        long n = readOpaque(frame, &m->data, fp);
        m->data_size = n;
        return n;
    }
    bool pic = memcmp(m->header.type, "PIC ", 4) == 0;
    // Three letters are compared so that the 2.2 and the longer id both match. "PIC " is compared
    // in full, because just that kind has the 3-byte format in place of a MIME string.
    bool geo = memcmp(m->header.type, "GEO", 3) == 0;
    int c = getc(fp);
    if (c == EOF) return 0;
    m->encoding = (unsigned char)c;
    guDebug(80, fn, "encoding = %d\n", c);
    // used is measured against the content size and decides how much each part may still take;
    // consumed is the number of file bytes to return. They part company in 2.2 and 2.3: a string
    // of 10 bytes with 1 stuffing byte adds 10 to used and 11 to consumed.
    long used = 1, consumed = 1, removed = 0;
    char last = 0;
    bool wide = isUtf16(m->encoding);
    // rem belongs to one part, removed sums the parts; the sum goes to the tag root when the body
    // is done or when a string or the data cannot be read.
    long len = 0, n = 0, rem = 0;
    /* one string part: limited by what the content has left */
#define GU_ID3_STRING_PART(out, out_len, is_wide, label)                                         \
    do {                                                                                           \
        long left = size - used;                                                                   \
        rem = 0;                                                                                   \
        if (left <= 0) {                                                                           \
            out = cloneBytes(NULL, 0, 2);                                                          \
            break;                                                                                 \
        }                                                                                          \
        n = readTerminatedString(&out, &len, is_wide, 16, keepLimit(st, left),                    \
                                 consumeLimit(st, left), st.unsync, &last, &rem, fp);              \
        removed += rem;                                                                            \
        if (n <= 0) {                                                                              \
            guDebug(80, fn, "guReadUnknownLengthString failed\n");                                 \
            addUnsync(st, removed);                                                                \
            return 0;                                                                              \
        }                                                                                          \
        out_len = len;                                                                             \
        consumed += n;                                                                             \
        used += usedBytes(st, n, rem);                                                             \
        guDebug(80, fn, "len = %d, " label " = %s\n", (int)len, (char *)out);                      \
    } while (0)
    if (pic) {
        long want = size - used < 3 ? size - used : 3;
        if ((long)fread(m->format, 1, (size_t)want, fp) != want) return 0;
        used += want;
        consumed += want;
        guDebug(80, fn, "format = %c%c%c\n", m->format[0], m->format[1], m->format[2]);
    } else {
        GU_ID3_STRING_PART(m->mime_type, m->mime_type_len, false, "mime_type");
    }
    // Objects carry a file name where pictures carry a type byte, so just one of the two is read.
    // The order of the parts here has to match that of runs in guWriteID3MimeDataFrame.
    if (geo) {
        GU_ID3_STRING_PART(m->filename, m->filename_len, wide, "filename");
    } else if (size - used > 0) {
        c = getc(fp);
        if (c == EOF) return 0;
        m->data_type = (unsigned char)c;
        used++;
        consumed++;
        guDebug(80, fn, "data_type = %d\n", c);
    }
    GU_ID3_STRING_PART(m->description, m->description_len, wide, "description");
#undef GU_ID3_STRING_PART
    // Whatever the strings left over is the data. If nothing is left, `data` stays NULL with a
    // `data_size` of 0 and the read still succeeds.
    long data_size = size - used;
    if (data_size > 0) {
        if (st.unsync) {
            guDebug(10, fn, "**** unsynchrozisation ****\n");
            m->data = (unsigned char *)xguMalloc(data_size + 1);
            if (m->data == NULL) return 0;
            rem = 0;
            n = guReadID3UnsynchronizedBuffer(m->data, keepLimit(st, data_size),
                                              consumeLimit(st, data_size), 1, 1, 0, 1, &last, &rem, fp);
            removed += rem;
            if (n <= 0) {
                addUnsync(st, removed);
                return 0;
            }
            consumed += n;
            // In 2.4 the remaining size included the stuffing, so 1000 bytes left with 4 removed
            // store 996. In 2.3 the same 1000 are all stored, and 1004 came from the file.
            if (st.version >= 4) data_size -= rem;
            m->data[data_size] = 0;
        } else {
            guDebug(10, fn, "---- no unsynchrozisation ----\n");
            if (!guid3::readBodyBytes(frame, &m->data, data_size, fp)) return 0;
            consumed += data_size;
        }
        m->data_size = data_size;
    }
    addUnsync(st, removed);
    guDebug(80, fn, "data_size = %ld\n", (long)m->data_size);
    guDebug(80, fn, "done: nread = %ld / %ld\n", consumed, size);
    return consumed;
}

long guWriteID3MimeDataFrame(guChunk *frame, long depth, int rewrite_flag, int flag, FILE *fp)
{
    static const char *fn = "guWriteID3MimeDataFrame";
    (void)depth;
    (void)rewrite_flag;
    (void)flag;
    guID3MimeDataFrame *m = (guID3MimeDataFrame *)frame;
    long size = m->header.size;
    if (size <= 0 || fp == NULL) return 0;
    if (guIsID3FrameOpaque((guID3Frame *)frame)) {
        // The raw body is written no further than the smaller of the bytes held and the content
        // size, with no parts taken into account.
        long n = m->data_size < size ? (long)m->data_size : size;
        if (m->data == NULL || n <= 0) return 0;
        return (long)fwrite(m->data, 1, (size_t)n, fp);
    }
    bool pic = memcmp(m->header.type, "PIC ", 4) == 0;
    bool geo = memcmp(m->header.type, "GEO", 3) == 0;
    unsigned char type_byte = m->data_type;
    /* the parts in file order; none may take the body past its size */
    struct Run {
        const unsigned char *p;
        long len;
        const char *what;
    } runs[] = {
        {&m->encoding, 1, NULL},
        {pic ? (const unsigned char *)m->format : m->mime_type, pic ? 3 : (long)m->mime_type_len,
         "guWriteUnknownLengthString failed\n"},
        {geo ? m->filename : &type_byte, geo ? (long)m->filename_len : 1,
         "guWriteUnknownLengthString failed\n"},
        {m->description, (long)m->description_len, "guWriteUnknownLengthString failed\n"},
        {m->data, (long)m->data_size, "guWriteID3UnsynchronizedBuffer failed\n"},
    };
    long total = 0;
    char last = 0;
    for (const Run &r : runs) {
        // Cuts each part to the room left in the content size. With size 100 and 30 bytes written
        // so far, data of 90 bytes is cut to 70, and parts that find no room are skipped.
        long len = r.len < size - total ? r.len : size - total;
        if (len <= 0) continue;
        long n = writeRun(r.p, len, 0, &last, NULL, fp);
        if (n <= 0) {
            if (r.what != NULL) guDebug(r.p == m->data ? 10 : 80, fn, "%s", r.what);
            return 0;
        }
        total += n;
    }
    return total;
}

int guFreeID3MimeDataFrame(guChunk *frame)
{
    guID3MimeDataFrame *m = (guID3MimeDataFrame *)frame;
    if (m == NULL) return 1;
    // The four buffers are separate allocations, so each is released by itself. A raw compressed
    // or encrypted body sits in `data` and goes with it.
    _xguFree(m->mime_type);
    _xguFree(m->filename);
    _xguFree(m->description);
    _xguFree(m->data);
    m->mime_type = m->filename = m->description = m->data = NULL;
    return 1;
}

long guCopyID3MimeDataFrame(guChunk *dst, guChunk *src, long depth)
{
    (void)depth;
    guID3MimeDataFrame *d = (guID3MimeDataFrame *)dst;
    guID3MimeDataFrame *s = (guID3MimeDataFrame *)src;
    d->encoding = s->encoding;
    memcpy(d->format, s->format, 3);
    d->data_type = s->data_type;
    // The buffers of d are overwritten and not freed, so it must not own any when it comes here.
    d->mime_type = d->filename = d->description = d->data = NULL;
    d->mime_type_len = d->filename_len = d->description_len = d->data_size = 0;
    long total = 0;
    // One buffer to duplicate: where the copy and its length go, the source and its length, a
    // fixed amount for the returned total and the zero bytes to put behind the copy.
    struct Part {
        unsigned char **dp;
        int64_t *dl;
        unsigned char *sp;
        int64_t sl;
        long base;
        long zeros;
    } parts[] = {
        {&d->mime_type, &d->mime_type_len, s->mime_type, s->mime_type_len, 21, 2},
        {&d->filename, &d->filename_len, s->filename, s->filename_len, 16, 2},
        {&d->description, &d->description_len, s->description, s->description_len, 16, 2},
        {&d->data, &d->data_size, s->data, s->data_size, 0, 1},
    };
    for (Part &p : parts) {
        // The fixed amounts count even for absent parts, so a frame with no buffers still gives 21
        // + 16 + 16 = 53. With a MIME string of 10, a description of 5 and 1000 bytes of data the
        // result is 1068.
        total += p.base;
        if (p.sp == NULL) continue;
        *p.dp = cloneBytes(p.sp, (long)p.sl, p.zeros);
        // The parts copied so far stay in d with their lengths, so guFreeID3MimeDataFrame can
        // release them after a failure.
        if (*p.dp == NULL) return 0;
        *p.dl = p.sl;
        total += (long)p.sl;
    }
    return total;
}

/* ---- the frame-info table ---- */

#define GU_ID3_TEXT_ROW(id, opts, rec, r, w, f, c) \
    {id, "ID3", 0, opts, 0, (int)sizeof(rec), 0, r, w, NULL, f, 1, NULL, c}

// Option 0x30000 joins the text and description bits, and 0x70000 adds the language bit. The
// description bit must match the record type of its row, because guFreeID3TextFrame picks the
// layout by it. The full ids starting with T and W stand ahead of the one-letter rows; keep them
// there, so that a search from the top meets the exact id first. A new row also needs
// GU_ID3_FRAME_INFO_COUNT raised, which is 17 for the rows here.
const guChunkInfo gu_id3_frame_info_list[GU_ID3_FRAME_INFO_COUNT] = {
    {"", "ID3", 0, GU_CHUNK_INFO_OPTION_CONTENT_MARGIN_MASK, 0, 0, 0, NULL, NULL, NULL, NULL, 1, NULL, NULL},
    GU_ID3_TEXT_ROW("TXX ", 0x30000, guID3DescTextFrame, guReadID3DescTextFrame, guWriteID3DescTextFrame, guFreeID3TextFrame, guCopyID3DescTextFrame),
    GU_ID3_TEXT_ROW("TXXX", 0x30000, guID3DescTextFrame, guReadID3DescTextFrame, guWriteID3DescTextFrame, guFreeID3TextFrame, guCopyID3DescTextFrame),
    GU_ID3_TEXT_ROW("WXX ", 0x30000, guID3DescTextFrame, guReadID3DescTextFrame, guWriteID3DescTextFrame, guFreeID3TextFrame, guCopyID3DescTextFrame),
    GU_ID3_TEXT_ROW("WXXX", 0x30000, guID3DescTextFrame, guReadID3DescTextFrame, guWriteID3DescTextFrame, guFreeID3TextFrame, guCopyID3DescTextFrame),
    GU_ID3_TEXT_ROW("T", 0x10000, guID3TextFrame, guReadID3TextFrame, guWriteID3TextFrame, guFreeID3TextFrame, guCopyID3TextFrame),
    GU_ID3_TEXT_ROW("W", 0, guID3DataFrame, guReadID3DataFrame, guWriteID3DataFrame, guFreeID3DataFrame, guCopyID3DataFrame),
    GU_ID3_TEXT_ROW("UFI", 0, guID3DataFrame, guReadID3DataFrame, guWriteID3DataFrame, guFreeID3DataFrame, guCopyID3DataFrame),
    GU_ID3_TEXT_ROW("COM ", 0x70000, guID3LangTextFrame, guReadID3LangTextFrame, guWriteID3LangTextFrame, guFreeID3TextFrame, guCopyID3LangTextFrame),
    GU_ID3_TEXT_ROW("COMM", 0x70000, guID3LangTextFrame, guReadID3LangTextFrame, guWriteID3LangTextFrame, guFreeID3TextFrame, guCopyID3LangTextFrame),
    GU_ID3_TEXT_ROW("USER", 0x70000, guID3LangTextFrame, guReadID3LangTextFrame, guWriteID3LangTextFrame, guFreeID3TextFrame, guCopyID3LangTextFrame),
    GU_ID3_TEXT_ROW("ULT ", 0x70000, guID3LangTextFrame, guReadID3LangTextFrame, guWriteID3LangTextFrame, guFreeID3TextFrame, guCopyID3LangTextFrame),
    GU_ID3_TEXT_ROW("USLT", 0x70000, guID3LangTextFrame, guReadID3LangTextFrame, guWriteID3LangTextFrame, guFreeID3TextFrame, guCopyID3LangTextFrame),
    GU_ID3_TEXT_ROW("PIC ", 0, guID3MimeDataFrame, guReadID3MimeDataFrame, guWriteID3MimeDataFrame, guFreeID3MimeDataFrame, guCopyID3MimeDataFrame),
    GU_ID3_TEXT_ROW("APIC", 0, guID3MimeDataFrame, guReadID3MimeDataFrame, guWriteID3MimeDataFrame, guFreeID3MimeDataFrame, guCopyID3MimeDataFrame),
    GU_ID3_TEXT_ROW("GEO", 0, guID3MimeDataFrame, guReadID3MimeDataFrame, guWriteID3MimeDataFrame, guFreeID3MimeDataFrame, guCopyID3MimeDataFrame),
    GU_ID3_TEXT_ROW("PRIV", 0, guID3DataFrame, guReadID3DataFrame, guWriteID3DataFrame, guFreeID3DataFrame, guCopyID3DataFrame),
};

}  // extern "C"
