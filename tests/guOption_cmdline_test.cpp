// Command lines against variables, files, output and exit status, and the
// usage, help and manual-page printers; each case in a child process with
// an exit function that returns and its output captured.
#include "guBase.h"
#include "guOption.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "childCheck.h"
#include "guTestSupport.h"

namespace {

using gutest::Findings;
using gutest::text;

// Nothing clears this list. Because captured() is called just inside child bodies here, each child
// starts with an empty one and exits() tells the whole story of that child.
std::vector<int> gu_exits;

struct Output {
    std::string out;
    std::string err;
};

// Runs body with the standard output and error going to files and every
// guExit recorded instead of ending the process.
Output captured(const std::function<void()> &body)
{
    // The process id keeps children that run at the same time out of each other's files.
    std::string dir = "/tmp/gu_cmdline_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    // Text still buffered from before must leave now, or it would be flushed into the capture
    // files and counted as the body's output.
    fflush(nullptr);
    // These copies keep the real output streams reachable while descriptors 1 and 2 point at the
    // files.
    int saved_out = dup(1);
    int saved_err = dup(2);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    // This function returns, so the code after a guExit call keeps running, unlike in a real
    // program. It stays installed after captured() ends, and a later exit in the same child is
    // recorded too.
    guSetExitFunc([](int status) { gu_exits.push_back(status); });
    body();
    // The flush must come before the descriptors are put back; otherwise the body's last buffered
    // text would go to the real output and be absent from the files.
    fflush(nullptr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(out);
    close(err);
    // Both files are read before they are unlinked, and the folder must be empty before rmdir can
    // remove it.
    Output o{gutest::readFile(dir + "/out"), gutest::readFile(dir + "/err")};
    unlink((dir + "/out").c_str());
    unlink((dir + "/err").c_str());
    rmdir(dir.c_str());
    return o;
}

std::string exits()
{
    // A blank follows every status, so one exit with status 1 reads "1 " and no exit reads as an
    // empty string.
    std::string s;
    for (int st : gu_exits) s += std::to_string(st) + " ";
    return s;
}

// A small program's options: a plain boolean, a flagged boolean, a long.
struct Program {
    int verbose = 0;
    int crc = 0;
    long count = 0;
    std::vector<guOption> rows;

    explicit Program(const char *verbose_default = "False")
    {
        // The rows hold the addresses of this object's own members. A copied Program would have
        // rows that still write into the first one, so pass it by reference.
        rows = {
            {"-v", "-verbose", "be verbose", "verbose", GU_TYPE_BOOLEAN, 0, 0, &verbose, verbose_default},
            {"-crc", nullptr, "include checksum data", "crc", 0x1001, 0, 0, &crc, "False"},
            {"-n", nullptr, "count", "count", GU_TYPE_LONG, 0, 0, &count, "0"},
        };
    }

    guOptions *parse(std::vector<std::string> args, int num_file = 2, const char **labels = nullptr)
    {
        // The folder part is there on purpose: messages are expected to show just "prog".
        args.insert(args.begin(), "/usr/bin/prog");
        // The strings are kept in the object, so the argv pointers stay valid after parse()
        // returns, for instance while a test asks for its files. args_ must be complete before the
        // pointers are taken, as growing it later could move the strings.
        args_ = args;
        argv_.clear();
        for (std::string &a : args_) argv_.push_back(&a[0]);
        // This step builds the options and applies defaults and the global setup; the command line
        // comes second, in guGetOptionsValue, and so has the last word.
        guOptions *options = _guGetOptions((int)argv_.size(), argv_.data(), (int)rows.size(),
                                           rows.data(), num_file, labels);
        guGetOptionsValue((int)argv_.size(), argv_.data(), options);
        return options;
    }

private:
    std::vector<std::string> args_;
    std::vector<char *> argv_;
};

TEST(guGetOptionValue, BooleansFlipOrKeep)
{
    struct Case {
        const char *verbose_default;
        std::vector<std::string> args;
        int want;
    };
    // A minus turns the current value over: False with "-v -v" goes 0, 1, 0, and True with one
    // "-v" ends at 0. A plus leaves the default as it is.
    const std::vector<Case> cases = {
        {"False", {"-v"}, 1},        {"False", {"-v", "-v"}, 0}, {"False", {"+v"}, 0},
        {"True", {"+v"}, 1},         {"True", {"-v"}, 0},        {"False", {"-verbose"}, 1},
        {"False", {"+verbose"}, 0},
    };
    for (const Case &c : cases) {
        std::string label = c.verbose_default;
        for (const std::string &a : c.args) label += " " + a;
        // inChild returns the findings as text, empty when every check held, so a failure prints
        // what went wrong next to the label.
        EXPECT_EQ(gutest::inChild([&](Findings &f) {
            Program p(c.verbose_default);
            guOptions *options = p.parse(c.args);
            f.expectEq(p.verbose, c.want, "verbose");
            f.expectEq(options->num_read_file, 0, "no files");
            // The row counts as given even when its value did not change, as with "+v". Reading a
            // setup file skips rows marked this way.
            f.expectEq(options->update_flag[0], 1, "marked");
        }), "") << label;
    }
}

TEST(guGetOptionValue, FlaggedBooleansValuesAndFiles)
{
    std::string dir = gutest::realScratchDir("cmdline_files");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        // Relative file names come back with the current folder in front, so the expected paths
        // below depend on this call.
        f.expect(chdir(dir.c_str()) == 0, "chdir");
        Program p;
        // Traced in order: "+crc" is kept as a file, "-crc" turns crc to 1, "-n" takes "-v" as its
        // value, which gives the count 0 and leaves verbose alone, then "a.wav" and "-" are files.
        // That makes three.
        guOptions *options = p.parse({"+crc", "-crc", "-n", "-v", "a.wav", "-"});
        f.expectEq(p.crc, 1, "-crc flips");
        f.expectEq(p.count, 0, "-v taken as the value of -n");
        f.expectEq(p.verbose, 0, "-v consumed");
        f.expectEq(options->num_read_file, 3, "three files");
        // Each call hands out the next file, so the order of these checks matters. Names are made
        // absolute, except "-", which has to stay recognizable as the standard stream.
        f.expectEq(text(guGetFile(options)), dir + "/+crc", "+crc is a file for a flagged boolean");
        f.expectEq(text(guGetFile(options)), dir + "/a.wav", "exact name");
        f.expectEq(text(guGetFile(options)), "-", "standard stream");
        f.expect(guGetFile(options) == nullptr, "then NULL");
        f.expect(guGetFile(options) == nullptr, "and NULL again");
    }), "");
}

