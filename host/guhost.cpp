// guhost's command line: global options, then one command.
#include "guhost.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace guhost {
namespace {

struct CommandEntry {
    const char *name;
    Command run;
    const char *synopsis;
};

const CommandEntry kCommands[] = {
    {"record", cmdRecord, "record PLUGIN_FILE"},
    {"info", cmdInfo, "info FILE"},
    {"decode", cmdDecode,
     "decode [--reduce 0|1|2] [--convert 0|1|2|3] [--8bit] [--8khz 16|8|ulaw] [--freq-limit HZ] "
     "[--seek SAMPLES] [--length SAMPLES] IN OUT.wav"},
    {"encode", cmdEncode, "encode [--br KBPS] IN.wav OUT.mp3"},
};

void printUsage(FILE *fp)
{
    fprintf(fp, "usage: guhost [--plugin-dir DIR] [--debug LEVEL] COMMAND ARGS...\n");
    fprintf(fp, "commands:\n");
    for (const CommandEntry &entry : kCommands) fprintf(fp, "  guhost %s\n", entry.synopsis);
}

bool parseInt(const char *text, int *value)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -1000000 || v > 1000000) return false;
    *value = (int)v;
    return true;
}

}  // namespace

int fail(int status, const std::string &text)
{
    fprintf(stderr, "guhost: %s\n", text.c_str());
    return status;
}

bool sameFile(const std::string &a, const std::string &b)
{
    if (a == "-" || b == "-") return false;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool openPlugin(const std::string &name, const Options &options, Plugin *plugin)
{
    std::string error;
    if (!loadPlugin(name, plugin, &error)) {
        fail(kExitUsage, error);
        return false;
    }
    if (options.debug_set && !setPluginDebugLevel(*plugin, options.debug_level)) {
        fprintf(stderr, "guhost: %s has no debug level to set\n", plugin->path.c_str());
    }
    return true;
}

}  // namespace guhost

int main(int argc, char **argv)
{
    using namespace guhost;
    Options options;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
        if (strcmp(argv[i], "--help") == 0) {
            printUsage(stdout);
            return kExitOk;
        }
        if (strcmp(argv[i], "--plugin-dir") == 0 && i + 1 < argc) {
            setPluginDir(argv[++i]);
        } else if (strcmp(argv[i], "--debug") == 0 && i + 1 < argc) {
            if (!parseInt(argv[++i], &options.debug_level))
                return fail(kExitUsage, std::string("--debug takes an integer level, not ") + argv[i]);
            options.debug_set = true;
        } else {
            printUsage(stderr);
            return fail(kExitUsage, std::string("unknown or incomplete option ") + argv[i]);
        }
    }
    if (i >= argc) {
        printUsage(stderr);
        return fail(kExitUsage, "no command given");
    }
    std::vector<std::string> args(argv + i + 1, argv + argc);
    for (const CommandEntry &entry : kCommands) {
        if (strcmp(argv[i], entry.name) == 0) return entry.run(options, args);
    }
    printUsage(stderr);
    return fail(kExitUsage, std::string("unknown command ") + argv[i]);
}
