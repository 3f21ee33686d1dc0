// Standard directories and application identity under a test HOME, each
// case in its own process, and the browser through a stand-in xdg-open.
#include "guBase.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "childCheck.h"
#include "guTestSupport.h"

namespace {

using gutest::Findings;
using gutest::text;

// The path has no trailing separator, so tests can append "/name" and compare the result exactly.
std::string makeHome(const std::string &name)
{
    std::string home = gutest::realScratchDir(name) + "/home";
    mkdir(home.c_str(), 0755);
    return home;
}

// Gives the permission bits of a folder, -1 when the path cannot be read and -2 when it is
// something other than a folder, so one comparison checks existence, kind and mode.
int modeOf(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return S_ISDIR(st.st_mode) ? (int)(st.st_mode & 0777) : -2;
}

// Works out the expected home without using HOME. One trailing slash is dropped, and a home of "/"
// becomes empty, which the calling test rejects before it compares anything.
std::string passwordHome()
{
    struct passwd *pw = getpwuid(getuid());
    std::string home = (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : "";
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home == "/") home = "";
    return home;
}

// Nested folders under base until the path is at least length characters.
std::string deepFolder(const std::string &base, size_t length)
{
    // Each level adds 51 characters, a slash and 50 letters, so no single name comes near the file
    // system's limit while the whole path passes the requested length.
    std::string path = base;
    while (path.size() < length) {
        path += "/" + std::string(50, 'd');
        mkdir(path.c_str(), 0755);
    }
    return path;
}

TEST(guSetApplicationId, FieldsSplitAtTheFirstTwoSlashes)
{
    // inChild returns the findings as text, so an empty string means that every check in the child
    // held. The steps inside build on each other, because the identity persists from call to call.
    EXPECT_EQ(gutest::inChild([](Findings &f) {
        f.expectEq(guSetApplicationId("maker/player/2.1"), 1, "three fields");
        f.expectEq(guGetCompanyId(), "maker", "company");
        f.expectEq(guGetApplicationId(), "player", "application");
        f.expectEq(guGetVersionId(), "2.1", "version");
        // A single field names the application, and two name the application and version. Fields
        // that are not given keep their earlier values, which is why "2.1" and later "maker" are
        // still there.
        f.expectEq(guSetApplicationId("viewer"), 1, "one field");
        f.expectEq(guGetApplicationId(), "viewer", "application only");
        f.expectEq(guGetVersionId(), "2.1", "version kept");
        f.expectEq(guSetApplicationId("viewer/3"), 1, "two fields");
        f.expectEq(guGetVersionId(), "3", "new version");
        f.expectEq(guGetCompanyId(), "maker", "company kept");
        f.expectEq(guSetApplicationId("a/b/c/d"), 1, "more slashes");
        f.expectEq(guGetVersionId(), "c/d", "further slashes stay in the version");
        // The result is 0 because the application is empty, yet the fields are stored: the
        // application is now "" and the version "b". The null and empty calls below change
        // nothing.
        f.expectEq(guSetApplicationId("a//b"), 0, "empty application");
        f.expectEq(guGetApplicationId(), "", "empty application stored");
        f.expectEq(guSetApplicationId(nullptr), 0, "NULL");
        f.expectEq(guSetApplicationId(""), 0, "empty");
        f.expectEq(guGetVersionId(), "b", "unchanged by NULL and empty");
        f.expectEq((long)strlen(guGetApplicationId()), 0, "application after a//b");
        // An overlong name is cut without being refused: the call still returns 1 for 300 letters
        // and keeps 191.
        f.expectEq(guSetApplicationId(std::string(300, 'x').c_str()), 1, "long");
        f.expectEq((long)strlen(guGetApplicationId()), 191, "cut to 191");
    }), "");
}

TEST(guCreateApplicationDir, IdentityFoldersWithVersion)
{
    std::string home = makeHome("dir_identity");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", (home + "/").c_str(), 1);
        f.expectEq(guGetHomeDir(), home, "one trailing separator removed");
        guSetApplicationId("maker/player/2.1");
        // Both flags work in two directions: they carry the request in and tell afterwards what
        // was really given.
        int id_depend = 1;
        int with_version = 1;
        // The version folder is made too, as the mode checks below show, but the returned path is
        // the application folder without it.
        f.expectEq(guCreateApplicationDir(&id_depend, &with_version), home + "/.player_dir", "dir");
        f.expectEq(id_depend, 1, "id_depend");
        f.expectEq(with_version, 1, "with_version");
        f.expectEq(modeOf(home + "/.player_dir"), 0700, "mode of .player_dir");
        f.expectEq(modeOf(home + "/.player_dir/2.1"), 0700, "mode of 2.1");
        // The flag is set again before each query since the call overwrites it. With 1 the version
        // folder is returned, with 0 its parent.
        with_version = 1;
        f.expectEq(guGetApplicationDir(&with_version), home + "/.player_dir/2.1", "version dir");
        f.expectEq(with_version, 1, "version dir given");
        with_version = 0;
        f.expectEq(guGetApplicationDir(&with_version), home + "/.player_dir", "application dir");
        // The functions with the x prefix return a copy owned by the caller, released with
        // _xguFree.
        char *copy = xguGetApplicationDir(nullptr);
        f.expectEq(text(copy), home + "/.player_dir", "copy");
        _xguFree(copy);
        // Once the identity folder exists, the temporary folder is placed inside its version
        // folder. Without it, the name goes directly under the home, as guGetApplicationTempDir's
        // own test shows.
        f.expectEq(guGetApplicationTempDir(), home + "/.player_dir/2.1/tmp", "temporary dir");
        f.expectEq(modeOf(home + "/.player_dir/2.1/tmp"), 0700, "mode of tmp");
    }), "");
}

