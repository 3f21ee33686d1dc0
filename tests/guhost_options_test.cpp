// guhost options and the encode switches set through the option container:
// the rows in the host's language, and CRC, copyright and copy in every
// frame of the file, as ffmpeg and the frame walk read them.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guTestSupport.h"
#include "mp3Check.h"

namespace {

using gutest::runCommand;

// Checks how guhost lists a plug-in's options and how its encode switches end up in the MP3. The
// listing is compared with whole expected texts, first with --lang and then with the language
// taken from locale variables, which guhostIn sets for the child process alone. The switches are
// followed through real encodes of a WAV made by wavBytes, where each frame header must carry
// them. Last, replacement plug-ins that lack some or all option rows are linked into a plug-in
// folder, and encode must refuse the switch before it creates an output.
const char kEnglish[] =
    "language: en_US.UTF-8\n"
    "options: 4\n"
    "option[0]: -br | bit_rate | Bit Rate | bit rate | long | 128 | 56|64|80|96|112|@128|160|192|224|256|320\n"
    "option[1]: -crc | crc | CRC Checksum | include checksum data | boolean | 0 | 0\n"
    "option[2]: -copyright | copyright | Copyrighted | set copyright flag | boolean | 0 | 0\n"
    "option[3]: -copy | copy | Not Original | clear original flag | boolean | 0 | 0\n";

// Without the language line, because the tests put different locale names before these same rows.
// Only the label and the description differ from the English rows; switches, keys, types and
// defaults stay the same in every language.
const char kJapaneseRows[] =
    "options: 4\n"
    "option[0]: -br | bit_rate | ビットレート | ビットレート | long | 128 | 56|64|80|96|112|@128|160|192|224|256|320\n"
    "option[1]: -crc | crc | チェックサム | チェックサムを含める | boolean | 0 | 0\n"
    "option[2]: -copyright | copyright | コピーライト | コピーライトあり | boolean | 0 | 0\n"
    "option[3]: -copy | copy | オリジナルでない | オリジナルでない | boolean | 0 | 0\n";

gutest::CommandResult guhost(std::vector<std::string> args)
{
    args.insert(args.begin(), GU_GUHOST_PATH);
    return runCommand(args);
}

// Runs guhost with the locale variables set as given (NULL: unset).
gutest::CommandResult guhostIn(const char *lc_all, const char *lc_messages, const char *lang,
                               std::vector<std::string> args)
{
    // All three variables are removed first, so the locale of whoever runs the tests cannot leak
    // in.
    std::vector<std::string> env = {"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANG"};
    // NULL leaves the variable unset, while an empty string sets it to nothing; the cases below
    // use both.
    if (lc_all) env.push_back(std::string("LC_ALL=") + lc_all);
    if (lc_messages) env.push_back(std::string("LC_MESSAGES=") + lc_messages);
    if (lang) env.push_back(std::string("LANG=") + lang);
    // env takes the first word that is not an assignment as the program, so this has to follow the
    // variables.
    env.push_back(GU_GUHOST_PATH);
    env.insert(env.end(), args.begin(), args.end());
    return runCommand(env);
}

TEST(GuhostOptions, RowsInTheAskedLanguage)
{
    auto en = guhost({"options", "--lang", "en", "encplug.so"});
    EXPECT_EQ(en.status, 0) << en.err;
    EXPECT_EQ(en.out, kEnglish);
    EXPECT_EQ(en.err, "");
    auto ja = guhost({"options", "--lang", "ja", "encplug.so"});
    EXPECT_EQ(ja.status, 0) << ja.err;
    EXPECT_EQ(ja.out, std::string("language: ja_JP.UTF-8\n") + kJapaneseRows);
    // Any other name goes to the plug-in as it is.
    auto utf8 = guhost({"options", "--lang=ja_JP.utf8", "encplug.so"});
    EXPECT_EQ(utf8.out, std::string("language: ja_JP.utf8\n") + kJapaneseRows);
    auto euc = guhost({"options", "--lang", "ja_JP.eucJP", "encplug.so"});
    // A Japanese locale in another encoding gets the English texts, not UTF-8 rows under the wrong
    // name.
    EXPECT_NE(euc.out.find("| Bit Rate |"), std::string::npos) << euc.out;

    auto dec = guhost({"options", "--lang", "en", "decplug.so"});
    EXPECT_EQ(dec.status, 0) << dec.err;
    // A plug-in without options is no error: the count is 0 and the status 0.
    EXPECT_EQ(dec.out, "language: en_US.UTF-8\noptions: 0\n");
}

TEST(GuhostOptions, HostLocaleWithoutLang)
{
    // LC_ALL goes before LC_MESSAGES, and that before LANG. The third case shows that empty
    // variables count as unset, and the last that C is the name when none is set.
    struct Case {
        const char *lc_all, *lc_messages, *lang;
        const char *language;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "C", "C", "ja_JP.UTF-8"},
        {nullptr, "ja_JP.utf8", "C", "ja_JP.utf8"},
        {"", "", "ja_JP.UTF-8", "ja_JP.UTF-8"},
        {nullptr, nullptr, nullptr, "C"},
    };
    for (const Case &c : cases) {
        auto r = guhostIn(c.lc_all, c.lc_messages, c.lang, {"options", "encplug.so"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("language: ") + c.language);
        bool japanese = std::string(c.language) != "C";
        // Checked in both directions: the Japanese label must be there for the ja_JP names and
        // must be absent for C.
        EXPECT_EQ(r.out.find("ビットレート") != std::string::npos, japanese) << r.out;
    }
}

TEST(GuhostOptions, Failures)
{
    std::string dir = gutest::scratchDir("guhost_options_failures");
    gutest::writeFile(dir + "/text.so", "not a plug-in\n");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"options", dir + "/text.so"}, {"options", dir + "/missing.so"}}) {
        auto r = guhost(args);
        // A file that is no plug-in and one that is missing end alike: status 2 and nothing on
        // standard output.
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "");
    }
    // --lang stands last, so its value is missing, and the message has to name the switch.
    auto r = guhost({"options", "encplug.so", "--lang"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--lang"), std::string::npos) << r.err;
    r = guhost({"options"});
    EXPECT_EQ(r.status, 2);
}

// Writes the least significant byte first, as WAV fields need: 176400 is 0x2B110 and becomes 10 B1
// 02 00.
void putLe(std::string *out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out->push_back((char)((v >> (8 * i)) & 0xff));
}

// A 16-bit PCM file at 44100 with a 440 Hz tone, 110 Hz higher for each further channel. The
// format is fixed because these tests vary the switches, not the input.
std::string wavBytes(long frames, int channels)
{
    std::string data;
    for (long i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            putLe(&data, (uint16_t)(short)lround(9000.0 * sin(2 * M_PI * (440.0 + 110 * c) * i / 44100.0)), 2);
    std::string out = "RIFF";
    // 36 is what follows this field before the samples: 4 bytes of WAVE, 24 of format chunk and 8
    // of data chunk header. Stereo input of 66150 frames gives 264600 + 36 = 264636.
    putLe(&out, (uint32_t)(36 + data.size()), 4);
    out += "WAVEfmt ";
    putLe(&out, 16, 4);
    putLe(&out, 1, 2);
    putLe(&out, (uint32_t)channels, 2);
    putLe(&out, 44100, 4);
    // Bytes per second, at 2 bytes per value: 88200 for mono and 176400 for stereo.
    putLe(&out, 44100u * 2 * (uint32_t)channels, 4);
    putLe(&out, 2u * (uint32_t)channels, 2);
    putLe(&out, 16, 2);
    out += "data";
    putLe(&out, (uint32_t)data.size(), 4);
    return out + data;
}

TEST(GuhostOptions, EncodeSwitchesReachEveryFrame)
{
    std::string dir = gutest::scratchDir("guhost_options_switches");
    const long frames = 3 * 44100 / 2;
    struct Case {
        std::vector<std::string> switches;
        int br;
        // original is the reverse of --copy: the bit is set by default and the switch clears it.
        bool crc, copyright, original;
    };
    const Case cases[] = {
        {{}, 128, false, false, true},
        {{"--crc"}, 128, true, false, true},
        {{"--copyright"}, 128, false, true, true},
        {{"--copy"}, 128, false, false, false},
        {{"--br", "192", "--crc", "--copyright", "--copy"}, 192, true, true, false},
        {{"--copy", "--br=64", "--crc"}, 64, true, false, false},
    };
    // A frame's CRC also covers its side information, 17 bytes in mono and 32 in stereo, so the
    // two layouts check different spans.
    for (int channels : {1, 2}) {
        std::string wav = dir + "/in" + std::to_string(channels) + ".wav";
        gutest::writeFile(wav, wavBytes(frames, channels));
        for (const Case &c : cases) {
            std::string what = std::to_string(channels) + " channels:";
            for (const std::string &s : c.switches) what += " " + s;
            SCOPED_TRACE(what);
            std::string mp3 = dir + "/out.mp3";
            std::vector<std::string> args = {"encode"};
            args.insert(args.end(), c.switches.begin(), c.switches.end());
            args.push_back(wav);
            args.push_back(mp3);
            auto r = guhost(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            std::string bytes = gutest::readFile(mp3);
            ASSERT_GT(bytes.size(), 128u);
            gutest::Mp3Walk walk = gutest::walkMp3Frames(bytes.substr(0, bytes.size() - 128));
            ASSERT_TRUE(walk.whole) << walk.fault;
            // Every header is looked at, as a switch applied only to the first frame would still
            // look right to a reader of the file's start.
            for (const gutest::Mp3Frame &f : walk.frames) {
                EXPECT_EQ(f.bit_rate, c.br);
                EXPECT_EQ(f.crc, c.crc);
                EXPECT_EQ(f.copyright, c.copyright);
                EXPECT_EQ(f.original, c.original);
            }
            gutest::Decoded d = gutest::decodeWithFfmpeg(mp3);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.errors, "");  // with -err_detect crccheck
            long out_frames = (long)d.samples.size() / channels;
            EXPECT_GE(out_frames, frames);
            // Room for the codec's delay and the filling up to whole frames: at most 3409 over the
            // 66150 that went in.
            EXPECT_LE(out_frames, frames + 2 * 1152 + 1105);
        }
    }
}

// A plug-in without options, or without the row of a switch, cannot take
// the switch: one line, status 1, no output; without switches it encodes.
TEST(GuhostOptions, PluginsWithoutTheOptionsRefuseTheSwitches)
{
    std::string dir = gutest::scratchDir("guhost_options_shims");
    std::string wav = dir + "/in.wav", mp3 = dir + "/out.mp3";
    gutest::writeFile(wav, wavBytes(20000, 2));
    struct Case {
        const char *shim;
        const char *says;
    };
    const Case cases[] = {
        {GU_ENCPLUG_NO_OPTIONS_PATH, "offers no options"},
        {GU_ENCPLUG_NO_SWITCH_ROWS_PATH, "has no option -crc"},
    };
    for (const Case &c : cases) {
        // The first letter of the expected message tells the two cases apart: "offers" gets the
        // folder none and "has" gets rows. A new case needs a message that keeps this split, here
        // and in the option count below.
        std::string plugins = dir + "/" + (c.says[0] == 'o' ? "none" : "rows");
        // The result is not checked, since the folder may exist from an earlier run; the old link
        // is then removed because symlink does not replace one.
        mkdir(plugins.c_str(), 0755);
        unlink((plugins + "/encplug.so").c_str());
        ASSERT_EQ(symlink(c.shim, (plugins + "/encplug.so").c_str()), 0);
        // Has to go before each refused run: the plain encode at the end of a round leaves this
        // file behind, and the check for no output would then find it.
        unlink(mp3.c_str());
        auto r = guhost({"--plugin-dir", plugins, "encode", "--crc", wav, mp3});
        EXPECT_EQ(r.status, 1) << c.shim;
        // The first newline must be the last character. An empty text passes as well, since npos
        // equals 0 - 1, and the search for the message on the next line rules that out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The switch must be refused before the output is created, so a refusal leaves no empty
        // file.
        EXPECT_NE(access(mp3.c_str(), F_OK), 0);
        // The same plug-in encodes without the switch, which shows that the refusal came from the
        // missing row alone.
        r = guhost({"--plugin-dir", plugins, "encode", wav, mp3});
        EXPECT_EQ(r.status, 0) << r.err;
        auto o = guhost({"options", "--lang", "en", plugins + "/encplug.so"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.out.find(c.says[0] == 'o' ? "options: 0\n" : "options: 1\n"), std::string::npos) << o.out;
    }
    // The name is handed to the plug-in as it stands, and this one gives no options for it. That
    // is status 1, unlike the 2 for a file that cannot be loaded.
    auto refused = guhost({"options", "--lang", "refuse", GU_ENCPLUG_NO_SWITCH_ROWS_PATH});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
    EXPECT_NE(refused.err.find("gave no options"), std::string::npos) << refused.err;
}

}  // namespace
