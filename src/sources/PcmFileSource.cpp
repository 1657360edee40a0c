#include "sources/PcmFileSource.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace tavu {

namespace {

// libsndfile reads 16-bit samples straight from most integer codings (16-bit and 24-bit PCM, the
// ADPCM family): those are the codings whose format word has the bit of value 2. Float and double
// data carry that bit too but must not take this path: without scaling libsndfile rounds each
// +-1.0 sample to -1, 0 or 1, and its scaling option normalises to the file's peak instead of
// full scale, so a quiet file would come out loud. They go through float conversion instead.
bool ReadsShortDirectly(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) return false;
    return (format & 2) != 0;
}

// Full scale +-1.0 to +-32767, rounded to nearest; an exact 0 becomes 1, the system's silence.
std::int16_t FloatToShort(float value) {
    // In double: single precision would misround values near a half step.
    const double scaled = static_cast<double>(std::clamp(value, -1.0f, 1.0f)) * 32767.0;
    const auto rounded = static_cast<std::int16_t>(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
    return rounded == 0 ? kSilence16 : rounded;
}

}  // namespace

PcmFileSource::~PcmFileSource() { Close(); }

void PcmFileSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    floatScratch_.assign(std::size_t{blockFrames} * 2, 0.0f);
    AudioSource::Configure(blockFrames, channels, sampleRate);
}

int PcmFileSource::Fail(std::string reason) {
    Close();
    SetOpenError(std::move(reason));
    return 0;
}

int PcmFileSource::Open(const char* path, int flag) {
    Close();
    ClearOpenError();
    if (!StorePath(path)) {
        std::string reason = GetOpenError();
        return Fail(std::move(reason));
    }
    // The descriptor is opened here and lent to libsndfile: its own open refuses paths of 1024
    // bytes and more, far below what the system allows.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail(std::string("the file cannot be opened: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return Fail("the path does not name a regular file");
    SF_INFO info{};
    SNDFILE* handle = sf_open_fd(fd_, SFM_READ, &info, SF_FALSE);
    if (handle == nullptr) return Fail(std::string("not a readable WAV or AIFF file: ") + sf_strerror(nullptr));
    handle_ = handle;
    // Only what the base conversion handles, and only files that can be positioned: a source
    // without a playable rate or with a negative length would mislead every caller that computes
    // times.
    if (info.channels < 1 || info.channels > 2)
        return Fail("the file has " + std::to_string(info.channels) + " channels; one or two are played");
    if (std::string problem = SampleRateProblem(info.samplerate); !problem.empty()) return Fail(std::move(problem));
    if (info.frames < 0 || !info.seekable) return Fail("the file cannot be positioned");
    frames_ = info.frames;
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    format_ = info.format;
    readsShortDirectly_ = ReadsShortDirectly(info.format);
    return 1;
}

void PcmFileSource::Close() {
    if (handle_ != nullptr) sf_close(handle_);
    handle_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    frames_ = 0;
    sampleRate_ = 0;
    channels_ = 0;
    format_ = 0;
    readsShortDirectly_ = false;
    ResetState();
}

std::uint32_t PcmFileSource::DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                                          std::uint32_t channels) {
    if (handle_ == nullptr) return 0;
    const sf_count_t got = sf_readf_double(handle_, out, frames);
    return got > 0 ? static_cast<std::uint32_t>(got) : 0;
}

std::uint32_t PcmFileSource::DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                                         std::uint32_t channels) {
    if (handle_ == nullptr) return 0;
    if (!readsShortDirectly_) return DecodeShortThroughFloat(out, frames);
    const sf_count_t got = sf_readf_short(handle_, out, frames);
    return got > 0 ? static_cast<std::uint32_t>(got) : 0;
}

std::uint32_t PcmFileSource::DecodeShortThroughFloat(std::int16_t* out, std::uint32_t frames) {
    const std::uint32_t blockFrames = BlockFrames();
    if (blockFrames == 0) return 0;  // not configured: no buffer to convert through
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t piece = std::min(frames - done, blockFrames);
        const sf_count_t got = sf_readf_float(handle_, floatScratch_.data(), piece);
        if (got <= 0) break;
        const std::size_t samples = static_cast<std::size_t>(got) * channels_;
        std::int16_t* target = out + std::size_t{done} * channels_;
        for (std::size_t i = 0; i < samples; ++i) target[i] = FloatToShort(floatScratch_[i]);
        done += static_cast<std::uint32_t>(got);
        if (static_cast<std::uint32_t>(got) < piece) break;
    }
    return done;
}

void PcmFileSource::SeekDecoder(std::int64_t frame) {
    if (handle_ != nullptr) sf_seek(handle_, frame, SEEK_SET);
}

}  // namespace tavu
