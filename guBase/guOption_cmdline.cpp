// Command lines: the start-up container, switches into their variables,
// file arguments collected and handed out, and the error exit.
#include "guBase.h"
#include "guOption.h"

#include <stdarg.h>
#include <string.h>

#include <string>

namespace {

int typeCode(int type) { return type & 0xff; }

// Marks the end of a files array, so a parse never stores past it.
char kFilesEnd[] = "";

bool namesOption(const guOption *option, const char *arg)
{
    const char *flag = option->flag;
    const char *sub = option->subflag;
    if ((flag != nullptr && strcmp(arg, flag) == 0) || (sub != nullptr && strcmp(arg, sub) == 0))
        return true;
    // "+v" keeps a plain boolean "-v" as it is.
    if (option->type != GU_TYPE_BOOLEAN || arg[0] != '+') return false;
    // Skipping the first character lets "+v" match "-v". The test for an empty switch is needed
    // because flag + 1 would otherwise point past its terminator.
    return (flag != nullptr && flag[0] != '\0' && strcmp(arg + 1, flag + 1) == 0) ||
           (sub != nullptr && sub[0] != '\0' && strcmp(arg + 1, sub + 1) == 0);
}

// Applies option j named by argv[i]; the arguments consumed after it, or
// -1 when its value could not be converted.
int applyOption(guOption *option, int argc, char **argv, int i)
{
    // The result is the number of words used after the switch: 0 for a boolean, 1 for other types.
    // guGetOptionValue and guUpdateOptionsValue advance by it.
    if (typeCode(option->type) == GU_TYPE_BOOLEAN) {
        if (option->value != nullptr) {
            int *v = static_cast<int *>(option->value);
            // Any value other than 1 counts as off: '-' turns 0 or 5 into 1 and 1 into 0, while
            // '+' keeps 1 and turns the rest into 0.
            if (argv[i][0] == '+') *v = (*v == 1) ? 1 : 0;
            else *v = (*v == 1) ? 0 : 1;
        }
        return 0;
    }
    // A switch that needs a value but is the last word fails, as does one followed by an empty
    // word, for which the conversion returns -1.
    if (i + 1 >= argc) return -1;
    return guConvertOptionValue(option, argv[i + 1]) == -1 ? -1 : 1;
}

// Takes over name: it is either kept in the files array or freed here.
void storeFile(guOptions *options, const char *arg, char *name)
{
    int k = options->num_read_file;
    bool room = options->files != nullptr;
    // The end mark is recognised by its address, not its text. Scanning from slot 0 stops at the
    // mark, so no slot behind it is read even if num_read_file is too large.
    for (int m = 0; room && m <= k; m++) {
        if (options->files[m] == kFilesEnd) room = false;
    }
    if (!room) {
        guDebug(10, "guGetOptionValue", "no room for the file argument %s\n", arg);
        _xguFree(name);
        return;
    }
    _xguFree(options->files[k]);
    options->files[k] = name;
    guDebug(20, "guGetOptionValue", "options->files[%d] = %s\n", k, name);
    options->num_read_file++;
}

// Reads the global setup into the container: the setup's own path, else
// a file of its base name in the default folder.
void readGlobalSetup(guOptions *options)
{
    const char *setup = _guGetSetupFile();
    if (setup == nullptr || setup[0] == '\0') return;
    if (guExists(setup)) {
        guReadSetup(setup, options);
        return;
    }
    const char *base = guGetBaseName(setup);
    if (base == nullptr) return;
    std::string local = std::string(guGetDefaultDir()) + "/" + base;
    if (guExists(local.c_str())) guReadSetup(local.c_str(), options);
}

}  // namespace

