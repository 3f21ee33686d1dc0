// guhost's command line: global options, then one command.
#include "guhost.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace guhost {
namespace {

const char kVersion[] = "guhost 1.0";

const CommandSpec *const kCommands[] = {&kRecordCommand, &kOptionsCommand, &kInfoCommand, &kDecodeCommand,
                                        &kEncodeCommand, &kPlayCommand};

const OptionSpec kGlobalOptions[] = {
    {"--plugin-dir", "DIR", "look plug-in files up in DIR (else $GU_PLUGIN_DIR, else guhost's folder)"},
    {"--debug", "LEVEL", "the plug-ins' debug level: 1 stream operations, 10 main steps, 100 every frame"},
    {"--version", nullptr, "show the version and exit"},
};

void printUsage(FILE *fp)
{
    fprintf(fp, "Usage: guhost [GLOBAL OPTION]... COMMAND [OPTION]... OPERAND...\n");
    fprintf(fp, "A small plug-in host that drives decplug.so and encplug.so through their records.\n\n");
    fprintf(fp, "Commands:\n");
    for (const CommandSpec *command : kCommands)
        fprintf(fp, "  %-8s %s\n  %-8s   %s\n", command->name, command->operands, "", command->summary);
    fprintf(fp, "\nGlobal options:\n");
    for (const OptionSpec &option : kGlobalOptions) {
        std::string column = std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        fprintf(fp, "  %-18s %s\n", column.c_str(), option.help);
    }
    fprintf(fp, "  %-18s %s\n", "-h, --help", "show this help and exit");
    fprintf(fp, "\nRun 'guhost COMMAND --help' for the options of a command.\n");
    fprintf(fp, "Exit status: 0 success, 1 a file or an operation failed, 2 a usage error or a plug-in\n"
                "file that cannot be loaded.\n");
}

bool parseInt(const char *text, int *value)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < -1000000 || v > 1000000) return false;
    *value = (int)v;
    return true;
}

// A global option with its value, attached ("--debug=5") or separate.
bool optionValue(int argc, char **argv, int *i, const char *name, std::string *value)
{
    size_t len = strlen(name);
    if (strncmp(argv[*i], name, len) != 0) return false;
    if (argv[*i][len] == '=') {
        *value = argv[*i] + len + 1;
        return true;
    }
    if (argv[*i][len] != '\0') return false;
    if (*i + 1 >= argc) {
        *value = "\x01";  // marks a missing value
        return true;
    }
    *value = argv[++*i];
    return true;
}

}  // namespace

bool openPlugin(const std::string &name, const Options &options, Plugin *plugin)
{
    std::string error;
    if (!loadPlugin(name, plugin, &error)) {
        fail(kExitUsage, error);
        return false;
    }
    if (options.debug_set && !setPluginDebugLevel(*plugin, options.debug_level)) {
        fprintf(stderr, "guhost: %s has no debug level to set\n", quoted(plugin->path).c_str());
    }
    return true;
}

}  // namespace guhost

int main(int argc, char **argv)
{
    using namespace guhost;
    // Past a file-size limit a write should fail with EFBIG, which the
    // commands report, rather than end the process without a word.
    signal(SIGXFSZ, SIG_IGN);
    Options options;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        std::string value;
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        }
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
            return kExitOk;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("%s\nplug-in host for plug-in systems %d to %d\n", kVersion, kOldestSystemVersion,
                   kHostSystemVersion);
            return kExitOk;
        }
        if (optionValue(argc, argv, &i, "--plugin-dir", &value)) {
            if (value == "\x01") return usageError("option '--plugin-dir' needs a value (DIR)");
            setPluginDir(value);
        } else if (optionValue(argc, argv, &i, "--debug", &value)) {
            if (value == "\x01") return usageError("option '--debug' needs a value (LEVEL)");
            if (!parseInt(value.c_str(), &options.debug_level))
                return usageError("--debug takes an integer level, not '" + value + "'");
            options.debug_set = true;
        } else {
            return usageError(std::string("unknown option '") + argv[i] + "'");
        }
    }
    if (i >= argc) return usageError("no command given");
    for (const CommandSpec *command : kCommands) {
        if (strcmp(argv[i], command->name) != 0) continue;
        Args args;
        bool help_shown = false;
        int status = parseArgs(*command, std::vector<std::string>(argv + i + 1, argv + argc), &args, &help_shown);
        if (status != kExitOk || help_shown) return status;
        return command->run(options, args);
    }
    return usageError(std::string("unknown command '") + argv[i] + "'");
}
