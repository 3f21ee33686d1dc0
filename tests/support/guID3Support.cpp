// Helpers of the ID3v2 tests: byte builders, files, frame bodies and the
// frame dumps compared with mutagen's.
#include "guID3Support.h"

#include <string.h>

#include <algorithm>

#include "guBase.h"
#include "guTestSupport.h"

namespace gutest {

// Builds ID3v2 tags byte by byte and turns parsed or written tags back into text that can be
// compared with mutagen's. The size encoders feed the frame builders, whose output is joined into
// the body given to id3Tag. In the other direction dumpTag walks a root's frames and frameLine
// picks the struct to read from the row's read function, sending text through textPieces to reach
// UTF-8. setFrameText does the reverse for one frame and keeps its sizes in step. The mutagen
// functions run a Python script through runCommand and split what it prints.
std::string syncSafe(long v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)((v >> (21 - 7 * i)) & 0x7F);
    return s;
}

// Plain big-endian, eight bits a byte, so 200 becomes 00 00 00 C8 where syncSafe gives 00 00 01
// 48.
std::string be32(long v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)((v >> (24 - 8 * i)) & 0xFF);
    return s;
}

// Drops the top byte of be32, so v must stay below 1 << 24 to keep its value.
std::string be24(long v)
{
    return be32(v).substr(1);
}

// The zero after the version is the revision byte. The size covers body alone, not the ten header
// bytes, and is sync-safe whatever the version.
std::string id3Tag(int version, int flags, const std::string &body)
{
    return std::string("ID3") + (char)version + '\0' + (char)flags + syncSafe((long)body.size()) + body;
}

// Version 2.2 frames have a three-letter id, a three-byte size and no flag bytes, so id must be
// three characters long.
std::string frame22(const std::string &id, const std::string &body)
{
    return id + be24((long)body.size()) + body;
}

// Differs from frame24 only in the size: plain 32-bit here, sync-safe there. The two agree for
// bodies under 128 bytes, so only a longer body tells a reader that mixes them up.
std::string frame23(const std::string &id, const std::string &body, int flag1, int flag2)
{
    return id + be32((long)body.size()) + (char)flag1 + (char)flag2 + body;
}

std::string frame24(const std::string &id, const std::string &body, int flag1, int flag2)
{
    return id + syncSafe((long)body.size()) + (char)flag1 + (char)flag2 + body;
}

// FF E0 becomes FF 00 E0 and a final FF becomes FF 00, while FF 41 stays as it is. The end of the
// input counts as a zero in n, which is what stuffs the last byte.
std::string unsynchronised(const std::string &plain)
{
    std::string out;
    for (size_t i = 0; i < plain.size(); i++) {
        out += plain[i];
        unsigned char c = (unsigned char)plain[i];
        unsigned char n = i + 1 < plain.size() ? (unsigned char)plain[i + 1] : 0;
        if (c == 0xFF && (n == 0 || n >= 0xE0)) out += '\0';
    }
    return out;
}

std::string fileBytes(FILE *fp)
{
    // Flushes first so that buffered writes are read back too. The position is put back at the
    // end, and that seek also clears the end-of-file state and lets the caller write again.
    fflush(fp);
    long pos = ftell(fp);
    rewind(fp);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    fseek(fp, pos, SEEK_SET);
    return out;
}

// U+3042 takes the three-byte branch: 0x3042 >> 12 is 3, giving E3, then the two six-bit groups 1
// and 2 give 81 and 82.
static void putUtf8(std::string &out, unsigned long cp)
{
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// Expects well-formed UTF-8, since the length comes from the lead byte alone. The mask 0x7F >> n
// strips the length bits: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29 gives E9. A sequence cut off by
// the end of the string stops there without reading past it.
static std::vector<unsigned long> utf8ToCodePoints(const std::string &s)
{
    std::vector<unsigned long> cps;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int n = c < 0x80 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
        unsigned long cp = n == 1 ? c : (c & (0x7F >> n));
        for (int k = 1; k < n && i + k < s.size(); k++) cp = (cp << 6) | (s[i + k] & 0x3F);
        cps.push_back(cp);
        i += n;
    }
    return cps;
}

