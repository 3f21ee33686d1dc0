// guhost info and decode as a person runs them: the stream's description,
// WAV files that an independent reader takes with the decoder's samples,
// the decoder options, and one clean line for input that is no MPEG audio.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "decstreamSupport.h"
#include "guTestSupport.h"
#include "mpegFixtures.h"

namespace {

using namespace decstream;
using gutest::snrDb;
using gutest::runCommand;

// Makes short signals, has outside encoders turn them into MPEG streams, runs guhost info and
// decode on these and checks the result with independent means: expectedSamples gives the
// reference samples, sox and soxi read the WAV files. A test that needs streams first skips if a
// tool is missing, then calls makeFiles with a directory name of its own. Sample vectors are
// interleaved, so a stereo vector holds two values for each sample that soxi or the command line
// counts.
#define SKIP_WITHOUT_TOOLS() \
    if (!haveTools() || !gutest::haveProgram("soxi")) GTEST_SKIP() << "test tools missing"

size_t lineCount(const std::string &s)
{
    size_t n = 0;
    for (char c : s) n += (c == '\n');
    return n;
}

std::string soxi(const std::string &flag, const std::string &path)
{
    std::string out = runCommand({"soxi", flag, path}).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The samples of a 16-bit WAV file as sox reads them.
std::vector<int16_t> soxSamples(const std::string &path)
{
    auto r = runCommand({"sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-L", "-"});
    std::vector<int16_t> out(r.out.size() / 2);
    // Low byte first, as -L asks of sox. Without the unsigned char casts a low byte from 0x80 up
    // could be sign-extended and overwrite the high one; the bytes 34 FF give 0xFF34, which is
    // -204.
    for (size_t i = 0; i < out.size(); i++)
        out[i] = (int16_t)((unsigned char)r.out[2 * i] | ((unsigned char)r.out[2 * i + 1] << 8));
    return out;
}

// The streams cover three MPEG versions: mp3 is MPEG-1, mp3_25 is MPEG-2.5 and mp2 is MPEG-2 Layer
// II. fixture describes mp3 alone, so expectedSamples fits no other stream here.
struct Files {
    std::string dir, mp3, mp3_25, mp2;
    Fixture fixture;
};

Files makeFiles(const std::string &name)
{
    Files f;
    f.dir = gutest::scratchDir(name);
    std::string wav = makeSignal(f.dir, "s", 44100, 2, 1.0);
    // -t keeps LAME from writing its info frame, so the stream holds audio frames alone and its
    // length is a plain multiple of 1152.
    f.mp3 = lameEncode(wav, f.dir + "/s.mp3", {"-b", "128", "-t"});
    f.fixture = {"mp3", f.mp3, 2, 44100, 1152, false, 0, ".mp3"};
    // The sampling rate picks the MPEG version: 11025 Hz exists only in MPEG-2.5, and 24000 Hz
    // below only in MPEG-2. Another rate would change what the tests of these files check.
    std::string wav11 = makeSignal(f.dir, "s11", 11025, 1, 1.0);
    f.mp3_25 = lameEncode(wav11, f.dir + "/s11.mp3", {"-b", "24", "-t"});
    std::string wav24 = makeSignal(f.dir, "s24", 24000, 2, 1.0);
    f.mp2 = twolameEncode(wav24, f.dir + "/s24.mp2", {"-b", "96"});
    return f;
}

TEST(GuhostDecode, InfoDescribesTheStream)
{
    // Has to stand in the test body and before makeFiles: GTEST_SKIP returns from the function it
    // is written in, and makeFiles already runs the encoders.
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("guhost_info");
    // Divided by 2 channels, then by the 1152 samples of a frame: 92160 values would be 46080
    // samples per channel, or 40 frames.
    long frames = (long)(expectedSamples(f.fixture).size() / 2 / 1152);
    auto r = runCommand({GU_GUHOST_PATH, "info", f.mp3});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "file_type: mpg1l3\nbest_suffix: .mp3\nsample_rate: 44100\nchannels: 2\nbits: 16\n"
                     "total_length: " + std::to_string(frames * 1152) + "\ntag: none\n");
    EXPECT_EQ(r.err, "");
    auto r25 = runCommand({GU_GUHOST_PATH, "info", f.mp3_25});
    ASSERT_EQ(r25.status, 0) << r25.err;
    // For an MPEG-2.5 stream "unknown" is the expected type, while suffix, rate and channels must
    // still be right.
    EXPECT_NE(r25.out.find("file_type: unknown\nbest_suffix: .mp3\nsample_rate: 11025\nchannels: 1\n"),
              std::string::npos)
        << r25.out;
    auto r2 = runCommand({GU_GUHOST_PATH, "info", f.mp2});
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_NE(r2.out.find("file_type: mpg2l2\nbest_suffix: .mp2\nsample_rate: 24000\nchannels: 2\n"),
              std::string::npos)
        << r2.out;
}

TEST(GuhostDecode, WritesTheDecodedSamplesAsWav)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("guhost_decode");
    std::vector<int16_t> expected = expectedSamples(f.fixture);
    std::string out = f.dir + "/out.wav";
    auto r = runCommand({GU_GUHOST_PATH, "decode", f.mp3, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");  // no terminal: no progress line
    EXPECT_EQ(soxi("-r", out), "44100");
    EXPECT_EQ(soxi("-c", out), "2");
    EXPECT_EQ(soxi("-b", out), "16");
    EXPECT_EQ(soxi("-s", out), std::to_string(expected.size() / 2));
    std::vector<int16_t> got = soxSamples(out);
    ASSERT_EQ(got.size(), expected.size());
    // A signal-to-noise floor instead of equality lets two decoders round differently. At 90 dB
    // the error is about 1/31600 of the signal, so a signal of RMS 10000 may be off by about 0.3
    // of a step.
    EXPECT_GE(snrDb(expected, got), 90.0);

    // Standard output gets the same file.
    auto piped = runCommand({GU_GUHOST_PATH, "decode", f.mp3, "-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Byte for byte, header included, so a placeholder for the length in the streamed header would
    // fail here.
    EXPECT_EQ(piped.out, gutest::readFile(out));

    // A part of the stream: from a sample on, for a number of samples.
    std::string part = f.dir + "/part.wav";
    auto p = runCommand({GU_GUHOST_PATH, "decode", "--seek", "10000", "--length", "5000", f.mp3, part});
    ASSERT_EQ(p.status, 0) << p.err;
    std::vector<int16_t> piece = soxSamples(part);
    ASSERT_EQ(piece.size(), 10000u);
    // Options count samples per channel, the vector counts values: sample 10000 starts at index
    // 20000, and 5000 samples end at 30000.
    std::vector<int16_t> want(expected.begin() + 20000, expected.begin() + 30000);
    EXPECT_GE(snrDb(want, piece), 90.0);
    // Writes over the same part.wav, so a count of 0 also shows that the 5000 samples from before
    // are gone.
    auto past = runCommand({GU_GUHOST_PATH, "decode", "--seek", "100000000", f.mp3, part});
    ASSERT_EQ(past.status, 0) << past.err;
    EXPECT_EQ(soxi("-s", part), "0");
}

uint32_t le32At(const std::string &bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | (unsigned char)bytes[at + (size_t)i];
    return v;
}

// Outputs that are no regular file written from its start get the bytes
// a file gets: /dev/null (a device that "seeks" to 0), a FIFO, standard
// output into a pipe through /dev/stdout, and "-" appended to a file.
TEST(GuhostDecode, OutputsThatCannotBeRewoundGetTheFilesBytes)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("guhost_decode_unseekable");
    std::string mp3 = lameEncode(makeSignal(dir, "s", 44100, 2, 1.0), dir + "/t.mp3",
                                 {"-b", "128", "--tt", "Tagged Title", "--ta", "Some Artist"});
    std::string ref = dir + "/ref.wav";
    ASSERT_EQ(runCommand({GU_GUHOST_PATH, "decode", mp3, ref}).status, 0);
    const std::string want = gutest::readFile(ref);
    // The file holds the LIST chunk and sizes that tell the whole of it.
    ASSERT_GT(want.size(), 44u);
    EXPECT_EQ(le32At(want, 4), want.size() - 8);
    EXPECT_EQ(le32At(want, 40) + 44 + 8 + le32At(want, 44 + le32At(want, 40) + 4), want.size());
    EXPECT_EQ(gutest::ffprobeTags(ref)["title"], "Tagged Title");

    std::string fifo = dir + "/fifo.wav", got = dir + "/got.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string guhost = std::string(GU_GUHOST_PATH) + " decode " + mp3;
    struct Case {
        const char *what;
        std::string script;
        const char *before;  // what got.wav must hold before the WAV file; NULL: nothing is read
    } cases[] = {
        {"/dev/null", guhost + " /dev/null", nullptr},
        {"- > /dev/null", guhost + " - > /dev/null", nullptr},
        {"FIFO", "cat " + fifo + " > " + got + " & " + guhost + " " + fifo + "; s=$?; wait; exit $s", ""},
        {"/dev/stdout | cat", guhost + " /dev/stdout | cat > " + got, ""},
        {"- >> file", "printf 'ab' > " + got + "; " + guhost + " - >> " + got, "ab"},
    };
    for (const Case &c : cases) {
        unlink(got.c_str());
        auto r = runCommand({"/bin/bash", "-o", "pipefail", "-c", c.script});
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        if (c.before != nullptr) {
            std::string bytes = gutest::readFile(got);
            EXPECT_TRUE(bytes == c.before + want) << c.what << ": " << bytes.size() << " bytes";
        }
    }
}

// What a descriptor of pid leads to, for each one whose link starts with
// prefix.
std::vector<std::string> openFilesUnder(pid_t pid, const std::string &prefix)
{
    std::vector<std::string> found;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(fds.c_str());
    if (dir == nullptr) return found;
    while (struct dirent *e = readdir(dir)) {
        char target[PATH_MAX];
        ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
        if (n > 0 && std::string(target, (size_t)n).compare(0, prefix.size(), prefix) == 0)
            found.push_back(std::string(target, (size_t)n));
    }
    closedir(dir);
    return found;
}

// A decode to a pipe or a FIFO spools its WAV file in $TMPDIR: while the
// reader waits (the WAV file is larger than a pipe holds), guhost holds a
// file there that is already unlinked, and the reader gets the bytes a
// regular file gets; nothing is left in the folder.  A TMPDIR that cannot
// be used fails in one line naming it, not in /tmp.
TEST(GuhostDecode, SpoolOfAnOutputThatCannotSeekIsInTmpdir)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("guhost_decode_spool");
    const std::string ref = f.dir + "/ref.wav";
    ASSERT_EQ(runCommand({GU_GUHOST_PATH, "decode", f.mp3, ref}).status, 0);
    const std::string want = gutest::readFile(ref);
    ASSERT_GT(want.size(), 65536u * 2);
    const std::string tmp = f.dir + "/tmp", fifo = f.dir + "/fifo.wav";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmp.c_str(), real), nullptr);
    const std::string spool_prefix = std::string(real) + "/guhost-";
    for (const std::string &out : {std::string("-"), fifo}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("TMPDIR", tmp.c_str(), 1);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl(GU_GUHOST_PATH, GU_GUHOST_PATH, "decode", f.mp3.c_str(), out.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        int reader = out == "-" ? fds[0] : open(fifo.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        // Poll until the spool shows or guhost ends (it cannot end before
        // its output is read); a generous bound against a hang.
        std::vector<std::string> spool;
        int status = 0;
        bool ended = false;
        for (int tries = 0; tries < 12000 && spool.empty() && !ended; tries++) {
            spool = openFilesUnder(pid, spool_prefix);
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (spool.empty() && !ended) usleep(5000);
        }
        // Checked once guhost is reaped, which reading its output lets it
        // be.
        EXPECT_EQ(spool.size(), 1u) << out;
        const std::string deleted = " (deleted)";
        for (const std::string &link : spool) {
            EXPECT_GT(link.size(), spool_prefix.size() + deleted.size()) << link;
            EXPECT_EQ(link.substr(link.size() - std::min(link.size(), deleted.size())), deleted) << link;
        }
        std::string got;
        char buf[65536];
        for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
        close(reader);
        if (reader != fds[0]) close(fds[0]);
        if (!ended) {
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_TRUE(got == want) << out << ": " << got.size() << " bytes";
        DIR *dir = opendir(tmp.c_str());
        ASSERT_NE(dir, nullptr);
        int entries = 0;
        while (readdir(dir) != nullptr) entries++;
        closedir(dir);
        EXPECT_EQ(entries, 2) << "only . and .. are left";
    }
    // No fall back to /tmp: the folder is named.
    const std::string missing = f.dir + "/missing";
    auto r = runCommand({"/bin/bash", "-o", "pipefail", "-c",
                         "TMPDIR=" + missing + " " GU_GUHOST_PATH " decode " + f.mp3 + " - | cat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "guhost: cannot make a temporary file in " + missing + ": No such file or directory\n");
    EXPECT_EQ(r.out, "");
    // A regular file needs no spool.
    r = runCommand({"/bin/sh", "-c", "TMPDIR=" + missing + " " GU_GUHOST_PATH " decode " + f.mp3 + " " + f.dir + "/file.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(gutest::readFile(f.dir + "/file.wav") == want);
}

long totalLength(const std::string &mp3)
{
    auto r = runCommand({GU_GUHOST_PATH, "info", mp3});
    size_t at = r.out.find("total_length: ");
    return at == std::string::npos ? -1 : atol(r.out.c_str() + at + 14);
}

// Removes a large file however the test ends.
struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() { unlink(path.c_str()); }
};

// More than 2^30 stereo frames (over 4 GiB of 16-bit samples) cannot fit
// the 32-bit sizes of a WAV file: the decode is refused before anything
// is written, counting the header and the LIST chunk, and a part that
// fits decodes.  The input is a short MP3 joined to itself as cat joins
// files, some 90 MB, made here and removed.
TEST(GuhostDecode, DecodeTooLongForAWavFileIsRefusedBeforeWriting)
{
    SKIP_WITHOUT_TOOLS();
    std::string dir = gutest::scratchDir("guhost_decode_too_long");
    std::string base = lameEncode(makeSignal(dir, "s", 48000, 2, 10.0), dir + "/s.mp3",
                                  {"-t", "-b", "32", "--resample", "48", "--tt", "Long Title"});
    long base_total = totalLength(base);
    ASSERT_GT(base_total, 0);
    RemovedAtEnd joined{dir + "/long.mp3"};
    {
        const std::string bytes = gutest::readFile(base);
        FILE *fp = fopen(joined.path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        for (long copies = (1L << 30) / base_total + 2; copies > 0; copies--)
            ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
        ASSERT_EQ(fclose(fp), 0);
    }
    const long total = totalLength(joined.path);
    ASSERT_GT(total, 1L << 30);
    // A short part shows the size of the LIST chunk the title makes.
    std::string out = dir + "/out.wav";
    auto r = runCommand({GU_GUHOST_PATH, "decode", "--length", "1000", joined.path, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const long list = (long)gutest::readFile(out).size() - 44 - 4000;
    EXPECT_GT(list, 8);
    const long most = (0xffffffffL - 36 - list) / 4;
    unlink(out.c_str());
    struct Case {
        std::vector<std::string> options;
        long asked;
    } cases[] = {
        {{}, total},
        {{"--length", std::to_string(most + 1)}, most + 1},
        {{"--seek", "1000"}, total - 1000},
    };
    for (const Case &c : cases) {
        for (const std::string &to : {out, std::string("-")}) {
            std::vector<std::string> cmd = {GU_GUHOST_PATH, "decode"};
            cmd.insert(cmd.end(), c.options.begin(), c.options.end());
            cmd.insert(cmd.end(), {joined.path, to});
            r = runCommand(cmd);
            EXPECT_EQ(r.status, 1) << c.asked;
            EXPECT_EQ(r.err, "guhost: " + joined.path + ": " + std::to_string(c.asked) +
                                 " samples per channel do not fit a WAV file, whose sizes are 32 bits (at most " +
                                 std::to_string(most) + " here): decode a part with --seek and --length\n");
            EXPECT_EQ(r.out, "");
            EXPECT_NE(access(out.c_str(), F_OK), 0) << c.asked;
        }
    }
    // The end of the stream fits.
    r = runCommand({GU_GUHOST_PATH, "decode", "--seek", std::to_string(total - 1000), joined.path, out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((long)gutest::readFile(out).size(), 44 + 4000 + list);
}

TEST(GuhostDecode, DecoderOptions)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("guhost_decode_options");
    struct Case {
        std::vector<std::string> options;
        const char *rate, *channels, *bits, *encoding;
    };
    // --reduce halves the 44100 Hz once or twice, to 22050 and 11025. Both --convert values used
    // here give one channel. Eight-bit PCM is unsigned because WAV stores it so, and --freq-limit
    // must leave the format as it is.
    const Case cases[] = {
        {{"--reduce", "1"}, "22050", "2", "16", "Signed Integer PCM"},
        {{"--reduce", "2"}, "11025", "2", "16", "Signed Integer PCM"},
        {{"--convert", "1"}, "44100", "1", "16", "Signed Integer PCM"},
        {{"--convert", "2", "--8bit"}, "44100", "1", "8", "Unsigned Integer PCM"},
        {{"--8bit"}, "44100", "2", "8", "Unsigned Integer PCM"},
        {{"--8khz", "16"}, "8000", "2", "16", "Signed Integer PCM"},
        {{"--8khz", "8"}, "8000", "2", "8", "Unsigned Integer PCM"},
        {{"--8khz", "ulaw", "--convert", "1"}, "8000", "1", "8", "u-law"},
        {{"--freq-limit", "4000"}, "44100", "2", "16", "Signed Integer PCM"},
    };
    for (const Case &c : cases) {
        std::string out = f.dir + "/opt.wav";
        std::vector<std::string> cmd = {GU_GUHOST_PATH, "decode"};
        cmd.insert(cmd.end(), c.options.begin(), c.options.end());
        cmd.push_back(f.mp3);
        cmd.push_back(out);
        auto r = runCommand(cmd);
        SCOPED_TRACE(c.options[0] + " " + c.options.back());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(soxi("-r", out), c.rate);
        EXPECT_EQ(soxi("-c", out), c.channels);
        EXPECT_EQ(soxi("-b", out), c.bits);
        EXPECT_EQ(soxi("-e", out), c.encoding);
        // One second at 8000 Hz, the lowest rate in the table, gives about 8000 samples, so 5000
        // catches an early stop in any row without fixing the exact length.
        EXPECT_GT(std::stol(soxi("-s", out)), 5000);
    }
}

// The 8-kHz decoding takes no MPEG-2.5 stream: the one line says so
// rather than that the file holds no MPEG audio.
TEST(GuhostDecode, EightKilohertzRefusalIsNamed)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("guhost_decode_8khz_refused");
    auto r = runCommand({GU_GUHOST_PATH, "decode", "--8khz", "16", f.mp3_25, f.dir + "/x.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("8 kHz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MPEG-2.5"), std::string::npos) << r.err;
    // The same stream decodes without the option, so the refusal above belongs to the 8-kHz mode
    // and not to the file.
    auto plain = runCommand({GU_GUHOST_PATH, "decode", f.mp3_25, f.dir + "/x.wav"});
    EXPECT_EQ(plain.status, 0) << plain.err;
}

TEST(GuhostDecode, OutputThatIsTheInputIsRefusedUntouched)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("guhost_decode_same_file");
    const std::string before = gutest::readFile(f.mp3);
    const std::string link = f.dir + "/link.mp3";
    ASSERT_EQ(symlink(f.mp3.c_str(), link.c_str()), 0);
    const std::string relative = f.dir + "/./s.mp3";
    for (const std::string &out : {f.mp3, relative, link}) {
        auto r = gutest::runCommand({GU_GUHOST_PATH, "decode", f.mp3, out});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find("is the same file as"), std::string::npos) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    }
    EXPECT_EQ(gutest::readFile(f.mp3), before);

    // The same file reached through the shell: standard output opened to
    // read and write, appending, through a link or /dev/stdout.  Each is
    // refused in one line before anything is written, the MP3 left byte
    // for byte; one the shell emptied for standard output is named so.
    const std::string guhost = std::string(GU_GUHOST_PATH) + " decode ";
    const std::string destroy = ": writing it would destroy the input\n";
    struct Case {
        std::string script;
        std::string err;
    };
    const Case cases[] = {
        {guhost + f.mp3 + " - 1<> " + f.mp3, "guhost: standard output is the same file as " + f.mp3 + destroy},
        {guhost + f.mp3 + " - >> " + f.mp3, "guhost: standard output is the same file as " + f.mp3 + destroy},
        {guhost + link + " - 1<> " + f.mp3, "guhost: standard output is the same file as " + link + destroy},
        {guhost + f.mp3 + " /dev/stdout 1<> " + f.mp3, "guhost: /dev/stdout is the same file as " + f.mp3 + destroy},
        {guhost + f.mp3 + " - > " + f.mp3,
         "guhost: standard output is the same file as " + f.mp3 +
             ", which is empty: presumably the shell's redirection emptied it before guhost started\n"},
    };
    for (const Case &c : cases) {
        gutest::writeFile(f.mp3, before);
        auto r = runCommand({"/bin/sh", "-c", c.script});
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_EQ(r.err, c.err) << c.script;
        bool emptied = c.script.find(" > ") != std::string::npos;
        EXPECT_TRUE(gutest::readFile(f.mp3) == (emptied ? "" : before)) << c.script;
    }
}

TEST(GuhostDecode, BadInputGivesOneLineAndStatus1)
{
    SKIP_WITHOUT_TOOLS();
    Files f = makeFiles("guhost_decode_bad");
    std::string mp3 = gutest::readFile(f.mp3);
    struct Case {
        const char *name;
        std::string bytes;
    };
    std::string noise;
    // The mask keeps every byte below 0x80, so the 0xFF that starts an MPEG frame header cannot
    // occur by chance. The formula gives the same noise on each run.
    for (int i = 0; i < 20000; i++) noise.push_back((char)((i * 7919 + i / 13) & 0x7f));
    // The strings with zero bytes are built with an explicit length, since construction from a
    // plain C string stops at the first zero. In id3past.mp3 real MPEG data follows the ID3
    // header, and it must be refused all the same.
    const Case cases[] = {
        {"empty.mp3", ""},
        {"noise.mp3", noise},
        {"id3past.mp3", "ID3" + std::string("\x03\x00\x00\x7f\x7f\x7f\x7f", 7) + mp3.substr(0, 3000)},
        {"pcm.wav", "RIFF" + std::string("\x24\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 20) +
                        "data" + std::string(4, '\0')},
        {"text.txt", "hello\n"},
    };
    for (const Case &c : cases) {
        std::string path = f.dir + "/" + c.name;
        gutest::writeFile(path, c.bytes);
        for (const char *command : {"info", "decode"}) {
            std::vector<std::string> cmd = {GU_GUHOST_PATH, command, path};
            if (strcmp(command, "decode") == 0) cmd.push_back(f.dir + "/bad.wav");
            auto r = runCommand(cmd);
            EXPECT_EQ(r.status, 1) << c.name << " " << command;
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            EXPECT_EQ(r.err.compare(0, 8, "guhost: "), 0) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    auto missing = runCommand({GU_GUHOST_PATH, "decode", f.dir + "/missing.mp3", f.dir + "/x.wav"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(lineCount(missing.err), 1u) << missing.err;
    auto unwritable = runCommand({GU_GUHOST_PATH, "decode", f.mp3, f.dir + "/no/such/dir/x.wav"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(lineCount(unwritable.err), 1u) << unwritable.err;
}

// Standard error is a terminal only under script(1): the progress line
// shows there for a long file and never for a short one.
TEST(GuhostDecode, ProgressLineOnlyOnATerminalForLongFiles)
{
    SKIP_WITHOUT_TOOLS();
    if (!gutest::haveProgram("script")) GTEST_SKIP() << "script is missing";
    std::string dir = gutest::scratchDir("guhost_decode_progress");
    // Eight seconds at 8 kbit/s take about 8000 bytes, the short file's one second at 128 kbit/s
    // about 16000. The long file is thus the smaller one, and a progress limit based on file size
    // would fail this test.
    std::string long_mp3 = lameEncode(makeSignal(dir, "long", 16000, 1, 8.0), dir + "/long.mp3", {"-b", "8", "-t"});
    std::string short_mp3 = lameEncode(makeSignal(dir, "short", 44100, 2, 1.0), dir + "/short.mp3", {"-b", "128"});
    auto onTerminal = [&](const std::string &mp3) {
        // -e makes script return guhost's own status. The terminal joins both output streams, so
        // the progress line is looked for in r.out. The command goes through a shell, hence the
        // quotes around the paths.
        return runCommand({"script", "-qec", std::string(GU_GUHOST_PATH) + " decode '" + mp3 + "' '" + dir + "/out.wav'",
                           "/dev/null"});
    };
    auto r = onTerminal(long_mp3);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("decoding: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" s (100%)"), std::string::npos) << r.out;
    r = onTerminal(short_mp3);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("decoding:"), std::string::npos) << r.out;
    // The long file once more without a terminal: its length alone must not bring up the line.
    auto piped = runCommand({GU_GUHOST_PATH, "decode", long_mp3, dir + "/out.wav"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
}

TEST(GuhostDecode, UsageErrors)
{
    const std::vector<std::vector<std::string>> cases = {
        {"info"},
        {"info", "a.mp3", "b.mp3"},
        {"decode", "a.mp3"},
        {"decode", "--reduce", "3", "a.mp3", "b.wav"},
        {"decode", "--convert", "4", "a.mp3", "b.wav"},
        {"decode", "--8khz", "4", "a.mp3", "b.wav"},
        {"decode", "--freq-limit", "0", "a.mp3", "b.wav"},
        {"decode", "--seek", "-1", "a.mp3", "b.wav"},
        {"decode", "--length", "x", "a.mp3", "b.wav"},
        {"decode", "--loud", "a.mp3", "b.wav"},
        {"decode", "a.mp3", "b.wav", "--seek"},
    };
    // A copy, because the program path is put in front; from then on args[1] is the command.
    for (std::vector<std::string> args : cases) {
        args.insert(args.begin(), GU_GUHOST_PATH);
        auto r = runCommand(args);
        EXPECT_EQ(r.status, 2) << args[1] << " " << args.back();
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
