// Preferences in a per-program text file: one "kind key value" line each,
// key and value percent-escaped, replaced whole at synchronisation.
#include "guPlatformPrefs.h"

#include "guPlatformDir.h"
#include "guPlatformFile.h"

#include <charconv>
#include <limits.h>
#include <map>
#include <set>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps typed preferences in memory and in a text file shared between runs of the program. The
// first access loads the file into gu_prefs; setters then change only memory and note the key in
// gu_prefs_set. guPlatformPrefsSynchronize reads the file again, lays this process's own keys over
// it and replaces it whole. Values are held as text with a kind letter, and a getter finds a key
// only under the kind it was stored with.
struct Value {
    char kind;  // b, h (16), i (32), l (64), f (32-bit float), d (64), s
    // Held unescaped; escaping exists only in the file.
    std::string text;
};

using Store = std::map<std::string, Value>;

Store gu_prefs;
// Decides at synchronisation whether memory or the file wins for a key.
std::set<std::string> gu_prefs_set;  // keys this process set
bool gu_prefs_loaded = false;
int gu_prefs_damaged = 0;

std::string programName()
{
    // readlink adds no terminator, so one byte is kept free for it.
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "unknown";
    exe[n] = '\0';
    const char *slash = strrchr(exe, '/');
    return slash != nullptr ? slash + 1 : exe;
}

// The folder of the file; "" when there is no home to put it under.
std::string prefsFolder()
{
    const char *config = getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored in favour of the home folder. With HOME=/h and a
    // program named foo the result is "/h/.config/foo".
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char *home = getenv("HOME");
        char pw_home[PATH_MAX];
        if (home != nullptr && home[0] != '\0') base = home;
        else if (guPlatformUserHomeDir(nullptr, pw_home, sizeof pw_home)) base = pw_home;
        else return "";
        base += "/.config";
    }
    return base + "/" + programName();
}

// Spaces separate the fields and newlines the lines, so neither may appear raw; '%' is escaped to
// keep the coding reversible. "a b%" becomes "a%20b%25". The loop takes unsigned char so that
// bytes from 0x80 up give valid indexes into hex.
std::string escaped(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += (char)c;
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes escaped and also accepts lower-case digits. On false, out may hold the part decoded so
// far.
bool unescaped(const std::string &text, std::string *out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // A '%' with fewer than two characters after it yields -1 and fails the text, as "%4"
        // does.
        int hi = (i + 1 < text.size()) ? hexValue(text[i + 1]) : -1;
        int lo = (i + 2 < text.size()) ? hexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        *out += (char)(hi * 16 + lo);
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return true;
}

template <typename T>
bool parseNumber(const std::string &text, T *value)
{
    const char *end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, *value);
    // The whole text must be used up, so "12x" fails, and so does a number out of T's range.
    return r.ec == std::errc() && r.ptr == end;
}

// A stored text is good for its kind: a damaged number is no value.
bool validValue(const Value &v)
{
    switch (v.kind) {
    case 'b': return v.text == "0" || v.text == "1";
    // The type sets the range: "40000" is refused for 'h' but good for 'i'.
    case 'h': { int16_t x; return parseNumber(v.text, &x); }
    case 'i': { int32_t x; return parseNumber(v.text, &x); }
    case 'l': { int64_t x; return parseNumber(v.text, &x); }
    case 'f': { float x; return parseNumber(v.text, &x); }
    case 'd': { double x; return parseNumber(v.text, &x); }
    case 's': return true;
    default: return false;
    }
}

// One "kind key value" line; false for a line that is none.
bool parseLine(const std::string &line, std::string *key, Value *value)
{
    size_t a = line.find(' ');
    // The kind is exactly one character, so the first space must be at index 1.
    if (a != 1) return false;
    size_t b = line.find(' ', a + 1);
    // The second space is needed even before an empty value: "s name " is an empty string.
    if (b == std::string::npos) return false;
    value->kind = line[0];
    if (!unescaped(line.substr(a + 1, b - a - 1), key)) return false;
    if (!unescaped(line.substr(b + 1), &value->text)) return false;
    return validValue(*value);
}

Store readFile(const std::string &path)
{
    Store store;
    FILE *fp = fopen(path.c_str(), "r");
    // A file that cannot be opened counts as an empty store.
    if (fp == nullptr) return store;
    std::string line;
    int c;
    do {
        c = getc(fp);
        // The end of the file closes a line just as a newline does, so a last line without one
        // still counts. Of two lines with the same key the later wins.
        if (c != '\n' && c != EOF) {
            line += (char)c;
            continue;
        }
        std::string key;
        Value value;
        if (!line.empty()) {
            if (parseLine(line, &key, &value)) store[key] = value;
            else gu_prefs_damaged++;  // passed over; the rest still counts
        }
        line.clear();
    } while (c != EOF);
    fclose(fp);
    return store;
}

std::string prefsPath()
{
    std::string folder = prefsFolder();
    return folder.empty() ? "" : folder + "/preferences";
}

void load()
{
    if (gu_prefs_loaded) return;
    // Set before reading, so a missing file is not looked for on each access.
    gu_prefs_loaded = true;
    std::string path = prefsPath();
    if (!path.empty()) gu_prefs = readFile(path);
}

