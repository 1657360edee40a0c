#include "sources/MpegSource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "sources/MpegTagSpan.h"
#include "sources/VectorClones.h"

namespace tavu {

namespace {

// Samples the decoder's filter bank adds before the audio, on top of the encoder's own delay.
constexpr std::int64_t kDecoderDelay = 529;
// Decoded values beyond this (18 dB over full scale) or not finite only come from damaged frames;
// such a frame is replaced by silence rather than passed on as a burst.
constexpr float kDamagedLimit = 8.0f * 32768.0f;

// Conversion of the ring's floats (16-bit scale) in one pass, written for the vectoriser: to 16
// bits, values within +-32767 are truncated, larger ones saturate, and an exact 0 becomes the
// system's silence value 1; to doubles, x 2^-15.
// The ring only holds checked values (within kDamagedLimit), so truncating to 32 bits first and
// clamping the integers gives the same result as clamping the floats, for fewer instructions.
TAVU_VECTOR_CLONES void ConvertRun(std::int16_t* out, const float* from, std::size_t count) {
#pragma omp simd
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t s = static_cast<std::int32_t>(from[i]);
        s = s < -32767 ? -32767 : s;
        s = s > 32767 ? 32767 : s;
        out[i] = static_cast<std::int16_t>(s + (s == 0 ? kSilence16 : 0));
    }
}

TAVU_VECTOR_CLONES void ConvertRun(double* out, const float* from, std::size_t count) {
#pragma omp simd
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(from[i]) * (1.0 / 32768.0);
}

// Copies one decoded frame into the ring and checks it in the same pass; false when a value is
// beyond kDamagedLimit or not finite (the comparison is false for NaN).
TAVU_VECTOR_CLONES bool CopyCheckedFrame(float* to, const float* from, std::size_t count) {
    int damaged = 0;
#pragma omp simd reduction(| : damaged)
    for (std::size_t i = 0; i < count; ++i) {
        const float value = from[i];
        to[i] = value;
        damaged |= !(std::fabs(value) <= kDamagedLimit);
    }
    return damaged == 0;
}

}  // namespace

MpegSource::MpegSource() = default;

MpegSource::~MpegSource() { Close(); }

int MpegSource::Fail(std::string reason) {
    Close();
    SetOpenError(std::move(reason));
    return 0;
}

void MpegSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    AudioSource::Configure(blockFrames, channels, sampleRate);
    if (open_) PrepareDecoding();
}

// What reading needs beyond the scan: the ring, a second reader for the frames and the decoding
// core. A configured source gets them at Open; one opened only to read its properties (never
// configured) never needs them, and gets them at its first read if it reads after all.
bool MpegSource::PrepareDecoding() {
    if (decodingReady_) return true;
    if (ring_.empty()) ring_.assign(static_cast<std::size_t>(kRingFrames) * 2, 0.0f);
    if (!feedReader_.IsOpen() && !feedReader_.OpenSame(scanReader_)) return false;
    if (!core_.Open(stream_.sampleRate, stream_.channels)) return false;
    decodingReady_ = true;
    return true;
}

int MpegSource::Open(const char* path, int flag) {
    Close();
    ClearOpenError();
    if (!StorePath(path)) {
        std::string reason = GetOpenError();
        return Fail(std::move(reason));
    }
    if (!scanReader_.Open(path)) return Fail(std::string("the file cannot be opened: ") + std::strerror(errno));
    streaming_ = flag != 0;

    char signature[sizeof kOtsSignature - 1];
    if (scanReader_.Read(0, reinterpret_cast<std::uint8_t*>(signature), sizeof signature) == sizeof signature &&
        std::memcmp(signature, kOtsSignature, sizeof signature) == 0)
        return Fail("ROR edivoda (.ots) files are not supported: their frame layout is not known");

    const MpegTagSpan span = FindMpegTagSpan(scanReader_);
    audioEnd_ = span.audioEnd;
    MpegFrameHeader first{};
    const std::int64_t firstFrame = MpegFrameIndex::FindFrame(
        scanReader_, span.audioStart, span.audioStart + kFirstFrameSearchBytes, audioEnd_, nullptr, &first);
    if (firstFrame < 0) return Fail("no MPEG audio frame found at the start of the file");
    stream_ = first;
    firstAudioFrame_ = ReadInfoFrame(firstFrame, first) ? firstFrame + first.length : firstFrame;

    index_.Start(&scanReader_, firstAudioFrame_, audioEnd_, stream_);
    if (infoCountTrusted_) {
        index_.Step(kOpenScanFrames);
    } else {
        // Without a frame count to trust, the length is only known by walking every frame header.
        // That is cheap (one header read per frame, no decoding) and gives the deck, the library
        // and every other reader the real length at once, whatever flag they open with.
        while (index_.Step(kFullScanStepFrames)) {
        }
    }
    if (index_.Count() == 0) return Fail("the file holds no MPEG audio frames");
    estimate_ = EstimateLength();
    open_ = true;
    if (GetLength() <= 0) return Fail("the file holds no MPEG audio");
    if (BlockFrames() > 0 && !PrepareDecoding()) return Fail("the MPEG decoder cannot be started");
    Reposition(beginSkip_);
    return 1;
}

