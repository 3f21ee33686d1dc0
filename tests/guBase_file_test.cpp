// Files by name with the standard streams, 64-bit offsets and guC64 words,
// file status with the bundle rule, and directory changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guBase.h"
#include "guTestSupport.h"

namespace {

// The print hook is a plain function without a context argument, so the captured lines live in a
// global that SetUp empties before each test.
std::vector<std::string> g_printed;
void capture(const char *text) { g_printed.push_back(text); }

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_printed.clear();
        guSetPrintFunc(capture);
        guSetWarningFlag(1);
        dir = gutest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // The hook and the debug level outlast a test, so both are put back even when a test ends
        // early.
        guSetPrintFunc(nullptr);
        guSetDebugLevel(-1);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string dir;
};

// Reading the descriptor flags fails for a closed descriptor and does not disturb an open one.
bool descriptorOpen(FILE *fp) { return fcntl(fileno(fp), F_GETFD) != -1; }

struct StreamCase {
    const char *name;
    const char *mode;
    FILE *expected;
};

TEST_F(Files, StandardStreamsByName)
{
    // The part after the last '/' or ':' decides. "-" follows the mode, input for 'r' and output
    // for 'w', while "stdin" and "stdout" mean their own stream whatever the mode says.
    const StreamCase cases[] = {
        {"-", "rb", stdin},         {"-", "r+", stdin},          {"-", "wb", stdout},
        {"stdin", "r", stdin},      {"stdin", "w", stdin},       {"stdout", "r", stdout},
        {"stdout", "wb", stdout},   {"dir/stdin", "r", stdin},   {"a/b:stdout", "w", stdout},
        {"/no/such/-", "rb", stdin}, {"x:-", "w", stdout},
    };
    for (const StreamCase &c : cases) {
        FILE *fp = guOpenFile(c.name, c.mode);
        EXPECT_EQ(fp, c.expected) << c.name << " " << c.mode;
        if (fp == nullptr) continue;
        // Closing a standard stream reports success but leaves it open, so callers can close
        // whatever guOpenFile gave them.
        EXPECT_EQ(guCloseFile(fp), 0) << c.name;
        EXPECT_TRUE(descriptorOpen(fp)) << c.name << " was closed";
    }
    EXPECT_EQ(guCloseFile(stderr), 0);
    EXPECT_TRUE(descriptorOpen(stderr));
    EXPECT_TRUE(g_printed.empty());
}

// Names that only look like the standard streams are ordinary files.
TEST_F(Files, LookAlikesAreOrdinaryFiles)
{
    const char *names[] = {"-", "x-", "stdin.txt", "my_stdout"};
    for (const char *name : names) {
        std::string p = path(name);
        FILE *fp = guOpenFile(p.c_str(), "ab");  // "-" with 'a' is a file named "-"
        ASSERT_NE(fp, nullptr) << name;
        EXPECT_NE(fp, stdin);
        EXPECT_NE(fp, stdout);
        fputs("hi", fp);
        EXPECT_EQ(guCloseFile(fp), 0);
        EXPECT_EQ(gutest::readFile(p), "hi") << name;
    }
    // A trailing separator leaves no base name: "stdin/" is a path to open.
    std::string p = path("stdin/");
    // No folder of that name exists, so the open fails and the usual message is printed.
    EXPECT_EQ(guOpenFile(p.c_str(), "r"), nullptr);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "Can't open file: " + p + "\n");
}

TEST_F(Files, ClosedStandardStreamIsNeverHandedOut)
{
    // Text still buffered for descriptor 1 has to go out before that descriptor is closed.
    fflush(stdout);
    int saved_in = dup(0), saved_out = dup(1);
    ASSERT_GE(saved_in, 0);
    ASSERT_GE(saved_out, 0);
    close(0);
    close(1);
    FILE *in = guOpenFile("-", "r");
    FILE *out = guOpenFile("stdout", "w");
    // The descriptors are restored before any result is checked, because a failure message needs a
    // working stdout.
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[0], "Can't open file: -\n");
    EXPECT_EQ(g_printed[1], "Can't open file: stdout\n");
}

