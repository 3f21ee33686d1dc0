// Path names: exact names from every form, the current folder, directory
// and base names, readable paths and path lists; each case that depends on
// the current folder or HOME in its own process.
#include "guBase.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "childCheck.h"
#include "guPlatformEncoding.h"
#include "guTestSupport.h"

namespace {

using gutest::Findings;
using gutest::text;

// The exact name of name, taken and released.
std::string exact(const char *name)
{
    // The result belongs to the caller and goes back through _xguFree, also when it is null.
    // text() makes a null comparable, which is why failures appear as "(null)" in the tables
    // below.
    char *got = xguGetExactName(name);
    std::string out = text(got);
    _xguFree(got);
    return out;
}

std::string rootHome()
{
    // Read from the user database because HOME says nothing about another user's folder. A closing
    // slash is dropped so that adding "/x" does not double it, but a home of "/" stays whole.
    struct passwd *pw = getpwnam("root");
    std::string home = (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : "";
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

TEST(xguGetExactName, EveryFormOfName)
{
    std::string top = gutest::realScratchDir("path_exact");
    std::string u = top + "/home/u";
    ASSERT_EQ(gutest::runCommand({"mkdir", "-p", u}).status, 0);
    std::string root_home = rootHome();
    ASSERT_FALSE(root_home.empty());
    // Longer than the 255 characters a file name may usually have. It is never created on disk; it
    // only shows that a long name is not cut.
    std::string long_name(300, 'n');
    struct Case {
        const char *name;
        std::string want;
    };
    // Only one leading "./" or "../" is worked out, the rest is joined as it stands: "../../x"
    // keeps its second "..". Null, "" and "." all mean the current folder, a colon after ~
    // separates like a slash, and an unknown user gives null. Absolute names pass unchanged,
    // closing slash included.
    const Case cases[] = {
        {"a.txt", u + "/a.txt"},
        {"./a.txt", u + "/a.txt"},
        {"../a.txt", top + "/home/a.txt"},
        {"..", top + "/home"},
        {"../../x", top + "/home/../x"},
        {".", u},
        {nullptr, u},
        {"", u},
        {"~/x", u + "/x"},
        {"~:x", u + "/x"},
        {"~", u},
        {"~root/x", root_home + "/x"},
        {"~root", root_home},
        {"~no_such_user_of_gu/x", "(null)"},
        {"/etc/x", "/etc/x"},
        {"/etc/", "/etc/"},
        {long_name.c_str(), u + "/" + long_name},
    };
    // The current folder and HOME belong to the whole process, so the changes are made in a child.
    // It hands back its findings as text, and an empty text means that all of them held.
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", u.c_str(), 1);
        f.expect(chdir(u.c_str()) == 0, "chdir");
        f.expectEq(guGetCurrentDir(), u, "current folder");
        for (const Case &c : cases) f.expectEq(exact(c.name), c.want, text(c.name));
    }), "");
}

TEST(xguGetExactName, TheRootAndARemovedCurrentFolder)
{
    std::string top = gutest::realScratchDir("path_root");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        f.expect(chdir("/") == 0, "chdir /");
        // The root is kept as an empty string, so folder + "/" + name gives "/x" and not "//x".
        f.expectEq(guGetCurrentDir(), "", "the root is empty");
        f.expectEq(exact("x"), "/x", "under the root");
        f.expectEq(exact(".."), "", "parent of the root");
        // Unlike guGetCurrentDir, this one returns a copy that the caller has to free.
        char *cwd = xguGetCurrentDir();
        f.expectEq(text(cwd), "", "copy");
        _xguFree(cwd);
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", top.c_str(), 1);
        std::string gone = top + "/gone";
        // The process still stands in the folder after rmdir, but the folder no longer has a path
        // that could be read.
        f.expect(mkdir(gone.c_str(), 0755) == 0 && chdir(gone.c_str()) == 0 && rmdir(gone.c_str()) == 0,
                 "removed current folder");
        // "/" stands for an unreadable folder and differs from the "" of the real root. Relative
        // names then fail instead of being resolved against the root by mistake.
        f.expectEq(guGetCurrentDir(), "/", "unreadable");
        for (const char *name : {"x", "./x", "../x", "..", ".", ""})
            f.expectEq(exact(name), "(null)", std::string("relative ") + name);
        f.expectEq(exact(nullptr), "(null)", "NULL");
        // Absolute and home names do not need the current folder and keep working.
        f.expectEq(exact("/abs"), "/abs", "absolute");
        f.expectEq(exact("~/x"), top + "/x", "home");
        // Without an exact name to cut, the directory name falls back to "/".
        char *dir = xguGetDirName("x");
        f.expectEq(text(dir), "/", "dir name");
        _xguFree(dir);
    }), "");
}