TEST(guCreateApplicationDir, ARegularFileInTheWayGivesTheHome)
{
    std::string home = makeHome("dir_file_in_way");
    // A regular file already has the name the identity folder needs, so the folder cannot be made.
    // The call falls back to the home and clears both flags, so a caller can tell that the folder
    // is not its own.
    gutest::writeFile(home + "/.player_dir", "x");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        guSetApplicationId("maker/player/2.1");
        int id_depend = 1;
        int with_version = 1;
        f.expectEq(guCreateApplicationDir(&id_depend, &with_version), home, "home instead");
        f.expectEq(id_depend, 0, "id_depend");
        f.expectEq(with_version, 0, "with_version");
        f.expectEq(modeOf(home + "/.player_dir"), -2, "the file is left alone");
    }), "");
}

TEST(guGetApplicationTempDir, NamedAfterTheIdentityOrTheHome)
{
    std::string home = makeHome("dir_temp");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        guSetApplicationId("maker/player/2.1");
        // guCreateApplicationDir has not been called here, so the name is built from application
        // and version and placed in the home.
        f.expectEq(guGetApplicationTempDir(), home + "/.player-2.1_tmp", "versioned");
        f.expectEq(modeOf(home + "/.player-2.1_tmp"), 0700, "mode");
        char *copy = xguGetApplicationTempDir();
        f.expectEq(text(copy), home + "/.player-2.1_tmp", "copy");
        _xguFree(copy);
        // Asking for the application folder does not create it: the home comes back and the
        // version request is answered with 0.
        int with_version = 1;
        f.expectEq(guGetApplicationDir(&with_version), home, "no identity folder made");
        f.expectEq(with_version, 0, "no version folder");
    }), "");
    // A new child starts without the identity set in the one before. The home on disk is shared,
    // though, and still holds the temporary folder made there.
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        f.expectEq(guGetApplicationTempDir(), home, "no identity: the home itself");
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        // A folder that does not exist is refused; an existing one is accepted and from then on
        // returned as it is.
        f.expectEq(guSetApplicationTempDir((home + "/missing").c_str()), 0, "missing folder");
        f.expectEq(guSetApplicationTempDir(nullptr), 0, "NULL");
        f.expectEq(guSetApplicationTempDir(home.c_str()), 1, "home folder");
        f.expectEq(guGetApplicationTempDir(), home, "as set");
    }), "");
}