int put(const char *key, char kind, const std::string &text)
{
    if (key == nullptr) return 0;
    load();
    // A key has one value: setting it with another kind replaces the old one, and getters of the
    // old kind then fail.
    gu_prefs[key] = Value{kind, text};
    gu_prefs_set.insert(key);
    return 1;
}

// The result points into gu_prefs, so a later put of the same key changes what it shows.
const Value *find(const char *key, char kind)
{
    if (key == nullptr) return nullptr;
    load();
    auto it = gu_prefs.find(key);
    if (it == gu_prefs.end() || it->second.kind != kind) return nullptr;
    return &it->second;
}

template <typename T>
std::string numberText(T value)
{
    // 64 bytes are ample: an int64_t needs at most 20 characters and the shortest form of a double
    // about 24. to_chars writes no terminator, so the string is built from r.ptr.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

template <typename T>
int getNumber(const char *key, char kind, T *value)
{
    const Value *v = find(key, kind);
    if (v == nullptr || value == nullptr) return 0;
    return parseNumber(v->text, value) ? 1 : 0;
}

// Makes at most two levels, the folder and its parent. The results of mkdir are not looked at,
// because it also fails when the folder exists already; the closing stat decides.
bool makeFolder(const std::string &folder)
{
    std::string parent = folder.substr(0, folder.rfind('/'));
    if (!parent.empty()) {
        struct stat st;
        if (stat(parent.c_str(), &st) != 0) mkdir(parent.c_str(), 0700);
    }
    mkdir(folder.c_str(), 0700);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {

int guPlatformPrefsSetBool(const char *key, int value) { return put(key, 'b', value ? "1" : "0"); }
int guPlatformPrefsSetInt16(const char *key, int16_t value) { return put(key, 'h', numberText(value)); }
int guPlatformPrefsSetInt32(const char *key, int32_t value) { return put(key, 'i', numberText(value)); }
int guPlatformPrefsSetInt64(const char *key, int64_t value) { return put(key, 'l', numberText(value)); }
int guPlatformPrefsSetFloat(const char *key, float value) { return put(key, 'f', numberText(value)); }
int guPlatformPrefsSetDouble(const char *key, double value) { return put(key, 'd', numberText(value)); }

// A null text is refused and leaves the earlier value in place.
int guPlatformPrefsSetString(const char *key, const char *utf8)
{
    return utf8 != nullptr ? put(key, 's', utf8) : 0;
}

int guPlatformPrefsGetBool(const char *key, int *value)
{
    const Value *v = find(key, 'b');
    if (v == nullptr || value == nullptr) return 0;
    *value = v->text == "1" ? 1 : 0;
    return 1;
}

int guPlatformPrefsGetInt16(const char *key, int16_t *value) { return getNumber(key, 'h', value); }
int guPlatformPrefsGetInt32(const char *key, int32_t *value) { return getNumber(key, 'i', value); }
int guPlatformPrefsGetInt64(const char *key, int64_t *value) { return getNumber(key, 'l', value); }
int guPlatformPrefsGetFloat(const char *key, float *value) { return getNumber(key, 'f', value); }
int guPlatformPrefsGetDouble(const char *key, double *value) { return getNumber(key, 'd', value); }

int guPlatformPrefsGetString(const char *key, char **utf8)
{
    // The caller gets its own copy from strdup and must release it with free.
    const Value *v = find(key, 's');
    if (v == nullptr || utf8 == nullptr) return 0;
    *utf8 = strdup(v->text.c_str());
    return *utf8 != nullptr ? 1 : 0;
}

int guPlatformPrefsDamagedLines(void)
{
    // Loads first, so the count covers the file even when no preference was used yet.
    load();
    return gu_prefs_damaged;
}

int guPlatformPrefsSynchronize(void)
{
    load();
    std::string folder = prefsFolder();
    if (folder.empty() || !makeFolder(folder)) return 0;
    std::string path = folder + "/preferences";
    // Keys another process wrote since this one loaded stay; this
    // process's own settings win.
    Store merged = readFile(path);
    // If the file holds a=1 and b=2 and this process set b to 3, the new file holds a=1 and b=3.
    for (const std::string &key : gu_prefs_set) merged[key] = gu_prefs[key];
    for (auto &entry : merged) {
        // Brings other processes' values into memory, so later getters see them.
        if (gu_prefs_set.count(entry.first) == 0) gu_prefs[entry.first] = entry.second;
    }
    // The mode 0600 applies only to a new file; an existing one keeps its own.
    guPlatformAtomicFile *file = guPlatformAtomicCreate(path.c_str(), 0600);
    if (file == nullptr) return 0;
    FILE *fp = guPlatformAtomicStream(file);
    for (const auto &entry : merged) {
        // Write errors are not checked here: Finish tests the stream's error flag and then keeps
        // the old file.
        fprintf(fp, "%c %s %s\n", entry.second.kind, escaped(entry.first).c_str(),
                escaped(entry.second.text).c_str());
    }
    return guPlatformAtomicFinish(file, 1);
}

}  // extern "C"