TEST(guGetDirName, CutsAtTheLastSlashElseTheLastColon)
{
    struct Case {
        const char *path;
        const char *want;
    };
    // A slash wins over a later colon: "a/b:c" is cut to "a". "/file" leaves "", the root, and
    // "/a/b/" loses only its last slash. Without a separator the result is null and the text stays
    // as it was.
    const Case cases[] = {
        {"a/b:c", "a"}, {"a:b", "a"}, {"/file", ""}, {"/a/b/", "/a/b"},
        {"abc", nullptr}, {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The function cuts inside the caller's text, so it needs a writable copy and not the
        // literal.
        char buf[16];
        strcpy(buf, c.path);
        char *got = guGetDirName(buf);
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr);
            EXPECT_STREQ(buf, c.path);
        } else {
            // The result is the buffer itself and must not be freed.
            EXPECT_EQ(got, buf);
            EXPECT_STREQ(buf, c.want);
        }
    }
    EXPECT_EQ(guGetDirName(nullptr), nullptr);
}

TEST(xguGetDirName, OfTheExactName)
{
    std::string dir = gutest::realScratchDir("path_dirname");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        f.expect(chdir(dir.c_str()) == 0, "chdir");
        setenv("HOME", "/", 1);
        struct Case {
            const char *name;
            // The name is made exact first, so a bare "file" yields the current folder, where
            // guGetDirName alone would return null.
            std::string want;
        } cases[] = {
            {"sub/file", dir + "/sub"},
            {"file", dir},
            {"/etc/passwd", "/etc"},
            {"~", "/"},  // the home is the root, "", which holds no separator
        };
        for (const Case &c : cases) {
            char *got = xguGetDirName(c.name);
            f.expectEq(text(got), c.want, c.name);
            _xguFree(got);
        }
    }), "");
}