TEST(guGetOptionValue, UnknownSwitchesAndMissingValues)
{
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        guOptions *options = nullptr;
        // macOS may add such switches when it starts a program. Only the switch is dropped: "YES"
        // has no dash and is counted as a file.
        Output o = captured([&] { options = p.parse({"-psn_0_12345", "-NSDocumentRevisionsDebugMode", "YES"}); });
        f.expectEq(o.out + o.err, "", "platform switches skipped quietly");
        f.expectEq(exits(), "", "no exit");
        f.expectEq(options->num_read_file, 1, "the -NS value is an ordinary argument");
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        Output o = captured([&] { p.parse({"-x"}); });
        // The error goes to standard error and the usage text to standard output, so the two are
        // checked apart.
        f.expectEq(o.err, "prog: Unknown option -x\n", "error line");
        f.expect(o.out.find("usage: prog [options...]") == 0, "usage follows: " + o.out);
        f.expectEq(exits(), "1 ", "status 1");
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        Output o = captured([&] {
            // Program::parse() cannot be used here, because the ignore setting has to be made
            // between building the options and reading the command line.
            std::vector<std::string> args = {"/usr/bin/prog", "-x", "-v"};
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(&a[0]);
            guOptions *options = _guGetOptions(3, argv.data(), 3, p.rows.data(), 0, nullptr);
            guIgnoreUnknownOption(options, 1);
            guGetOptionsValue(3, argv.data(), options);
        });
        f.expectEq(o.out + o.err, "", "ignored");
        f.expectEq(p.verbose, 1, "the rest parsed");
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        p.count = 5;
        Output o = captured([&] { p.parse({"-n"}); });
        // "-n" is the last argument and has no value to take, which ends in the usage text instead
        // of a stored number.
        f.expect(o.out.find("usage: prog") == 0, "usage: " + o.out);
        f.expectEq(exits(), "1 ", "status 1");
    }), "");
}

