// Helpers of the input plug-in's stream tests: loading decplug.so as a
// host does, fixtures made by independent encoders, Layer I frames, tag
// and container wrappers, and the reference decoder.
#include "decstreamSupport.h"

#include <dlfcn.h>
#include <string.h>

#include "guTestSupport.h"
#include "mpegFixtures.h"
#include "riffBytes.h"

namespace decstream {

// Each step runs only if the one before it gave a result, and the record's init is optional.
// RTLD_LOCAL keeps one plug-in's symbols from satisfying another's, which matters because they
// export the same entry points.
InputPlugin::InputPlugin(const std::string &path)
{
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return;
    auto get_rec = reinterpret_cast<guGetPluginRecFunc>(dlsym(handle_, "guGetPluginRec"));
    if (get_rec != nullptr) rec_ = get_rec();
    if (rec_ != nullptr && rec_->init != nullptr) rec_->init();
}

InputPlugin::~InputPlugin()
{
    if (rec_ != nullptr && rec_->free != nullptr) rec_->free();
    // Not unloaded: the decoding engine keeps process-wide state that lives
    // until the process ends, as in a host that keeps its plug-ins loaded.
}

void *InputPlugin::symbol(const char *name) const
{
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

// The decode option is set before open so that it is in place when the file is first read. When
// open fails the instance still exists and the format fields are not asked for, so the caller
// needs closeStream in that case too.
Stream openStream(const InputPlugin &plugin, const std::string &path, const void *decode_option)
{
    Stream s;
    s.rec = &plugin.rec();
    s.inst = s.rec->init_instance();
    if (s.inst == nullptr) return s;
    if (decode_option != nullptr)
        s.rec->set_other_info(s.inst, "mpeg_decode_option", const_cast<void *>(decode_option));
    s.open_result = s.rec->open(s.inst, path.c_str());
    if (s.open_result == 1) {
        s.rec->get_channel(s.inst, &s.channels);
        s.rec->get_sample_bit(s.inst, &s.bits);
        s.rec->get_sample_rate(s.inst, &s.rate);
        s.total_length = s.rec->get_total_length(s.inst);
    }
    return s;
}

void closeStream(Stream *s)
{
    if (s->inst == nullptr) return;
    s->rec->close(s->inst);
    s->rec->free_instance(s->inst);
    // Cleared so that a second call does nothing.
    s->inst = nullptr;
}

// Counts 16-bit samples, not bytes. End of stream and a read error both stop the loop, and
// max_calls keeps a plug-in that never reports the end from hanging the test.
std::vector<int16_t> readAll(Stream *s, long chunk, long max_calls)
{
    std::vector<int16_t> out;
    std::vector<int16_t> buf((size_t)chunk);
    for (long calls = 0; calls < max_calls; calls++) {
        long got = s->rec->read(s->inst, buf.data(), chunk);
        if (got <= 0) break;
        if (got > chunk) break;  // never: the test then fails on the count
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    return out;
}

// One missing program is enough for false: sox makes the signals, lame and twolame encode them,
// and mpg123 is the reference decoder.
bool haveTools()
{
    for (const char *tool : {"sox", "lame", "twolame", "mpg123"})
        if (!gutest::haveProgram(tool)) return false;
    return true;
}

std::string makeSignal(const std::string &dir, const std::string &name, long rate, int channels,
                       double seconds)
{
    std::string path = dir + "/" + name + ".wav";
    std::vector<std::string> cmd = {"sox", "-R", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                    "-b", "16", path, "synth", std::to_string(seconds), "sine", "330"};
    // sox gives each synth type to a channel in turn, so a stereo signal has the 330 Hz sine on
    // the left and noise on the right, while a mono one has just the sine. The effects after it
    // run in order; pad puts 0.1 s of silence in front, so 1.5 seconds asked for become 1.6.
    if (channels == 2) cmd.push_back("pinknoise");
    // -R: the same noise every run, so a result never depends on the draw.
    // Quiet at first: a variable-bit-rate encoder then starts with small
    // frames, and later frames are larger than the first.
    for (const char *rest : {"tremolo", "3", "60", "gain", "-8", "fade", "q", "0.3", "pad", "0.1", "0"})
        cmd.push_back(rest);
    gutest::runCommand(cmd);
    return path;
}

// Returns the output path so that a fixture row can encode its file and name it in one expression.
std::string lameEncode(const std::string &wav, const std::string &out, const std::vector<std::string> &args)
{
    std::vector<std::string> cmd = {"lame", "--quiet"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    cmd.push_back(wav);
    cmd.push_back(out);
    gutest::runCommand(cmd);
    return out;
}

std::string twolameEncode(const std::string &wav, const std::string &out,
                          const std::vector<std::string> &args)
{
    std::vector<std::string> cmd = {"twolame", "--quiet"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    cmd.push_back(wav);
    cmd.push_back(out);
    gutest::runCommand(cmd);
    return out;
}

std::vector<Fixture> makeFixtures(const std::string &dir)
{
    // The sample rate decides the MPEG version: 44100 and 48000 give MPEG-1, 22050 and 24000
    // MPEG-2, 11025 and 8000 MPEG-2.5. The signals must exist before the list below, whose rows
    // run the encoders as they are built.
    std::string s44 = makeSignal(dir, "s44", 44100, 2, 1.5);
    std::string s48 = makeSignal(dir, "s48", 48000, 2, 1.5);
    std::string s22 = makeSignal(dir, "s22", 22050, 2, 1.5);
    std::string s24 = makeSignal(dir, "s24", 24000, 1, 1.5);
    std::string s11 = makeSignal(dir, "s11", 11025, 2, 1.5);
    std::string s8 = makeSignal(dir, "s8", 8000, 1, 1.5);
    // lame's -t leaves out the Xing or Info frame, so the info_frame column must be false in the
    // rows that pass it and true in the other lame rows. expectedSamples depends on that.
    std::vector<Fixture> f = {
        {"mpeg1_l3_cbr", lameEncode(s44, dir + "/m1l3cbr.mp3", {"-b", "128", "-t"}), 2, 44100, 1152, false, 0, ".mp3"},
        {"mpeg1_l3_cbr_info", lameEncode(s44, dir + "/m1l3info.mp3", {"-b", "128"}), 2, 44100, 1152, true, 0, ".mp3"},
        {"mpeg1_l3_vbr_xing", lameEncode(s44, dir + "/m1l3xing.mp3", {"-V", "2"}), 2, 44100, 1152, true, 0, ".mp3"},
        {"mpeg1_l3_vbr", lameEncode(s44, dir + "/m1l3vbr.mp3", {"-V", "2", "-t"}), 2, 44100, 1152, false, 0, ".mp3"},
        {"mpeg2_l3_cbr", lameEncode(s22, dir + "/m2l3cbr.mp3", {"-b", "64", "-t"}), 2, 22050, 576, false, 1, ".mp3"},
        {"mpeg2_l3_vbr", lameEncode(s24, dir + "/m2l3vbr.mp3", {"-V", "4", "-t"}), 1, 24000, 576, false, 1, ".mp3"},
        {"mpeg2_l3_vbr_xing", lameEncode(s24, dir + "/m2l3xing.mp3", {"-V", "4"}), 1, 24000, 576, true, 1, ".mp3"},
        {"mpeg25_l3_cbr", lameEncode(s11, dir + "/m25l3cbr.mp3", {"-b", "32", "-t"}), 2, 11025, 576, false, -1, ".mp3"},
        {"mpeg25_l3_vbr", lameEncode(s8, dir + "/m25l3vbr.mp3", {"-V", "6", "-t"}), 1, 8000, 576, false, -1, ".mp3"},
        {"mpeg1_l2", twolameEncode(s48, dir + "/m1l2.mp2", {"-b", "192"}), 2, 48000, 1152, false, 2, ".mp2"},
        {"mpeg2_l2", twolameEncode(s24, dir + "/m2l2.mp2", {"-b", "64", "-m", "m"}), 1, 24000, 1152, false, 3, ".mp2"},
    };
    // No encoder makes Layer I: MPEG-1 48 kHz stereo at 384 kbit/s and
    // MPEG-2 24 kHz mono at 128 kbit/s, written in the subband domain.
    gutest::writeFile(dir + "/m1l1.mpg", gutest::makeLayer1Stream(120, true, 1, 12, 2));
    gutest::writeFile(dir + "/m2l1.mpg", gutest::makeLayer1Stream(60, false, 1, 8, 1));
    f.push_back({"mpeg1_l1", dir + "/m1l1.mpg", 2, 48000, 384, false, 4, ".mpg"});
    f.push_back({"mpeg2_l1", dir + "/m2l1.mpg", 1, 24000, 384, false, 5, ".mpg"});
    return f;
}

// The pointer leads into the caller's vector and is good until that is changed or destroyed. An
// unknown name gives null.
const Fixture *findFixture(const std::vector<Fixture> &fixtures, const std::string &name)
{
    for (const Fixture &f : fixtures)
        if (f.name == name) return &f;
    return nullptr;
}

namespace {

// ID3v2 sizes keep the top bit of each byte clear, so a size cannot look like an MPEG sync. Each
// byte carries 7 bits: 200 is 1 * 128 + 72 and becomes 00 00 01 48. Values of more than 28 bits
// lose their top.
std::string syncSafe(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[(size_t)i] = (char)((v >> (7 * (3 - i))) & 0x7f);
    return s;
}

using gutest::le16;
using gutest::le32;

}  // namespace

std::string withID3v2(const std::string &mpeg, int version)
{
    // One TIT2 frame ("decstream") and 100 bytes of padding.
    std::string title = std::string("\0", 1) + "decstream";
    // The title is 10 bytes with its leading encoding byte. A size below 128 reads the same as a
    // plain number (ID3v2.3) and as a sync-safe one (ID3v2.4), so the frame suits both versions.
    // Literals with zero bytes need their lengths spelled out.
    std::string frame = "TIT2" + std::string("\0\0\0", 3) + (char)title.size() + std::string("\0\0", 2) + title;
    std::string body = frame + std::string(100, '\0');
    // The size leaves out the 10-byte header itself. The body is 20 + 100 = 120 bytes, so the MPEG
    // data starts at offset 130.
    std::string header = "ID3" + std::string(1, (char)version) + std::string(2, '\0') +
                         syncSafe((uint32_t)body.size());
    return header + body + mpeg;
}

// Cuts the repeated text to exactly junk_bytes. It is plain ASCII and has no 0xFF byte, so no
// frame sync can be found in it.
std::string withJunk(const std::string &mpeg, size_t junk_bytes)
{
    std::string junk;
    const char *text = "not an mpeg frame; ";
    while (junk.size() < junk_bytes) junk += text;
    junk.resize(junk_bytes);
    return junk + mpeg;
}

std::string inRiffWave(const std::string &mpeg, int channels, long rate, size_t chunk_before_data)
{
    std::string list;
    // An extra chunk moves the data chunk further back, for readers that must walk the chunks and
    // not assume a fixed offset.
    if (chunk_before_data > 0) list = "LIST" + le32((uint32_t)chunk_before_data) + withJunk("", chunk_before_data);
    // MPEGLAYER3WAVEFORMAT: the WAVE format record, 12 extra bytes, then a
    // "fact" chunk and the MPEG data as the "data" chunk.
    std::string fmt = le16(0x55) + le16((uint32_t)channels) + le32((uint32_t)rate) + le32(16000) + le16(1) +
                      le16(0) + le16(12) + le16(1) + le32(2) + le16(418) + le16(1) + le16(1393);
    std::string body = "WAVE" + std::string("fmt ") + le32((uint32_t)fmt.size()) + fmt + "fact" + le32(4) +
                       le32(0) + list + "data" + le32((uint32_t)mpeg.size()) + mpeg;
    // The RIFF size counts from "WAVE" on and not the first 8 bytes.
    return "RIFF" + le32((uint32_t)body.size()) + body;
}

// 3 + 124 + 1 makes the 128 bytes of an ID3v1 tag. The text fields are blank, and the last byte is
// the genre, 17 for Rock.
std::string withID3v1(const std::string &mpeg)
{
    std::string tag = "TAG" + std::string(124, ' ');
    tag.push_back((char)17);
    return mpeg + tag;
}

// mpg123 -s sends raw 16-bit samples to standard output. --no-gapless keeps the encoder's delay
// and padding, so the output is not trimmed. If nothing is decoded the result is empty.
std::vector<int16_t> referenceDecode(const std::string &path)
{
    auto r = gutest::runCommand({"mpg123", "-q", "--no-gapless", "-s", path});
    std::vector<int16_t> out(r.out.size() / 2);
    memcpy(out.data(), r.out.data(), out.size() * 2);
    return out;
}

// For a file without an info frame, the reference's first frame is left out of what is expected:
// 1152 * 2 = 2304 samples for MPEG-1 Layer III in stereo. With an info frame the reference is used
// whole.
std::vector<int16_t> expectedSamples(const Fixture &f)
{
    std::vector<int16_t> ref = referenceDecode(f.path);
    if (f.info_frame) return ref;
    size_t first = (size_t)(f.samples_per_frame * f.channels);
    // With less than one frame of output, the start below would lie past the end of ref.
    if (ref.size() < first) return {};
    return std::vector<int16_t>(ref.begin() + (long)first, ref.end());
}

}  // namespace decstream