TEST(guAddDirSeparator, TrailingSeparators)
{
    // Adding a separator works in place and may lengthen the text by one, so the buffer needs a
    // spare byte.
    char buf[8];
    struct Case {
        const char *in;
        const char *added;
        const char *removed;
    };
    // A closing colon counts as a separator: nothing is added to "a:", and removing gives "a".
    // Adding to "" gives "/", and removing from "/" gives "" again.
    const Case cases[] = {
        {"/a", "/a/", "/a"}, {"/a/", "/a/", "/a"}, {"a:", "a:", "a"}, {"", "/", ""}, {"/", "/", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        strcpy(buf, c.in);
        EXPECT_EQ(guAddDirSeparator(buf), 1);
        EXPECT_STREQ(buf, c.added);
        // Copied afresh because the call above changed buf.
        strcpy(buf, c.in);
        EXPECT_EQ(guRemoveDirSeparator(buf), 1);
        EXPECT_STREQ(buf, c.removed);
    }
    EXPECT_EQ(guAddDirSeparator(nullptr), 0);
    EXPECT_EQ(guRemoveDirSeparator(nullptr), 0);
    EXPECT_EQ(guIsExactName("/x"), 1);
    EXPECT_EQ(guIsExactName("x"), 0);
    EXPECT_EQ(guIsExactName(nullptr), 0);
}

TEST(xguGetBaseName, CopiesTheLastComponent)
{
    char *base = xguGetBaseName("/a/b.txt");
    EXPECT_STREQ(base, "b.txt");
    _xguFree(base);
    base = xguGetBaseName("a:b");
    EXPECT_STREQ(base, "b");
    _xguFree(base);
    // A name that ends in a separator, like an empty one, has no last component, so the result is
    // null and not an empty string.
    EXPECT_EQ(xguGetBaseName("/a/"), nullptr);
    EXPECT_EQ(xguGetBaseName(""), nullptr);
    EXPECT_EQ(xguGetBaseName(nullptr), nullptr);
}

TEST(xguCutPathList, ElementsAtSemicolons)
{
    std::string dir = gutest::realScratchDir("path_list");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        f.expect(chdir(dir.c_str()) == 0, "chdir");
        struct Case {
            const char *list;
            int n;
            // Elements count from 0 and come back as exact names. An empty element in the middle
            // is the current folder, but nothing follows a closing semicolon: "a;b;" has no
            // element 2. An empty list has no elements, and an index out of range gives null.
            std::string want;
        } cases[] = {
            {"a;b;c", 1, dir + "/b"}, {"a;b;c", 3, "(null)"}, {"a;;c", 1, dir},
            {"a;b;", 2, "(null)"},    {"/x;/y", 1, "/y"},     {"/x", 0, "/x"},
            {"", 0, "(null)"},        {"a", -1, "(null)"},
        };
        for (const Case &c : cases) {
            char *got = xguCutPathList(c.list, c.n);
            f.expectEq(text(got), c.want, std::string(c.list) + " " + std::to_string(c.n));
            _xguFree(got);
        }
        f.expect(xguCutPathList(nullptr, 0) == nullptr, "NULL list");
    }), "");
}

TEST(xguAppendPathList, JoinsWithColons)
{
    struct Case {
        const char *list;
        const char *item;
        const char *want;
    };
    // The colon is added only if the item does not bring its own, so ":b" is not doubled. An empty
    // or null item leaves a copy of the list; a null list counts as empty, which gives ":b".
    const Case cases[] = {
        {"/a", "/b", "/a:/b"}, {"/a", ":b", "/a:b"}, {"/a", "", "/a"},
        {"/a", nullptr, "/a"}, {nullptr, "b", ":b"}, {nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        char *got = xguAppendPathList(c.list, c.item);
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_STREQ(got, c.want);
        }
        _xguFree(got);
    }
}

TEST(xguGetReadablePath, ThroughTheReadableEncoding)
{
    const char *utf8 = "/tmp/\xe8\xaa\x9e/\xc3\xa4";  // 語 and ä
    // With the encoding as it stands at the start, UTF-8 passes unchanged in both directions,
    // still as a new string to be freed.
    char *same = xguGetReadablePath(utf8);
    EXPECT_STREQ(same, utf8);
    _xguFree(same);
    char *back = xguGetRealPath(utf8);
    EXPECT_STREQ(back, utf8);
    _xguFree(back);
    EXPECT_EQ(xguGetReadablePath(nullptr), nullptr);

    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        // The readable encoding is a setting of the whole process, so it is changed in a child
        // only.
        guSetMacReadableEncoding((int)guPlatformEncodingFromIANAName("Shift_JIS"));
        char *sjis = xguGetReadablePath("/tmp/\xe8\xaa\x9e");
        f.expectEq(text(sjis), "/tmp/\x8c\xea", "語 in Shift_JIS");
        char *real = xguGetRealPath(sjis);
        f.expectEq(text(real), "/tmp/\xe8\xaa\x9e", "and back");
        _xguFree(sjis);
        _xguFree(real);
        // A character without a counterpart makes the whole conversion fail with null; no
        // substitute is put in that could lead to a different file.
        f.expect(xguGetReadablePath("/tmp/\xc3\xa4") == nullptr, "ä has no Shift_JIS form");
        // 0x8c opens a two-byte character, as in 0x8c 0xea above, and here its second byte is
        // absent.
        f.expect(xguGetRealPath("/tmp/\x8c") == nullptr, "a cut Shift_JIS character");
    }), "");
}

}  // namespace