TEST(guCheckNumFile, FilesAgainstTheExpectedCount)
{
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        Output o = captured([&] {
            // Two names are given where one is expected. Parsing does not compare the counts
            // itself: the platform-switch case above reads one file of two and prints nothing. The
            // complaint comes from guCheckNumFile.
            guOptions *options = p.parse({"a", "b"}, 1);
            guCheckNumFile(options);
        });
        f.expectEq(o.err, "prog: Too many files.\n", "too many");
        f.expectEq(exits(), "1 ", "status 1");
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        Output o = captured([&] { guCheckNumFile(p.parse({}, 1)); });
        f.expectEq(o.err, "prog: Not enough files.\n", "not enough");
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        // An empty first label overrides the count of 1 passed with it, so num_file becomes 0 and
        // a command line without files passes the check.
        const char *labels[] = {"", nullptr};
        guOptions *options = p.parse({}, 1, labels);
        f.expectEq(options->num_file, 0, "an empty first label expects no file");
        Output o = captured([&] { guCheckNumFile(options); });
        f.expectEq(o.out + o.err, "", "nothing to say");
    }), "");
}

TEST(guPrintOption, UsageLinesByteForByte)
{
    long bit_rate = 128;
    int crc = 0;
    // Of the label's fields, divided by '|', just the first one, bit_rate, shows up in the usage
    // line.
    guOption br = {"-br", nullptr, "bit rate", "bit_rate|Bit Rate|130|0|kbit/sec|0", GU_TYPE_LONG,
                   0, 0, &bit_rate, "128"};
    guOption crc_row = {"-crc", nullptr, "include checksum data", "crc", 0x1001, 0, 0, &crc, "False"};
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Output o = captured([&] {
            guPrintOption(&br);
            guPrintOption(&crc_row);
        });
        // The column is padded to 32 characters: "-br bit_rate[128]" has 17, so 15 blanks follow
        // before the colon. A longer column would wrap the unsigned subtraction, so keep expected
        // texts within 32.
        auto line = [](const std::string &column, const char *desc) {
            return "    " + column + std::string(32 - column.size(), ' ') + ": " + desc + "\n";
        };
        f.expectEq(o.out,
                   line("-br bit_rate[128]", "bit rate") +
                       line("-crc  (crc[False])", "include checksum data"),
                   "usage lines");
    }), "");
}

