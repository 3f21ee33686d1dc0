// libFuzzer target: any bytes read as a text file (logical lines, setup
// lines, one-line readers and columns at small and fixed sizes, row
// counts) and as a string (columns, the rest after the first column, setup
// lines), plain texts written as a column and any text without a line end
// written as a setup line, each read back unchanged.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "guBase.h"

static FILE *streamOf(const uint8_t *data, size_t size)
{
    return size == 0 ? NULL : fmemopen((void *)data, size, "rb");
}

static void readStream(const uint8_t *data, size_t size, int buf_size)
{
    char buf[GU_TEXT_LINE_BUF_SIZE];
    FILE *fp = streamOf(data, size);
    if (fp == NULL) return;
    // Every call takes at least one byte or reports the end, so the loops
    // end within size + 1 calls.
    for (size_t calls = 0; guFGetNLine(buf, buf_size, fp) >= 0; calls++) {
        if (calls > size || strlen(buf) >= (size_t)buf_size) abort();
    }
    rewind(fp);
    int cut = 0;
    for (size_t calls = 0; _guFGetSetupLinePart(buf, buf_size, fp, &cut) >= 0; calls++) {
        if (calls > size || strlen(buf) >= (size_t)buf_size) abort();
    }
    rewind(fp);
    for (size_t calls = 0; guFGetNString(buf, buf_size, fp) != NULL; calls++) {
        if (calls > size || strlen(buf) >= (size_t)buf_size) abort();
    }
    rewind(fp);
    for (size_t calls = 0; guFGetNColumn(buf, buf_size, (int)(calls % 3), fp) >= 0; calls++) {
        if (calls > size || strlen(buf) >= (size_t)buf_size) abort();
    }
    fclose(fp);
}

static void readString(const std::string &text, int buf_size)
{
    char buf[GU_TEXT_LINE_BUF_SIZE];
    const char *at = text.c_str();
    const char *end = at + text.size();
    while (at != NULL && *at != '\0') {
        const char *next = guSGetNString(buf, buf_size, at);
        if (next != NULL && (next <= at || next > end)) abort();
        at = next;
    }
    for (int column = 0; column < 4; column++) {
        int n = guSGetNColumn(buf, buf_size, column, text.c_str());
        if (n >= 0 && n <= column) abort();
    }
    at = text.c_str();
    while (at != NULL) {
        const char *rest = guSGetNextNColumn(buf, buf_size, at);
        if (rest != NULL && (rest <= at || rest >= end)) abort();
        at = rest;
    }
    char name[GU_SETUP_NAME_BUF_SIZE];
    char value[64];
    guSScanNSetup(text.c_str(), name, (int)sizeof name, value, (int)sizeof value);
}

// Bytes 0x80 and above are left out: after a Shift_JIS lead byte the
// writer's escaping backslash reads as the character's trail byte, a rule
// of the format the unit tests pin down.
static void writeAndReadBack(const std::string &text)
{
    for (unsigned char c : text) {
        if (c >= 0x80) return;
    }
    std::string out(text.size() * 2 + 3, '\0');
    int n = guSPutString(text.c_str(), &out[0], (int)out.size());
    if (n < 0 || (size_t)n >= out.size()) abort();
    std::string back(text.size() + 2, '\0');
    if (guSGetNColumn(&back[0], (int)back.size(), 0, out.c_str()) != 1) abort();
    if (strcmp(back.c_str(), text.c_str()) != 0) abort();
}

// Any text without a line end, written as a setup line, reads back as
// itself through the setup file reader.
static void setupLineReadsBack(const std::string &text)
{
    if (text.empty() || text.size() >= GU_SETUP_VALUE_BUF_SIZE || text.find_first_of("\r\n") != std::string::npos)
        return;
    char *line = _xguSetupLine("key", text.c_str());
    if (line == NULL) abort();
    std::string file = std::string(line) + "\nnext 1\n";
    _xguFree(line);
    FILE *fp = fmemopen(&file[0], file.size(), "r");
    if (fp == NULL) return;
    std::string buf(file.size() + 1, '\0');
    std::string value(GU_SETUP_VALUE_BUF_SIZE, '\0');
    char name[GU_SETUP_NAME_BUF_SIZE];
    int cut = 0;
    if (_guFGetSetupLinePart(&buf[0], (int)buf.size(), fp, &cut) < 0 || cut) abort();
    if (guSScanSetup(buf.c_str(), name, &value[0]) != 2) abort();
    if (strcmp(name, "key") != 0 || strcmp(value.c_str(), text.c_str()) != 0) abort();
    if (_guFGetSetupLinePart(&buf[0], (int)buf.size(), fp, &cut) != 6) abort();
    fclose(fp);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    guSetWarningFlag(0);
    int small = size > 0 ? 1 + data[0] % 8 : 4;
    readStream(data, size, small);
    readStream(data, size, GU_TEXT_LINE_BUF_SIZE);
    std::string text((const char *)data, strnlen((const char *)data, size));
    readString(text, small < 2 ? 2 : small);
    readString(text, GU_TEXT_LINE_BUF_SIZE);
    writeAndReadBack(text);
    setupLineReadsBack(text);
    return 0;
}
