// guhost encode as a person runs it: WAV files made here and by sox become
// MPEG-1 Layer III files that ffprobe and ffmpeg read back; bad input and
// usage errors fail with one line.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guTestSupport.h"
#include "mp3Check.h"

namespace {

using gutest::runCommand;

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. A test
// that expects one line thus also requires the message to end in a newline.
std::size_t lineCount(const std::string &s)
{
    std::size_t n = 0;
    for (char c : s) n += (c == '\n');
    return n;
}

// Appends the low bytes of v, lowest first, whatever the byte order of the host. With 44100
// (0xAC44) and 4 bytes it appends 44 AC 00 00. A count above 4 would shift a 32-bit value by its
// full width or more, which is undefined.
void putLe(std::string *out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out->push_back((char)((v >> (8 * i)) & 0xff));
}

// The header fields for wavBytes(), by default one second of 16-bit stereo PCM. The values are not
// checked against each other, so a test can describe a broken or unsupported file by changing a
// field or two.
struct WavSpec {
    int channels = 2;
    uint32_t rate = 44100;
    int bits = 16;
    int format_tag = 1;
    // Read by the tests to size the signal they pass to tones(). wavBytes() ignores it and takes
    // the length from the values it is given.
    long frames = 44100;
    // Goes into the file verbatim, so it must be a whole chunk: id, size field, contents and, for
    // an odd size, the pad byte.
    std::string extra_chunk;       // inserted between the format and the data chunk
    int64_t data_size_delta = 0;   // added to the data chunk's size field
};

// Interleaved sines, 440 Hz in the first channel and 550 Hz in a second one. The different pitches
// let a per-channel comparison notice swapped or mixed channels. The amplitude of 10000 stays well
// inside the range of a short, so lround() never gives a value that would wrap.
std::vector<short> tones(long frames, int channels, double rate)
{
    std::vector<short> v((size_t)(frames * channels));
    for (long i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            v[(size_t)(i * channels + c)] =
                (short)lround(10000.0 * sin(2 * M_PI * (c == 0 ? 440.0 : 550.0) * i / rate));
    return v;
}

// Builds the file from the inside out, since each size field needs the finished bytes behind it:
// samples, format chunk, body, then the RIFF header. The values must already be interleaved by
// channel.
std::string wavBytes(const WavSpec &s, const std::vector<short> &values)
{
    std::string data;
    int bytes_per_value = s.bits / 8;
    // For widths above 16 bits the sample moves to the top of the wider word: 0x1234 at 32 bits
    // becomes 0x12340000, stored as 00 00 34 12. At 12 bits the division above gives one byte per
    // value, so just the low byte is written; the test that uses this expects a refusal because of
    // the header.
    for (short v : values) putLe(&data, (uint16_t)v << (s.bits > 16 ? s.bits - 16 : 0), bytes_per_value);
    std::string fmt;
    putLe(&fmt, (uint32_t)s.format_tag, 2);
    putLe(&fmt, (uint32_t)s.channels, 2);
    putLe(&fmt, s.rate, 4);
    putLe(&fmt, s.rate * (uint32_t)(s.channels * bytes_per_value), 4);
    putLe(&fmt, (uint32_t)(s.channels * bytes_per_value), 2);
    putLe(&fmt, (uint32_t)s.bits, 2);
    std::string body = "WAVEfmt ";
    putLe(&body, (uint32_t)fmt.size(), 4);
    body += fmt + s.extra_chunk + "data";
    // The sum is done in 64 bits so that the delta may be negative as well. Only this field is
    // falsified: the RIFF size below is still that of the bytes really built.
    putLe(&body, (uint32_t)((int64_t)data.size() + s.data_size_delta), 4);
    body += data;
    std::string out = "RIFF";
    putLe(&out, (uint32_t)body.size(), 4);
    return out + body;
}

// Values are kept as the text ffprobe prints. A field that was not reported stays empty and so
// fails a comparison with an expected value.
struct Probe {
    std::string codec, rate, channels, bit_rate, duration;
};

// Asks for the first audio stream as key=value lines without section wrappers and picks out the
// known keys, in whatever order they come. The exit status is not looked at: a file ffprobe cannot
// read shows up as empty fields in the caller's checks.
Probe ffprobe(const std::string &path)
{
    Probe p;
    auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream=codec_name,sample_rate,channels,bit_rate,duration", "-of",
                         "default=nw=1", path});
    size_t start = 0;
    for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = r.out.substr(start, nl - start);
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") p.codec = value;
        if (key == "sample_rate") p.rate = value;
        if (key == "channels") p.channels = value;
        if (key == "bit_rate") p.bit_rate = value;
        if (key == "duration") p.duration = value;
    }
    return p;
}

