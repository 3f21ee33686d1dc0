// guhost's WAV files: encode's input read with the library's lenient
// header reader and its sample readers, decode's output written with its
// header and sample writers.
#include "guhostWav.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "guBase.h"
#include "guBase_number.h"
#include "guWave_Wav.h"
#include "guhost.h"

namespace guhost {

void useLibrary(const Options &options)
{
    if (options.debug_set) guSetDebugLevel(options.debug_level);
    else guSetWarningFlag(0);
}

namespace {

const int kPcmTag = 1, kALawTag = 6, kULawTag = 7;
const char kTaken[] = "(PCM of 8, 16, 24 or 32 bits, A-law and u-law are)";

// Writers that stream to a pipe cannot know the size and leave it at its
// largest value.
constexpr unsigned long kUnsizedData = 0xFFFFFFFFUL;

bool sameId(const char id[4], const char *name) { return memcmp(id, name, 4) == 0; }

// Why the lenient read failed, from what it had filled in.
std::string headerFailure(const std::string &path, const guWavHeader &h)
{
    if (!sameId(h.riff_id, "RIFF") || !sameId(h.wave_id, "WAVE")) return quoted(path) + " is not a WAV file";
    std::string why;
    if (!sameId(h.format_id, "fmt ")) why = "no format chunk";
    else if (h.format_size < 16) why = "its format chunk is too short";
    else why = "no data chunk";
    return quoted(path) + " is not a usable WAV file: " + why;
}

// The strict set, judged here so a refusal can name the format.
std::string formatFailure(const std::string &path, const guWavHeader &h)
{
    unsigned tag = h.wFormatTag;
    std::string label = guGetWavFormatLabelFromTag((int)tag);
    if (tag != kPcmTag && tag != kALawTag && tag != kULawTag) {
        std::string what = label != "Unknown" ? label : "format tag " + std::to_string(tag);
        return quoted(path) + ": " + what + " samples are not supported " + kTaken;
    }
    unsigned bits = h.wBitsPerSample;
    bool width_ok = tag == kPcmTag ? (bits == 8 || bits == 16 || bits == 24 || bits == 32) : bits == 8;
    if (!width_ok) return quoted(path) + ": " + std::to_string(bits) + "-bit " + label + " samples are not supported " + kTaken;
    if (h.nChannels < 1 || h.nBlockAlign != h.nChannels * (bits / 8))
        return quoted(path) + " is not a usable WAV file: its channel count and block alignment do not agree";
    return "";
}

// A LIST/INFO chunk the header walk did not pass lies after the samples:
// read now and back to them, or, where the stream cannot be rewound (a
// pipe), when the samples are read.
bool readSongInfoAtOpen(WavStream *wav)
{
    memset(&wav->song_info, 0, sizeof(wav->song_info));
    long data_pos = ftell(wav->fp);
    if (data_pos <= 0 || fseek(wav->fp, 0, SEEK_SET) != 0) {
        wav->song_info_later = true;
        return true;
    }
    if (!guGetWavSongInfo(&wav->song_info, wav->fp)) memset(&wav->song_info, 0, sizeof(wav->song_info));
    clearerr(wav->fp);
    return fseek(wav->fp, data_pos, SEEK_SET) == 0;
}

}  // namespace

bool openWav(const std::string &path, const std::string &out, WavStream *wav, std::string *why)
{
    if (path != "-") {
        // Standard input reads a pipe; a named one without a writer would
        // hold the open forever.
        std::string problem = notReadableFile(path);
        if (!problem.empty()) {
            *why = "cannot open " + quoted(path) + ": " + problem;
            return false;
        }
    }
    wav->fp = path == "-" ? stdin : fopen(path.c_str(), "rb");
    if (wav->fp == nullptr) {
        *why = "cannot open " + quoted(path) + ": " + strerror(errno);
        return false;
    }
    *why = sameFileRefusal(path, fileno(wav->fp), out);
    if (!why->empty()) return false;
    guWavHeader h;
    memset(&h, 0, sizeof(h));
    // ffmpeg's list stands before the samples, also on a pipe: the header
    // walk takes it on its way.
    guSongInfo before;
    int found = 0;
    if (guParseWavHeaderSongInfo(&h, &before, &found, wav->fp) <= 0) {
        *why = headerFailure(path, h);
        return false;
    }
    *why = formatFailure(path, h);
    if (!why->empty()) return false;
    guInitWaveInfo(&wav->info);
    strcpy(wav->info.file_desc, guGetWavFormatLabel(h));
    wav->info.samp_bit = h.wBitsPerSample;
    wav->info.num_channel = h.nChannels;
    wav->channels = h.nChannels;
    wav->rate = (long)h.nSamplesPerSec;
    wav->bits = h.wBitsPerSample;
    wav->block_align = h.nBlockAlign;
    wav->sized = h.data_size != kUnsizedData;
    wav->data_size = h.data_size;
    wav->data_left = h.data_size;
    if (found) {
        wav->song_info = before;
        return true;
    }
    if (!readSongInfoAtOpen(wav)) {
        *why = "cannot read " + quoted(path) + ": " + strerror(errno);
        return false;
    }
    return true;
}

int readSongInfoAfterSamples(WavStream *wav)
{
    if (!wav->song_info_later || !wav->sized || wav->data_left > 0) return 0;
    wav->song_info_later = false;
    return guFindWavSongInfo(&wav->song_info, wav->fp);
}

long readFrames(WavStream *wav, std::vector<short> *values, long max_frames)
{
    uint64_t frames = (uint64_t)max_frames;
    if (wav->sized && frames > wav->data_left / (uint64_t)wav->block_align)
        frames = wav->data_left / (uint64_t)wav->block_align;
    long n = (long)frames * wav->channels;
    if (n == 0) return 0;
    values->resize((size_t)n);
    long got;
    if (wav->bits <= 16) {
        // 8-bit PCM, A-law and u-law come as 16-bit linear values.
        got = _guReadWavData(&wav->info, values->data(), n, wav->fp);
    } else {
        wav->wide.resize((size_t)n);
        wav->normal.resize((size_t)n);
        got = _guReadWavData(&wav->info, wav->wide.data(), n, wav->fp);
        // Rounded half up and clipped, as sox makes 16 bits of them.
        guConvertBitToDouble(wav->wide.data(), got, wav->normal.data(), wav->bits, 1.0);
        guConvertDoubleToClippedBit(wav->normal.data(), got, values->data(), 16, 1.0);
    }
    if (got <= 0) return 0;
    got -= got % wav->channels;
    if (wav->sized) wav->data_left -= (uint64_t)got * (uint64_t)(wav->bits / 8);
    return got / wav->channels;
}

void closeWav(WavStream *wav)
{
    if (wav->fp != nullptr && wav->fp != stdin) fclose(wav->fp);
    wav->fp = nullptr;
}

// ---- writing ----

namespace {

// A temporary file in temporaryFolder(), unlinked at once so that nothing
// is left behind however guhost ends; NULL with errno when none can be
// made.
FILE *spoolFile()
{
    std::string name = temporaryFolder() + "/guhost-XXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    unlink(path.data());
    FILE *fp = fdopen(fd, "w+b");
    if (fp == nullptr) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return fp;
}

// Every size in a WAV header is 32 bits; the RIFF size counts all but
// its own 8 bytes: "WAVE", the format chunk and the data chunk's header
// (36 bytes), the samples, their pad byte and the LIST chunk.
constexpr uint64_t kMaxRiffSize = 0xffffffffULL;
constexpr uint64_t kRiffBytesBesideData = 36;

// The bytes the library's LIST/INFO chunk of info adds after the
// samples, measured on an empty WAV file of format; 0 when it adds none
// or the measure cannot be taken.
uint64_t listChunkBytes(const guWaveInfo &format, const guSongInfo &info)
{
    if (info.info_mask == 0) return 0;
    FILE *fp = spoolFile();
    if (fp == nullptr) return 0;
    guWaveInfo empty = format;
    empty.length = 0;
    guSongInfo copy = info;
    uint64_t bytes = 0;
    if (guWriteWavInfo(&empty, fp) && guAddWavSongInfo(&copy, fp) && fseek(fp, 0, SEEK_END) == 0) {
        long end = ftell(fp);
        if (end > empty.header_size) bytes = (uint64_t)(end - empty.header_size);
    }
    fclose(fp);
    return bytes;
}

}  // namespace

WavWriter::WavWriter(int channels, long rate, WavSampleKind kind)
{
    guInitWaveInfo(&info_);
    strcpy(info_.file_desc, kind == WavSampleKind::kMuLaw ? "Microsoft U-law" : "Microsoft PCM");
    value_bytes_ = kind == WavSampleKind::kPcm16 ? 2 : 1;
    info_.samp_bit = 8 * value_bytes_;
    info_.num_channel = channels;
    info_.samp_rate = (double)rate;
    info_.length = 0;
}

void WavWriter::setSongInfo(const guSongInfo &info)
{
    song_ = info;
    song_.info_mask &= guGetWavSongInfoMask();
    list_bytes_ = listChunkBytes(info_, song_);
}

long WavWriter::maxFrames() const
{
    uint64_t block_align = (uint64_t)info_.num_channel * (uint64_t)value_bytes_;
    uint64_t beside = kRiffBytesBesideData + list_bytes_;
    if (block_align == 0 || beside >= kMaxRiffSize) return 0;
    uint64_t room = kMaxRiffSize - beside;
    uint64_t frames = room / block_align;
    // Odd data takes its pad byte too.
    if ((frames * block_align) % 2 != 0 && frames * block_align == room) frames--;
    return (long)frames;
}

WavWriter::~WavWriter()
{
    if (spool_ != nullptr) fclose(spool_);
    if (out_ != nullptr && out_ != stdout) fclose(out_);
}

namespace {

// A WAV file is made in place only in a regular file that is written
// from its start: its header is rewritten at the end and the LIST chunk
// cuts the file behind it.  Everything else (a pipe, a FIFO, a terminal,
// /dev/null, a file opened for appending or written after other bytes)
// gets the bytes of such a file copied out at the end.
bool madeInPlace(FILE *fp)
{
    struct stat st;
    int fd = fileno(fp);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_APPEND) == 0 && lseek(fd, 0, SEEK_CUR) == 0 && ftell(fp) == 0;
}

}  // namespace

