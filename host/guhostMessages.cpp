// guhost's messages (one line each, names quoted where they hold control
// bytes) and the checks on the files they name.
#include "guhost.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "guBase_string.h"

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

// What else reaches a message (a loader's reason that repeats a name, an
// option as typed) keeps to its one line too.
std::string oneLine(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (isControl(c)) appendEscaped(&out, c);
        else out += (char)c;
    }
    return out;
}

}  // namespace

std::string quoted(const std::string &name)
{
    if (std::none_of(name.begin(), name.end(), [](char c) { return isControl((unsigned char)c); })) return name;
    std::string out = "'";
    for (unsigned char c : name) {
        if (c == '\\' || c == '\'') out += '\\';
        if (isControl(c)) appendEscaped(&out, c);
        else out += (char)c;
    }
    return out + "'";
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

bool sameFile(const std::string &a, const std::string &b)
{
    if (a == "-" || b == "-") return false;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
