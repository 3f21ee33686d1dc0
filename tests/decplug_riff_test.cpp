// MPEG audio inside RIFF/WAV files: chunks of odd size with their pad
// bytes before the data, and chunks after it that hold frame-like bytes,
// which the stream must not take for audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guTestSupport.h"
#include "riffBytes.h"

namespace {

using gutest::chunk;
using gutest::le16;
using gutest::le32;
using gutest::sizedChunk;

class DecplugRiff : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gutest::haveProgram("lame") || !gutest::haveProgram("sox")) GTEST_SKIP() << "needs lame and sox";
        dir_ = gutest::scratchDir(std::string("decplug_riff_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string wav = dir_ + "/tone.wav";
        mp3_ = dir_ + "/plain.mp3";
        ASSERT_EQ(gutest::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1.3",
                                      "sine", "440", "sine", "660"}).status, 0);
        ASSERT_EQ(gutest::runCommand({"lame", "--quiet", "-b", "128", wav, mp3_}).status, 0);
    }
    gutest::CommandResult guhost(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {GU_GUHOST_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return gutest::runCommand(argv);
    }
    // The MP3 in a RIFF file: tag 0x55, odd chunks before and between,
    // and after the data a chunk holding the MP3's own first frames.
    std::string riff(unsigned long data_size_delta)
    {
        std::string mp3 = gutest::readFile(mp3_);
        std::string fmt = le16(0x55) + le16(2) + le32(44100) + le32(16000) + le16(1) + le16(0) + le16(12) +
                          std::string(12, '\0');
        std::string body = "WAVE" + chunk("odd ", "abc") + chunk("fmt ", fmt) + chunk("LIST", "INFOx") +
                           sizedChunk("data", mp3, mp3.size() + data_size_delta) + chunk("id3 ", mp3.substr(0, 6000));
        return "RIFF" + le32(body.size()) + body;
    }
    std::string dir_, mp3_;
};

TEST_F(DecplugRiff, TheStreamEndsWithItsDataChunk)
{
    std::string path = dir_ + "/in.wav";
    gutest::writeFile(path, riff(0));
    gutest::CommandResult plain = guhost({"info", mp3_});
    gutest::CommandResult wrapped = guhost({"info", path});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(wrapped.status, 0) << wrapped.err;
    auto length = [](const std::string &out) { return out.substr(out.find("total_length:")); };
    EXPECT_EQ(length(wrapped.out), length(plain.out));
    ASSERT_EQ(guhost({"decode", mp3_, dir_ + "/plain.wav"}).status, 0);
    gutest::CommandResult r = guhost({"decode", path, dir_ + "/wrapped.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(gutest::readFile(dir_ + "/plain.wav") == gutest::readFile(dir_ + "/wrapped.wav"));
}

// Frames past the data chunk's size are not the stream's, as ffmpeg
// reads such files too.
TEST_F(DecplugRiff, FramesPastTheDataSizeAreNotTheStreams)
{
    const std::string mp3 = gutest::readFile(mp3_);
    const unsigned long short_size = mp3.size() - 5001;
    std::string cut = dir_ + "/cut.mp3";
    gutest::writeFile(cut, mp3.substr(0, short_size));
    std::string path = dir_ + "/in.wav";
    gutest::writeFile(path, riff(-5001));
    gutest::CommandResult want = guhost({"info", cut});
    gutest::CommandResult got = guhost({"info", path});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out.substr(got.out.find("total_length:")), want.out.substr(want.out.find("total_length:")));
    ASSERT_EQ(guhost({"decode", cut, dir_ + "/want.wav"}).status, 0);
    ASSERT_EQ(guhost({"decode", path, dir_ + "/got.wav"}).status, 0);
    EXPECT_TRUE(gutest::readFile(dir_ + "/want.wav") == gutest::readFile(dir_ + "/got.wav"));
}

// A size beyond the file (a writer that streamed) is no end: the stream
// runs on to the end of the file, and none of the data is lost.
TEST_F(DecplugRiff, ADataSizeBeyondTheFileReadsOn)
{
    const std::string mp3 = gutest::readFile(mp3_);
    std::string path = dir_ + "/in.wav";
    gutest::writeFile(path, riff((long)(0xFFFFFFFFUL - mp3.size())));
    auto total = [](const gutest::CommandResult &r) {
        size_t at = r.out.find("total_length: ");
        return at == std::string::npos ? -1L : atol(r.out.c_str() + at + 14);
    };
    gutest::CommandResult plain = guhost({"info", mp3_});
    gutest::CommandResult wrapped = guhost({"info", path});
    ASSERT_EQ(wrapped.status, 0) << wrapped.err;
    EXPECT_GE(total(wrapped), total(plain));
}

}  // namespace