// An Info (or Xing) frame carries no audio. Its frame count gives the length at once, and the
// encoder's delay and padding, removed here, make the decoded audio start and end where the
// encoder's input did.
bool MpegSource::ReadInfoFrame(std::int64_t offset, const MpegFrameHeader& header) {
    std::uint8_t bytes[kMaxFrameLength];
    const std::size_t got = scanReader_.Read(offset, bytes, static_cast<std::size_t>(header.length));
    const auto info = ParseMpegInfoFrame(bytes, got, header);
    bitRate_ = header.bitRate;
    if (!info) return false;
    const std::int64_t spf = header.samplesPerFrame;
    // The counts are a claim: a frame count the audio's bytes cannot hold, or a byte count beyond
    // them (a cut file), is not taken as the length; the scan finds the real one.
    const std::int64_t span = audioEnd_ - offset;
    infoCountTrusted_ = info->frames > 0 && info->frames <= span / SmallestMpegFrameLength(header) &&
                        info->bytes <= span + kMaxFrameLength;
    if (info->frames > 0) {
        infoFrames_ = info->frames;
        if (infoCountTrusted_ && info->bytes > 0)
            bitRate_ = static_cast<int>(std::min<double>(
                1e9, static_cast<double>(info->bytes) * 8.0 * header.sampleRate / (static_cast<double>(info->frames) * spf)));
        if (info->encoderDelay >= 0 && info->encoderPadding >= 0) {
            beginSkip_ = info->encoderDelay + kDecoderDelay;
            infoRawEnd_ = std::max(beginSkip_, info->frames * spf - info->encoderPadding + kDecoderDelay);
        }
    }
    return true;
}

void MpegSource::Close() {
    scanReader_.Close();
    feedReader_.Close();
    index_.Clear();
    core_.Close();
    decodingReady_ = false;
    infoCountTrusted_ = false;
    open_ = false;
    streaming_ = false;
    stream_ = {};
    bitRate_ = 0;
    firstAudioFrame_ = 0;
    audioEnd_ = 0;
    beginSkip_ = 0;
    infoFrames_ = -1;
    infoRawEnd_ = -1;
    estimate_ = 0;
    growthChecks_ = 0;
    ringStart_ = decodedEnd_ = 0;
    feedFrame_ = 0;
    needReset_ = true;
    ResetState();
}

std::int64_t MpegSource::KnownRawEnd() const { return index_.Count() * SamplesPerFrame(); }

std::int64_t MpegSource::ExactLength() const {
    std::int64_t rawEnd = KnownRawEnd();
    if (infoRawEnd_ >= 0 && index_.Count() >= infoFrames_) rawEnd = std::min(rawEnd, infoRawEnd_);
    return std::max<std::int64_t>(0, rawEnd - beginSkip_);
}

std::int64_t MpegSource::EstimateLength() const {
    if (infoCountTrusted_)
        return std::max<std::int64_t>(0, (infoRawEnd_ >= 0 ? infoRawEnd_ : infoFrames_ * SamplesPerFrame()) - beginSkip_);
    if (index_.Done()) return ExactLength();
    const std::int64_t scanned = index_.ScannedBytes();
    if (scanned <= 0) return ExactLength();
    const double frames = static_cast<double>(index_.Count()) * static_cast<double>(audioEnd_ - firstAudioFrame_) /
                          static_cast<double>(scanned);
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(frames) * SamplesPerFrame() - beginSkip_);
}

bool MpegSource::GrowthPending() const {
    return !streaming_ && index_.Done() && index_.EndedInsideFrame() && growthChecks_ < kGrowthPatience;
}

std::int64_t MpegSource::GetLength() const {
    if (!open_) return 0;
    if (index_.Done() && !GrowthPending()) return ExactLength();
    // Until the end is known, the length stays ahead of what has been scanned, so that callers
    // waiting for GetAvailableLength to reach it keep calling Idle.
    const std::int64_t known = std::max<std::int64_t>(0, KnownRawEnd() - beginSkip_) + SamplesPerFrame();
    return index_.Done() ? known : std::max(estimate_, known);
}

std::int64_t MpegSource::GetAvailableLength() const {
    if (!open_) return 0;
    return std::min(std::max<std::int64_t>(0, KnownRawEnd() - beginSkip_), GetLength());
}

