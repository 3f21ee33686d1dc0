// What each plug-in file exports: its three entry points and the reporting
// switches a host sets, nothing of its operations or libraries.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "guTestSupport.h"

namespace {

std::set<std::string> definedDynamicSymbols(const std::string &path)
{
    gutest::CommandResult r = gutest::runCommand({"nm", "-D", "--defined-only", path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t blank = line.rfind(' ');
        std::string name = blank == std::string::npos ? line : line.substr(blank + 1);
        // the version node the map names is no symbol of ours
        if (!name.empty() && line.find(" A ") == std::string::npos) names.insert(name);
    }
    return names;
}

}  // namespace

TEST(PluginExports, EntryPointsAndReportingSwitchesOnly)
{
    const std::set<std::string> want = {"guPluginSystemVersion", "guPluginSupportedVersion", "guGetPluginRec",
                                        "guSetDebugLevel",       "guGetDebugLevel",          "guSetWarningFlag",
                                        "guSetPrintFunc"};
    for (const char *path : {GU_DECPLUG_PATH, GU_ENCPLUG_PATH}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(definedDynamicSymbols(path), want);
    }
}
