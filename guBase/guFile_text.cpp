// Plain text files: logical lines, one-line readers, columns with quotes and
// escapes, row and column counts, escaping writers and setup lines.
#include "guBase.h"

#include <string.h>

#include <string>

namespace {

// Bytes from a stream or from a NUL-terminated string, as unsigned values;
// index() counts the bytes taken, so it is the position in a string.
class Source {
public:
    explicit Source(FILE *fp) : fp_(fp) {}
    explicit Source(const char *text) : text_(reinterpret_cast<const unsigned char *>(text)) {}

    int get()
    {
        int c;
        if (fp_ != nullptr) {
            c = getc(fp_);
        } else {
            c = text_[index_];
            if (c == 0) c = EOF;
        }
        if (c != EOF) index_++;
        return c;
    }

    // Gives back the byte just taken; a stream takes one such byte at a
    // time, which is all any reader here needs.
    void unget(int c)
    {
        if (c == EOF) return;
        if (fp_ != nullptr) ungetc(c, fp_);
        index_--;
    }

    long index() const { return index_; }

private:
    FILE *fp_ = nullptr;
    const unsigned char *text_ = nullptr;
    long index_ = 0;
};

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\n' || c == '\r'; }

// A carriage return takes the line feed after it, so CR LF ends one line.
void takeLineEnd(Source &src, int c)
{
    if (c != '\r') return;
    int next = src.get();
    if (next != '\n') src.unget(next);
}

// Drops a comment up to and with its line end; false when the input ended
// inside the comment.
bool skipComment(Source &src)
{
    for (;;) {
        int c = src.get();
        if (c == EOF) return false;
        if (isLineEnd(c)) {
            takeLineEnd(src, c);
            return true;
        }
    }
}

// A byte that does not fit waits for the next call; a buffer of one byte
// never holds any, so there it is dropped, or a caller reading on until
// the end would wait forever.
void keepForNextCall(Source &src, int c, int size)
{
    if (size > 1) src.unget(c);
}

// A backslash escapes unless it is the trail byte of a double-byte
// character.
bool isEscape(int prev, int c) { return c == '\\' && !guIsMBTailCandidate(prev, c); }

const unsigned char *bytesOf(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

// A setup value in double quotes is taken as it stands, blanks, tabs, '#',
// quotes and backslashes alike: the escapes cannot carry a blank or '#'
// after a byte the trail-byte rule takes for a Shift_JIS lead byte (the
// 0x9F of a UTF-8 'ß', the 0xFA of Shift_JIS 0x93FA), and never a tab.
// It opens right after a plain name (no escape, no comment sign) and its
// blanks; the closing quote is the last character of its line other than
// blanks, so the text between needs no escape at all.  Lead tells, byte by
// byte, whether a quote there would open one.
enum class Lead { kBeforeName, kName, kGap, kPast };

Lead nextLead(Lead lead, int c)
{
    if (lead == Lead::kPast) return lead;
    if (isBlank(c) || (isLineEnd(c) && lead == Lead::kBeforeName))
        return lead == Lead::kBeforeName ? lead : Lead::kGap;
    if (lead == Lead::kGap || c == '\\' || c == '#' || isLineEnd(c)) return Lead::kPast;
    return Lead::kName;
}

bool opensQuotedValue(const unsigned char *line, long pos)
{
    Lead lead = Lead::kBeforeName;
    for (long i = 0; i < pos && lead != Lead::kPast; i++) lead = nextLead(lead, line[i]);
    return lead == Lead::kGap;
}

// The closing quote of the quoted value opening at pos, or -1 when its line
// (up to a line end or the NUL) does not end with one.
long quotedValueEnd(const unsigned char *line, long pos)
{
    long end = pos + 1;
    while (line[end] != 0 && !isLineEnd(line[end])) end++;
    long last = end - 1;
    while (last > pos && isBlank(line[last])) last--;
    return (last > pos && line[last] == '"') ? last : -1;
}

enum class Quoted { kLineEnds, kGoesOn, kCut };

// Takes the rest of a physical line after what may open a quoted setup
// value (stored at buf[pos]). When the line proves to be no quoted value,
// the bytes stand as the plain reading would leave them: cut at its
// comment, or joined to the next line by a last escaping backslash.
Quoted takeQuotedRest(char *buf, int size, int &pos, Source &src, int *cut)
{
    int start = pos;
    buf[pos++] = '"';
    bool escaping = false;  // of the plain reading
    int prev = '"';
    int comment = -1;
    int c;
    for (;;) {
        c = src.get();
        if (c == EOF || isLineEnd(c)) break;
        if (c == '#' && !escaping && comment < 0) comment = pos;
        bool esc = isEscape(prev, c);
        if (pos >= size - 1 || (esc && pos == size - 2)) {
            if (comment >= 0) {
                pos = comment;
                skipComment(src);
                return Quoted::kLineEnds;
            }
            keepForNextCall(src, c, size);
            if (cut != nullptr) *cut = 1;
            return Quoted::kCut;
        }
        buf[pos++] = (char)c;
        escaping = esc;
        prev = c;
    }
    takeLineEnd(src, c);
    buf[pos] = '\0';
    if (quotedValueEnd(bytesOf(buf), start) >= 0) return Quoted::kLineEnds;
    if (comment >= 0) {
        pos = comment;
        return Quoted::kLineEnds;
    }
    if (c != EOF && escaping) {
        pos--;
        return Quoted::kGoesOn;
    }
    return Quoted::kLineEnds;
}

// quotes: a setup line, whose quoted value is taken as it stands.
int readLogicalLine(char *buf, int size, Source &src, int *cut, bool quotes)
{
    bool continuing = cut != nullptr && *cut != 0;
    if (cut != nullptr) *cut = 0;
    if (buf == nullptr || size < 1) return -1;
    buf[0] = '\0';
    int pos = 0;
    int word_len = 0;
    int words = continuing ? 1 : 0;  // the rest of a cut line already had its text
    int prev = 0;
    bool escaping = false;
    // Where the stored text stands for a quoted value, and where it stood
    // before the last byte (a joining backslash leaves the text again).
    Lead lead = quotes && !continuing ? Lead::kBeforeName : Lead::kPast;
    Lead lead_before = lead;
    int c;
    while ((c = src.get()) != EOF) {
        if (c == '#' && !escaping) {
            if (!skipComment(src) || words > 0) break;
            prev = 0;
            continue;
        }
        if (isLineEnd(c)) {
            takeLineEnd(src, c);
            if (escaping) {
                buf[--pos] = '\0';
                lead = lead_before;
                if (word_len > 0) word_len--;
                escaping = false;
                prev = 0;
                continue;
            }
            if (words > 0 || word_len > 0) break;
            prev = 0;
            continue;
        }
        if (lead == Lead::kGap && c == '"' && pos < size - 1) {
            Quoted q = takeQuotedRest(buf, size, pos, src, cut);
            if (q == Quoted::kGoesOn) {
                lead = Lead::kPast;
                escaping = false;
                prev = 0;
                continue;
            }
            c = 0;
            break;
        }
        bool esc = isEscape(prev, c);
        // An escaping backslash that would end a piece waits too, so the
        // next piece still sees what it escapes.
        if (pos >= size - 1 || (esc && pos > 0 && pos == size - 2)) {
            keepForNextCall(src, c, size);
            if (cut != nullptr) *cut = 1;
            break;
        }
        buf[pos++] = (char)c;
        lead_before = lead;
        lead = nextLead(lead, c);
        if (isBlank(c)) {
            if (word_len > 0) words++;
            word_len = 0;
        } else {
            word_len++;
        }
        escaping = esc;
        prev = c;
    }
    buf[pos] = '\0';
    return (c == EOF && pos == 0) ? -1 : pos;
}

int readStreamLine(char *buf, int size, FILE *fp, int *cut, bool quotes)
{
    if (fp == nullptr) {
        if (cut != nullptr) *cut = 0;
        return -1;
    }
    Source src(fp);
    return readLogicalLine(buf, size, src, cut, quotes);
}

enum class LineEnd { kLineEnd, kFull, kEnd, kNoData };

LineEnd readPhysicalLine(char *buf, int size, Source &src)
{
    int pos = 0;
    int prev = 0;
    bool escaping = false;
    for (;;) {
        int c = src.get();
        if (c == EOF) {
            buf[pos] = '\0';
            if (pos == 0) {
                guDebug(80, "guFGetNString", "no data: pos = %d / %d\n", pos, size);
                return LineEnd::kNoData;
            }
            guDebug(80, "guFGetNString", "EOF found: pos = %d / %d\n", pos, size);
            return LineEnd::kEnd;
        }
        if (isLineEnd(c)) {
            takeLineEnd(src, c);
            if (escaping) {
                pos--;
                escaping = false;
                prev = 0;
                continue;
            }
            buf[pos] = '\0';
            guDebug(80, "guFGetNString", "new line found: pos = %d / %d\n", pos, size);
            guDebug(100, "guFGetNString", "done: pos = %d / %d, buf = %s\n", pos, size, buf);
            return LineEnd::kLineEnd;
        }
        if (pos >= size - 1) {
            keepForNextCall(src, c, size);
            buf[pos] = '\0';
            guDebug(80, "guFGetNString", "exceed size: pos = %d / %d\n", pos, size);
            guDebug(100, "guFGetNString", "done: pos = %d / %d, buf = %s\n", pos, size, buf);
            return LineEnd::kFull;
        }
        buf[pos++] = (char)c;
        escaping = isEscape(prev, c);
        prev = c;
    }
}

// Ends the wanted column's text at its length, within the buffer.
void endColumn(char *buf, int size, int len) { buf[(len < size - 1) ? len : size - 1] = '\0'; }

int readColumns(char *buf, int size, int wanted, int *pos_out, Source &src)
{
    buf[0] = '\0';
    int columns = 0;  // complete columns of this logical line
    int len = 0;      // bytes of the current column
    bool has = false; // the current column exists (two quotes make an empty one)
    int prev = 0;
    bool escaped = false;
    int quote = 0;
    int c;
    while ((c = src.get()) != EOF) {
        if (quote == 0 && c == '#' && !escaped) {
            if (!skipComment(src) || columns > 0) break;
            prev = 0;
            continue;
        }
        if (quote == 0 && isLineEnd(c)) {
            takeLineEnd(src, c);
            bool nothing_yet = columns == 0 && !has;
            if (!escaped && !nothing_yet) break;
            escaped = false;
            prev = 0;
            continue;
        }
        if (quote == 0 && !escaped && isBlank(c)) {
            if (has) {
                if (columns == wanted) endColumn(buf, size, len);
                columns++;
                len = 0;
                has = false;
            }
            prev = c;
            continue;
        }
        if (!escaped && !guIsMBTailCandidate(prev, c)) {
            if (c == '\\') {
                escaped = true;
                prev = c;
                continue;
            }
            if (quote != 0 && c == quote) {
                guDebug(60, "_guGetNColumn", "quotation %c finished\n", c);
                quote = 0;
                has = true;
                // Right after the closing quote, so the rest of a string
                // after an empty quoted column ("") lies beyond it too.
                if (columns == wanted && pos_out != nullptr) *pos_out = (int)src.index();
                prev = c;
                continue;
            }
            if (quote == 0 && (c == '"' || c == '\'')) {
                guDebug(60, "_guGetNColumn", "quotation %c started\n", c);
                quote = c;
                prev = c;
                continue;
            }
        }
        if (columns == wanted) {
            if (len < size - 1) buf[len] = (char)c;
            // Counted whether or not the byte fitted, so the rest of a
            // string begins after the whole column.
            if (pos_out != nullptr) *pos_out = (int)src.index() + 1;
        }
        len++;
        has = true;
        prev = (escaped && c == '\\') ? 0 : c;
        escaped = false;
    }
    if (has) {
        if (columns == wanted) endColumn(buf, size, len);
        columns++;
    }
    if (columns > wanted) return columns;
    buf[0] = '\0';
    return -1;
}

// Where escaped or quoted text goes: a stream, or a buffer of which limit
// bytes may be used (room for what must follow is kept out of it).
class Sink {
public:
    explicit Sink(FILE *fp) : fp_(fp) {}
    Sink(char *buf, long limit) : buf_(buf), limit_(limit) {}

    // All of the bytes or none: an escaped pair is never split.
    bool put(const char *bytes, long n)
    {
        if (fp_ != nullptr) {
            if ((long)fwrite(bytes, 1, (size_t)n, fp_) != n) failed_ = true;
        } else {
            if (n > limit_ - len_) return false;
            memcpy(buf_ + len_, bytes, (size_t)n);
        }
        len_ += n;
        return true;
    }

    long length() const { return len_; }
    bool failed() const { return failed_; }
    char *buffer() const { return buf_; }

private:
    FILE *fp_ = nullptr;
    char *buf_ = nullptr;
    long limit_ = 0;
    long len_ = 0;
    bool failed_ = false;
};


// Writes text escaped, blanks and tabs too when asked; stops at the first
// byte or pair that does not fit.
void putEscaped(const char *text, Sink &sink, bool blanks = false)
{
    int prev = 0;
    for (const unsigned char *p = bytesOf(text); *p != 0; p++) {
        char pair[2] = {'\\', (char)*p};
        bool escape = _guNeedsEscape(prev, *p) || (blanks && isBlank(*p));
        bool ok = escape ? sink.put(pair, 2) : sink.put(pair + 1, 1);
        if (!ok) break;
        prev = *p;
    }
}

// The readers split columns at blanks and end lines at line ends, so a
// text holding one (or nothing at all) is quoted; its own quote characters
// are escaped, so a text already enclosed in quotes needs the outer pair
// all the same.
bool needsQuotes(const char *text) { return text[0] == '\0' || strpbrk(text, " \t\r\n") != nullptr; }

int finish(Sink &sink)
{
    if (sink.failed()) return -1;
    if (sink.buffer() != nullptr) sink.buffer()[sink.length()] = '\0';
    return (int)sink.length();
}

}  // namespace

extern "C" {

int _guNeedsEscape(int prev, int c)
{
    return (c == '"' || c == '#' || c == '\'' || isEscape(prev, c)) ? 1 : 0;
}

int _guFGetNLinePart(char *buf, int size, FILE *fp, int *cut)
{
    return readStreamLine(buf, size, fp, cut, false);
}

int _guFGetSetupLinePart(char *buf, int size, FILE *fp, int *cut)
{
    return readStreamLine(buf, size, fp, cut, true);
}

int guFGetNLine(char *buf, int size, FILE *fp) { return _guFGetNLinePart(buf, size, fp, nullptr); }
int guGetNLine(char *buf, int size) { return guFGetNLine(buf, size, gugetstdin()); }
int guGetLine(char *buf) { return guFGetNLine(buf, GU_TEXT_LINE_BUF_SIZE, gugetstdin()); }

char *guFGetNString(char *buf, int size, FILE *fp)
{
    if (buf == nullptr || size < 1 || fp == nullptr) return nullptr;
    Source src(fp);
    return (readPhysicalLine(buf, size, src) == LineEnd::kNoData) ? nullptr : buf;
}

char *guGetNString(char *buf, int size) { return guFGetNString(buf, size, gugetstdin()); }

char *guSGetNString(char *buf, int size, const char *string)
{
    if (buf == nullptr || size < 1 || string == nullptr || string[0] == '\0') return nullptr;
    Source src(string);
    if (readPhysicalLine(buf, size, src) == LineEnd::kNoData) return nullptr;
    return const_cast<char *>(string) + src.index();
}

int _guGetNColumn(char *buf, int size, int column, int *pos, const char *string, FILE *fp)
{
    if (buf == nullptr || size < 2 || column < 0) return -1;
    if (string == nullptr && fp == nullptr) {
        buf[0] = '\0';
        return -1;
    }
    if (string != nullptr) {
        Source src(string);
        return readColumns(buf, size, column, pos, src);
    }
    Source src(fp);
    return readColumns(buf, size, column, pos, src);
}

int guFGetNColumn(char *buf, int size, int column, FILE *fp)
{
    if (fp == nullptr) return -1;
    return _guGetNColumn(buf, size, column, nullptr, nullptr, fp);
}

int guFGetColumn(char *buf, int column, FILE *fp)
{
    return guFGetNColumn(buf, GU_TEXT_LINE_BUF_SIZE, column, fp);
}

int guSGetNColumn(char *buf, int size, int column, const char *string)
{
    if (string == nullptr) return -1;
    return _guGetNColumn(buf, size, column, nullptr, string, nullptr);
}

int guSGetColumn(char *buf, int column, const char *string)
{
    return guSGetNColumn(buf, GU_TEXT_LINE_BUF_SIZE, column, string);
}

char *guSGetNextNColumn(char *buf, int size, const char *string)
{
    if (string == nullptr) return nullptr;
    int pos = 0;
    int n = _guGetNColumn(buf, size, 0, &pos, string, nullptr);
    if (n >= 2 && (size_t)pos < strlen(string)) return const_cast<char *>(string) + pos;
    return nullptr;
}

int guGetNumRow(const char *path)
{
    FILE *fp = guOpenFile(path, "r");
    if (fp == nullptr) return -1;
    char buf[GU_TEXT_LINE_BUF_SIZE];
    int rows = 0;
    while (guFGetColumn(buf, 0, fp) != -1) rows++;
    guCloseFile(fp);
    return rows;
}

int guGetNumColumn(const char *path)
{
    FILE *fp = guOpenFile(path, "r");
    if (fp == nullptr) return -1;
    char buf[GU_TEXT_LINE_BUF_SIZE];
    int columns = guFGetColumn(buf, 0, fp);
    guCloseFile(fp);
    return columns;
}

int guFPutLine(const char *text, FILE *fp)
{
    if (text == nullptr || fp == nullptr) return -1;
    Sink sink(fp);
    putEscaped(text, sink);
    return finish(sink);
}

int guSPutLine(const char *text, char *buf, int size)
{
    if (text == nullptr || buf == nullptr || size < 1) return -1;
    Sink sink(buf, size - 1);
    putEscaped(text, sink);
    return finish(sink);
}

int _guPutString(const char *text, char *buf, int size, FILE *fp)
{
    if (text == nullptr || (buf == nullptr && fp == nullptr)) return -1;
    bool quoted = needsQuotes(text);
    if (fp != nullptr) {
        Sink sink(fp);
        if (quoted) sink.put("\"", 1);
        putEscaped(text, sink);
        if (quoted) sink.put("\"", 1);
        return finish(sink);
    }
    if (size < 1) return -1;
    if (quoted && size < 3) {
        buf[0] = '\0';
        return 0;
    }
    // The closing quote has its byte kept free from the start, so it never
    // replaces half of an escaped pair.
    Sink sink(buf, quoted ? size - 2 : size - 1);
    if (quoted) sink.put("\"", 1);
    putEscaped(text, sink);
    if (quoted) buf[sink.length()] = '"';
    int len = (int)sink.length() + (quoted ? 1 : 0);
    buf[len] = '\0';
    return len;
}

int guFPutString(const char *text, FILE *fp)
{
    if (fp == nullptr) return -1;
    return _guPutString(text, nullptr, 0, fp);
}

int guSPutString(const char *text, char *buf, int size)
{
    if (buf == nullptr) return -1;
    return _guPutString(text, buf, size, nullptr);
}

}  // extern "C"

namespace {

// One part of a setup line (the name or the value) being filled; length
// counts what was read, the buffer keeps what fits.
struct SetupPart {
    char *buf;
    int size;
    int length;