bool WavWriter::open(const std::string &path, std::string *error)
{
    max_data_bytes_ = (uint64_t)maxFrames() * (uint64_t)info_.num_channel * (uint64_t)value_bytes_;
    out_ = path == "-" ? stdout : fopen(path.c_str(), "wb");
    if (out_ == nullptr) {
        *error = "cannot write " + quoted(path) + ": " + strerror(errno);
        return false;
    }
    fp_ = out_;
    if (!madeInPlace(out_)) {
        spool_ = spoolFile();
        if (spool_ == nullptr) {
            *error = "cannot make a temporary file in " + quoted(temporaryFolder()) + ": " + strerror(errno);
            return false;
        }
        fp_ = spool_;
    }
    // A placeholder, rewritten at close with the real sizes.
    errno = 0;
    if (!guWriteWavInfo(&info_, fp_)) {
        *error = "cannot write " + quoted(path) + ": " + (errno != 0 ? strerror(errno) : "the header was refused");
        return false;
    }
    return true;
}

// 16-bit values through the sample writer; bytes (8-bit PCM as decplug
// gives it, u-law codes) as they are.
bool WavWriter::writeSamples(const void *samples, long values)
{
    long put = value_bytes_ == 2 ? _guWriteWavData(&info_, samples, values, fp_)
                                 : guFWriteBYTE(static_cast<const unsigned char *>(samples), values, fp_);
    return put == values;
}

