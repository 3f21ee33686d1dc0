// guhost as a person runs it: the record command and its clean failures.
#include <gtest/gtest.h>

#include "guTestSupport.h"

namespace {

using gutest::runCommand;

TEST(GuhostRecord, PrintsBothRecords)
{
    // A bare file name has to be found without any directory option, while the encoder below is
    // given by its path.
    auto dec = runCommand({GU_GUHOST_PATH, "record", "decplug.so"});
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_NE(dec.out.find("plugin_id: input 1.3\n"), std::string::npos);
    EXPECT_NE(dec.out.find("file_type[5]: mpg2l1 | MPEG 2.0 Layer I | *.mpg\n"), std::string::npos);
    EXPECT_NE(dec.out.find("song_info_mask: 0x0e00083f\n"), std::string::npos);
    // The two characters backslash and n are expected here, not a line break, so a text of several
    // lines stays on one output line.
    EXPECT_NE(dec.out.find("about: MPEG Input Plugin Version 0.4\\n"), std::string::npos);
    // The leading and closing line breaks pin the whole line: an operation that is missing, added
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
    // The encoder's list is checked in three pieces. The last one ends in "write" and a line
    // break, so read, seek and get_total_length must not follow it.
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
    // Cuts at the last slash: "/b/decplug.so" gives "/b".
    std::string dir = std::string(GU_DECPLUG_PATH).substr(0, std::string(GU_DECPLUG_PATH).rfind('/'));
    // The name comes without ".so" here, so the lookup has to supply the suffix as well as the
    // directory.
    auto r = runCommand({GU_GUHOST_PATH, "--plugin-dir", dir, "record", "decplug"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Going through env sets the variable for the child alone and leaves the test process as it
    // was.
    auto env = runCommand({"env", "GU_PLUGIN_DIR=" + dir, GU_GUHOST_PATH, "record", "encplug.so"});
    EXPECT_EQ(env.status, 0) << env.err;
}

std::size_t lineCount(const std::string &s)
{
    // Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
    std::size_t n = 0;
    for (char c : s) n += (c == '\n');
    return n;
}

TEST(GuhostRecord, FailsCleanlyOnFilesThatAreNoPlugins)
{
    std::string dir = gutest::scratchDir("guhost_record");
    gutest::writeFile(dir + "/text.so", "just some text\n");
    struct Case {
        std::string file;
        std::string says;
    };
    // Each case gets one step further: no file, a file that does not load, and a real library that
    // loads but has no plug-in entry points. The last needs libmpg123 at this path.
    const Case cases[] = {
        {dir + "/missing.so", "no such file"},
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
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"record"}, {"nosuchcommand"}, {"--debug", "x", "record", "decplug.so"}}) {
        // The loop variable is a copy, as the elements of the list are const and the program has
        // to go in front.
        args.insert(args.begin(), GU_GUHOST_PATH);
        auto r = runCommand(args);
        EXPECT_EQ(r.status, 2);
    }
}

}  // namespace
