// guhost as a user meets it: the GNU habits of its command line (help,
// version, "--", one form for every usage error) and the failures around
// the files it is given: what is not a file, outputs that cannot be
// written, a full disk, a file-size limit, a WAV file without samples and
// a seek past the end.  No failure leaves a partial file behind.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guTestSupport.h"

namespace {

using gutest::runCommand;

// Runs the guhost binary as a child process and judges it by exit status, the text on both output
// streams and the files left behind. The fixture gives a test its own scratch directory with a
// generated one-second in.wav; a test that needs an MP3 has mp3() make it from that file with
// guhost itself, so a broken encode also fails decode and info tests. Three outcomes are told
// apart: 0 for success, 1 with one line for a failure at work, 2 with two lines for a wrong
// command line.
const char kTry[] = "Try 'guhost --help' for more information.\n";

// Counts newline characters, so text without a final newline counts one short: "a" gives 0. An
// expected count of 1 therefore also asks that the message ends its line.
size_t lineCount(const std::string &s)
{
    size_t n = 0;
    for (char c : s) n += (c == '\n');
    return n;
}

// lstat does not follow a symbolic link, so even a dangling link left at the path counts as
// existing.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Shifts make the byte order independent of the host: 44100 is 0xAC44 and with bytes = 2 gives 44
// AC. bytes must not exceed 4, as shifting a 32-bit value by 32 is undefined.
void putLe(std::string *out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out->push_back((char)((v >> (8 * i)) & 0xff));
}

// A 16-bit WAV file of a tone, stereo at 44.1 kHz unless told.
std::string wavBytes(long frames, int channels = 2, uint32_t rate = 44100)
{
    std::string data;
    for (long i = 0; i < frames; i++) {
        uint32_t v = (uint16_t)(short)lround(8000.0 * sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; c++) putLe(&data, v, 2);
    }
    std::string out = "RIFF";
    putLe(&out, (uint32_t)(36 + data.size()), 4);
    out += "WAVEfmt ";
    putLe(&out, 16, 4);
    putLe(&out, 1, 2);
    putLe(&out, (uint32_t)channels, 2);
    putLe(&out, rate, 4);
    putLe(&out, rate * 2 * (uint32_t)channels, 4);
    putLe(&out, 2 * (uint32_t)channels, 2);
    putLe(&out, 16, 2);
    out += "data";
    putLe(&out, (uint32_t)data.size(), 4);
    return out + data;
}

gutest::CommandResult guhost(std::vector<std::string> args, const std::string &input = "")
{
    args.insert(args.begin(), GU_GUHOST_PATH);
    return runCommand(args, input);
}

class GuhostCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = gutest::scratchDir(std::string("guhost_cli_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wav_ = dir_ + "/in.wav";
        gutest::writeFile(wav_, wavBytes(44100));
    }
    std::string mp3()
    {
        std::string path = dir_ + "/in.mp3";
        auto r = guhost({"encode", wav_, path});
        // EXPECT, since an ASSERT does not compile in a function that returns a value. After a
        // failed encode the path is still returned and the test goes on.
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    std::string dir_, wav_;
};

TEST_F(GuhostCli, HelpAndVersionOnStandardOutput)
{
    for (const char *flag : {"--help", "-h"}) {
        auto r = guhost({flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char *command : {"record", "info", "decode", "encode"})
            EXPECT_NE(r.out.find(std::string("  ") + command), std::string::npos) << command;
        EXPECT_NE(r.out.find("guhost COMMAND --help"), std::string::npos);
    }
    auto v = guhost({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.compare(0, 7, "guhost "), 0) << v.out;
    EXPECT_EQ(v.err, "");
}

TEST_F(GuhostCli, EachCommandListsItsOwnOptionsOneLineEach)
{
    struct Case {
        const char *command;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"record", {}},
        {"info", {}},
        {"decode", {"--reduce 0|1|2", "--convert 0|1|2|3", "--8bit", "--8khz 16|8|ulaw", "--freq-limit HZ",
                    "--seek SAMPLES", "--length SAMPLES"}},
        {"encode", {"--br KBPS"}},
    };
    for (const Case &c : cases) {
        for (const char *flag : {"--help", "-h"}) {
            // Help wins over everything else on the line, even missing operands.
            auto r = guhost({c.command, flag});
            EXPECT_EQ(r.status, 0) << c.command;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.compare(0, 7, "Usage: "), 0) << r.out;
            EXPECT_NE(r.out.find(std::string(" ") + c.command + " "), std::string::npos) << r.out;
            for (const std::string &option : c.options) {
                // The newline and two spaces tie the match to the start of an option's line, so a
                // mention inside the usage line does not count.
                size_t at = r.out.find("\n  " + option + " ");
                ASSERT_NE(at, std::string::npos) << c.command << ": " << option << "\n" << r.out;
                // The description follows on the same line.
                size_t eol = r.out.find('\n', at + 1);
                // at is the newline before the option. For --8bit, 6 characters long, the distance
                // must be over 14: 3 go to newline and indent, 6 to the option, so at least 6
                // remain for the gap and the description.
                EXPECT_GT(eol - at, option.size() + 8) << option;
            }
            EXPECT_NE(r.out.find("\n  -h, --help "), std::string::npos) << r.out;
        }
    }
}

TEST_F(GuhostCli, EveryUsageErrorHasOneForm)
{
    // The files named here need not exist: status 2 instead of 1 shows that the line was refused
    // for its form, not for a missing file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nosuchcommand"},
        {"--bogus", "record", "decplug.so"},
        {"--debug"},
        {"--debug", "x", "record", "decplug.so"},
        {"--plugin-dir"},
        {"record"},
        {"record", "a.so", "b.so"},
        {"info"},
        {"info", "--bogus", "a.mp3"},
        {"decode", "a.mp3"},
        {"decode", "--seek", "-1", "a.mp3", "b.wav"},
        {"decode", "--reduce", "3", "a.mp3", "b.wav"},
        {"decode", "--8bit=1", "a.mp3", "b.wav"},
        {"decode", "a.mp3", "b.wav", "--seek"},
        {"encode", "--br", "100", "in.wav", "out.mp3"},
        {"encode", "--br", "abc", "in.wav", "out.mp3"},
        {"encode", "--id3v2", "2.5", "in.wav", "out.mp3"},
        {"encode", "-x", "in.wav", "out.mp3"},
    };
    for (const auto &args : cases) {
        auto r = guhost(args);
        std::string what = args.empty() ? "(nothing)" : args[0] + " " + args.back();
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        ASSERT_EQ(lineCount(r.err), 2u) << what << ": " << r.err;
        EXPECT_EQ(r.err.compare(0, 8, "guhost: "), 0) << r.err;
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), kTry) << r.err;
    }
}