class GuhostEncode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Naming the directory after the test keeps names such as in.wav and out.mp3, which many
        // tests share, from meeting one another.
        dir_ = gutest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Takes its list by value because it puts the program and the subcommand in front. It checks
    // nothing itself, as many callers expect a failure; each test judges status and output.
    gutest::CommandResult encode(std::vector<std::string> args)
    {
        args.insert(args.begin(), {GU_GUHOST_PATH, "encode"});
        return runCommand(args);
    }
    std::string dir_;
};

TEST_F(GuhostEncode, WavFilesOfEveryTakenFormat)
{
    struct Case {
        int channels;
        uint32_t rate;
        std::string br;  // empty: the default, 128
        int expect_br;
    };
    // Between them the rows cover mono and stereo, the three MPEG-1 sampling rates, and the
    // default as well as explicit bit rates.
    const Case cases[] = {
        {2, 44100, "", 128}, {1, 32000, "64", 64}, {2, 48000, "320", 320}, {1, 44100, "192", 192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        WavSpec spec;
        spec.channels = c.channels;
        spec.rate = c.rate;
        spec.frames = (long)c.rate * 3 / 2;  // 1.5 s
        std::vector<short> in = tones(spec.frames, c.channels, c.rate);
        std::string wav = dir_ + "/in.wav", mp3 = dir_ + "/out.mp3";
        gutest::writeFile(wav, wavBytes(spec, in));
        std::vector<std::string> args;
        // With an empty br the option is left out altogether, so the first row tests the encoder's
        // own default and not an explicit 128.
        if (!c.br.empty()) args = {"--br", c.br};
        args.push_back(wav);
        args.push_back(mp3);
        auto r = encode(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // no progress line: standard error is no terminal
        EXPECT_EQ(r.out, "");

        Probe p = ffprobe(mp3);
        EXPECT_EQ(p.codec, "mp3");
        EXPECT_EQ(p.rate, std::to_string(c.rate));
        EXPECT_EQ(p.channels, std::to_string(c.channels));
        EXPECT_EQ(p.bit_rate, std::to_string(c.expect_br * 1000));

        std::string bytes = gutest::readFile(mp3);
        // Must stop the test here: the subtractions of 128 below would wrap around on a shorter
        // file.
        ASSERT_GT(bytes.size(), 128u);
        EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
        // The last 128 bytes are an ID3v1 tag, not audio, so they are cut off before the walk,
        // which is to find whole MPEG frames up to the end.
        gutest::Mp3Walk walk = gutest::walkMp3Frames(bytes.substr(0, bytes.size() - 128));
        ASSERT_TRUE(walk.whole) << walk.fault;
        for (const gutest::Mp3Frame &f : walk.frames) {
            EXPECT_EQ(f.bit_rate, c.expect_br);  // constant bit rate
            // The channel mode of the MPEG frame header: 3 is single channel, 0 is plain stereo.
            // Joint stereo, 1, would fail here.
            EXPECT_EQ(f.mode, c.channels == 1 ? 3 : 0);
        }
        gutest::Decoded d = gutest::decodeWithFfmpeg(mp3);
        ASSERT_TRUE(d.ok) << d.errors;
        EXPECT_EQ(d.errors, "");
        long out_frames = (long)d.samples.size() / c.channels;
        EXPECT_GE(out_frames, spec.frames);
        // The output may be longer than the input, since the encoder works in frames of 1152
        // samples, but never shorter. At 44100 Hz the input has 66150 sample frames, so 66150 to
        // 69559 are accepted.
        EXPECT_LE(out_frames, spec.frames + 2 * 1152 + 1105);
        for (int ch = 0; ch < c.channels; ch++) {
            long lag = 0;
            // The codec is lossy, so the samples are compared by correlation and not for equality.
            // Each channel is checked alone, against its own pitch.
            EXPECT_GT(gutest::alignedCorrelation(in, d.samples, c.channels, ch, 3000, &lag), 0.95)
                << "channel " << ch;
        }
    }
}

TEST_F(GuhostEncode, SoxSignalWithExtraChunks)
{
    if (!gutest::haveProgram("sox")) GTEST_SKIP() << "sox is missing";
    std::string wav = dir_ + "/sox.wav", mp3 = dir_ + "/sox.mp3";
    auto s = runCommand({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "2",
                         "sine", "300", "sine", "500", "gain", "-6"});
    ASSERT_EQ(s.status, 0) << s.err;
    auto r = encode({wav, mp3});
    ASSERT_EQ(r.status, 0) << r.err;
    Probe p = ffprobe(mp3);
    EXPECT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.rate, "48000");
    EXPECT_EQ(p.channels, "2");
    // atof() gives 0 for an empty string, so a duration that ffprobe did not report fails here
    // too.
    EXPECT_NEAR(atof(p.duration.c_str()), 2.0, 0.1);

    // A LIST chunk of odd size (with its pad byte) before the data.
    WavSpec spec;
    spec.frames = 20000;
    // The explicit length is needed because the literal holds zero bytes. The 14 bytes are the id
    // (4), the size (4), five bytes of contents and one pad byte that the size of 5 does not
    // count. A reader that skipped just 5 bytes would look for the next chunk one byte too early
    // and miss "data".
    spec.extra_chunk = std::string("LIST\x05\0\0\0INFOx\0", 14);
    gutest::writeFile(wav, wavBytes(spec, tones(spec.frames, 2, 44100)));
    r = encode({wav, mp3});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ffprobe(mp3).codec, "mp3");
}

