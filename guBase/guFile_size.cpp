// File sizes less a header (the standard input included), numeric rows of
// a text file, and stepping a stream over a header or single bytes.
#include "guBase.h"
#include "guBase_clocale.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isStandardInputName(const char *path)
{
    const char *base = guGetBaseName(path);
    return base != nullptr && (strcmp(base, "-") == 0 || strcmp(base, "stdin") == 0);
}

// The first blank-separated word of line, cut to the buffer.
void firstWord(const char *line, char *word, int size)
{
    const char *p = guSkipWhite(line);
    int len = 0;
    while (p[len] != '\0' && p[len] != ' ' && p[len] != '\t' && len < size - 1) len++;
    memcpy(word, p, (size_t)len);
    word[len] = '\0';
}

bool beginsWithNumber(const char *line)
{
    char word[GU_TEXT_LINE_BUF_SIZE];
    firstWord(line, word, (int)sizeof word);
    if (word[0] == '\0') return false;
    guCLocaleScope c_locale;
    double value;
    return sscanf(word, "%lf", &value) == 1;
}

// Reads one logical line into buf; a line longer than the buffer has its
// rest passed over, so it counts as one line.  -1 at the end.
int readWholeLine(char *buf, int size, FILE *fp)
{
    int cut = 0;
    int n = _guFGetNLinePart(buf, size, fp, &cut);
    if (n < 0 || !cut) return n;
    char rest[GU_TEXT_LINE_BUF_SIZE];
    while (cut && _guFGetNLinePart(rest, (int)sizeof rest, fp, &cut) >= 0) {
    }
    return n;
}

}  // namespace

extern "C" {

long guGetFileSize(const char *path, long header_size)
{
    int64_t size = 0;
    if (isStandardInputName(path)) {
        struct stat st;
        if (fstat(STDIN_FILENO, &st) != 0) return 0;
        size = (int64_t)st.st_size;
    } else if (!guGetFileInfo(path, nullptr, &size)) {
        return 0;
    }
    // A negative header has nothing to leave out.
    if (header_size <= 0) return (long)size;
    return (size <= header_size) ? 0 : (long)(size - header_size);
}

long guGetTextFileSize(const char *path)
{
    FILE *fp = guOpenFile(path, "r");
    if (fp == nullptr) return 0;
    char line[GU_TEXT_LINE_BUF_SIZE];
    long count = 0;
    while (readWholeLine(line, (int)sizeof line, fp) >= 0) {
        if (beginsWithNumber(line)) count++;
    }
    guCloseFile(fp);
    return count;
}

int guFGetLine(char *buf, FILE *fp) { return guFGetNLine(buf, GU_TEXT_LINE_BUF_SIZE, fp); }

long guFSkipHeader(long header_size, FILE *fp)
{
    if (header_size < 0) return header_size;
    return guSeekFile(fp, header_size, SEEK_SET);
}

long guFSkipByte(long count, FILE *fp)
{
    if (fp == nullptr || count == 0) return 0;
    if (count > 0) {
        // Read in blocks: the chunk readers pass over whole chunks this way.
        unsigned char buf[4096];
        long done = 0;
        while (done < count) {
            size_t want = count - done < (long)sizeof(buf) ? (size_t)(count - done) : sizeof(buf);
            size_t got = fread(buf, 1, want, fp);
            done += (long)got;
            if (got < want) break;
        }
        return done;
    }
    // Stepping back one byte at a time stops at the start; the steps that
    // fit before it are taken in one seek.
    long at = guTellFile(fp);
    if (at <= 0) return 0;
    unsigned long back = 0UL - (unsigned long)count;
    long steps = (back < (unsigned long)at) ? (long)back : at;
    if (guSeekFile(fp, -steps, SEEK_CUR) != 0) return 0;
    return -steps;
}

}  // extern "C"
