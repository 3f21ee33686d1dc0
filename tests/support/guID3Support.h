// Helpers of the ID3v2 tests: tag and frame bytes, files over byte strings,
// setting frame bodies, and one-line frame dumps that match the lines the
// mutagen helper (tests/data/id3_mutagen.py) prints.
#ifndef GU_ID3_SUPPORT_H
#define GU_ID3_SUPPORT_H

#include <stdio.h>

#include <string>
#include <vector>

#include "guID3.h"
#include "guTestSupport.h"

namespace gutest {

std::string syncSafe(long v);
std::string be32(long v);
std::string be24(long v);
// A tag header followed by body (its size is body's).
std::string id3Tag(int version, int flags, const std::string &body);
std::string frame22(const std::string &id, const std::string &body);
std::string frame23(const std::string &id, const std::string &body, int flag1 = 0, int flag2 = 0);
std::string frame24(const std::string &id, const std::string &body, int flag1 = 0, int flag2 = 0);
// The bytes with a zero stuffed after every 0xFF followed by 0xE0 or
// above, by a zero or by the end, as an unsynchronising writer stores them.
std::string unsynchronised(const std::string &plain);

// Everything a stream holds, from its start.
std::string fileBytes(FILE *fp);

// A tag root of the test's own, zeroed; its frames go with it.
struct Root {
    guID3Header h;
    Root();
    ~Root();
};

// A temporary file over bytes, closed with it.
struct File {
    FILE *fp;
    explicit File(const std::string &bytes = "");
    ~File();
    std::string bytes() { return fileBytes(fp); }
};

// What guWriteID3Header writes for a root; its result in *result.
std::string writeTag(guID3Header *h, long *result = nullptr);

// Texts of a text-kind body as UTF-8 (memory form to UTF-8).
std::string memoryTextToUtf8(int encoding, const unsigned char *text, long len);
// Sets a text frame's (or description frame's) body and content size.
// Encoding 1 texts go out little-endian with a mark; desc is used by
// description and language kinds.
void setFrameText(guID3Header *root, guID3Frame *frame, int encoding, const std::string &utf8,
                  const std::string &desc = "", bool big_endian = false);

// One line per frame, sorted, after a "version=2.x" line.
std::vector<std::string> dumpTag(guID3Header *root);
// The same dump made by mutagen, or an empty list when it cannot run.
std::vector<std::string> mutagenDump(const std::string &path);
// Lets mutagen write a tag described by JSON into path; true on success.
bool mutagenWrite(const std::string &path, int version, const std::string &json);

}  // namespace gutest

#endif