TEST_F(GuhostCli, DoubleDashEndsTheOptions)
{
    std::string in = mp3();
    std::string dashed = dir_ + "/--seek.mp3";
    gutest::writeFile(dashed, gutest::readFile(in));
    // An absolute path starts with a slash, so it takes a relative name to look like an option.
    // The child inherits this directory, which stays in force for the rest of the test process;
    // paths made from dir_ must be absolute to work after it.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    auto r = guhost({"decode", "--", "--seek.mp3", "--length.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists(dir_ + "/--length.wav"));
    r = guhost({"info", "--", "--seek.mp3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("total_length: "), std::string::npos);
    // Attached values are the same as separate ones.
    r = guhost({"decode", "--length=1000", "in.mp3", "short.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The length counts samples per channel: 1000 of them, times 2 channels and 2 bytes, are 4000
    // bytes behind the 44-byte header.
    EXPECT_EQ(gutest::readFile(dir_ + "/short.wav").size(), 44u + 4000u);
}

// What is not a regular file is refused before any plug-in opens it; a
// FIFO without a writer would otherwise hold the open forever.
TEST_F(GuhostCli, InputThatIsNoFileIsRefusedAtOnce)
{
    std::string folder = dir_ + "/folder.mp3", fifo = dir_ + "/fifo.mp3", fifo_wav = dir_ + "/fifo.wav";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(fifo_wav.c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> args;
        const char *says;
    };
    const Case cases[] = {
        {{"info", folder}, "is a directory"},
        {{"decode", folder, dir_ + "/o.wav"}, "is a directory"},
        {{"encode", folder, dir_ + "/o.mp3"}, "is a directory"},
        {{"info", fifo}, "is a FIFO"},
        {{"decode", fifo, dir_ + "/o.wav"}, "is a FIFO"},
        {{"encode", fifo_wav, dir_ + "/o.mp3"}, "is a FIFO"},
        {{"decode", dir_ + "/missing.mp3", dir_ + "/o.wav"}, "No such file or directory"},
        {{"encode", dir_ + "/missing.wav", dir_ + "/o.mp3"}, "No such file or directory"},
    };
    for (const Case &c : cases) {
        // timeout ends a hung guhost after 20 seconds, so the test run itself goes on; such a case
        // then fails on both the elapsed time and the status.
        std::vector<std::string> args = {"timeout", "20", GU_GUHOST_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        time_t start = time(nullptr);
        auto r = runCommand(args);
        EXPECT_LT(time(nullptr) - start, 10) << c.args[1];  // a hang, not a speed check
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir_ + "/o.wav") || exists(dir_ + "/o.mp3"));
    }
}

TEST_F(GuhostCli, OutputThatCannotBeMadeGivesTheSystemsReason)
{
    std::string in = mp3();
    std::string folder = dir_ + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        const char *says;
    };
    const Case cases[] = {
        {{"decode", in, folder}, "Is a directory"},
        {{"encode", wav_, folder}, "Is a directory"},
        {{"decode", in, dir_ + "/no/such/x.wav"}, "No such file or directory"},
        {{"encode", wav_, dir_ + "/no/such/x.mp3"}, "No such file or directory"},
        {{"decode", in, "/proc/version"}, ": "},
        {{"encode", wav_, "/proc/version"}, ": "},
    };
    for (const Case &c : cases) {
        auto r = guhost(c.args);
        EXPECT_EQ(r.status, 1) << c.args[2] << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    struct stat st;
    // The refused output directory must still stand. It is empty, so a cleanup by remove() would
    // have deleted it.
    EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// A full disk: the device stays (it is no file of ours); a regular file
// past a file-size limit is removed, and when only the closing tag did not
// fit, the line says so.
TEST_F(GuhostCli, FullDiskAndFileSizeLimitLeaveNoPartialFile)
{
    std::string in = mp3();
    // /dev/full opens without trouble and fails on writing, so the error comes up in mid-work, not
    // when the output is opened.
    auto r = guhost({"decode", in, "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    r = guhost({"encode", wav_, "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("frames were lost"), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    if (!gutest::haveProgram("prlimit")) GTEST_SKIP() << "prlimit is missing";
    // An encode without a limit, from the same input and options as the encode rows below, gives
    // the size they are measured against.
    const long whole = (long)gutest::readFile(in).size();
    struct Case {
        std::vector<std::string> args;
        long limit;
        const char *says;
    };
    std::string out_mp3 = dir_ + "/out.mp3", out_wav = dir_ + "/out.wav";
    // An ID3v1 tag is the last 128 bytes: whole - 50 leaves room for 78 of them, whole - 128 for
    // every frame but no tag, and half the size cuts into the frames. The decoded second needs
    // about 176 kB, well over 100000.
    const Case cases[] = {
        {{"encode", wav_, out_mp3}, whole - 50, "every frame was written but not the closing ID3v1 tag"},
        {{"encode", wav_, out_mp3}, whole - 128, "every frame was written but not the closing ID3v1 tag"},
        {{"encode", wav_, out_mp3}, whole / 2, "frames were lost"},
        {{"decode", in, out_wav}, 100000, "File too large"},
    };
    for (const Case &c : cases) {
        // A write past the limit raises SIGXFSZ, whose default action ends the process. Status 1
        // with a message therefore needs guhost to survive the signal and see the write fail.
        std::vector<std::string> args = {"prlimit", "--fsize=" + std::to_string(c.limit), GU_GUHOST_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto lim = runCommand(args);
        EXPECT_EQ(lim.status, 1) << c.limit << ": " << lim.err;
        EXPECT_EQ(lineCount(lim.err), 1u) << lim.err;
        EXPECT_NE(lim.err.find(c.says), std::string::npos) << c.limit << ": " << lim.err;
        EXPECT_NE(lim.err.find("the partial file was removed"), std::string::npos) << lim.err;
        EXPECT_FALSE(exists(c.args.back())) << c.limit;
    }
}

// Lines that name what went wrong: an empty name (an unset shell
// variable) as empty, and a write to standard output under a file-size
// limit by what was lost, every frame but the closing tag or frames, with
// standard output called so.  Standard output's file stays as it is, the
// bytes before guhost's own included.
TEST_F(GuhostCli, MessagesNameWhatWentWrong)
{
    if (!gutest::haveProgram("prlimit")) GTEST_SKIP() << "prlimit is missing";
    std::string in = mp3();
    std::string titled = dir_ + "/titled.mp3", out = dir_ + "/out.mp3";
    ASSERT_EQ(guhost({"encode", "--title", "X", wav_, titled}).status, 0);
    const long whole = (long)gutest::readFile(titled).size();
    const std::string guhost_path = GU_GUHOST_PATH;
    const std::string encode = guhost_path + " encode --title X " + wav_ + " - ";
    auto limited = [&](long limit, const std::string &script) {
        return "prlimit --fsize=" + std::to_string(limit) + " /bin/sh -c '" + script + "'";
    };
    auto limit_line = [](long limit) { return " (the file reached the size limit of " + std::to_string(limit) + " bytes)\n"; };
    const std::string tag_cut = "guhost: writing standard output failed: every frame was written but not the closing ID3v1 tag";
    const std::string frames_lost = "guhost: writing standard output failed: frames were lost";
    struct Case {
        std::string script;
        std::string err;
        std::string before;  // what out.mp3 holds before guhost's bytes
    };
    const Case cases[] = {
        {guhost_path + " decode " + in + " \"\"", "guhost: the output file's name is empty\n"},
        {guhost_path + " encode " + wav_ + " \"\"", "guhost: the output file's name is empty\n"},
        {guhost_path + " decode \"\" " + out, "guhost: the input file's name is empty\n"},
        {guhost_path + " encode \"\" " + out, "guhost: the input file's name is empty\n"},
        {guhost_path + " info \"\"", "guhost: cannot read '': No such file or directory\n"},
        {limited(whole - 50, encode + "> " + out), tag_cut + limit_line(whole - 50), ""},
        {limited(whole - 128, encode + "> " + out), tag_cut + limit_line(whole - 128), ""},
        {limited(whole / 2, encode + "> " + out), frames_lost + limit_line(whole / 2), ""},
        // The tag is looked for after the bytes that were there.
        {limited(whole - 50 + 2, "printf ab > " + out + "; " + encode + ">> " + out), tag_cut + limit_line(whole - 48), "ab"},
        {limited(whole - 50 + 2, "(printf ab; " + encode + ") > " + out), tag_cut + limit_line(whole - 48), "ab"},
    };
    for (const Case &c : cases) {
        unlink(out.c_str());
        auto r = runCommand({"/bin/sh", "-c", c.script});
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_EQ(r.err, c.err) << c.script;
        if (c.err.find("limit") == std::string::npos) {
            EXPECT_FALSE(exists(out)) << c.script;
            continue;
        }
        // The part written stays: its frames are those of the whole file.
        std::string got = gutest::readFile(out);
        EXPECT_EQ(got.substr(0, c.before.size()), c.before) << c.script;
        std::string mp3 = got.substr(std::min(got.size(), c.before.size()));
        EXPECT_EQ(mp3, gutest::readFile(titled).substr(0, mp3.size())) << c.script;
    }
}

TEST_F(GuhostCli, WavWithoutSamplesGivesNoOutput)
{
    std::string empty = dir_ + "/empty.wav", out = dir_ + "/out.mp3";
    gutest::writeFile(empty, wavBytes(0));
    auto r = guhost({"encode", empty, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("holds no samples"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));
    // Through a pipe to standard output as well: not a byte goes out.
    r = guhost({"encode", "-", "-"}, wavBytes(0));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
}

TEST_F(GuhostCli, SeekPastTheEndWarnsAndWritesAnEmptyValidWav)
{
    std::string in = mp3();
    auto info = guhost({"info", in});
    ASSERT_EQ(info.status, 0);
    size_t at = info.out.find("total_length: ");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "total_length: ". The number is asked of guhost because an MP3 holds
    // whole frames, so it need not be the 44100 samples that went in.
    long total = atol(info.out.c_str() + at + 14);
    ASSERT_GT(total, 0);
    // Samples count from 0, so total - 1 is the last one and total itself is already past the end.
    for (long seek : {total, total + 1, 10 * total}) {
        std::string out = dir_ + "/past.wav";
        auto r = guhost({"decode", "--seek", std::to_string(seek), in, out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("total length " + std::to_string(total)), std::string::npos) << r.err;
        std::string bytes = gutest::readFile(out);
        // Only the header is left, with the data chunk at 36: 12 bytes of RIFF and WAVE, then 8 +
        // 16 of fmt.
        ASSERT_EQ(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(36, 4), "data");
        if (gutest::haveProgram("soxi")) {
            auto s = runCommand({"soxi", "-s", out});
            EXPECT_EQ(s.status, 0) << s.err;
            EXPECT_EQ(s.out, "0\n");
        }
    }
}

// A name holding a control character (ESC, a newline, C1 such as CSI) is
// shown quoted with such bytes escaped, as GNU tools show it, so it can
// neither recolour the terminal nor forge a second line; plain names stay
// as they are, and whatever else a line repeats is escaped too.  C1 is
// U+0080 to U+009F in UTF-8 (both bytes escaped) or a byte 0x80 to 0x9F
// that is part of no character; in a Shift_JIS or EUC-JP locale the
// characters are that code's, whose bytes may lie there.
TEST_F(GuhostCli, NamesWithControlCharactersAreQuoted)
{
    std::string in = mp3();
    const std::string junk(4000, 'j');
    gutest::writeFile(dir_ + "/bad\033[31mred.mp3", junk);
    gutest::writeFile(dir_ + "/plain 'q' \\.mp3", junk);
    gutest::writeFile(dir_ + "/it's\001.wav", "not a WAV file");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        const char *lang = "C.UTF-8";
    };
    const std::string no_such = ": No such file or directory\n";
    const std::string read = "guhost: cannot read ";
    const std::string sjis_name = "\x83\x65\x83\x58\x83\x67.mp3";  // "tesuto" in katakana
    const Case cases[] = {
        {{"info", dir_ + "/bad\033[31mred.mp3"}, "guhost: '" + dir_ + "/bad\\033[31mred.mp3': no MPEG audio stream found\n"},
        {{"info", dir_ + "/plain 'q' \\.mp3"}, "guhost: " + dir_ + "/plain 'q' \\.mp3: no MPEG audio stream found\n"},
        {{"decode", dir_ + "/new\nline.mp3", dir_ + "/o.wav"},
         "guhost: cannot read '" + dir_ + "/new\\nline.mp3': No such file or directory\n"},
        {{"decode", in, dir_ + "/no/out\r.wav"}, "guhost: cannot write '" + dir_ + "/no/out\\r.wav': No such file or directory\n"},
        {{"encode", dir_ + "/it's\001.wav", dir_ + "/o.mp3"}, "guhost: '" + dir_ + "/it\\'s\\001.wav' is not a WAV file\n"},
        {{"record", dir_ + "/x\ty.so"}, "guhost: cannot load plug-in '" + dir_ + "/x\\ty.so': No such file or directory\n"},
        {{"info", "--bad\033"}, "guhost: info: unknown option '--bad\\033'\n" + std::string(kTry)},
        // C1: CSI as UTF-8 has it and as a byte alone, the range's ends,
        // and U+00A0 just past it.
        {{"info", dir_ + "/x\xc2\x9b" "31m.mp3"}, read + "'" + dir_ + "/x\\302\\23331m.mp3'" + no_such},
        {{"info", dir_ + "/x\x9b" "31m.mp3"}, read + "'" + dir_ + "/x\\23331m.mp3'" + no_such},
        {{"info", dir_ + "/\xc2\x80-\xc2\x9f-\xc2\xa0.mp3"},
         read + "'" + dir_ + "/\\302\\200-\\302\\237-\xc2\xa0.mp3'" + no_such},
        {{"info", "--bad\xc2\x9b"}, "guhost: info: unknown option '--bad\\302\\233'\n" + std::string(kTry)},
        // Whole characters stay, also beside a control; a character cut
        // short leaves its bytes alone, and those in C1's range escaped.
        {{"info", dir_ + "/\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac.mp3"}, read + dir_ + "/\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac.mp3" + no_such},
        {{"info", dir_ + "/\xc3\xa9\033\xe6\x97\xa5.mp3"}, read + "'" + dir_ + "/\xc3\xa9\\033\xe6\x97\xa5.mp3'" + no_such},
        {{"info", dir_ + "/\xe6\x97.mp3"}, read + "'" + dir_ + "/\xe6\\227.mp3'" + no_such},
        // A Shift_JIS name: bytes alone in a UTF-8 locale, characters (a
        // backslash as second byte included) in a Shift_JIS one.
        {{"info", dir_ + "/" + sjis_name}, read + "'" + dir_ + "/\\203e\\203X\\203g.mp3'" + no_such},
        {{"info", dir_ + "/" + sjis_name}, read + dir_ + "/" + sjis_name + no_such, "ja_JP.SJIS"},
        {{"info", dir_ + "/\x95\x5c\033.mp3"}, read + "'" + dir_ + "/\x95\x5c\\033.mp3'" + no_such, "ja_JP.SJIS"},
        {{"info", dir_ + "/x\xc2\x9b" "31m.mp3"}, read + "'" + dir_ + "/x\xc2\\23331m.mp3'" + no_such, "ja_JP.SJIS"},
        // EUC-JP: SS2 and its byte make a half-width kana.
        {{"info", dir_ + "/\x8e\xb1\x9b.mp3"}, read + "'" + dir_ + "/\x8e\xb1\\233.mp3'" + no_such, "ja_JP.eucJP"},
    };
    for (const Case &c : cases) {
        // The locale of the names is LANG's, whatever the test runs in.
        std::vector<std::string> args = {"env", std::string("LANG=") + c.lang, GU_GUHOST_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runCommand(args);
        EXPECT_NE(r.status, 0) << c.err;
        EXPECT_EQ(r.err, c.err) << c.lang;
        EXPECT_EQ(r.out, "");
    }
}

// A stream format encplug.so refuses is named after the file, as every
// other line about a file begins.
TEST_F(GuhostCli, RefusedStreamFormatLinesBeginWithTheFile)
{
    std::string three = dir_ + "/three.wav", slow = dir_ + "/slow.wav";
    gutest::writeFile(three, wavBytes(4410, 3));
    gutest::writeFile(slow, wavBytes(2205, 2, 22050));
    struct Case {
        std::string in, err;
    } cases[] = {
        {three, "guhost: " + three + ": encplug.so refused 3 channels (it takes 1 or 2)\n"},
        {slow, "guhost: " + slow + ": encplug.so refused the sample rate 22050 Hz (it takes 32000, 44100 and 48000 Hz)\n"},
    };
    for (const Case &c : cases) {
        auto r = guhost({"encode", c.in, dir_ + "/o.mp3"});
        EXPECT_EQ(r.status, 1) << c.in;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(exists(dir_ + "/o.mp3"));
    }
}

}  // namespace