TEST(guGetOptionValueString, ValueTexts)
{
    // A whole number keeps its ".0", and 1e-7 becomes "0.0" in this display text. The setup file
    // keeps the small value instead, as 1e-07.
    double d1 = 0.25, d2 = 3.0;
    float f1 = 1e-7f;
    int b = 2;
    char c = 'x';
    char *s = nullptr;
    struct Case {
        int type;
        void *value;
        const char *want;
    } cases[] = {
        {GU_TYPE_DOUBLE, &d1, "0.25"}, {GU_TYPE_DOUBLE, &d2, "3.0"}, {GU_TYPE_FLOAT, &f1, "0.0"},
        {GU_TYPE_BOOLEAN, &b, "True"}, {GU_TYPE_CHAR, &c, "x"},      {GU_TYPE_STRING, &s, ""},
    };
    // German writes a decimal comma, yet the wanted texts have a point: the conversion must not
    // follow the locale.
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    for (const Case &k : cases) {
        // The default "0" is present in every case but must not appear, since a variable, even a
        // null string, goes before it.
        guOption option = {"-o", nullptr, "", "o", (unsigned short)k.type, 0, 0, k.value, "0"};
        char buf[32];
        EXPECT_EQ(guGetOptionValueString(&option, buf, (int)sizeof buf), 1);
        EXPECT_STREQ(buf, k.want);
    }
    // This test runs in the test process itself, so the locale has to be put back for the tests
    // after it.
    setlocale(LC_ALL, "C");
    // With neither a variable nor a default there is no text to give, and the result is 0.
    guOption none = {"-o", nullptr, "", "o", GU_TYPE_INT, 0, 0, nullptr, nullptr};
    char buf[8];
    EXPECT_EQ(guGetOptionValueString(&none, buf, 8), 0);
}

TEST(xguGetOptionLabel, Fields)
{
    guOption br = {"-br", nullptr, "", "bit_rate|Bit Rate|130", GU_TYPE_LONG, 0, 0, nullptr, nullptr};
    guOption crc = {"-crc", nullptr, "", "crc", GU_TYPE_BOOLEAN, 0, 0, nullptr, nullptr};
    // A label without '|' serves as both field 0 and field 1, so "crc" answers twice. Past the
    // last field, or below zero, the result is null. Otherwise the caller owns the returned string
    // and frees it.
    struct Case {
        guOption *option;
        int index;
        const char *want;
    } cases[] = {
        {&br, 0, "bit_rate"}, {&br, 1, "Bit Rate"}, {&br, 2, "130"}, {&br, 5, nullptr},
        {&crc, 0, "crc"},     {&crc, 1, "crc"},     {&crc, 2, nullptr}, {&crc, -1, nullptr},
    };
    for (const Case &c : cases) {
        char *got = xguGetOptionLabel(c.option, c.index);
        EXPECT_EQ(text(got), text(c.want)) << c.index;
        _xguFree(got);
    }
    EXPECT_EQ(xguGetOptionLabel(nullptr, 0), nullptr);
}

TEST(guPrintMan, TheToolPage)
{
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        // Brackets in a label mark an optional file, printed as [file]; a plain label is printed
        // in angle brackets, as <out>.
        const char *labels[] = {"[file]", "out"};
        // The folder and the extension are both dropped, leaving "tool", with TOOL in capitals for
        // the title line.
        std::vector<std::string> args = {"C:/bin/tool.EXE"};
        std::vector<char *> argv = {&args[0][0]};
        guOptions *options = _guGetOptions(1, argv.data(), 3, p.rows.data(), 2, labels);
        // The percent sign shows that the description is printed as text and not used as a format.
        // The printer ends with guExit(0), whereas help ends with status 1.
        Output o = captured([&] { guPrintMan(options, "Converts 100% of it.", nullptr); });
        f.expectEq(o.out,
                   ".TH TOOL 1\n"
                   ".SH NAME\n"
                   "tool \\- execute TOOL\n"
                   ".SH SYNOPSIS\n"
                   ".B tool\n"
                   "[\\fIoptions\\fR...] [\\fIfile\\fR] <\\fIout\\fR>\n"
                   ".SH DESCRIPTION\n"
                   "Converts 100% of it.\n"
                   ".SH OPTIONS\n"
                   ".TP\n"
                   "\\fB\\-v\\fR, \\fB\\-verbose\\fR (\\fIverbose\\fR[False])\nbe verbose\n"
                   ".TP\n"
                   "\\fB\\-crc\\fR (\\fIcrc\\fR[False])\ninclude checksum data\n"
                   ".TP\n"
                   "\\fB\\-n\\fR \\fIcount\\fR[0]\ncount\n",
                   "page");
        f.expectEq(exits(), "0 ", "status 0");
    }), "");
}

