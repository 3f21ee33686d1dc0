// Helpers of the input plug-in's stream tests: the plug-in loaded as the
// host loads it, MPEG files made by independent encoders (and Layer I
// frames), wrappers around them, and the independent decoder's samples to
// compare with.
#ifndef DECSTREAM_SUPPORT_H
#define DECSTREAM_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "guPlugin.h"

namespace decstream {

// decplug.so through dlopen and its record only.
class InputPlugin {
public:
    explicit InputPlugin(const std::string &path);
    ~InputPlugin();
    InputPlugin(const InputPlugin &) = delete;
    InputPlugin &operator=(const InputPlugin &) = delete;
    bool loaded() const { return rec_ != nullptr; }
    const guPluginRec &rec() const { return *rec_; }
    // One of the functions the file exports besides its record (the
    // reporting switches of its own copy of the libraries); NULL without.
    void *symbol(const char *name) const;

private:
    void *handle_ = nullptr;
    const guPluginRec *rec_ = nullptr;
};

// One open stream of an instance; everything through the record.
struct Stream {
    const guPluginRec *rec = nullptr;
    void *inst = nullptr;
    int open_result = 0;
    int channels = 0;
    int bits = 0;
    double rate = 0;
    long total_length = 0;
};
Stream openStream(const InputPlugin &plugin, const std::string &path, const void *decode_option = nullptr);
void closeStream(Stream *s);
// Reads until read gives 0 (or fails, or max_calls reads), in pieces of
// `chunk` values; 16-bit streams only.
std::vector<int16_t> readAll(Stream *s, long chunk, long max_calls = 1000000);

// The tools the fixtures need; a test skips when one is missing.
bool haveTools();

struct Fixture {
    std::string name;
    std::string path;
    int channels;
    long rate;               // coded rate, Hz
    long samples_per_frame;  // per channel
    bool info_frame;         // the first frame is a Xing/Info frame, which decoders drop
    int file_type;           // decplug's file type index
    const char *suffix;      // best suffix
};

// A short stereo or mono test signal as 16-bit PCM WAV made by sox.
std::string makeSignal(const std::string &dir, const std::string &name, long rate, int channels,
                       double seconds);
// Encodes with lame or twolame; args are the encoder's own options.
std::string lameEncode(const std::string &wav, const std::string &out, const std::vector<std::string> &args);
std::string twolameEncode(const std::string &wav, const std::string &out, const std::vector<std::string> &args);
// Every kind the plug-in promises, made in dir.
std::vector<Fixture> makeFixtures(const std::string &dir);
const Fixture *findFixture(const std::vector<Fixture> &fixtures, const std::string &name);

// Wrappers: the MPEG bytes behind an ID3v2.3 tag (with a frame and
// padding), behind an ID3v2 header of a version no reader takes, behind
// text junk, inside RIFF/WAVE with format tag 0x55, or followed by an
// ID3v1 tag.
std::string withID3v2(const std::string &mpeg, int version = 3);
std::string withJunk(const std::string &mpeg, size_t junk_bytes);
// chunk_before_data: bytes of a LIST chunk of text put before "data".
std::string inRiffWave(const std::string &mpeg, int channels, long rate, size_t chunk_before_data = 0);
std::string withID3v1(const std::string &mpeg);

// The independent decoder's samples (mpg123, no gapless trimming), as
// 16-bit values interleaved.
std::vector<int16_t> referenceDecode(const std::string &path);
// The reference without its first frame, when the file's first frame is
// an audio frame (decplug drops the first frame it decodes).
std::vector<int16_t> expectedSamples(const Fixture &f);

}  // namespace decstream

#endif
