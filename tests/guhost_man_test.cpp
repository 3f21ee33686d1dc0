// guhost's manual page: valid troff, the right header, and the same
// options as guhost --help and its commands' help.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "guTestSupport.h"

namespace {

std::string manPage()
{
    std::string bin = GU_GUHOST_PATH;
    return bin.substr(0, bin.rfind('/')) + "/../share/man/man1/guhost.1";
}

// The switches a help text lists: its lines that begin "  -", each name of
// the column ("-h, --help DIR" gives -h and --help).
void helpSwitches(const std::string &help, std::set<std::string> *names)
{
    std::regex line("^  (-[^ ,]*)(?:, (-[^ ,]*))?", std::regex::multiline);
    for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator(); ++it) {
        names->insert((*it)[1]);
        if ((*it)[2].matched) names->insert((*it)[2]);
    }
}

TEST(guhostMan, IsValidTroffWithTheRightHeader)
{
    std::string page = gutest::readFile(manPage());
    ASSERT_FALSE(page.empty()) << manPage();
    EXPECT_EQ(page.compare(0, 13, ".TH GUHOST 1\n"), 0);
    if (!gutest::haveProgram("groff")) GTEST_SKIP() << "groff not installed";
    gutest::CommandResult r = gutest::runCommand({"groff", "-man", "-Tutf8", "-ww", manPage()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("a small plug-in host"), std::string::npos);
}

TEST(guhostMan, ListsTheOptionsOfTheHelp)
{
    std::set<std::string> help;
    helpSwitches(gutest::runCommand({GU_GUHOST_PATH, "--help"}).out, &help);
    for (const char *command : {"record", "options", "info", "decode", "encode", "play"})
        helpSwitches(gutest::runCommand({GU_GUHOST_PATH, command, "--help"}).out, &help);
    ASSERT_GT(help.size(), 20u);

    std::set<std::string> man;
    std::string page = gutest::readFile(manPage());
    std::regex option("\\.TP\n\\\\fB(.*?)\\\\fR(?:, \\\\fB(.*?)\\\\fR)?");
    auto plain = [](std::string s) { return std::regex_replace(s, std::regex("\\\\-"), "-"); };
    for (auto it = std::sregex_iterator(page.begin(), page.end(), option); it != std::sregex_iterator(); ++it) {
        man.insert(plain((*it)[1]));
        if ((*it)[2].matched) man.insert(plain((*it)[2]));
    }
    EXPECT_EQ(man, help);
}

}  // namespace
