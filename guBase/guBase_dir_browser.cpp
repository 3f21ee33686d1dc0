// Opening a URL, or a folder as a file:// URL, with the desktop's default
// handler.
#include "guBase.h"
#include "guPlatformBrowser.h"

#include <ctype.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Takes an unsigned byte because isalnum accepts no negative value but EOF, and a plain char from
// 0x80 up may be negative.
bool isUnreserved(unsigned char c)
{
    return isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Works byte by byte, so a blank becomes "%20" and each byte of a multibyte UTF-8 character gets
// its own triplet. A '?', '#' or '%' in a folder name is encoded too; left bare it would start a
// query, a fragment or another escape.
std::string percentEncodedPath(const char *path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != 0; p++) {
        if (isUnreserved(*p) || *p == '/') {
            out += (char)*p;
        } else {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 0xF];
        }
    }
    return out;
}

// A URL text: printable ASCII only (no blank), so it can never be taken
// for more than one argument or for anything but a URL.
bool isURLText(const std::string &text)
{
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// The length of the scheme and its ':' at the start of text, or 0.
size_t schemeLength(const std::string &text)
{
    if (text.empty() || !isalpha((unsigned char)text[0])) return 0;
    size_t i = 1;
    while (i < text.size() && (isalnum((unsigned char)text[i]) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        i++;
    return (i < text.size() && text[i] == ':') ? i + 1 : 0;
}

bool isURL(const std::string &text) { return isURLText(text) && schemeLength(text) > 0; }

// Drops "." and resolves ".." segments of an absolute path.
std::string withoutDotSegments(const std::string &path)
{
    std::vector<std::string> kept;
    size_t start = 1;
    bool trailing = false;
    // The <= lets the empty segment after a final slash be seen and kept, so "/a/" comes back as
    // "/a/" and not "/a".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        trailing = (segment == "." || segment == "..");
        if (segment == "..") {
            // Takes back the folder kept last, so "/a/b/../c" gives "/a/c". At the root there is
            // nothing to take back and the path stays there.
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string &s : kept) out += "/" + s;
    // A final dot segment names a folder, so "/a/b/.." ends as "/a/".
    if (trailing || out.empty()) out += "/";
    return out;
}

// rel as a URL reference against the folder URL base ("file:///dir/").
bool resolveAgainst(const std::string &base, const char *rel, std::string *url)
{
    std::string ref = rel;
    if (!isURLText(ref)) return false;
    if (schemeLength(ref) > 0) {
        *url = ref;
        return true;
    }
    // Tested before the single slash below, which would take the host of "//host/x" for a folder.
    if (ref.compare(0, 2, "//") == 0) {
        *url = "file:" + ref;
        return true;
    }
    if (ref[0] == '?' || ref[0] == '#') {
        *url = base + ref;
        return true;
    }
    const std::string scheme = "file://";
    // rel is URL text already and is joined as it stands; encoding it again would turn "%20" into
    // "%2520".
    std::string path = (ref[0] == '/') ? ref : base.substr(scheme.size()) + ref;
    size_t tail = path.find_first_of("?#");
    std::string rest = (tail == std::string::npos) ? "" : path.substr(tail);
    *url = scheme + withoutDotSegments(path.substr(0, tail)) + rest;
    return true;
}

bool folderURL(const char *base, const char *rel, std::string *url)
{
    std::string path = base;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        path = std::string(cwd) + "/" + path;
    }
    std::string dir = "file://" + percentEncodedPath(path.c_str());
    // resolveAgainst appends rel directly to this text, so without the slash "/dir" and "x" would
    // run together as "/dirx".
    if (dir.back() != '/') dir += '/';
    if (rel == nullptr || rel[0] == '\0') {
        *url = dir;
        return true;
    }
    return resolveAgainst(dir, rel, url);
}

bool webURL(const char *base, const char *rel, std::string *url)
{
    std::string text = base;
    if (rel != nullptr && rel[0] != '\0') {
        if (text.back() == '/' || text.back() == ':') text.pop_back();
        text += "/";
        text += rel;
    }
    if (!isURL(text)) return false;
    *url = text;
    return true;
}

}  // namespace

extern "C" {

int guExecBrowser(const char *base, const char *rel, int is_path)
{
    if (base == nullptr || base[0] == '\0') return 0;
    guDebug(10, "guExecBrowser", "base_url = %s\n", base);
    std::string url;
    bool made = is_path ? folderURL(base, rel, &url) : webURL(base, rel, &url);
    if (!made) {
        guDebug(10, "guExecBrowser", "error: %d\n", 1);
        return 0;
    }
    int status = guPlatformOpenURL(url.c_str());
    if (status != 0) {
        guDebug(10, "guExecBrowser", "error: %d\n", status);
        return 0;
    }
    return 1;
}

}  // extern "C"