int MpegSource::Idle() {
    if (!open_ || streaming_) return 0;
    if (!index_.Done()) {
        index_.Step(kIdleScanFrames);
        return index_.Done() && !GrowthPending() ? 0 : 1;
    }
    if (!GrowthPending()) return 0;
    if (index_.ResumeIfGrown()) {
        growthChecks_ = 0;
        return 1;
    }
    ++growthChecks_;
    return GrowthPending() ? 1 : 0;
}

void MpegSource::Reposition(std::int64_t raw) {
    const std::int64_t spf = SamplesPerFrame();
    const std::int64_t frame = std::max<std::int64_t>(0, raw) / spf;
    feedFrame_ = std::max<std::int64_t>(0, frame - kPrerollFrames);
    // libmpg123's synthesis alternates between two summation orders from one frame to the next,
    // which round differently in the last bit of a float. Starting on an even frame, as a decode
    // from the start of the file does, gives exactly the samples of that decode; do not drop this
    // for "one frame less to decode".
    feedFrame_ -= feedFrame_ % 2;
    ringStart_ = decodedEnd_ = feedFrame_ * spf;
    needReset_ = true;
}

bool MpegSource::ReadFrame(const MpegFrameIndex::Entry& entry) {
    const auto length = static_cast<std::size_t>(entry.length);
    if (feedReader_.Read(entry.offset, frameBytes_.data(), length) == length) return true;
    // The scan may have seen more of a growing file than this reader has.
    feedReader_.Refresh();
    return feedReader_.Read(entry.offset, frameBytes_.data(), length) == length;
}

bool MpegSource::DecodeNextFrame() {
    if (!index_.Ensure(feedFrame_)) {
        if (!index_.ResumeIfGrown() || !index_.Ensure(feedFrame_)) return false;
        growthChecks_ = 0;
    }
    const std::int64_t spf = SamplesPerFrame();
    const std::size_t channels = static_cast<std::size_t>(stream_.channels);
    const std::size_t count = static_cast<std::size_t>(spf) * channels;
    float* slot = ring_.data() + static_cast<std::size_t>(decodedEnd_ % kRingFrames) * channels;
    const MpegFrameIndex::Entry entry = index_.At(feedFrame_);

    std::size_t produced = 0;
    if (entry.length == 0) {
        needReset_ = true;  // the frames after a gap miss their history: start them afresh
    } else if (!ReadFrame(entry)) {
        needReset_ = true;  // the file got shorter under us
    } else {
        if (needReset_) core_.Reset();
        needReset_ = false;
        const float* samples = nullptr;
        const std::size_t got = core_.DecodeFrame(frameBytes_.data(), static_cast<std::size_t>(entry.length), &samples);
        produced = std::min(got * channels, count);
        if (produced > 0 && !CopyCheckedFrame(slot, samples, produced)) produced = 0;
    }
    // Every entry is exactly one frame of samples, whatever the core made of it, so that sample
    // numbers stay tied to the index.
    std::fill(slot + produced, slot + count, 0.0f);
    decodedEnd_ += spf;
    ++feedFrame_;
    ringStart_ = std::max(ringStart_, decodedEnd_ - kRingFrames);
    return true;
}

template <typename Sample>
std::uint32_t MpegSource::Decode(Sample* out, std::uint32_t frames, std::int64_t start) {
    if (!open_ || start < 0 || !PrepareDecoding()) return 0;
    const std::int64_t spf = SamplesPerFrame();
    const std::size_t channels = static_cast<std::size_t>(stream_.channels);
    std::int64_t raw = start + beginSkip_;
    // Inside the ring, or a little ahead of it (decoding on is cheaper than a new preroll), the
    // ring serves; anywhere else decoding starts again before the target.
    if (raw < ringStart_ || raw > decodedEnd_ + kPrerollFrames * spf) Reposition(raw);
    std::uint32_t done = 0;
    while (done < frames) {
        while (decodedEnd_ <= raw)
            if (!DecodeNextFrame()) return done;
        const auto m = static_cast<std::uint32_t>(std::min<std::int64_t>(frames - done, decodedEnd_ - raw));
        // Frames never wrap round the ring, but a run of them may.
        std::uint32_t copied = 0;
        while (copied < m) {
            const std::int64_t at = raw % kRingFrames;
            const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(m - copied, kRingFrames - at));
            const float* from = ring_.data() + static_cast<std::size_t>(at) * channels;
            ConvertRun(out + (std::size_t{done} + copied) * channels, from, std::size_t{n} * channels);
            copied += n;
            raw += n;
        }
        done += m;
    }
    return done;
}

std::uint32_t MpegSource::DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start, std::uint32_t) {
    return Decode(out, frames, start);
}

std::uint32_t MpegSource::DecodeDouble(double* out, std::uint32_t frames, std::int64_t start, std::uint32_t) {
    return Decode(out, frames, start);
}

}  // namespace tavu