    void add(int c)
    {
        if (length < size - 1) buf[length] = (char)c;
        length++;
    }
    void end() { buf[(length < size - 1) ? length : size - 1] = '\0'; }
};

enum class SetupState { kName, kGap, kValue };

// Drops a comment that began at p; returns where the next line begins, or
// NULL when the line ended inside it.
const unsigned char *afterComment(const unsigned char *p)
{
    while (*p != 0 && !isLineEnd(*p)) p++;
    if (*p == 0) return nullptr;
    if (*p == '\r' && p[1] == '\n') return p + 2;
    return p + 1;
}

}  // namespace

extern "C" {

int guSScanNSetup(const char *line, char *name, int name_size, char *value, int value_size)
{
    if (name == nullptr || value == nullptr || name_size < 2 || value_size < 2) return -1;
    name[0] = '\0';
    value[0] = '\0';
    if (line == nullptr || line[0] == '\0') return -1;
    SetupPart key = {name, name_size, 0};
    SetupPart val = {value, value_size, 0};
    SetupState state = SetupState::kName;
    bool blank_run = false;  // blanks inside the value, stored once before more text
    bool escaping = false;
    bool escaped_backslash = false;
    int prev = 0;
    int last = 0;  // the value's last character stored
    const unsigned char *start = bytesOf(line);
    const unsigned char *p = start;
    while (*p != 0) {
        int c = *p++;
        if (c == '#' && !escaping) {
            if (state != SetupState::kName) break;
            p = afterComment(p);
            if (p == nullptr) break;
            prev = 0;
            continue;
        }
        if (isLineEnd(c)) {
            if (c == '\r' && *p == '\n') p++;
            if (!escaping && !escaped_backslash && key.length > 0) break;
            escaping = false;
            escaped_backslash = false;
            prev = 0;
            continue;
        }
        if (!escaping && isEscape(prev, c)) {
            escaping = true;
            escaped_backslash = false;
            prev = c;
            continue;
        }
        if (state == SetupState::kGap && c == '"' && opensQuotedValue(start, p - 1 - start)) {
            long close = quotedValueEnd(start, p - 1 - start);
            if (close >= 0) {
                for (const unsigned char *q = p; q < start + close; q++) val.add(*q);
                break;
            }
        }
        if (escaping || !isBlank(c)) {
            int stored = (c == '\t') ? ' ' : c;
            if (state == SetupState::kName) {
                key.add(stored);
            } else {
                state = SetupState::kValue;
                if (blank_run) val.add(' ');
                blank_run = false;
                val.add(stored);
                last = stored;
            }
            escaped_backslash = escaping && c == '\\';
            escaping = false;
            prev = c;
            continue;
        }
        escaped_backslash = false;
        prev = c;
        if (state == SetupState::kName && key.length > 0) state = SetupState::kGap;
        if (state == SetupState::kValue) blank_run = true;
    }
    // One blank after a last backslash stays, as in the column reader.
    if (blank_run && last == '\\') val.add(' ');
    key.end();
    val.end();
    if (val.length > 0) return 2;
    return (key.length > 0) ? 1 : -1;
}

int guSScanSetup(const char *line, char *name, char *value)
{
    return guSScanNSetup(line, name, GU_SETUP_NAME_BUF_SIZE, value, GU_SETUP_VALUE_BUF_SIZE);
}

}  // extern "C"

namespace {

std::string escapedText(const char *text, bool blanks)
{
    std::string out(2 * strlen(text) + 1, '\0');
    Sink sink(&out[0], (long)out.size() - 1);
    putEscaped(text, sink, blanks);
    out.resize((size_t)sink.length());
    return out;
}

// Whether the setup reader takes line, with another line after it, for
// exactly this name and value, and that other line for itself.
bool readsBack(const std::string &line, const char *name, const char *value)
{
    static const char kNext[] = "next value";
    std::string file = line + "\n" + kNext + "\n";
    Source src(file.c_str());
    std::string buf(file.size() + 1, '\0');
    int cut = 0;
    if (readLogicalLine(&buf[0], (int)buf.size(), src, &cut, true) < 0) return false;
    std::string got_name(GU_SETUP_NAME_BUF_SIZE, '\0');
    std::string got_value(GU_SETUP_VALUE_BUF_SIZE, '\0');
    if (guSScanSetup(buf.c_str(), &got_name[0], &got_value[0]) != 2) return false;
    if (strcmp(got_name.c_str(), name) != 0 || strcmp(got_value.c_str(), value) != 0) return false;
    if (readLogicalLine(&buf[0], (int)buf.size(), src, &cut, true) < 0) return false;
    return strcmp(buf.c_str(), kNext) == 0;
}

}  // namespace

extern "C" {

char *_xguSetupLine(const char *name, const char *value)
{
    if (name == nullptr || value == nullptr) return nullptr;
    if (strlen(name) >= GU_SETUP_NAME_BUF_SIZE || strlen(value) >= GU_SETUP_VALUE_BUF_SIZE) return nullptr;
    // The line writer's escapes first, as every reader of the family takes
    // them; escaped blanks keep runs and ends of blanks; quotes carry the
    // rest.
    const std::string forms[] = {escapedText(value, false), escapedText(value, true),
                                 "\"" + std::string(value) + "\""};
    for (const std::string &form : forms) {
        std::string line = std::string(name) + " " + form;
        if (readsBack(line, name, value)) return xguStrClone(line.c_str());
    }
    return nullptr;
}

}  // extern "C"