extern "C" {

guOptions *_guGetOptions(int argc, char **argv, int n, guOption *rows, int num_file,
                         const char **file_label)
{
    // The container uses the caller's rows directly, so they must live as long as it does.
    guOptions *options = guAllocOptions(n, rows);
    if (options == nullptr) return nullptr;
    if (argc > 0 && argv != nullptr) options->progname = xguGetBaseName(argv[0]);
    // One expected file whose label is missing or empty means that no file is expected.
    bool no_label = file_label != nullptr && (file_label[0] == nullptr || file_label[0][0] == '\0');
    options->num_file = (num_file == 1 && no_label) ? 0 : num_file;
    options->file_label = file_label;
    if (argc > 0) {
        // argc slots are enough, since argument 0 is never stored; the extra slot holds the end
        // mark that storeFile looks for.
        options->files = static_cast<char **>(xguMalloc((long)(argc + 1) * (long)sizeof(char *)));
        for (int k = 0; k < argc; k++) options->files[k] = nullptr;
        options->files[argc] = kFilesEnd;
    }
    for (int j = 0; j < options->num_option; j++) {
        guOption *option = &rows[j];
        // Init mode: a string variable holds nothing to release yet.
        if (typeCode(option->type) == GU_TYPE_STRING && option->value != nullptr)
            *static_cast<char **>(option->value) = nullptr;
        // A row without a default gives -1, which is ignored; a numeric variable then keeps what
        // the program put in it.
        guConvertOptionValue(option, option->default_value);
    }
    guDebug(40, "initOptions", "done\n");
    // Allocates at least one mark, so the array exists even without options.
    int marks = options->num_option > 0 ? options->num_option : 1;
    options->update_flag = static_cast<int *>(xguMalloc((long)marks * (long)sizeof(int)));
    memset(options->update_flag, 0, (size_t)marks * sizeof(int));
    // Only records which switches occur; no variable changes until guGetOptionValue parses the
    // words.
    for (int i = 1; argv != nullptr && i < argc; i++) {
        int j = flagEq(options, argv[i]);
        if (j >= 0) options->update_flag[j] = 1;
    }
    // Only the first container becomes the start-up one, released at exit. Later ones remain the
    // caller's to free.
    if (_guGetStartupOptions() == nullptr) _guSetStartupOptions(options);
    // Setup values replace the defaults set above, and the command line, parsed later, replaces
    // both. A boolean switch therefore flips the value it has after the setup was read.
    readGlobalSetup(options);
    return options;
}

int flagEq(guOptions *options, const char *arg)
{
    if (options == nullptr || arg == nullptr) return -1;
    guDebug(40, "flagEq", "flag = %s\n", arg);
    // The first matching row wins, so row order decides when two options share a switch.
    for (int j = 0; j < options->num_option; j++) {
        if (namesOption(&options->option[j], arg)) return j;
    }
    return -1;
}

// Handles one switch with its value, or one file word, and returns the word it started from. Null
// means there is nothing left or the container is gone.
char *guGetOptionValue(int argc, char **argv, guOptions *options)
{
    if (argc <= 0 || argv == nullptr || options == nullptr) return nullptr;
    int i = options->arg_index;
    guDebug(40, "guGetOptionValue", "in: argc = %d, i = %d\n", argc, i);
    if (i < 0 || i >= argc) return nullptr;
    char *arg = argv[i];
    // An exit that returns (an exit function installed) has run the exit
    // callbacks, which release the start-up container: parsing ends there.
    bool startup = options == _guGetStartupOptions();
    // Only addresses are compared, because options may already be freed. Whether it was the
    // start-up container has to be noted before anything can exit.
    auto released = [&] { return startup && _guGetStartupOptions() != options; };
    int j = flagEq(options, arg);
    if (j >= 0) {
        int consumed = applyOption(&options->option[j], argc, argv, i);
        if (consumed < 0) {
            guPrintUsageHeader();
            guPrintUsage();
            if (released()) return nullptr;
            consumed = 0;  // past the switch alone
        }
        // With a switch at i = 2, an option that takes a value continues at 4 and a boolean at 3.
        options->arg_index = i + 1 + consumed;
    } else {
        options->arg_index = i + 1;
        if (strcmp(arg, "-") == 0) {
            storeFile(options, arg, xguStrClone(arg));
        } else if (arg[0] == '-') {
            // Words that start with -psn or -NS are skipped even when other unknown switches are
            // errors.
            bool skip = options->ignore_unknown == 1 || strncmp(arg, "-psn", 4) == 0 ||
                        strncmp(arg, "-NS", 3) == 0;
            if (!skip) {
                guPrintError("Unknown option %s", arg);
                if (released()) return nullptr;
                // If the error call returns and the container still exists, the unknown word is
                // kept as a file argument.
                storeFile(options, arg, xguStrClone(arg));
            }
        } else {
            char *exact = xguGetExactName(arg);
            storeFile(options, arg, exact != nullptr ? exact : xguStrClone(arg));
        }
    }
    const char *message = guGetHelpMessage();
    // The help flag is tested after each word, so help can be printed before the later words are
    // parsed.
    if (message[0] != '\0' && _guIsHelpAsked()) {
        guPrintHelp("%s", message);
        if (released()) return nullptr;
    }
    return arg;
}

void guGetOptionsValue(int argc, char **argv, guOptions *options)
{
    if (options == nullptr) return;
    // A null result can mean that the container was released, so options must not be used after
    // this loop.
    while (guGetOptionValue(argc, argv, options) != nullptr) {
    }
    guDebug(40, "guGetOptionsValue", "guGetOptionValue done\n");
}

void guUpdateOptionsValue(int argc, char **argv, guOptions *options)
{
    if (argv == nullptr || options == nullptr) return;
    // Starts at word 0 and leaves arg_index and the files array alone, so it can apply a separate
    // list of words to the same variables. Words that match no switch are passed over.
    for (int i = 0; i < argc;) {
        int j = flagEq(options, argv[i]);
        if (j < 0) {
            i++;
            continue;
        }
        int consumed = applyOption(&options->option[j], argc, argv, i);
        // After a failed conversion only the switch is skipped, and the word behind it is tested
        // as a switch itself.
        i += 1 + (consumed > 0 ? consumed : 0);
    }
}

void guCheckNumFile(guOptions *options)
{
    if (options == nullptr) return;
    // The error call can end in the release of the container, so the second test must stay in the
    // else branch, where nothing has been printed yet.
    if (options->num_read_file < options->num_file) guPrintError("Not enough files.");
    else if (options->num_read_file > options->num_file) guPrintError("Too many files.");
}

char *guGetFile(guOptions *options)
{
    if (options == nullptr) return nullptr;
    guDebug(20, "guGetFile", "options->file_index = %d, options->num_file = %d\n",
            options->file_index, options->num_file);
    // The limit is the number of files collected, not the number expected, so surplus files are
    // handed out too.
    if (options->files == nullptr || options->file_index >= options->num_read_file) return nullptr;
    return options->files[options->file_index++];
}

void guPrintError(const char *fmt, ...)
{
    char text[GU_OPTION_VALUE_SIZE];
    va_list args;
    va_start(args, fmt);
    guvsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    guOptions *options = _guGetStartupOptions();
    // Without a start-up container there is no program name to print, so the message goes out
    // alone with exit status 1. guExit can return when an exit function is installed, hence the
    // return after it.
    if (options == nullptr) {
        guMessage("%s\n", text);
        guExit(1);
        return;
    }
    // The program name is read before the usage is printed, since that call can release the
    // container.
    if (options->progname != nullptr) guMessage("%s: %s\n", options->progname, text);
    guPrintUsageHeader();
    guPrintUsage();
}

}  // extern "C"
