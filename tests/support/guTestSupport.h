// Shared helpers of the test programs: running outside commands and
// finding scratch space.
#ifndef GU_TEST_SUPPORT_H
#define GU_TEST_SUPPORT_H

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

}  // namespace gutest

#endif
