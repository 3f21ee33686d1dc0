// The converter's internal names stay inside: neither plug-in exports them,
// and the base library's converter objects define no visible symbol but
// the public entries.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "guTestSupport.h"

namespace {

const char *const kInternal[] = {"iconv", "line",  "prev", "usage", "cv",
                                 "dv",    "ev",    "fv",   "_nin",  "_nout",
                                 "kanji_convert"};

TEST(KanjiSymbols, PluginsExportNoInternalName)
{
    for (const char *plugin : {GU_DECPLUG_PATH, GU_ENCPLUG_PATH}) {
        gutest::CommandResult r = gutest::runCommand({"nm", "-D", "--defined-only", plugin});
        ASSERT_EQ(r.status, 0) << r.err;
        std::set<std::string> names;
        std::istringstream in(r.out);
        std::string l;
        while (std::getline(in, l)) names.insert(l.substr(l.rfind(' ') + 1));
        ASSERT_FALSE(names.empty());
        for (const char *name : kInternal) EXPECT_EQ(names.count(name), 0u) << plugin << ": " << name;
    }
}

// readelf of the converter's objects: a defined global symbol of default
// visibility is a public entry, whatever links them in later.
TEST(KanjiSymbols, ConverterObjectsHideTheirInternals)
{
    gutest::CommandResult r = gutest::runCommand({"readelf", "-sW", GU_GUBASE_ARCHIVE});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string l;
    bool in_kanji = false;
    int seen = 0;
    while (std::getline(in, l)) {
        if (l.rfind("File: ", 0) == 0) {
            in_kanji = l.find("guKanji") != std::string::npos;
            continue;
        }
        if (!in_kanji) continue;
        std::istringstream fields(l);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
        if (ndx == "UND" || bind == "LOCAL" || vis != "DEFAULT") continue;
        // the standard library's inline code, instantiated where it is used
        if (name.rfind("_ZNSt", 0) == 0 || name.rfind("_ZNKSt", 0) == 0 || name.rfind("_ZSt", 0) == 0) {
            continue;
        }
        seen++;
        bool is_public = name.rfind("gu", 0) == 0 || name == "destroyKanjiMutex";
        EXPECT_TRUE(is_public) << name;
        for (const char *internal : kInternal) EXPECT_NE(name, internal);
    }
    EXPECT_GE(seen, 10);  // the public entries were found
}

}  // namespace