// Records the first failure with the reason of the call that failed
// (errno, cleared before it), else with what: false.
bool WavWriter::failure(const char *what)
{
    if (reason_.empty()) {
        std::string where = spool_ != nullptr ? "cannot write the temporary copy of the WAV file: "
                                              : "cannot write the WAV file: ";
        reason_ = where + (errno != 0 ? strerror(errno) : what);
    }
    return false;
}

bool WavWriter::write(const void *samples, long values)
{
    if (fp_ == nullptr || !reason_.empty() || values <= 0) return reason_.empty();
    uint64_t size = (uint64_t)values * (uint64_t)value_bytes_;
    if (size > max_data_bytes_ - data_bytes_) {
        errno = EFBIG;  // more than a RIFF file can announce
        return failure("");
    }
    data_bytes_ += size;
    errno = 0;
    return writeSamples(samples, values) || failure("a write failed");
}

// The pad byte of odd data, the final header and the song info.
bool WavWriter::finish()
{
    unsigned long block_align = (unsigned long)info_.num_channel * (unsigned long)value_bytes_;
    info_.length = block_align > 0 ? (long)(data_bytes_ / block_align) : 0;
    const unsigned char pad = 0;
    errno = 0;
    if ((data_bytes_ & 1) != 0 && fwrite(&pad, 1, 1, fp_) != 1) return failure("a write failed");
    if (fseek(fp_, 0, SEEK_SET) != 0) return failure("the file cannot be rewound");
    if (!guWriteWavInfo(&info_, fp_)) return failure("the header was refused");
    // The chunk rewrites the RIFF size, so it comes after the header.
    if (song_.info_mask != 0 && info_.length > 0 && !guWriteWavSongInfo(&info_, &song_, fp_))
        return failure("the LIST chunk was refused");
    return fflush(fp_) == 0 || failure("a write failed");
}

bool WavWriter::copyOut()
{
    errno = 0;
    if (fseek(spool_, 0, SEEK_SET) != 0) return failure("the temporary copy cannot be rewound");
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof(buf), spool_)) > 0) {
        if (fwrite(buf, 1, got, out_) != got) {
            reason_ = std::string("cannot write the WAV file: ") + (errno != 0 ? strerror(errno) : "a write failed");
            return false;
        }
    }
    return !ferror(spool_) || failure("the temporary copy cannot be read");
}

bool WavWriter::close(std::string *error)
{
    if (out_ == nullptr) return reason_.empty();
    bool ok = reason_.empty() && finish() && (spool_ == nullptr || copyOut());
    errno = 0;
    if (spool_ != nullptr) fclose(spool_);
    spool_ = nullptr;
    if (fflush(out_) != 0 && ok) ok = failure("a write failed");
    if (out_ != stdout && fclose(out_) != 0 && ok) ok = failure("a write failed");
    out_ = nullptr;
    fp_ = nullptr;
    if (!ok) *error = reason_;
    return ok;
}

}  // namespace guhost