TEST(guPrintHelp, TheHelpFlagAndAMessageWithAPercentSign)
{
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        int help = 0;
        long n = 0;
        // Rows without a default print no bracketed value, and a row without a label prints its
        // switch alone.
        guOption rows[] = {
            {"-h", nullptr, "show help", nullptr, GU_TYPE_BOOLEAN, 0, 0, &help, nullptr},
            {"-n", nullptr, "count", "count", GU_TYPE_LONG, 0, 0, &n, nullptr},
        };
        std::vector<std::string> args = {"tool", "-h"};
        std::vector<char *> argv = {&args[0][0], &args[1][0]};
        // The message is tied to the address of help, so it must be set before parsing: turning
        // that variable on through "-h" is what prints the text and exits. The message passes
        // through "%s" to keep its percent sign.
        guSetHelpMessage(&help, "%s", "converts 100% of files");
        Output o = captured([&] {
            guOptions *options = _guGetOptions(2, argv.data(), 2, rows, 0, nullptr);
            guGetOptionsValue(2, argv.data(), options);
        });
        f.expectEq(o.out,
                   "tool (1)                - converts 100% of files\n"
                   "usage: tool [options...]\n"
                   "options:\n"
                   "    -h                              : show help\n"
                   "    -n count                        : count\n"
                   "\n",
                   "help");
        f.expectEq(exits(), "1 ", "status 1");
    }), "");
}

TEST(_guGetOptions, ReadsTheGlobalSetupOnlyWhenItsFileExists)
{
    std::string dir = gutest::realScratchDir("cmdline_setup");
    // The preferences folder bears the name of this test program; renaming the program means
    // changing the path here.
    std::string prefs = dir + "/config/guOption_cmdline_test";
    ASSERT_EQ(gutest::runCommand({"mkdir", "-p", prefs}).status, 0);
    // A line holds a type letter, the key and the value: "l" goes with the GU_TYPE_LONG row
    // labelled count.
    gutest::writeFile(prefs + "/preferences", "l count 42\n");
    // Whether a program started with args finds the preference's 42.
    auto findsPreference = [&](std::vector<std::string> args) {
        // The environment, the current folder and the global setup change in the child alone, so
        // the three calls below do not affect one another.
        return gutest::inChild([&](Findings &f) {
                   setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
                   f.expect(chdir(dir.c_str()) == 0, "chdir");
                   // The name must be set before parse(), because the setup is read while the
                   // options are being built.
                   guSetSetup((dir + "/app.conf").c_str());
                   Program p;
                   p.parse(args);
                   f.expectEq(p.count, 42, "count");
               }).empty();
    };
    EXPECT_FALSE(findsPreference({})) << "no file of the setup's name: no preferences read";
    // An empty file is enough: its presence opens the way to the preferences, and 42 still comes
    // from there.
    gutest::writeFile(dir + "/app.conf", "");
    EXPECT_TRUE(findsPreference({}));
    EXPECT_FALSE(findsPreference({"-n", "7"})) << "the command line comes after the setup";
}

TEST(guUpdateOptionsValue, AppliesSwitchesOnly)
{
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        Program p;
        guOptions *options = p.parse({});
        // "file" and "x" are passed over and not collected. The last "-n" has no value and is
        // dropped without a word, so the 42 set before it stays; in guGetOptionsValue the same
        // slip prints the usage and exits.
        std::vector<std::string> args = {"file", "-v", "-n", "42", "x", "-n"};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        Output o = captured([&] { guUpdateOptionsValue((int)argv.size(), argv.data(), options); });
        f.expectEq(p.verbose, 1, "verbose");
        f.expectEq(p.count, 42, "count");
        f.expectEq(options->num_read_file, 0, "no files");
        f.expectEq(o.out + o.err + exits(), "", "nothing printed");
    }), "");
}

}  // namespace