TEST_F(GuhostEncode, StandardInputToStandardOutput)
{
    WavSpec spec;
    // 13824 sample frames, exactly 12 MPEG frames of 1152, which gives the lower bound on the
    // frame count at the end of the test.
    spec.frames = 3 * 4 * 1152;
    auto r = runCommand({GU_GUHOST_PATH, "encode", "-", "-"},
                        wavBytes(spec, tones(spec.frames, 2, 44100)));
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output carries the MP3 itself here, so a message printed there would show as a
    // fault in the frame walk below.
    EXPECT_EQ(r.err, "");
    ASSERT_GT(r.out.size(), 128u);
    EXPECT_EQ(r.out.substr(r.out.size() - 128, 3), "TAG");
    gutest::Mp3Walk walk = gutest::walkMp3Frames(r.out.substr(0, r.out.size() - 128));
    EXPECT_TRUE(walk.whole) << walk.fault;
    EXPECT_GE(walk.frames.size(), 12u);
}

TEST_F(GuhostEncode, DataChunkLongerThanTheFileEncodesWhatIsThere)
{
    WavSpec spec;
    spec.frames = 30000;
    // The header now promises 1120000 data bytes where the samples make up 120000. The byte
    // appended below is too short for a 4-byte sample frame, and the file must still encode with
    // status 0.
    spec.data_size_delta = 1000000;
    std::string wav = dir_ + "/cut.wav", mp3 = dir_ + "/cut.mp3";
    std::vector<short> in = tones(spec.frames, 2, 44100);
    gutest::writeFile(wav, wavBytes(spec, in) + "x");  // and half a sample frame
    auto r = encode({wav, mp3});
    ASSERT_EQ(r.status, 0) << r.err;
    gutest::Decoded d = gutest::decodeWithFfmpeg(mp3);
    ASSERT_TRUE(d.ok) << d.errors;
    EXPECT_GE((long)d.samples.size() / 2, spec.frames);
    // The upper bound, 33409 sample frames, also shows that the promised but absent samples were
    // not filled in: they would add 250000.
    EXPECT_LE((long)d.samples.size() / 2, spec.frames + 2 * 1152 + 1105);
}

