// guhost: a small plug-in host that drives the MPEG plug-ins only through
// their entry points and records.  Commands share these helpers.
#ifndef GUHOST_H
#define GUHOST_H

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include <string>
#include <utility>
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

// Prints "guhost: warning: TEXT" as one line on standard error.
void warn(const std::string &text);

// A usage error: "guhost: MESSAGE", the pointer to --help, status 2.
int usageError(const std::string &message);

// A file name (or a template) as messages show it: as it is, or, when it
// holds a control character that could recolour the terminal or forge a
// second line, in single quotes with such bytes escaped as GNU tools do
// ('bad\033[31mred.mp3', 'new\nline.mp3', 'x\302\23331m.mp3'), a quote
// or backslash with a backslash; an empty name is ''.  Control characters
// are C0 and DEL, C1 (U+0080 to U+009F, both bytes of it in UTF-8), and a
// byte 0x80 to 0x9F that is part of no character, which a terminal in an
// 8-bit mode takes for C1.  Characters are those of the locale's code
// (LANG, as the Japanese converter reads it): Shift_JIS and EUC-JP in
// such locales, whose characters hold such bytes, else UTF-8.  Messages
// escape any control character left in them.
std::string quoted(const std::string &name);

// A plug-in's text on one line: newline as \n, backslash as \\; a
// Shift_JIS text keeps the backslash that is the second byte of a
// character.
std::string escaped(const char *text, bool shift_jis = false);

// IN and OUT as messages name them: "-" is standard input or standard
// output, any other name is quoted().
std::string inputName(const std::string &in);
std::string outputName(const std::string &out);

// Empty when IN and OUT both have a name, else the one line that says
// which is empty (an unset shell variable, say), before any file is
// touched.
std::string emptyNameRefusal(const std::string &in, const std::string &out);

// Empty when writing OUT cannot destroy the input, else the one line that
// refuses it, as cat refuses an input file that is its output: both are
// one regular file or block device (same device and inode), named twice,
// through a link, or as "-", a descriptor the shell opened.  in_fd is the
// input already open, or -1 to find it by IN ("-": standard input); OUT
// "-" is standard output, another OUT counts when its file exists.
// Checked before anything is read or written: where the shell truncated
// the file for standard output the input is already empty, and the line
// says so.  Pipes, FIFOs, terminals and character devices such as
// /dev/null are never the same file.
std::string sameFileRefusal(const std::string &in, int in_fd, const std::string &out);

// The folder of guhost's temporary files: $TMPDIR when it is set and not
// empty, else /tmp.  A TMPDIR that cannot be used is not passed over for
// /tmp: making the file there fails with one line naming the folder, as
// the user steered temporary files away from /tmp.
std::string temporaryFolder();

// Empty when path names a regular file that can be read, else why not
// ("is a directory", "is a FIFO", or the system's reason).  Checked before
// anything opens the file: opening a FIFO without a writer never returns.
std::string notReadableFile(const std::string &path);

// An output file a command made: on failure it is removed, so a status
// other than 0 never leaves a partial file behind.  Standard output and
// anything that is not the regular file that was opened stay untouched.
class OutputFile {
public:
    explicit OutputFile(const std::string &path) : path_(path) {}
    // The file is open for writing now (its old contents are gone).
    void opened();
    // Removes the file when opened() saw it and it is still that file;
    // true when it did.
    bool discard();
    // discard(), and the words that say so ("" when nothing was removed).
    std::string discardNote();

private:
    std::string path_;
    bool owned_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Loads a plug-in and applies --debug; prints the failure and returns false.
bool openPlugin(const std::string &name, const Options &options, Plugin *plugin);

// ---- command lines ----

// One option of a command: "--name" alone, or "--name VALUE".
struct OptionSpec {
    const char *name;   // with its dashes
    const char *value;  // the value's name in help texts; NULL for a switch
    const char *help;   // one line
};

// The options and operands of one command line, in the order given.
struct Args {
    std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a switch)
    std::vector<std::string> operands;
};

using Command = int (*)(const Options &options, const Args &args);

struct CommandSpec {
    const char *name;
    const char *operands;  // as the synopsis shows them
    const char *summary;   // one line
    const OptionSpec *options;
    size_t num_options;
    size_t min_operands;
    size_t max_operands;
    Command run;
};

// Parses a command's arguments: "--" ends the options, "--name=value" and
// "--name value" are the same, "-" is an operand.  Returns kExitOk with
// *args filled; a usage error's status; or kExitOk with *help_shown set
// when -h or --help printed the command's help.
int parseArgs(const CommandSpec &spec, const std::vector<std::string> &argv, Args *args, bool *help_shown);
void printCommandHelp(const CommandSpec &spec, FILE *fp);

extern const CommandSpec kRecordCommand;
extern const CommandSpec kInfoCommand;
extern const CommandSpec kDecodeCommand;
extern const CommandSpec kEncodeCommand;
extern const CommandSpec kOptionsCommand;
extern const CommandSpec kPlayCommand;

}  // namespace guhost

#endif
