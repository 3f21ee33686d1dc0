// guhost's WAV files through the audio library: the reader of encode's
// input (PCM of 8, 16, 24 or 32 bits, A-law, u-law, to 16-bit values) and
// the writer of decode's output (16-bit PCM, 8-bit unsigned PCM or
// u-law), to a file or to standard output.
#ifndef GUHOST_WAV_H
#define GUHOST_WAV_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "guWave.h"

namespace guhost {

struct Options;

// The library's debug level follows --debug; otherwise its warnings stay
// quiet, since every failure is the host's own one line.
void useLibrary(const Options &options);

// ---- reading ----

struct WavStream {
    FILE *fp = nullptr;
    guWaveInfo info = {};  // width and label choose the sample reader
    int channels = 0;
    long rate = 0;
    int bits = 0;
    int block_align = 0;
    bool sized = true;       // false: the data runs to the end of the file
    uint64_t data_left = 0;  // bytes of sample data still to read
    uint64_t data_size = 0;
    std::vector<long> wide;      // 24- and 32-bit values as read
    std::vector<double> normal;  // and normalised on their way to 16 bits
    guSongInfo song_info = {};   // of the LIST/INFO chunk read at open
    bool song_info_later = false;  // a pipe without a chunk before the samples: one may follow them
};

// Reads the header up to the sample data ("-" is standard input); false
// with the one line that says why the file cannot be encoded.  out is the
// output the command writes: an input that is the same file is refused
// before its first byte is read.
bool openWav(const std::string &path, const std::string &out, WavStream *wav, std::string *why);
// The LIST/INFO chunk after the samples of a pipe, once they are read; 1
// when one was read into wav->song_info.
int readSongInfoAfterSamples(WavStream *wav);
// Up to max_frames whole frames as 16-bit values; 0 at the end.  A data
// chunk that claims more than the file holds ends where the file ends.
long readFrames(WavStream *wav, std::vector<short> *values, long max_frames);
void closeWav(WavStream *wav);

// ---- writing ----

enum class WavSampleKind { kPcm16, kUnsigned8, kMuLaw };

class WavWriter {
public:
    WavWriter(int channels, long rate, WavSampleKind kind);
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;
    ~WavWriter();

    // Song info written at close as a LIST/INFO chunk after the samples
    // (only the fields such a chunk has).
    void setSongInfo(const guSongInfo &info);
    // The most sample frames the file can hold beside that chunk: every
    // size in a WAV header is 32 bits.
    long maxFrames() const;
    // path "-" is standard output.  Anything but a regular file written
    // from its start (a pipe, a FIFO, a device such as /dev/null) gets
    // the file made in a temporary file (in temporaryFolder(), unlinked
    // as soon as it is made) and copied out at close, so it receives the
    // same bytes, the real sizes in the header included.
    bool open(const std::string &path, std::string *error);
    // samples as the plug-in delivers them: host-order 16-bit values, or
    // one byte per value.
    bool write(const void *samples, long values);
    // Writes the final header; false with a reason when anything failed.
    bool close(std::string *error);

private:
    bool writeSamples(const void *samples, long values);
    bool failure(const char *what);
    bool finish();
    bool copyOut();

    FILE *out_ = nullptr;    // the output: standard output or the file opened
    FILE *fp_ = nullptr;     // where the WAV file is made: out_ or spool_
    FILE *spool_ = nullptr;  // the temporary file of an output made by copying
    std::string reason_;     // the first failure, with the reason of its call
    guWaveInfo info_ = {};
    int value_bytes_ = 2;
    uint64_t data_bytes_ = 0;
    uint64_t max_data_bytes_ = 0;
    guSongInfo song_ = {};
    uint64_t list_bytes_ = 0;  // what its LIST chunk adds after the samples
};

}  // namespace guhost

#endif
