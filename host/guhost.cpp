// guhost's command line: global options, then one command.
#include "guhost.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "guBase_string.h"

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

const char *fileKind(mode_t mode)
{
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode)) return "is a character device";
    if (S_ISBLK(mode)) return "is a block device";
    if (S_ISSOCK(mode)) return "is a socket";
    return "is not a regular file";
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

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A control byte as GNU tools write it: a letter escape or three octal
// digits.
void appendEscaped(std::string *out, unsigned char c)
{
    static const char kLetters[] = "abtnvfr";  // BEL to CR
    char buf[8];
    if (c >= '\a' && c <= '\r') snprintf(buf, sizeof buf, "\\%c", kLetters[c - '\a']);
    else snprintf(buf, sizeof buf, "\\%03o", c);
    *out += buf;
}

// What else reaches a message (a loader's reason that repeats a name, an
// option as typed) keeps to its one line too.
std::string oneLine(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (isControl(c)) appendEscaped(&out, c);
        else out += (char)c;
    }
    return out;
}

}  // namespace

std::string quoted(const std::string &name)
{
    if (std::none_of(name.begin(), name.end(), [](char c) { return isControl((unsigned char)c); })) return name;
    std::string out = "'";
    for (unsigned char c : name) {
        if (c == '\\' || c == '\'') out += '\\';
        if (isControl(c)) appendEscaped(&out, c);
        else out += (char)c;
    }
    return out + "'";
}

int fail(int status, const std::string &text)
{
    fprintf(stderr, "guhost: %s\n", oneLine(text).c_str());
    return status;
}

void warn(const std::string &text) { fprintf(stderr, "guhost: warning: %s\n", oneLine(text).c_str()); }

int usageError(const std::string &message)
{
    fprintf(stderr, "guhost: %s\nTry 'guhost --help' for more information.\n", oneLine(message).c_str());
    return kExitUsage;
}

std::string escaped(const char *text, bool shift_jis)
{
    std::string out;
    for (const char *p = text; *p != '\0'; p++) {
        unsigned char c = (unsigned char)*p;
        bool lead = shift_jis && guIsSjisLeadByte(c);
        if (lead && p[1] != '\0') {
            // The second byte of a Shift_JIS character may be a backslash.
            out += p[0];
            out += p[1];
            p++;
        } else if (*p == '\n') {
            out += "\\n";
        } else if (*p == '\\') {
            out += "\\\\";
        } else {
            out += *p;
        }
    }
    return out;
}

bool sameFile(const std::string &a, const std::string &b)
{
    if (a == "-" || b == "-") return false;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string notReadableFile(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return strerror(errno);
    if (!S_ISREG(st.st_mode)) return fileKind(st.st_mode);
    if (access(path.c_str(), R_OK) != 0) return strerror(errno);
    return "";
}

void OutputFile::opened()
{
    struct stat st;
    owned_ = path_ != "-" && lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!owned_) return;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

bool OutputFile::discard()
{
    if (!owned_) return false;
    owned_ = false;
    struct stat st;
    return lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ &&
           st.st_ino == ino_ && unlink(path_.c_str()) == 0;
}

std::string OutputFile::discardNote() { return discard() ? "; the partial file was removed" : ""; }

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