TEST(guGetApplicationPath, PathsThatDoNotFitAreNotCut)
{
    std::string home = makeHome("dir_small");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        // Eight bytes are too few for the home path. The call must then leave an empty string,
        // since a cut path could name some other folder.
        char small[8];
        int id_depend = 1;
        f.expectEq(guGetApplicationPath(small, (int)sizeof small, &id_depend, "player", 0), 0,
                   "home too long for dst");
        f.expectEq(small, "", "nothing cut");
        f.expectEq(id_depend, 0, "not identity-dependent");
        char dst[PATH_MAX];
        // The failed call cleared the flag, so it is requested again.
        id_depend = 1;
        f.expectEq(guGetApplicationPath(dst, (int)sizeof dst, &id_depend, "player", 0), 1, "fits");
        f.expectEq(dst, home + "/.player_dir", "formed, not made");
        f.expectEq(modeOf(dst), -1, "not made without create");
        // "/abcd" joined with "2.1" makes "/abcd/2.1", 9 characters and a terminator, which does
        // not fit in 8 bytes.
        f.expectEq(guGetVersionApplicationPath(small, (int)sizeof small, "/abcd", "2.1", 0), 0,
                   "version dir too long");
        f.expectEq(guGetVersionApplicationPath(dst, (int)sizeof dst, "/a", "", 0), 0, "no version");
        // With an empty version the dash is left out as well: "/a", "p" and "" give "/a/.p_tmp",
        // not "/a/.p-_tmp".
        f.expectEq(guGetApplicationTempPath(dst, (int)sizeof dst, "/a", "p", "", 0, 0), 1, "temp");
        f.expectEq(dst, "/a/.p_tmp", "unversioned temp");
        f.expectEq(guGetApplicationTempPath(dst, (int)sizeof dst, "", nullptr, nullptr, 0, 1), 0,
                   "empty path is not made");
    }), "");
}

TEST(guGetHomeDir, FromThePasswordDatabaseWithoutHOME)
{
    // Read in the parent before any child changes its environment. An empty answer ends the test,
    // as there would be nothing to compare with.
    std::string want = passwordHome();
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        unsetenv("HOME");
        f.expectEq(guGetHomeDir(), want, "HOME unset");
        char *copy = xguGetHomeDir();
        f.expectEq(text(copy), want, "copy");
        _xguFree(copy);
    }), "");
    // An empty HOME counts as no HOME and leads to the password database too.
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", "", 1);
        f.expectEq(guGetHomeDir(), want, "HOME empty");
    }), "");
}

TEST(guGetHomeDir, LongHomeAndCurrentFolderAreUsedWhole)
{
    std::string home = deepFolder(gutest::realScratchDir("dir_long"), 600);
    ASSERT_GE(home.size(), 600u);
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        f.expectEq(guGetHomeDir(), home, "long HOME");
        guSetApplicationId("player");
        int id_depend = 1;
        // The version flag may be null, in which case the application folder alone is checked for.
        f.expectEq(guCreateApplicationDir(&id_depend, nullptr), home + "/.player_dir", "dir");
        f.expectEq(modeOf(home + "/.player_dir"), 0700, "made under the long home");
        // The folder change stays in the child, so the test process keeps its own current folder.
        f.expect(chdir(home.c_str()) == 0, "chdir");
        f.expectEq(guGetDefaultDir(), home, "long current folder");
        f.expectEq(guGetCurrentDir(), home, "long current folder (path names)");
        char *exact = xguGetExactName("file");
        f.expectEq(text(exact), home + "/file", "relative name under it");
        _xguFree(exact);
    }), "");
}