TEST_F(Files, RefusedAndMissing)
{
    EXPECT_EQ(guOpenFile(nullptr, "r"), nullptr);
    EXPECT_EQ(guOpenFile("", "r"), nullptr);
    EXPECT_EQ(guOpenFile("x", nullptr), nullptr);
    EXPECT_EQ(guOpenFile("x", ""), nullptr);
    EXPECT_TRUE(g_printed.empty()) << "refusals are silent";
    std::string missing = path("missing.mp3");
    EXPECT_EQ(guOpenFile(missing.c_str(), "rb"), nullptr);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "Can't open file: " + missing + "\n");
    // Closing null gives EOF like fclose, while seek and tell give -1.
    EXPECT_EQ(guCloseFile(nullptr), EOF);
    EXPECT_EQ(guSeekFile(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(guTellFile(nullptr), -1);
}

TEST_F(Files, SeekAndTellOrdinaryFile)
{
    std::string p = path("f.bin");
    gutest::writeFile(p, "0123456789");
    FILE *fp = guOpenFile(p.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(guSeekFile(fp, 4, SEEK_SET), 0);
    EXPECT_EQ(fgetc(fp), '4');
    // Two bytes before the end of a 10-byte file is offset 8.
    EXPECT_EQ(guSeekFile(fp, -2, SEEK_END), 0);
    EXPECT_EQ(guTellFile(fp), 8);
    // A position before the start of the file is rejected by the seek.
    EXPECT_EQ(guSeekFile(fp, -1, SEEK_SET), -1);
    guC64 c;
    // The word is stored and read with the same swap flag; with different flags 3 would turn into
    // a huge offset.
    guULongToC64(3, &c, 1);
    EXPECT_EQ(guSeekFileC64(fp, &c, 1, SEEK_SET), 0);
    EXPECT_EQ(fgetc(fp), '3');
    EXPECT_EQ(guCloseFile(fp), 0);
}

// A sparse file above 4 GiB: offsets, tells, sizes and guC64 seeks must not
// lose the upper bits anywhere.
TEST_F(Files, SparseFileAboveFourGiB)
{
    const int64_t big = (int64_t)5 << 30;
    // The mark lies 12345 bytes above 4 GiB, so an offset cut to 32 bits would land at 12345 and
    // be noticed.
    const int64_t mark = ((int64_t)4 << 30) + 12345;
    std::string p = path("sparse.bin");
    FILE *fp = guOpenFile(p.c_str(), "w+b");
    ASSERT_NE(fp, nullptr);
    // Extending the file reserves no data blocks on a file system with sparse files, so 5 GiB
    // costs almost no disk space.
    ASSERT_EQ(ftruncate(fileno(fp), big), 0);
    ASSERT_EQ(guSeekFile64(fp, mark, SEEK_SET), 0);
    EXPECT_EQ(guTellFile(fp), mark);
    ASSERT_EQ(fwrite("MARK", 1, 4, fp), 4u);
    EXPECT_EQ(guTellFile(fp), mark + 4);
    // A stream that was just written must be flushed or repositioned before it is read.
    fflush(fp);

    for (int swap : {0, 1}) {
        guC64 c;
        guLong64ToC64(mark, &c, swap);
        ASSERT_EQ(guSeekFileC64(fp, &c, swap, SEEK_SET), 0);
        char buf[5] = {0};
        ASSERT_EQ(fread(buf, 1, 4, fp), 4u);
        EXPECT_STREQ(buf, "MARK") << "swap " << swap;
    }
    ASSERT_EQ(guSeekFile(fp, -1, SEEK_END), 0);
    EXPECT_EQ(guTellFile(fp), big - 1);
    // Counting back big - mark from the end arrives at big - (big - mark) = mark, a negative
    // offset whose size also has to survive in 64 bits.
    ASSERT_EQ(guSeekFile64(fp, -(big - mark), SEEK_END), 0);
    EXPECT_EQ(guTellFile(fp), mark);
    EXPECT_EQ(guCloseFile(fp), 0);

    int is_dir = -1;
    int64_t size = -1;
    EXPECT_EQ(guGetFileInfo(p.c_str(), &is_dir, &size), 1);
    EXPECT_EQ(is_dir, 0);
    EXPECT_EQ(size, big);
    EXPECT_EQ(guRemoveFile(p.c_str()), 1);
}

// Prints the bytes in the order they are stored, so the expected strings show byte order directly.
std::string hex(const guC64 &c)
{
    std::string out;
    char buf[4];
    for (unsigned char b : c.bytes) {
        snprintf(buf, sizeof(buf), "%02x", b);
        out += buf;
    }
    return out;
}

TEST(C64, StoredFormsAndAdd)
{
    guC64 c;
    // 258 is 0x102. With the swap flag the most significant byte comes first on this little-endian
    // host; without it the word keeps host order and begins 02 01.
    guULongToC64(258, &c, 1);
    EXPECT_EQ(hex(c), "0000000000000102");
    EXPECT_EQ(guC64ToULong(&c, 1), 258u);
    // 258 + 16 = 274, which is 0x112. The word is updated in place and its new content is returned
    // as well.
    guC64 now = guAddC64(&c, 16, 1);  // adds to the value, not the word
    EXPECT_EQ(hex(c), "0000000000000112");
    EXPECT_EQ(hex(now), hex(c));
    EXPECT_EQ(guC64ToULong(&c, 1), 274u);

    guULongToC64(258, &c, 0);
    EXPECT_EQ(hex(c), "0201000000000000");
    // 258 - 259 = -1 sets every bit, which reads as -1 when signed and as the largest value when
    // unsigned.
    guAddC64(&c, -259, 0);
    EXPECT_EQ(guC64ToLong64(&c, 0), -1);
    EXPECT_EQ(guC64ToULong(&c, 0), ~0UL);

    guLong64ToC64(-2, &c, 1);
    EXPECT_EQ(hex(c), "fffffffffffffffe");
    EXPECT_EQ(guC64ToLong64(&c, 1), -2);
    // The same bytes as the 64-bit swap of the byte-swap module.
    long v = 0x0102030405060708L;
    guULongToC64((unsigned long)v, &c, 1);
    guSwapLongC64(&v, 1);
    EXPECT_EQ(memcmp(&v, c.bytes, 8), 0);
}

struct DirCase {
    const char *name;
    int is_dir;
};

TEST_F(Files, FileInfoAndBundles)
{
    // The extension makes a folder a bundle, in upper or lower case, and has to match as a whole:
    // "x.apps" stays a folder. A bare "app" has no extension, and in "x.app.d" the last one, "d",
    // is what counts.
    const DirCase cases[] = {
        {"Tool", 1},          {"Tool.APP", 0},      {"Tool.app", 0},   {"x.bundle", 0},
        {"x.pbproj", 0},      {"x.xcodeproj", 0},   {"x.Plugin", 0},   {"x.apps", 1},
        {"app", 1},           {"x.app.d", 1},
    };
    for (const DirCase &c : cases) {
        std::string p = path(c.name);
        ASSERT_EQ(mkdir(p.c_str(), 0755), 0) << c.name;
        int is_dir = -1;
        int64_t size = -1;
        EXPECT_EQ(guGetFileInfo(p.c_str(), &is_dir, &size), 1) << c.name;
        EXPECT_EQ(is_dir, c.is_dir) << c.name;
        EXPECT_EQ(guIsDir(p.c_str()), c.is_dir) << c.name;
        // A bundle is reported as a file although it is a folder on disk, so for an existing path
        // exactly one of the two tests answers 1.
        EXPECT_EQ(guIsFile(p.c_str()), 1 - c.is_dir) << c.name;
        EXPECT_EQ(guExists(p.c_str()), 1);
        EXPECT_EQ(guIsExist(p.c_str()), 1);
        // With a trailing separator the path has no base name, so no bundle.
        EXPECT_EQ(guIsDir((p + "/").c_str()), 1) << c.name;
    }
    std::string f = path("plain.txt");
    gutest::writeFile(f, "12345");
    int is_dir = -1;
    int64_t size = -1;
    EXPECT_EQ(guGetFileInfo(f.c_str(), &is_dir, &size), 1);
    EXPECT_EQ(is_dir, 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(guGetFileInfo(f.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(guIsFile(f.c_str()), 1);

    // These values are unlike any real answer, which shows that a failed call leaves the outputs
    // untouched.
    is_dir = 7;
    size = 9;
    std::string missing = path("missing");
    EXPECT_EQ(guGetFileInfo(missing.c_str(), &is_dir, &size), 0);
    EXPECT_EQ(is_dir, 7);
    EXPECT_EQ(size, 9);
    // The cast lets both items deduce to the same type; a bare nullptr would not.
    for (const char *bad : {(const char *)nullptr, ""}) {
        EXPECT_EQ(guGetFileInfo(bad, &is_dir, &size), 0);
        EXPECT_EQ(guExists(bad), 0);
        EXPECT_EQ(guIsFile(bad), 0);
        EXPECT_EQ(guIsDir(bad), 0);
    }
    EXPECT_EQ(guExists(missing.c_str()), 0);
}

TEST_F(Files, FileInfoDebugLines)
{
    std::string b = path("Tool.app");
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    guSetDebugLevel(50);
    // Both outputs may be null; the status is still read and the debug lines are still printed.
    guGetFileInfo(b.c_str(), nullptr, nullptr);
    guGetFileInfo(path("none").c_str(), nullptr, nullptr);
    guSetDebugLevel(-1);
    std::vector<std::string> expected = {"guGetFileInfo: stat done\n",
                                         "guGetFileInfo: bundle: " + b + "\n",
                                         "guGetFileInfo: stat failed\n"};
    EXPECT_EQ(g_printed, expected);
}

TEST_F(Files, CreateDirRecursive)
{
    std::string abc = path("a/b/c");
    EXPECT_EQ(guCreateDirRecursive(abc.c_str(), 0755), 1);
    EXPECT_EQ(guIsDir(path("a").c_str()), 1);
    EXPECT_EQ(guIsDir(path("a/b").c_str()), 1);
    EXPECT_EQ(guIsDir(abc.c_str()), 1);
    EXPECT_EQ(guCreateDirRecursive(abc.c_str(), 0755), 1) << "existing path";
    // For "p:q/" the walk makes "p:" and then "p:q". They end up side by side, since ':' does not
    // separate folders for the file system.
    EXPECT_EQ(guCreateDirRecursive(path("p:q/").c_str(), 0755), 1) << "':' separates too";
    // Each prefix is taken with its separator, so here the first level is
    // literally named "p:".
    EXPECT_EQ(guIsDir(path("p:").c_str()), 1);
    EXPECT_EQ(guIsDir(path("p:q").c_str()), 1);

    // A regular file in the way stops the walk before anything more is made.
    gutest::writeFile(path("x"), "file");
    // The walk fails at "x", so "x/y" is not attempted.
    EXPECT_EQ(guCreateDirRecursive(path("x/y/z").c_str(), 0755), 0);
    EXPECT_EQ(guExists(path("x/y").c_str()), 0);

    // A bundle is no directory, even just made.
    std::string bundle = path("m/Tool.app");
    // The folder is made, but the check afterwards uses the bundle rule and so reports 0. The
    // result therefore does not tell whether something was created, and repeating the call with
    // guCreateDir gives 0 again.
    EXPECT_EQ(guCreateDirRecursive(bundle.c_str(), 0755), 0);
    EXPECT_EQ(guExists(bundle.c_str()), 1);
    EXPECT_EQ(guCreateDir(bundle.c_str(), 0755), 0);

    // Too long for the work buffer: refused, nothing made.
    std::string lng = path(std::string(300, 'n'));
    EXPECT_EQ(guCreateDirRecursive(lng.c_str(), 0755), 0);
    EXPECT_EQ(guCreateDirRecursive(nullptr, 0755), 0);
    EXPECT_EQ(guCreateDirRecursive("/", 0755), 1);
    EXPECT_EQ(guCreateDirRecursive("", 0755), 0);
}

TEST_F(Files, CreateRemoveRename)
{
    std::string d = path("d");
    EXPECT_EQ(guCreateDir(d.c_str(), 0755), 1);
    EXPECT_EQ(guCreateDir(d.c_str(), 0755), 1) << "existing directory";
    EXPECT_EQ(guCreateDir("", 0755), 0);
    std::string f = path("f"), g = path("g");
    gutest::writeFile(f, "x");
    EXPECT_EQ(guRenameFile(f.c_str(), g.c_str()), 1);
    EXPECT_EQ(guExists(f.c_str()), 0);
    // The first rename moved the source away, so the same call now fails and leaves the target in
    // place for the removals below.
    EXPECT_EQ(guRenameFile(f.c_str(), g.c_str()), 0);
    EXPECT_EQ(guRenameFile(nullptr, g.c_str()), 0);
    EXPECT_EQ(guRenameFile(g.c_str(), ""), 0);
    EXPECT_EQ(guRemoveFile(g.c_str()), 1);
    EXPECT_EQ(guRemoveFile(g.c_str()), 0);
    EXPECT_EQ(guRemoveDir(d.c_str()), 1);
    EXPECT_EQ(guRemoveDir(d.c_str()), 0);
    EXPECT_EQ(guRemoveFile(nullptr), 0);
    EXPECT_EQ(guRemoveDir(""), 0);
}

TEST_F(Files, MacFileInfoDoesNothing)
{
    std::string f = path("song.mp3");
    gutest::writeFile(f, "data");
    // The status is taken before and after the calls, so that even a rewrite with the same content
    // would show in the modification time.
    struct stat before, after;
    ASSERT_EQ(stat(f.c_str(), &before), 0);
    EXPECT_EQ(guSetMacFileInfo(f.c_str(), 0, GU_FOUR_CHAR_CODE('M', 'P', 'G', '3')), 0);
    EXPECT_EQ(guSetMacFileInfo(nullptr, 0, 0), 0);
    // Values that a real answer would overwrite: both must still be there after the call returns
    // 0.
    uint32_t creator = 11, type = 22;
    EXPECT_EQ(guGetMacFileInfo(f.c_str(), &creator, &type), 0);
    EXPECT_EQ(creator, 11u);
    EXPECT_EQ(type, 22u);
    ASSERT_EQ(stat(f.c_str(), &after), 0);
    EXPECT_EQ(gutest::readFile(f), "data");
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    // The first character goes into the highest byte: 'M' is 4D, 'P' 50, 'G' 47 and '3' 33.
    EXPECT_EQ(GU_FOUR_CHAR_CODE('M', 'P', 'G', '3'), 0x4D504733u);
}

}  // namespace
