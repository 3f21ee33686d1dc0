// guhost's messages (one line each, names quoted where they hold control
// characters), the checks on the files they name and the folder of
// temporary files.
#include "guhost.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guBase_string.h"
#include "guBase_text.h"

namespace guhost {
namespace {

const char *fileKind(mode_t mode)
{
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode)) return "is a character device";
    if (S_ISBLK(mode)) return "is a block device";
    if (S_ISSOCK(mode)) return "is a socket";
    return "is not a regular file";
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The code names are read in: the locale's Japanese code where its
// characters hold bytes 0x80 to 0x9F (Shift_JIS lead bytes, EUC-JP's SS2
// and SS3), else UTF-8.  A JIS name's escape sequences are escaped as
// every ESC is.
int nameCode()
{
    int code = guGetLocaleTextCode();
    return code == GU_TEXT_CODE_SJIS || code == GU_TEXT_CODE_EUC ? code : GU_TEXT_CODE_UTF8;
}

// Bytes of the character that starts text (n >= 1 bytes left), by the
// library's rule of whole characters; 1 for a byte that starts none.
size_t characterBytes(const char *text, size_t n, int code)
{
    const size_t kLongest = 4;  // UTF-8's longest character
    for (size_t m = 1; m <= kLongest && m <= n; m++) {
        long whole = guTextWholeLength(text, (long)n, (long)m, code);
        if (whole > 0) return (size_t)whole;
    }
    return 1;
}

// A character a terminal acts on: C0 or DEL, C1 as UTF-8 has it (C2 80
// to C2 9F), or a byte 0x80 to 0x9F that is part of no character (0x9B
// is CSI to a terminal in an 8-bit mode).
bool isControlCharacter(const unsigned char *p, size_t len, int code)
{
    if (len == 1) return isControl(p[0]) || (p[0] >= 0x80 && p[0] <= 0x9f);
    return code == GU_TEXT_CODE_UTF8 && len == 2 && p[0] == 0xc2 && p[1] <= 0x9f;
}

// A control byte as GNU tools write it: a letter escape or three octal
// digits.
void appendEscaped(std::string *out, unsigned char c)
{
    static const char kLetters[] = "abtnvfr";  // BEL to CR
    char buf[8];
    if (c >= '\a' && c <= '\r') snprintf(buf, sizeof buf, "\\%c", kLetters[c - '\a']);
    else snprintf(buf, sizeof buf, "\\%03o", c);
    *out += buf;
}

// text with every byte of its control characters escaped and, when
// quoting, a backslash before a quote or a backslash that stands alone
// (the second byte of a Shift_JIS character stays as it is); *found
// tells whether there was a control character.
std::string escapeControls(const std::string &text, bool quoting, bool *found)
{
    const int code = nameCode();
    std::string out;
    *found = false;
    for (size_t i = 0; i < text.size();) {
        size_t len = characterBytes(text.data() + i, text.size() - i, code);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data()) + i;
        bool control = isControlCharacter(p, len, code);
        *found = *found || control;
        if (quoting && len == 1 && (p[0] == '\\' || p[0] == '\'')) out += '\\';
        for (size_t k = 0; k < len; k++) {
            if (control) appendEscaped(&out, p[k]);
            else out += (char)p[k];
        }
        i += len;
    }
    return out;
}

// What else reaches a message (a loader's reason that repeats a name, an
// option as typed) keeps to its one line too.
std::string oneLine(const std::string &text)
{
    bool found = false;
    return escapeControls(text, false, &found);
}

// The file behind a descriptor (fd >= 0) or a name, when it is one that
// reading and writing at once can destroy: a regular file or a block
// device.
bool destroyableFile(int fd, const std::string &name, struct stat *st)
{
    int got = fd >= 0 ? fstat(fd, st) : stat(name.c_str(), st);
    return got == 0 && (S_ISREG(st->st_mode) || S_ISBLK(st->st_mode));
}

bool sameInode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string quoted(const std::string &name)
{
    if (name.empty()) return "''";
    bool found = false;
    std::string body = escapeControls(name, true, &found);
    return found ? "'" + body + "'" : name;
}

int fail(int status, const std::string &text)
{
    fprintf(stderr, "guhost: %s\n", oneLine(text).c_str());
    return status;
}

void warn(const std::string &text) { fprintf(stderr, "guhost: warning: %s\n", oneLine(text).c_str()); }

int usageError(const std::string &message)
{
    fprintf(stderr, "guhost: %s\nTry 'guhost --help' for more information.\n", oneLine(message).c_str());
    return kExitUsage;
}

std::string escaped(const char *text, bool shift_jis)
{
    std::string out;
    for (const char *p = text; *p != '\0'; p++) {
        unsigned char c = (unsigned char)*p;
        bool lead = shift_jis && guIsSjisLeadByte(c);
        if (lead && p[1] != '\0') {
            // The second byte of a Shift_JIS character may be a backslash.
            out += p[0];
            out += p[1];
            p++;
        } else if (*p == '\n') {
            out += "\\n";
        } else if (*p == '\\') {
            out += "\\\\";
        } else {
            out += *p;
        }
    }
    return out;
}

std::string inputName(const std::string &in) { return in == "-" ? "standard input" : quoted(in); }

std::string outputName(const std::string &out) { return out == "-" ? "standard output" : quoted(out); }

std::string emptyNameRefusal(const std::string &in, const std::string &out)
{
    if (in.empty()) return "the input file's name is empty";
    if (out.empty()) return "the output file's name is empty";
    return "";
}

std::string sameFileRefusal(const std::string &in, int in_fd, const std::string &out)
{
    struct stat input, output, standard_output;
    if (in_fd < 0 && in == "-") in_fd = STDIN_FILENO;
    if (!destroyableFile(in_fd, in, &input) || !destroyableFile(out == "-" ? STDOUT_FILENO : -1, out, &output) ||
        !sameInode(input, output))
        return "";
    const std::string same = outputName(out) + " is the same file as " + inputName(in);
    // Only a descriptor the shell opened can have emptied the file before
    // guhost started ("> IN"); an empty file named twice was empty before.
    bool shell_opened = fstat(STDOUT_FILENO, &standard_output) == 0 && sameInode(standard_output, output);
    if (shell_opened && S_ISREG(input.st_mode) && input.st_size == 0)
        return same + ", which is empty: presumably the shell's redirection emptied it before guhost started";
    return same + ": writing it would destroy the input";
}

std::string temporaryFolder()
{
    const char *folder = getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

std::string notReadableFile(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return strerror(errno);
    if (!S_ISREG(st.st_mode)) return fileKind(st.st_mode);
    if (access(path.c_str(), R_OK) != 0) return strerror(errno);
    return "";
}

void OutputFile::opened()
{
    struct stat st;
    owned_ = path_ != "-" && lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!owned_) return;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

bool OutputFile::discard()
{
    if (!owned_) return false;
    owned_ = false;
    struct stat st;
    return lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ &&
           st.st_ino == ino_ && unlink(path_.c_str()) == 0;
}

std::string OutputFile::discardNote() { return discard() ? "; the partial file was removed" : ""; }

}  // namespace guhost