TEST(guGetDefaultDir, TheFirstCurrentFolderOrTheRoot)
{
    std::string dir = gutest::realScratchDir("dir_default");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        f.expect(chdir(dir.c_str()) == 0, "chdir");
        f.expectEq(guGetDefaultDir(), dir, "first");
        // The first answer is kept for the life of the process, so moving to another folder
        // afterwards does not alter it.
        f.expect(chdir("/") == 0, "chdir /");
        f.expectEq(guGetDefaultDir(), dir, "kept");
    }), "");
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        // The current folder is removed while the child stands in it, so its path can no longer be
        // read and the root is used. This needs a new child, and the removal has to come before
        // the first guGetDefaultDir call, because that first answer is kept.
        std::string gone = dir + "/gone";
        f.expect(mkdir(gone.c_str(), 0755) == 0 && chdir(gone.c_str()) == 0 && rmdir(gone.c_str()) == 0,
                 "removed current folder");
        f.expectEq(guGetDefaultDir(), "/", "unreadable");
        f.expectEq(guGetTempDir(), "/tmp", "temp");
        char *tmp = xguGetTempDir();
        f.expectEq(text(tmp), "/tmp", "temp copy");
        _xguFree(tmp);
    }), "");
}

TEST(guGetApplicationLibDir, TheFolderHoldingTheProgram)
{
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is held back and the end is marked by hand below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    // Copies up to but not including the last slash: "/opt/t/run" gives "/opt/t".
    std::string want(exe, strrchr(exe, '/'));
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        f.expectEq(guGetApplicationLibDir(), want, "lib");
        f.expectEq(guGetApplicationDocDir(), want, "doc");
        char small[4];
        f.expectEq(guGetBundleResourcesDirMac(small, (int)sizeof small), 0, "does not fit");
        char dst[PATH_MAX];
        f.expectEq(guGetBundleResourcesDirMac(dst, (int)sizeof dst), 1, "fits");
        f.expectEq(dst, want, "bundle dir");
    }), "");
}

TEST(xguGetDocumentDir, FirstFolderOfTheKindOrItsFallBack)
{
    std::string home = makeHome("dir_documents");
    // "Documents" is a regular file and "documents" a folder, so the search has to check the kind
    // of each candidate and go on to the next spelling. The two names exist side by side because
    // the file system distinguishes case.
    mkdir((home + "/Pictures").c_str(), 0755);
    mkdir((home + "/documents").c_str(), 0755);
    gutest::writeFile(home + "/Documents", "a file, passed over");
    mkdir((home + "/Music").c_str(), 0755);
    mkdir((home + "/Downloads").c_str(), 0755);
    struct Case {
        int kind;
        std::string want;
    };
    // Figures share the pictures folder and sources the documents folder. Kind 7, and the kinds
    // whose folder was not made above, movies and sites, give the home.
    const Case cases[] = {
        {GU_DOCUMENT_DIR_FIGURES, home + "/Pictures"},
        {GU_DOCUMENT_DIR_PICTURES, home + "/Pictures"},
        {7, home},
        {GU_DOCUMENT_DIR_DOCUMENTS, home + "/documents"},
        {GU_DOCUMENT_DIR_SOURCES, home + "/documents"},
        {GU_DOCUMENT_DIR_SOUNDS, home + "/Music"},
        {GU_DOCUMENT_DIR_MOVIES, home},
        {GU_DOCUMENT_DIR_DOWNLOADS, home + "/Downloads"},
        {GU_DOCUMENT_DIR_SITES, home},
    };
    EXPECT_EQ(gutest::inChild([&](Findings &f) {
        setenv("HOME", home.c_str(), 1);
        for (const Case &c : cases) {
            char *dir = xguGetDocumentDir(c.kind);
            f.expectEq(text(dir), c.want, "kind " + std::to_string(c.kind));
            _xguFree(dir);
        }
    }), "");
}