TEST_F(GuhostEncode, BadInputFailsWithOneLine)
{
    std::string mp3 = dir_ + "/out.mp3";
    struct Case {
        std::string name;
        std::string bytes;  // empty name: no file at all
        std::string says;
        int status;
    };
    // Each spec below departs from the valid defaults only in what its case is about, so the
    // message expected for it has a single cause.
    WavSpec twelve;
    twelve.bits = 12;
    WavSpec adpcm;
    adpcm.format_tag = 2;
    WavSpec alaw16;
    alaw16.format_tag = 6;
    WavSpec flt;
    flt.format_tag = 3;
    flt.bits = 32;
    WavSpec slow;
    slow.rate = 22050;
    WavSpec six;
    six.channels = 6;
    WavSpec no_data;
    std::string no_data_bytes = wavBytes(no_data, {});
    // A file with no samples is 44 bytes long; cutting it to 36 removes the 8-byte header of the
    // data chunk. The format chunk stays complete, so the error has to be about the data.
    no_data_bytes.resize(12 + 8 + 16);  // RIFF header and format chunk only
    std::string random(5000, '\0');
    // A fixed formula gives the same bytes on every run. The first byte is 0, so the file cannot
    // begin with "RIFF".
    for (size_t i = 0; i < random.size(); i++) random[i] = (char)(i * 7919 % 251);
    const Case cases[] = {
        {"missing.wav", "", "cannot open", 1},
        {"empty.wav", std::string(), "not a WAV file", 1},
        {"random.wav", random, "not a WAV file", 1},
        {"twelve.wav", wavBytes(twelve, std::vector<short>(200)), "12-bit Microsoft PCM samples are not supported", 1},
        {"adpcm.wav", wavBytes(adpcm, std::vector<short>(200)), "Microsoft ADPCM samples are not supported", 1},
        {"alaw16.wav", wavBytes(alaw16, std::vector<short>(200)), "16-bit Microsoft A-law samples are not supported", 1},
        {"float.wav", wavBytes(flt, std::vector<short>(200)),
         "float.wav: Microsoft IEEE FLOAT samples are not supported (PCM of 8, 16, 24 or 32 bits, A-law and u-law are)", 1},
        {"slow.wav", wavBytes(slow, std::vector<short>(200)), "sample rate 22050", 1},
        {"six.wav", wavBytes(six, std::vector<short>(600)), "6 channels", 1},
        {"nodata.wav", no_data_bytes, "no data chunk", 1},
    };
    for (const Case &c : cases) {
        std::string wav = dir_ + "/" + c.name;
        // The name decides, not the bytes: missing.wav and empty.wav both have empty contents, but
        // only the latter is created, and their messages differ.
        if (c.name != "missing.wav") gutest::writeFile(wav, c.bytes);
        auto r = encode({wav, mp3});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(GuhostEncode, OutputThatCannotBeWrittenFails)
{
    WavSpec spec;
    std::string wav = dir_ + "/in.wav";
    gutest::writeFile(wav, wavBytes(spec, tones(spec.frames, 2, 44100)));
    // The parent directory does not exist, so the failure comes when the output is created.
    auto r = encode({wav, dir_ + "/no/such/dir/out.mp3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;

    // /dev/full opens normally and fails each write for lack of space, so this reaches the error
    // path after the output is open, with another message.
    r = encode({wav, "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("frames were lost"), std::string::npos) << r.err;
}

// Creating the output truncates it: were it the input, the samples would
// be gone before they are read.
TEST_F(GuhostEncode, OutputThatIsTheInputIsRefusedUntouched)
{
    WavSpec spec;
    std::string wav = dir_ + "/in.wav";
    std::string bytes = wavBytes(spec, tones(spec.frames, 2, 44100));
    gutest::writeFile(wav, bytes);
    std::string link = dir_ + "/link.mp3";
    // symlink() fails if the name already exists, so a link left by an earlier run has to go
    // first.
    unlink(link.c_str());
    // A relative target is resolved from the directory of the link, so this leads to the in.wav
    // beside it.
    ASSERT_EQ(symlink("in.wav", link.c_str()), 0);
    // Three ways to name one file: the same path, a path spelled differently, and a link.
    // Comparing the path strings would catch only the first.
    for (const std::string &out : {wav, dir_ + "/./in.wav", link}) {
        // Written afresh for each name, so that damage done in one round cannot affect the next.
        gutest::writeFile(wav, bytes);
        auto r = encode({wav, out});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("same file"), std::string::npos) << r.err;
        EXPECT_TRUE(gutest::readFile(wav) == bytes) << out;
    }
}

// The same file reached another way: standard input, standard output as
// the shell opened it (read and write, appending), a link, /dev/stdout.
// Each is refused in one line before anything is written, the file left
// byte for byte; one the shell emptied for standard output is named so.
// What is no regular file (/dev/null) and other files still take the
// samples.
TEST_F(GuhostEncode, SameFileThroughTheShellIsRefusedUntouched)
{
    if (!gutest::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
    WavSpec spec;
    const std::string wav = dir_ + "/in.wav", unsized = dir_ + "/g.wav", other = dir_ + "/other.mp3";
    const std::string bytes = wavBytes(spec, tones(spec.frames, 2, 44100));
    gutest::writeFile(wav, bytes);
    // A WAV file whose sizes say "unknown", as ffmpeg writes one to a pipe.
    auto made = runCommand({"/bin/sh", "-c", "ffmpeg -v error -i " + wav + " -f wav - > " + unsized});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string unsized_bytes = gutest::readFile(unsized);
    const std::string link = dir_ + "/link.wav";
    ASSERT_EQ(symlink("in.wav", link.c_str()), 0);
    const std::string guhost = std::string(GU_GUHOST_PATH) + " encode ";
    // The messages are compared whole, newline included, which also proves that nothing else was
    // printed.
    const std::string destroy = ": writing it would destroy the input\n";
    ASSERT_EQ(encode({wav, other}).status, 0);
    // The reference for the cases that succeed: the same samples must give the same MP3 whichever
    // way input and output are opened.
    const std::string want = gutest::readFile(other);
    struct Case {
        std::string script;
        std::string err;  // empty: the encode succeeds
    };
    // The redirections differ in what they do before guhost starts: "1<>" and ">>" leave the
    // contents alone, while ">" empties the file. That is why the row with ">" onto the input
    // expects its own message.
    const Case cases[] = {
        {guhost + "- " + wav + " < " + wav, "guhost: " + wav + " is the same file as standard input" + destroy},
        {guhost + wav + " - 1<> " + wav, "guhost: standard output is the same file as " + wav + destroy},
        {guhost + unsized + " - >> " + unsized, "guhost: standard output is the same file as " + unsized + destroy},
        {guhost + "- - < " + wav + " >> " + wav, "guhost: standard output is the same file as standard input" + destroy},
        {guhost + link + " /dev/stdout 1<> " + wav, "guhost: /dev/stdout is the same file as " + link + destroy},
        {guhost + wav + " - > " + wav,
         "guhost: standard output is the same file as " + wav +
             ", which is empty: presumably the shell's redirection emptied it before guhost started\n"},
        {guhost + wav + " - > /dev/null", ""},
        {guhost + "- - < " + wav + " > " + other, ""},
        {guhost + "/dev/stdin " + other + " < " + wav, ""},
        {"cat " + wav + " | " + guhost + "- - | cat > " + other, ""},
    };
    for (const Case &c : cases) {
        gutest::writeFile(wav, bytes);
        gutest::writeFile(unsized, unsized_bytes);
        // Without this, an MP3 left by an earlier case could pass for the output of this one.
        unlink(other.c_str());
        // pipefail makes a failing guhost in the middle of a pipeline set the status; otherwise
        // the last cat would decide it. The option is the reason for bash here.
        auto r = runCommand({"/bin/bash", "-o", "pipefail", "-c", c.script});
        EXPECT_EQ(r.err, c.err) << c.script;
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.script;
        // The spaces in the pattern matter: " > " followed by the input path matches neither "1<>"
        // nor ">>", so it picks out only the case where the shell itself truncates the input.
        bool emptied = c.script.find(" > " + wav) != std::string::npos;
        EXPECT_TRUE(gutest::readFile(wav) == (emptied ? "" : bytes)) << c.script;
        EXPECT_TRUE(gutest::readFile(unsized) == unsized_bytes) << c.script;
        // The /dev/null case also succeeds but leaves no file to compare, hence the look at the
        // script text.
        if (c.err.empty() && c.script.find(other) != std::string::npos) {
            EXPECT_TRUE(gutest::readFile(other) == want) << c.script;
        }
    }
}

TEST_F(GuhostEncode, UsageErrors)
{
    WavSpec spec;
    spec.frames = 2000;
    std::string wav = dir_ + "/in.wav", mp3 = dir_ + "/out.mp3";
    gutest::writeFile(wav, wavBytes(spec, tones(spec.frames, 2, 44100)));
    // Too few or too many operands, an option without its value, a bit rate that Layer III does
    // not have (100), one that is no number, and an unknown option. The input file is valid, so
    // only the arguments can be at fault.
    const std::vector<std::vector<std::string>> usage = {
        {},           {wav},        {wav, mp3, "x"}, {"--br"},          {"--br", "100", wav, mp3},
        {"--br", "abc", wav, mp3},  {"--bogus", wav, mp3},
    };
    for (const auto &args : usage) {
        auto r = encode(args);
        // Usage errors have status 2 and two lines on standard error, unlike the status 1 and
        // single line of failures with a file.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(lineCount(r.err), 2u) << r.err;
    }
}

// Standard error is a terminal only under script(1); the progress line
// shows there for a long file and never for a short one.
TEST_F(GuhostEncode, ProgressLineOnlyOnATerminalForLongFiles)
{
    if (!gutest::haveProgram("script")) GTEST_SKIP() << "script is missing";
    WavSpec longer;
    longer.rate = 32000;
    longer.channels = 1;
    // 256000 sample frames at 32000 Hz are the 8.0 s that the progress line must show; the short
    // file lasts one second.
    longer.frames = 8 * 32000;
    WavSpec shorter;
    shorter.frames = 44100;
    std::string long_wav = dir_ + "/long.wav", short_wav = dir_ + "/short.wav";
    gutest::writeFile(long_wav, wavBytes(longer, tones(longer.frames, 1, 32000)));
    gutest::writeFile(short_wav, wavBytes(shorter, tones(shorter.frames, 2, 44100)));
    std::string guhost = GU_GUHOST_PATH;
    auto onTerminal = [&](const std::string &wav) {
        // With -e, script returns the status of the command it ran, so the status checks below are
        // about guhost. Its terminal carries both output streams, so the progress line arrives in
        // r.out and not in r.err. The typescript goes to /dev/null.
        return runCommand({"script", "-qec", guhost + " encode '" + wav + "' '" + dir_ + "/out.mp3'",
                           "/dev/null"});
    };
    auto r = onTerminal(long_wav);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("encoding: 8.0 of 8.0 s (100%)"), std::string::npos) << r.out;
    r = onTerminal(short_wav);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("encoding:"), std::string::npos) << r.out;
    // The same long file again, so the missing progress line can only be due to standard error not
    // being a terminal.
    r = encode({long_wav, dir_ + "/out.mp3"});  // standard error is a pipe
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// The whole road through guhost: encode, info and decode of the result.
TEST_F(GuhostEncode, EncodedFileIsDescribedAndDecodedByDecplug)
{
    WavSpec spec;
    spec.channels = 1;
    spec.rate = 48000;
    spec.frames = 48000;
    std::vector<short> in = tones(spec.frames, 1, 48000);
    std::string wav = dir_ + "/in.wav", mp3 = dir_ + "/out.mp3", back = dir_ + "/back.wav";
    gutest::writeFile(wav, wavBytes(spec, in));
    auto r = encode({"--br", "160", wav, mp3});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes = gutest::readFile(mp3);
    size_t nframes = gutest::walkMp3Frames(bytes.substr(0, bytes.size() - 128)).frames.size();
    // Keeps the (nframes - 1) below from wrapping around and makes sure there is audio left to
    // compare.
    ASSERT_GT(nframes, 2u);

    auto info = runCommand({GU_GUHOST_PATH, "info", mp3});
    ASSERT_EQ(info.status, 0) << info.err;
    // The length is expected to be one MPEG frame short of what the walk counts: 43 frames, for
    // example, would give 42 * 1152 = 48384. The newline at the end of each expected line stops
    // "channels: 1" from matching a longer number.
    for (const std::string &line :
         {std::string("file_type: mpg1l3\n"), std::string("best_suffix: .mp3\n"),
          std::string("sample_rate: 48000\n"), std::string("channels: 1\n"),
          std::string("bits: 16\n"),
          "total_length: " + std::to_string((nframes - 1) * 1152) + "\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;

    auto dec = runCommand({GU_GUHOST_PATH, "decode", mp3, back});
    ASSERT_EQ(dec.status, 0) << dec.err;
    Probe p = ffprobe(back);
    EXPECT_EQ(p.codec, "pcm_s16le");
    EXPECT_EQ(p.rate, "48000");
    EXPECT_EQ(p.channels, "1");
    gutest::Decoded d = gutest::decodeWithFfmpeg(back);
    ASSERT_TRUE(d.ok) << d.errors;
    // Mono, so samples and sample frames are the same number here, and it must agree with the
    // total_length that info printed.
    EXPECT_EQ(d.samples.size(), (nframes - 1) * 1152);
    // The decoded file lacks the first frame's worth of samples, so the original is compared from
    // sample 1152 on.
    std::vector<short> in_from_frame1(in.begin() + 1152, in.end());
    long lag = 0;
    EXPECT_GT(gutest::alignedCorrelation(in_from_frame1, d.samples, 1, 0, 3000, &lag), 0.95);
}

TEST_F(GuhostEncode, DebugLevelShowsTheStream)
{
    WavSpec spec;
    spec.frames = 10000;
    std::string wav = dir_ + "/in.wav", mp3 = dir_ + "/out.mp3";
    gutest::writeFile(wav, wavBytes(spec, tones(spec.frames, 2, 44100)));
    // The debug option stands before the subcommand, so the encode() helper, which puts "encode"
    // right after the program, cannot be used.
    auto r = runCommand({GU_GUHOST_PATH, "--debug", "1", "encode", wav, mp3});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("bit_rate = 128000, copyright = 0, original = 1\n"), std::string::npos)
        << r.err;
    // Only the start of the line is checked, which leaves the offset itself free to change.
    EXPECT_NE(r.err.find("last frame: pinstance->r_offset = "), std::string::npos);
}

}  // namespace
