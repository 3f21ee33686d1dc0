// guhost: a small plug-in host that drives the MPEG plug-ins only through
// their entry points and records.  Commands share these helpers.
#ifndef GUHOST_H
#define GUHOST_H

#include <string>
#include <vector>

#include "guhostPlugin.h"

namespace guhost {

// Exit statuses of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the plug-in refused a file or an operation failed
constexpr int kExitUsage = 2;   // usage error or a plug-in file that cannot be loaded

struct Options {
    int debug_level = -1;
    bool debug_set = false;
};

// Prints "guhost: TEXT" as one line on standard error and returns status.
int fail(int status, const std::string &text);

// True when both names lead to one existing file (same name, another path
// or a link); "-" is never a file.
bool sameFile(const std::string &a, const std::string &b);

// Loads a plug-in and applies --debug; prints the failure and returns false.
bool openPlugin(const std::string &name, const Options &options, Plugin *plugin);

using Command = int (*)(const Options &options, const std::vector<std::string> &args);

int cmdRecord(const Options &options, const std::vector<std::string> &args);
int cmdInfo(const Options &options, const std::vector<std::string> &args);
int cmdDecode(const Options &options, const std::vector<std::string> &args);
int cmdEncode(const Options &options, const std::vector<std::string> &args);

}  // namespace guhost

#endif