// Pieces of a memory-form text split at its terminators, trailing empty
// pieces dropped, joined with '|' as the mutagen helper joins values.
static std::string joinValues(const std::vector<std::string> &pieces)
{
    // Only trailing empties go, so the pieces a, empty, b, empty give "a||b" and a gap between
    // values stays visible.
    size_t n = pieces.size();
    while (n > 0 && pieces[n - 1].empty()) n--;
    std::string out;
    for (size_t i = 0; i < n; i++) out += (i ? "|" : "") + pieces[i];
    return out;
}

// The result has at least one piece, even for NULL or empty text, so frameLine can take pieces[0]
// unchecked. Encoding 0 bytes are widened to UTF-8 one by one, encoding 3 bytes are copied, and
// the other encodings are read as 16-bit units in host order.
static std::vector<std::string> textPieces(int encoding, const unsigned char *text, long len)
{
    std::vector<std::string> pieces(1);
    if (text == NULL) return pieces;
    bool wide = encoding != 0 && encoding != 3;
    if (!wide) {
        for (long i = 0; i < len; i++) {
            unsigned char c = text[i];
            if (c == 0) {
                pieces.emplace_back();
            } else if (encoding == 0) {
                putUtf8(pieces.back(), c);
            } else {
                pieces.back() += (char)c;
            }
        }
        return pieces;
    }
    // Stops before an odd last byte. The units are copied with memcpy because text may not be
    // aligned for uint16_t.
    for (long i = 0; i + 1 < len; i += 2) {
        uint16_t u;
        memcpy(&u, text + i, 2);
        if (u == 0) {
            pieces.emplace_back();
            continue;
        }
        if (u == 0xFEFF && pieces.back().empty()) continue;  // a value's own mark
        unsigned long cp = u;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra step over the low half keeps it from being read as a character of its own.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < len) {
            uint16_t lo;
            memcpy(&lo, text + i + 2, 2);
            cp = 0x10000 + (((unsigned long)u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        putUtf8(pieces.back(), cp);
    }
    return pieces;
}

std::string memoryTextToUtf8(int encoding, const unsigned char *text, long len)
{
    return joinValues(textPieces(encoding, text, len));
}

static std::string encodeText(int encoding, const std::string &utf8, bool big_endian)
{
    if (encoding == 0) {
        std::string out;
        // One byte per code point, so the text must stay within U+00FF for encoding 0.
        for (unsigned long cp : utf8ToCodePoints(utf8)) out += (char)cp;
        return out;
    }
    if (encoding == 3) return utf8;
    std::string out;
    for (unsigned long cp : utf8ToCodePoints(utf8)) {
        std::vector<uint16_t> units;
        if (cp >= 0x10000) {
            // The inverse of the joining in textPieces: 0x1F600 less 0x10000 is 0xF600, which
            // splits into D83D and DE00.
            units.push_back((uint16_t)(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back((uint16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back((uint16_t)cp);
        }
        for (uint16_t u : units) out.append((const char *)&u, 2);  // memory form: host order
    }
    (void)big_endian;
    return out;
}

// Replaces the frame's text with a new buffer that the frame then owns, and works out the content
// size the frame will have in a file. The frame must already carry its type, because the table row
// found by it decides which struct the frame is cast to.
void setFrameText(guID3Header *root, guID3Frame *frame, int encoding, const std::string &utf8,
                  const std::string &desc, bool big_endian)
{
    char type[5] = {0};
    memcpy(type, frame->header.type, 4);
    const guChunkInfo *row = guFindID3FrameInfoTable("ID3", type);
    bool has_desc = row != NULL && (row->options & GU_ID3_FRAME_INFO_OPTION_DESCRIPTION_MASK);
    bool has_lang = row != NULL && (row->options & GU_ID3_FRAME_INFO_OPTION_LANGUAGE_MASK);
    bool wide = encoding != 0 && encoding != 3;
    std::string term = wide ? std::string(2, '\0') : std::string(1, '\0');
    std::string mem = has_desc ? encodeText(encoding, desc, big_endian) + term : "";
    mem += encodeText(encoding, utf8, big_endian);
    // The two spare zero bytes end the text for byte and wide encodings alike. They are not
    // counted in string_len or in the content size.
    unsigned char *buf = (unsigned char *)xguMalloc((long)mem.size() + 2);
    memcpy(buf, mem.data(), mem.size());
    buf[mem.size()] = buf[mem.size() + 1] = 0;
    // One byte for the encoding, and three more for the language where the kind has one.
    long fixed = has_lang ? 4 : 1;
    // The mark exists in the file but not in the memory form, so it is added to the size here.
    // Encoding 1 with the text "ab" and no description gives 1 + 2 + 4 = 7.
    long bom = encoding == 1 ? 2 : 0;
    if (has_desc) {
        // Description kinds without a language go through this struct as well; only lang is left
        // alone for them.
        guID3LangTextFrame *t = (guID3LangTextFrame *)frame;
        _xguFree(t->string);
        t->encoding = (unsigned char)encoding;
        t->bom_flag = encoding == 1;
        // The text in buf is in host order either way, so the flag alone carries the byte order:
        // set for encoding 2, on request for encoding 1, and never for the byte encodings.
        t->swap_flag = wide && (big_endian || encoding == 2);
        t->string = buf;
        t->string_len = (long)mem.size();
        // Points into buf just past the description and its terminator, so it must not be freed by
        // itself. With encoding 0, "d" and "xy" make four bytes and value starts at buf + 2.
        t->value = has_desc ? buf + (mem.size() - encodeText(encoding, utf8, big_endian).size()) : NULL;
        if (has_lang) memcpy(t->lang, "eng", 3);
    } else {
        guID3TextFrame *t = (guID3TextFrame *)frame;
        _xguFree(t->string);
        t->encoding = (unsigned char)encoding;
        t->bom_flag = encoding == 1;
        t->swap_flag = wide && (big_endian || encoding == 2);
        t->string = buf;
        t->string_len = (long)mem.size();
    }
    long size = fixed + bom + (long)mem.size();
    // Taken before the frame's size is overwritten, because guPropagateID3FrameContentSize is
    // given the change and not the new total.
    long diff = size - frame->header.size;
    frame->header.size = size;
    guPropagateID3FrameContentSize(frame, diff);
    (void)root;
}

// NULL gives an empty string whatever n says.
static std::string hex(const unsigned char *p, long n)
{
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (long i = 0; p != NULL && i < n; i++) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// A picture's raw description in the frame's encoding, as UTF-8.
static std::string rawText(int encoding, const unsigned char *p, long len)
{
    if (p == NULL || len <= 0) return "";
    bool wide = encoding != 0 && encoding != 3;
    if (!wide) return memoryTextToUtf8(encoding, p, len);
    // Encoding decides the byte order first, then a mark at the start overrides it and is skipped.
    // Encoding 1 without a mark is read as big-endian.
    bool big = encoding == 2;
    long start = 0;
    if (len >= 2 && p[0] == 0xFE && p[1] == 0xFF) big = true, start = 2;
    else if (len >= 2 && p[0] == 0xFF && p[1] == 0xFE) big = false, start = 2;
    else if (encoding == 1) big = true;
    std::string units;
    for (long i = start; i + 1 < len; i += 2) {
        // Builds each unit by value, so the result is in host order as memoryTextToUtf8 expects.
        // FE FF 00 41 skips the mark and yields 0x0041, "A".
        uint16_t u = big ? (uint16_t)((p[i] << 8) | p[i + 1]) : (uint16_t)(p[i] | (p[i + 1] << 8));
        units.append((const char *)&u, 2);
    }
    return memoryTextToUtf8(1, (const unsigned char *)units.data(), (long)units.size());
}

static std::string frameLine(guID3Header *root, guChunk *c)
{
    guID3Frame *f = (guID3Frame *)c;
    std::string id(f->header.type, 4);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) id.pop_back();
    char type[5] = {0};
    memcpy(type, f->header.type, 4);
    const guChunkInfo *row = guFindID3FrameInfoTable("ID3", type);
    std::string line = id;
    // a damaged id is held as bytes whatever row its type would find
    bool frame_id = true;
    // A version 2.2 id has three letters and its fourth type byte is filler, so that byte is not
    // tested.
    for (int i = 0; i < (root->version == 2 ? 3 : 4); i++)
        frame_id = frame_id && ((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= '0' && type[i] <= '9'));
    if (row == NULL || !frame_id) return line + " (no body)";
    // The read function tells which struct the frame was allocated as, so the casts below follow
    // it and not the id.
    if (row->read_func == guReadID3TextFrame) {
        guID3TextFrame *t = (guID3TextFrame *)f;
        return line + " enc=" + std::to_string(t->encoding) +
               " text=" + memoryTextToUtf8(t->encoding, t->string, t->string_len);
    }
    if (row->read_func == guReadID3DescTextFrame || row->read_func == guReadID3LangTextFrame) {
        guID3LangTextFrame *t = (guID3LangTextFrame *)f;
        std::vector<std::string> pieces = textPieces(t->encoding, t->string, t->string_len);
        std::string desc = pieces[0];
        // The first piece is the description. Empty pieces right after it are dropped as well, so
        // the text starts at the first value that holds something.
        pieces.erase(pieces.begin());
        while (!pieces.empty() && pieces[0].empty()) pieces.erase(pieces.begin());
        line += " enc=" + std::to_string(t->encoding);
        if (row->read_func == guReadID3LangTextFrame) line += " lang=" + std::string(t->lang, 3);
        return line + " desc=" + desc + " text=" + joinValues(pieces);
    }
    if (row->read_func == guReadID3MimeDataFrame) {
        guID3MimeDataFrame *m = (guID3MimeDataFrame *)f;
        // A 2.2 picture holds a three-character format in place of a terminated MIME string, hence
        // the fixed length.
        std::string mime = memcmp(type, "PIC ", 4) == 0
                               ? std::string(m->format, 3)
                               : (m->mime_type ? std::string((const char *)m->mime_type) : "");
        return line + " enc=" + std::to_string(m->encoding) + " mime=" + mime +
               " type=" + std::to_string(m->data_type) +
               " desc=" + rawText(m->encoding, m->description, (long)m->description_len) +
               " data=" + hex(m->data, (long)m->data_size);
    }
    // Kinds not matched above are read as plain data frames.
    guID3DataFrame *d = (guID3DataFrame *)f;
    return line + " data=" + hex(d->data, d->data_len);
}

// The header is a plain C struct, so without this guFreeID3Header would follow garbage pointers in
// the destructor.
Root::Root() { memset(&h, 0, sizeof h); }
Root::~Root() { guFreeID3Header(&h); }

File::File(const std::string &bytes) : fp(fileWith(bytes)) {}
File::~File()
{
    // fileWith gives NULL when no temporary file can be made.
    if (fp) fclose(fp);
}

std::string writeTag(guID3Header *h, long *result)
{
    File f;
    long n = guWriteID3Header(h, f.fp);
    if (result) *result = n;
    return f.bytes();
}

std::vector<std::string> dumpTag(guID3Header *root)
{
    std::vector<std::string> lines;
    for (guChunk *c = root->child; c != NULL; c = c->next) {
        // Null frame headers stand for padding and get no line.
        if (guIsID3NullFrameHeader(((guID3Frame *)c)->header.type)) continue;
        lines.push_back(frameLine(root, c));
    }
    std::sort(lines.begin(), lines.end());
    // Inserted after the sort, since a lower-case "version" would otherwise land behind the
    // upper-case ids.
    lines.insert(lines.begin(), "version=2." + std::to_string(root->version));
    return lines;
}

// The helper script lives in tests/data beside this folder.
static std::string mutagenScript()
{
    // Based on the path the compiler was given, so a relative one holds only from the folder the
    // compiler ran in.
    std::string here = __FILE__;
    size_t slash = here.rfind('/');
    std::string dir = slash == std::string::npos ? "." : here.substr(0, slash);
    return dir + "/../data/id3_mutagen.py";
}

std::vector<std::string> mutagenDump(const std::string &path)
{
    CommandResult r = runCommand({"/usr/bin/python3", mutagenScript(), "dump", path});
    std::vector<std::string> lines;
    if (r.status != 0) return lines;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        // Keeps a last line that has no newline.
        if (end == std::string::npos) end = r.out.size();
        lines.push_back(r.out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool mutagenWrite(const std::string &path, int version, const std::string &json)
{
    // The description is left beside the tag as path.json, replacing one already there.
    std::string spec = path + ".json";
    writeFile(spec, json);
    CommandResult r = runCommand({"/usr/bin/python3", mutagenScript(), "write", path,
                                  std::to_string(version), spec});
    return r.status == 0;
}

}  // namespace gutest
