// guhost as a person runs it: the record command and its clean failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guTestSupport.h"

namespace {

using gutest::runCommand;

// Checks guhost's printout for a decoder found by its bare name and an encoder given by path. Each
// expected text is searched for by itself, so lines that no check names may change freely.
TEST(GuhostRecord, PrintsBothRecords)
{
    auto dec = runCommand({GU_GUHOST_PATH, "record", "decplug.so"});
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_NE(dec.out.find("plugin_id: input 1.3\n"), std::string::npos);
    EXPECT_NE(dec.out.find("file_type[5]: mpg2l1 | MPEG 2.0 Layer I | *.mpg\n"), std::string::npos);
    EXPECT_NE(dec.out.find("song_info_mask: 0x0e00083f\n"), std::string::npos);
    // The backslash and the n are two characters here, not a line end: guhost prints the about
    // text escaped, which keeps it on one line.
    EXPECT_NE(dec.out.find("about: MPEG Input Plugin Version 0.4\\n"), std::string::npos);
    // The line ends at both sides make this match a whole line, so an entry that is added, dropped
    // or moved fails the test.
    EXPECT_NE(dec.out.find("\nops: init free init_instance free_instance is_supported set_file_type"
                           " get_file_type set_song_info get_song_info get_best_suffix set_sample_bit get_sample_bit set_channel"
                           " get_channel set_sample_rate get_sample_rate set_other_info get_other_info"
                           " open close get_state get_current_position stop pause restart read seek"
                           " get_total_length\n"),
              std::string::npos)
        << dec.out;

    auto enc = runCommand({GU_GUHOST_PATH, "--debug", "10", "record", GU_ENCPLUG_PATH});
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_NE(enc.out.find("plugin_id: output 1.3\n"), std::string::npos);
    EXPECT_NE(enc.out.find("file_type[0]: mpg1l3 | MPEG 1.0 Layer III (LAME) | *.mp3\n"),
              std::string::npos);
    EXPECT_NE(enc.out.find("\nops: init free init_instance free_instance"), std::string::npos)
        << enc.out;
    EXPECT_NE(enc.out.find(" is_supported set_file_type get_file_type set_song_info get_song_info"),
              std::string::npos);
    EXPECT_NE(enc.out.find(" get_best_suffix set_sample_bit get_sample_bit set_channel get_channel"
                           " set_sample_rate get_sample_rate set_other_info get_other_info open"
                           " close get_state get_current_position stop pause restart write\n"),
              std::string::npos)
        << enc.out;
}

TEST(GuhostRecord, PluginDirectoryLookup)
{
    // Cuts the path at its last slash, so /b/decplug.so gives /b. The macro has to hold a path
    // with a folder.
    std::string dir = std::string(GU_DECPLUG_PATH).substr(0, std::string(GU_DECPLUG_PATH).rfind('/'));
    auto r = runCommand({GU_GUHOST_PATH, "--plugin-dir", dir, "record", "decplug"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto env = runCommand({"env", "GU_PLUGIN_DIR=" + dir, GU_GUHOST_PATH, "record", "encplug.so"});
    EXPECT_EQ(env.status, 0) << env.err;
}

// guhost run from a folder whose path is longer than a page, through an
// open descriptor: /proc/self/exe cannot tell that path, so guhost does
// not know its own folder.
struct GuhostWithoutItsPath {
    // Stays -1 when a step of the setup fails, for example when the hard link would cross file
    // systems; a test has to check it before run.
    int fd = -1;
    std::string cwd;

    // Goes down 25 folders with names of 200 characters, 25 * 201 = 5025 bytes with the slashes,
    // past a page of 4096. A path that long is refused in one call, so each folder is made and
    // opened relative to its parent.
    explicit GuhostWithoutItsPath(const std::string &dir) : cwd(dir + "/here")
    {
        mkdir(cwd.c_str(), 0755);
        int at = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        for (int depth = 0; at >= 0 && depth < 25; depth++) {
            std::string name(200, (char)('a' + depth % 26));
            mkdirat(at, name.c_str(), 0755);
            int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(at);
            at = next;
        }
        if (at < 0) return;
        // A hard link, in the same build tree: the program guhost is, under
        // a path the kernel cannot give back.
        if (linkat(AT_FDCWD, GU_GUHOST_PATH, at, "guhost", 0) == 0) fd = openat(at, "guhost", O_RDONLY);
        close(at);
    }
    ~GuhostWithoutItsPath()
    {
        if (fd >= 0) close(fd);
    }
    gutest::CommandResult run(const std::vector<std::string> &env, const std::vector<std::string> &args) const
    {
        // env drops an inherited GU_PLUGIN_DIR first and makes its assignments after that, so a
        // GU_PLUGIN_DIR in the env argument still counts.
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "GU_PLUGIN_DIR", "-C", cwd};
        argv.insert(argv.end(), env.begin(), env.end());
        // self is the env process here, which then becomes guhost, so fd has to be inherited under
        // the same number. It is opened without O_CLOEXEC, so exec keeps it.
        argv.push_back("/proc/self/fd/" + std::to_string(fd));
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(argv);
    }
};

// A sanitizer build's runtime warns on standard error that it cannot
// read the program's name either: its "==PID==" lines are not guhost's.
std::string guhostLines(const std::string &err)
{
    std::string out;
    size_t pos = 0;
    while (pos < err.size()) {
        // Takes one line with its line end, or the rest of the text when no line end follows.
        size_t end = err.find('\n', pos);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(pos, 2, "==") != 0) out += err.substr(pos, end - pos);
        pos = end;
    }
    return out;
}

// Without its own path guhost takes its plug-ins only from --plugin-dir,
// GU_PLUGIN_DIR or a name with a folder: never from the current folder,
// where anyone may have put a decplug.so.
TEST(GuhostRecord, WithoutItsOwnPathTheCurrentFolderIsNoPluginFolder)
{
    std::string dir = gutest::scratchDir("guhost_record_own_path");
    GuhostWithoutItsPath guhost(dir);
    ASSERT_GE(guhost.fd, 0);
    std::string real = std::string(GU_DECPLUG_PATH).substr(0, std::string(GU_DECPLUG_PATH).rfind('/'));
    // A plug-in that would load: were the current folder searched, record would end with 0 and
    // print it. The last case below loads this same copy through ./decplug.so.
    gutest::writeFile(guhost.cwd + "/decplug.so", gutest::readFile(GU_DECPLUG_PATH));
    gutest::writeFile(guhost.cwd + "/x.mp3", "not really");
    // info needs the decoder too, so it has to end with the same message about decplug.so.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"record", "decplug.so"}, {"info", "x.mp3"}}) {
        auto r = guhost.run({}, args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(guhostLines(r.err), "guhost: cannot find guhost's own folder to look decplug.so up in: give --plugin-dir "
                         "or set GU_PLUGIN_DIR\n");
    }
    struct Case {
        std::vector<std::string> env, args;
        std::string file;
    } cases[] = {
        {{"GU_PLUGIN_DIR=" + real}, {"record", "decplug.so"}, real + "/decplug.so"},
        {{}, {"--plugin-dir", real, "record", "decplug"}, real + "/decplug.so"},
        {{}, {"record", "./decplug.so"}, "./decplug.so"},
    };
    for (const Case &c : cases) {
        auto r = guhost.run(c.env, c.args);
        EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
        // Compares the whole first line: the path shown is the folder as given plus the file name,
        // not a resolved one.
        EXPECT_EQ(r.out.compare(0, r.out.find('\n'), "file: " + c.file), 0) << r.out;
    }
}

// Counts line ends, so a last line without one is not counted: the expected 1 also means that the
// message ends its line.
std::size_t lineCount(const std::string &s)
{
    std::size_t n = 0;
    for (char c : s) n += (c == '\n');
    return n;
}

TEST(GuhostRecord, FailsCleanlyOnFilesThatAreNoPlugins)
{
    std::string dir = gutest::scratchDir("guhost_record");
    gutest::writeFile(dir + "/text.so", "just some text\n");
    mkdir((dir + "/folder.so").c_str(), 0755);
    struct Case {
        std::string file;
        std::string says;
    };
    // One file per kind of failure: nothing there, a folder, a file the loader refuses, and a real
    // shared library without a plug-in's entry points. The last needs libmpg123 installed at this
    // path.
    const Case cases[] = {
        {dir + "/missing.so", "No such file or directory"},
        {dir + "/folder.so", ": is a directory"},
        {dir + "/text.so", "cannot load plug-in"},
        {"/usr/lib/x86_64-linux-gnu/libmpg123.so.0", "entry points are missing"},
    };
    for (const Case &c : cases) {
        auto r = runCommand({GU_GUHOST_PATH, "record", c.file});
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(GuhostRecord, UsageErrors)
{
    // A copy, since the program's path is put in front and the elements of an initializer list are
    // const. The last set shows that a bad --debug value is refused even before a valid command.
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"record"}, {"nosuchcommand"}, {"--debug", "x", "record", "decplug.so"}}) {
        args.insert(args.begin(), GU_GUHOST_PATH);
        auto r = runCommand(args);
        EXPECT_EQ(r.status, 2);
    }
}

}  // namespace
