// guhost encode of every WAV sample format it takes: the MP3 of each
// equals, byte for byte, the MP3 of sox's 16-bit conversion of the same
// file, in the plain and in the extensible header.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "guTestSupport.h"
#include "riffBytes.h"
#include "guWave_Wav.h"

namespace {

using gutest::le16;
using gutest::le32;

// The format and the sample bytes of a WAV file, as the library reads it.
struct Parsed {
    guWavHeader header;
    std::string data;
};

bool parse(const std::string &path, Parsed *p)
{
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) return false;
    long offset = guParseWavHeader(&p->header, fp);
    fclose(fp);
    if (offset <= 0) return false;
    p->data = gutest::readFile(path).substr((size_t)offset, p->header.data_size);
    return true;
}

// The same samples behind a plain 16-byte or an extensible 40-byte
// "fmt " chunk (its sub-format GUID the standard one for the tag).
std::string rebuild(const Parsed &p, bool extensible)
{
    const guWavHeader &h = p.header;
    std::string fmt = le16(extensible ? 0xFFFE : h.wFormatTag) + le16(h.nChannels) + le32(h.nSamplesPerSec) +
                      le32(h.nAvgBytesPerSec) + le16(h.nBlockAlign) + le16(h.wBitsPerSample);
    if (extensible) {
        fmt += le16(22) + le16(h.wBitsPerSample) + le32(h.nChannels == 1 ? 4 : 3);
        fmt += le16(h.wFormatTag) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE" + std::string("fmt ") + le32(fmt.size()) + fmt + "data" + le32(p.data.size()) + p.data;
    if (p.data.size() & 1) body.push_back('\0');
    return "RIFF" + le32(body.size()) + body;
}

class GuhostEncodeFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"sox"})
            if (!gutest::haveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        dir_ = gutest::scratchDir(std::string("guhost_encode_formats_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    gutest::CommandResult run(const std::vector<std::string> &argv)
    {
        gutest::CommandResult r = gutest::runCommand(argv);
        EXPECT_EQ(r.status, 0) << argv.back() << ": " << r.err;
        return r;
    }
    std::string encoded(const std::string &wav)
    {
        std::string mp3 = wav + ".mp3";
        run({GU_GUHOST_PATH, "encode", wav, mp3});
        return gutest::readFile(mp3);
    }
    std::string dir_;
};

TEST_F(GuhostEncodeFormats, EachEqualsTheMp3OfSoxsSixteenBits)
{
    // Tones and noise, so the low bits of the wide formats vary.
    const std::string source = dir_ + "/source.wav";
    run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e", "signed", source, "synth", "0.7", "sine",
         "440", "whitenoise", "vol", "0.9"});
    struct Format {
        const char *name;
        std::vector<std::string> args;
    };
    const Format formats[] = {
        {"u8", {"-e", "unsigned", "-b", "8"}}, {"alaw", {"-e", "a-law"}},         {"ulaw", {"-e", "u-law"}},
        {"s24", {"-e", "signed", "-b", "24"}}, {"s32", {"-e", "signed", "-b", "32"}},
        {"s24-mono", {"-e", "signed", "-b", "24", "-c", "1"}},
    };
    for (const Format &f : formats) {
        SCOPED_TRACE(f.name);
        std::string made = dir_ + "/" + f.name + "-sox.wav";
        std::vector<std::string> argv = {"sox", "-D", source};
        argv.insert(argv.end(), f.args.begin(), f.args.end());
        argv.push_back(made);
        run(argv);
        std::string sixteen = dir_ + "/" + f.name + "-16.wav";
        run({"sox", "-D", made, "-e", "signed", "-b", "16", sixteen});
        const std::string want = encoded(sixteen);
        ASSERT_GT(want.size(), 1000u);
        Parsed p;
        ASSERT_TRUE(parse(made, &p));
        for (bool extensible : {false, true}) {
            std::string path = dir_ + "/" + f.name + (extensible ? "-ext.wav" : "-plain.wav");
            gutest::writeFile(path, rebuild(p, extensible));
            EXPECT_TRUE(encoded(path) == want) << path << " differs from the MP3 of " << sixteen;
        }
    }
}

// Values at and past the ends of the 16-bit range: rounded half up and
// clipped, as sox does.
TEST_F(GuhostEncodeFormats, WideValuesAtTheEdges)
{
    Parsed p;
    memset(&p.header, 0, sizeof(p.header));
    p.header.wFormatTag = 1;
    p.header.nChannels = 1;
    p.header.nSamplesPerSec = 32000;
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        p.header.wBitsPerSample = (unsigned short)bits;
        p.header.nBlockAlign = (unsigned short)(bits / 8);
        p.header.nAvgBytesPerSec = 32000UL * (unsigned long)(bits / 8);
        const long top = bits == 24 ? 0x7FFFFF : 0x7FFFFFFF;
        const long step = bits == 24 ? 256 : 65536;
        const long edges[] = {top, top - step / 2, top - step / 2 - 1, -top - 1, -top, step / 2, step / 2 - 1,
                              -step / 2, -step / 2 - 1, 0, 1, -1};
        p.data.clear();
        for (int i = 0; i < 32000; i++) {
            long v = edges[i % 12] + (i % 24 < 12 ? 0 : (i & 7) - 3);
            if (v > top) v = top;
            if (v < -top - 1) v = -top - 1;
            for (int b = 0; b < bits / 8; b++) p.data.push_back((char)((unsigned long)v >> (8 * b)));
        }
        std::string path = dir_ + "/edges" + std::to_string(bits) + ".wav";
        gutest::writeFile(path, rebuild(p, false));
        std::string sixteen = path + ".16.wav";
        run({"sox", "-D", path, "-b", "16", sixteen});
        EXPECT_TRUE(encoded(path) == encoded(sixteen));
    }
}

}  // namespace