// A stand-in for the desktop's URL handler that records its arguments.
class Browser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name goes into the folder name, so the tests of this fixture do not share a
        // script or a record.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = gutest::realScratchDir("browser_" + name);
        bin_ = dir_ + "/bin";
        mkdir(bin_.c_str(), 0755);
        record_ = dir_ + "/args";
        std::string script = bin_ + "/xdg-open";
        // The script writes the number of arguments and then each one on its own line, so an
        // argument split at a space would show as a count of 2. It exits with the status from the
        // environment, or 0 if none is set.
        gutest::writeFile(script,
                          "#!/bin/sh\n"
                          "printf '%s\\n' \"$#\" \"$@\" > \"$GU_BROWSER_RECORD\"\n"
                          "exit \"${GU_BROWSER_EXIT:-0}\"\n");
        // Without the execute permission the search through PATH would not run the script.
        chmod(script.c_str(), 0755);
    }

    // Runs guExecBrowser in a child with the stand-in alone on PATH; the
    // result and the recorded arguments ("" when nothing ran).
    std::string open(const char *base, const char *rel, int is_path, int *result,
                     const char *exit_status = "0", bool with_handler = true)
    {
        // Removes the record of an earlier call, which could otherwise pass for the output of a
        // handler that did not run.
        unlink(record_.c_str());
        std::string findings = gutest::inChild([&](Findings &f) {
            // PATH is replaced, not extended, so a real xdg-open on the host cannot be started.
            // Without a handler it points to dir_, which holds no such program.
            setenv("PATH", with_handler ? bin_.c_str() : dir_.c_str(), 1);
            setenv("GU_BROWSER_RECORD", record_.c_str(), 1);
            setenv("GU_BROWSER_EXIT", exit_status, 1);
            f.expectEq(guExecBrowser(base, rel, is_path), 1, "result");
        });
        *result = findings.empty() ? 1 : 0;
        return gutest::readFile(record_);
    }

    std::string dir_;
    std::string bin_;
    std::string record_;
};

TEST_F(Browser, OneArgumentTheURL)
{
    int result = 0;
    EXPECT_EQ(open("http://example.com/docs/", "index.html", 0, &result),
              "1\nhttp://example.com/docs/index.html\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(open("https://example.com/a?b=c", nullptr, 0, &result), "1\nhttps://example.com/a?b=c\n");
    EXPECT_EQ(result, 1);
    // As a path, the base is taken as a folder: the space is escaped as %20 and a closing slash is
    // added.
    EXPECT_EQ(open("/tmp/a b", nullptr, 1, &result), "1\nfile:///tmp/a%20b/\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(open("/tmp/a b/", "index.html", 1, &result), "1\nfile:///tmp/a%20b/index.html\n");
    EXPECT_EQ(result, 1);
    // The relative part is resolved against the folder /tmp/a/b/, so ".." leads to /tmp/a/c.html,
    // and the fragment is kept.
    EXPECT_EQ(open("/tmp/a/b", "../c.html#top", 1, &result), "1\nfile:///tmp/a/c.html#top\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(open("/tmp/\xe9", nullptr, 1, &result), "1\nfile:///tmp/%E9/\n");
    EXPECT_EQ(result, 1);
}

TEST_F(Browser, TextThatIsNoURLRunsNothing)
{
    // Refused are texts that start with a dash, which a handler could take for an option, texts
    // with a space, a control character or a byte outside ASCII, and texts without a scheme.
    const char *refused[] = {"-x", "--help", "a b", "http://a b", "noscheme", "http://\x01", "\xe9:x"};
    for (const char *base : refused) {
        SCOPED_TRACE(base);
        int result = 1;
        EXPECT_EQ(open(base, nullptr, 0, &result), "");
        EXPECT_EQ(result, 0);
    }
    int result = 1;
    // Escaping applies to the base path and not to the relative part, so a space there makes the
    // whole URL invalid.
    EXPECT_EQ(open("/tmp", "a b.html", 1, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(open("", nullptr, 0, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(open(nullptr, nullptr, 0, &result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(Browser, AFailingOrMissingHandlerGivesZero)
{
    int result = 1;
    // The handler was started and recorded its argument, but its exit status of 3 turns the result
    // into 0.
    EXPECT_EQ(open("http://example.com/", nullptr, 0, &result, "3"), "1\nhttp://example.com/\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(open("http://example.com/", nullptr, 0, &result, "0", false), "");
    EXPECT_EQ(result, 0);
}

}  // namespace
