// Opening a file through the input plug-in the way a host does: the
// plug-in's record operations only, with the decoder options set first.
#ifndef GUHOST_INPUT_H
#define GUHOST_INPUT_H

#include <stddef.h>

#include <string>

#include "guhost.h"

namespace guhost {

// The record exchanged under the other-info id "mpeg_decode_option"; its
// layout is the plug-in's, pinned here because the host only sees bytes.
struct DecodeOption {
    long mask;           // 0x02 decode8_flag, 0x04 decode8_code, 0x08 convert_code,
                         // 0x10 reduction_code, 0x20 freq_limit
    int decode8_flag;
    int decode8_code;    // 1 16-bit, 2 8-bit unsigned, 3 mu-law
    int convert_code;    // 0 as coded, 1 mono mix, 2 left, 3 right; +8 8-bit output
    int reduction_code;  // 0 full, 1 half, 2 quarter rate
    long freq_limit;     // Hz
};
static_assert(sizeof(DecodeOption) == 32, "mpeg_decode_option is 32 bytes");
static_assert(offsetof(DecodeOption, decode8_flag) == 8 && offsetof(DecodeOption, convert_code) == 16 &&
                  offsetof(DecodeOption, freq_limit) == 24,
              "mpeg_decode_option fields keep their offsets");

struct InputStream {
    Plugin plugin;
    bool initialized = false;
    void *instance = nullptr;
    bool opened = false;
    int bits = 0;
    int channels = 0;
    double rate = 0;
    long total_length = 0;
};

// Loads decplug.so, makes an instance, sets the options (when given) and
// opens path.  On failure prints one line and returns the exit status to
// use; kExitOk when the stream is open.
int openInput(const Options &options, const std::string &path, const DecodeOption *decode_option,
              InputStream *in);
void closeInput(InputStream *in);

// Decodes the whole of an open stream into a WAV file at out, as decode
// does without options (progress line included); prints the failure and
// returns its status.
int decodeToWav(const std::string &in_name, InputStream *in, const std::string &out);

}  // namespace guhost

#endif
