// Shared helpers of the test programs: running outside commands and
// finding scratch space.
#ifndef GU_TEST_SUPPORT_H
#define GU_TEST_SUPPORT_H

#include <stdio.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gutest {

struct CommandResult {
    int status = -1;  // exit status, or -1 when the command could not run or was killed
    std::string out;
    std::string err;
};

// Runs argv[0] with the arguments (no shell), optionally feeding input on
// its standard input, and collects both output streams.
CommandResult runCommand(const std::vector<std::string> &argv, const std::string &input = "");

// True when PROGRAM is found on PATH.
bool haveProgram(const std::string &program);

// A fresh, empty scratch folder for one test, under the build tree.
std::string scratchDir(const std::string &name);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// The container-level tags ffprobe reads from the file, by key; empty when
// it finds none.
std::map<std::string, std::string> ffprobeTags(const std::string &path);

// One string libsndfile reads from the file, as sndfile-metadata-get
// prints it for flag ("--str-title", "--str-artist", ...); empty when the
// file has none.
std::string sndfileText(const std::string &flag, const std::string &path);

// A temporary file holding bytes, positioned at its start (NULL when none
// can be made).
FILE *fileWith(const std::string &bytes);

// Everything write puts on a fresh temporary stream.
std::string writtenBytes(const std::function<void(FILE *)> &write);

// The folder of locales the test build compiled (de_DE.UTF-8, en_US.UTF-8,
// ja_JP.UTF-8, ja_JP.eucJP, ja_JP.SJIS); a child process finds them
// through LOCPATH.
std::string testLocaleDir();

// Points LOCPATH at testLocaleDir() and sets this process's locale (all
// categories) to NAME; false when it cannot be set.
bool useTestLocale(const char *name);

}  // namespace gutest

#endif
