// WAV writing for guhost decode: a canonical header rewritten with the
// real sizes at the end, or, on a pipe, the whole file held until then.
#include "guhostWav.h"

#include <errno.h>
#include <string.h>

namespace guhost {
namespace {

void putLE16(std::vector<unsigned char> *out, unsigned value)
{
    out->push_back((unsigned char)(value & 0xff));
    out->push_back((unsigned char)((value >> 8) & 0xff));
}

void putLE32(std::vector<unsigned char> *out, unsigned long value)
{
    for (int i = 0; i < 4; i++) out->push_back((unsigned char)((value >> (8 * i)) & 0xff));
}

void putId(std::vector<unsigned char> *out, const char *id) { out->insert(out->end(), id, id + 4); }

// The largest data size a RIFF file can announce.
constexpr unsigned long kMaxDataBytes = 0xffffffffUL - 64;

}  // namespace

WavWriter::~WavWriter()
{
    if (fp_ != nullptr && !to_stdout_) fclose(fp_);
}

bool WavWriter::open(const std::string &path, int channels, long rate, WavSampleKind kind,
                     std::string *error)
{
    channels_ = channels;
    rate_ = rate;
    kind_ = kind;
    if (path == "-") {
        fp_ = stdout;
        to_stdout_ = true;
        seekable_ = fseek(stdout, 0, SEEK_CUR) == 0 && ftell(stdout) == 0;
    } else {
        fp_ = fopen(path.c_str(), "wb");
        if (fp_ == nullptr) {
            *error = "cannot write " + path + ": " + strerror(errno);
            return false;
        }
        seekable_ = true;
    }
    // A placeholder, rewritten at close with the real sizes.
    if (seekable_ && !writeHeader(fp_, 0)) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::writeHeader(FILE *fp, unsigned long data_bytes)
{
    bool mulaw = kind_ == WavSampleKind::kMuLaw;
    unsigned bits = kind_ == WavSampleKind::kPcm16 ? 16 : 8;
    unsigned block_align = (unsigned)channels_ * bits / 8;
    std::vector<unsigned char> h;
    unsigned long fmt_size = mulaw ? 18 : 16;
    unsigned long header_rest = 4 + 8 + fmt_size + (mulaw ? 12 : 0) + 8;
    putId(&h, "RIFF");
    putLE32(&h, header_rest + data_bytes + (data_bytes & 1));
    putId(&h, "WAVE");
    putId(&h, "fmt ");
    putLE32(&h, fmt_size);
    putLE16(&h, mulaw ? 7 : 1);
    putLE16(&h, (unsigned)channels_);
    putLE32(&h, (unsigned long)rate_);
    putLE32(&h, (unsigned long)rate_ * block_align);
    putLE16(&h, block_align);
    putLE16(&h, bits);
    if (mulaw) {
        putLE16(&h, 0);  // no extra format bytes
        putId(&h, "fact");
        putLE32(&h, 4);
        putLE32(&h, block_align > 0 ? data_bytes / block_align : 0);
    }
    putId(&h, "data");
    putLE32(&h, data_bytes);
    return fwrite(h.data(), 1, h.size(), fp) == h.size();
}

bool WavWriter::emit(const unsigned char *bytes, size_t size)
{
    if (size > kMaxDataBytes - data_bytes_) {
        failed_ = true;
        errno_ = EFBIG;  // more than a RIFF file can announce
        return false;
    }
    data_bytes_ += size;
    if (!seekable_) {
        held_.insert(held_.end(), bytes, bytes + size);
        return true;
    }
    if (fwrite(bytes, 1, size, fp_) != size) {
        failed_ = true;
        errno_ = errno;
    }
    return !failed_;
}

bool WavWriter::write(const void *samples, long values)
{
    if (fp_ == nullptr || failed_ || values <= 0) return !failed_;
    if (kind_ != WavSampleKind::kPcm16) return emit(static_cast<const unsigned char *>(samples), (size_t)values);
    // WAV holds little-endian values whatever the host's order; on a
    // little-endian host the plug-in's values go out as they are.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return emit(static_cast<const unsigned char *>(samples), (size_t)values * 2);
#endif
    scratch_.resize((size_t)values * 2);
    const short *in = static_cast<const short *>(samples);
    for (long i = 0; i < values; i++) {
        unsigned short v = (unsigned short)in[i];
        scratch_[(size_t)i * 2] = (unsigned char)(v & 0xff);
        scratch_[(size_t)i * 2 + 1] = (unsigned char)(v >> 8);
    }
    return emit(scratch_.data(), scratch_.size());
}

bool WavWriter::close(std::string *error)
{
    if (fp_ == nullptr) return !failed_;
    bool ok = !failed_;
    // A chunk of odd size is followed by a pad byte.
    const unsigned char pad = 0;
    bool odd = (data_bytes_ & 1) != 0;
    if (ok && seekable_) {
        ok = (!odd || fwrite(&pad, 1, 1, fp_) == 1) && fseek(fp_, 0, SEEK_SET) == 0 &&
             writeHeader(fp_, data_bytes_);
    } else if (ok) {
        ok = writeHeader(fp_, data_bytes_) &&
             (held_.empty() || fwrite(held_.data(), 1, held_.size(), fp_) == held_.size()) &&
             (!odd || fwrite(&pad, 1, 1, fp_) == 1);
    }
    if (!ok && errno_ == 0) errno_ = errno;
    if (fflush(fp_) != 0 && ok) {
        ok = false;
        errno_ = errno;
    }
    if (!to_stdout_ && fclose(fp_) != 0 && ok) {
        ok = false;
        errno_ = errno;
    }
    fp_ = nullptr;
    if (!ok) *error = std::string("cannot write the WAV file: ") + strerror(errno_ != 0 ? errno_ : EIO);
    return ok;
}

}  // namespace guhost
