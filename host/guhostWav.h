// guhost's own WAV writer for decoded samples: 16-bit PCM, 8-bit unsigned
// PCM or mu-law (format 7), to a file or to standard output.
#ifndef GUHOST_WAV_H
#define GUHOST_WAV_H

#include <stdio.h>

#include <string>
#include <vector>

namespace guhost {

enum class WavSampleKind { kPcm16, kUnsigned8, kMuLaw };

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;
    ~WavWriter();

    // path "-" is standard output; when it cannot be rewound the whole
    // file is held until close, so the header still tells the real sizes.
    bool open(const std::string &path, int channels, long rate, WavSampleKind kind,
              std::string *error);
    // samples as the plug-in delivers them: host-order 16-bit values, or
    // one byte per value.
    bool write(const void *samples, long values);
    // Writes the final header; false with a reason when anything failed.
    bool close(std::string *error);

private:
    bool writeHeader(FILE *fp, unsigned long data_bytes);
    bool emit(const unsigned char *bytes, size_t size);

    FILE *fp_ = nullptr;
    bool to_stdout_ = false;
    bool seekable_ = false;
    bool failed_ = false;
    int errno_ = 0;  // the system's reason of the first failed write
    int channels_ = 0;
    long rate_ = 0;
    WavSampleKind kind_ = WavSampleKind::kPcm16;
    unsigned long data_bytes_ = 0;
    std::vector<unsigned char> held_;  // all data, when the output cannot be rewound
    std::vector<unsigned char> scratch_;
};

}  // namespace guhost

#endif
