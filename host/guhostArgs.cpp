// Command-line parsing shared by guhost's commands, in the GNU manner:
// long options with a separate or an attached value, "--" ends them, and
// every command answers -h and --help with its own options.
#include <string.h>

#include <algorithm>

#include "guhost.h"

namespace guhost {
namespace {

// Looks for an exact match, dashes included, so shortened forms of a long option are not
// recognised. The result points into the command's own table; nullptr means the command has no
// such option.
const OptionSpec *findOption(const CommandSpec &spec, const std::string &name)
{
    for (size_t i = 0; i < spec.num_options; i++)
        if (name == spec.options[i].name) return &spec.options[i];
    return nullptr;
}

// Gives the left column of a help row. printCommandHelp measures and prints this same text, so the
// padding fits.
std::string optionColumn(const OptionSpec &option)
{
    std::string text = option.name;
    if (option.value != nullptr) text += std::string(" ") + option.value;
    return text;
}

// Limits of 1 and 1 give "1 operand"; 1 and 2 give "1 to 2 operands".
std::string operandCount(const CommandSpec &spec)
{
    if (spec.min_operands == spec.max_operands)
        return std::to_string(spec.min_operands) + (spec.min_operands == 1 ? " operand" : " operands");
    return std::to_string(spec.min_operands) + " to " + std::to_string(spec.max_operands) + " operands";
}

}  // namespace

void printCommandHelp(const CommandSpec &spec, FILE *fp)
{
    fprintf(fp, "Usage: guhost [GLOBAL OPTION]... %s%s %s\n", spec.name,
            spec.num_options > 0 ? " [OPTION]..." : "", spec.operands);
    fprintf(fp, "%s\n\n", spec.summary);
    size_t width = strlen("-h, --help");
    for (size_t i = 0; i < spec.num_options; i++) width = std::max(width, optionColumn(spec.options[i]).size());
    for (size_t i = 0; i < spec.num_options; i++)
        fprintf(fp, "  %-*s  %s\n", (int)width, optionColumn(spec.options[i]).c_str(), spec.options[i].help);
    fprintf(fp, "  %-*s  %s\n", (int)width, "-h, --help", "show this help and exit");
    fprintf(fp, "  %-*s  %s\n", (int)width, "--", "end of options: what follows is a file name");
}

int parseArgs(const CommandSpec &spec, const std::vector<std::string> &argv, Args *args, bool *help_shown)
{
    *args = Args();
    *help_shown = false;
    bool options_done = false;
    for (size_t i = 0; i < argv.size(); i++) {
        const std::string &a = argv[i];
        // The size test makes both "" and a lone "-" operands. Once "--" has been seen, even
        // "--help" lands here.
        if (options_done || a.size() < 2 || a[0] != '-') {
            args->operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        // Help ends the parsing at once: operands are not counted and later arguments are not
        // looked at, though an error before it has already returned.
        if (a == "-h" || a == "--help") {
            printCommandHelp(spec, stdout);
            *help_shown = true;
            return kExitOk;
        }
        // Without a "=" this is npos, and substr then takes the whole argument as the name.
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        // A single-dash form such as "-x" skips the lookup and is reported as unknown.
        const OptionSpec *option = a.compare(0, 2, "--") == 0 ? findOption(spec, name) : nullptr;
        if (option == nullptr) return usageError(std::string(spec.name) + ": unknown option '" + name + "'");
        std::string value;
        if (option->value == nullptr) {
            if (eq != std::string::npos)
                return usageError(std::string(spec.name) + ": option '" + name + "' takes no value");
        } else if (eq != std::string::npos) {
            // The first "=" splits, so "--title=a=b" gives "a=b" and "--title=" gives an empty
            // value.
            value = a.substr(eq + 1);
        } else if (i + 1 < argv.size()) {
            // The next argument is the value whatever it looks like, "--" included; the increment
            // keeps the loop from reading it again.
            value = argv[++i];
        } else {
            return usageError(std::string(spec.name) + ": option '" + name + "' needs a value (" +
                              option->value + ")");
        }
        args->options.emplace_back(name, value);
    }
    // Counted after the loop because options and operands may be mixed in any order.
    size_t n = args->operands.size();
    if (n < spec.min_operands || n > spec.max_operands)
        return usageError(std::string(spec.name) + " takes " + operandCount(spec) + " (" + spec.operands +
                          "), not " + std::to_string(n));
    return kExitOk;
}

}  // namespace guhost
