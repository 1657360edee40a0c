#include "sources/AudioSource.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tavu {

namespace {

constexpr double SilenceOf(double*) { return kSilence; }
constexpr std::int16_t SilenceOf(std::int16_t*) { return kSilence16; }

template <typename Sample>
void FillWithSilence(Sample* out, std::uint64_t count) {
    std::fill_n(out, count, SilenceOf(out));
}

double Average(double left, double right) { return (left + right) * 0.5; }

// Half of the sum rounded to nearest, halves away from zero; always fits 16 bits.
std::int16_t Average(std::int16_t left, std::int16_t right) {
    const int sum = int{left} + int{right};
    return static_cast<std::int16_t>((sum + (sum >= 0 ? 1 : -1)) / 2);
}

// Reverses the order of the frames of a block; each frame's channels keep their order.
template <typename Sample>
void ReverseFrames(Sample* out, std::uint32_t frames, std::uint32_t channels) {
    if (frames < 2) return;
    Sample* front = out;
    Sample* back = out + std::uint64_t{frames - 1} * channels;
    while (front < back) {
        std::swap_ranges(front, front + channels, back);
        front += channels;
        back -= channels;
    }
}

}  // namespace

void AudioSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    blockFrames_ = blockFrames;
    // Always room for two channels: a caller may ask for either channel count after any Configure.
    conversionBuffer_.assign(std::size_t{blockFrames} * 2, 0.0);
    conversionBuffer16_.assign(std::size_t{blockFrames} * 2, 0);
}

int AudioSource::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    Read(out, frames, channels);
    return 0;
}

int AudioSource::ReadShort(std::int16_t* out, std::uint32_t frames, std::uint32_t channels) {
    Read(out, frames, channels);
    return 0;
}

void AudioSource::BeginDeferral() { deferring_.store(true); }

void AudioSource::EndDeferral() { deferring_.store(false); }

int AudioSource::IsDeferring() const { return deferring_.load() ? 1 : 0; }

void AudioSource::ToggleReverse() {
    requestedReverse_.store(!requestedReverse_.load());
    reverseRequests_.fetch_add(1);
    if (!deferring_.load()) ApplyPendingDirection();
}

int AudioSource::IsReverse() const {
    if (reverseRequests_.load() != reverseApplied_.load()) return requestedReverse_.load() ? 1 : 0;
    return reverse_.load() ? 1 : 0;
}

int AudioSource::DirectionParity(int value) const { return (value + (reverse_.load() ? 1 : 0)) % 2; }

std::int64_t AudioSource::GetAvailableLength() const { return GetLength(); }

std::int64_t AudioSource::GetPosition() const {
    if (positionRequests_.load() != positionApplied_.load()) return pendingPosition_.load();
    return position_.load();
}

void AudioSource::SetPosition(std::int64_t frame) {
    pendingPosition_.store(frame);
    positionRequests_.fetch_add(1);
    if (!deferring_.load()) ApplyPendingPosition();
}

int AudioSource::Idle() { return 0; }

const char* AudioSource::GetPath() const { return path_.data(); }

bool AudioSource::StorePath(const char* path) {
    path_[0] = '\0';
    if (path == nullptr || path[0] == '\0') {
        SetOpenError("no path was given");
        return false;
    }
    const std::size_t length = std::strlen(path);
    if (length >= path_.size()) {
        SetOpenError("the path is " + std::to_string(length) + " bytes long; the system opens paths of up to " +
                     std::to_string(path_.size() - 1) + " bytes");
        return false;
    }
    std::memcpy(path_.data(), path, length + 1);
    return true;
}

std::string AudioSource::SampleRateProblem(long long rate) {
    if (rate >= kMinSampleRate && rate <= kMaxSampleRate) return {};
    return "the sample rate of " + std::to_string(rate) + " Hz lies outside " + std::to_string(kMinSampleRate) +
           "-" + std::to_string(kMaxSampleRate) + " Hz, the rates the Engine plays";
}

void AudioSource::ResetState() {
    path_[0] = '\0';
    position_.store(0);
    reverse_.store(false);
    requestedReverse_.store(false);
    deferring_.store(false);
    pendingPosition_.store(0);
    positionApplied_.store(positionRequests_.load());
    reverseApplied_.store(reverseRequests_.load());
}

// Moves the logical position to the requested one and the decoder to the nearest frame it can
// stand on. The logical position keeps the requested value, even outside the file.
void AudioSource::ApplyPendingPosition() {
    const std::uint32_t requests = positionRequests_.load();
    if (requests == positionApplied_.load()) return;
    const std::int64_t position = pendingPosition_.load();
    position_.store(position);
    positionApplied_.store(requests);
    const std::int64_t length = GetLength();
    if (length == 0) return;
    if (position < 0)
        SeekDecoder(0);
    else if (position >= length)
        SeekDecoder(length);
    else
        SeekDecoder(position);
}

void AudioSource::ApplyPendingDirection() {
    const std::uint32_t requests = reverseRequests_.load();
    if (requests == reverseApplied_.load()) return;
    reverse_.store(requestedReverse_.load());
    reverseApplied_.store(requests);
    OnDirectionChanged();
    const std::int64_t position = position_.load();
    if (position >= 0 && position < GetLength()) SeekDecoder(position);
}

// Reading backwards delivers the `frames` frames that end at the position, last frame first.
// The decoder only decodes forwards, so it is moved to the start of that range and the block is
// turned round afterwards.
template <typename Sample>
void AudioSource::Read(Sample* out, std::uint32_t frames, std::uint32_t channels) {
    ApplyPendingPosition();
    ApplyPendingDirection();
    const std::int64_t length = GetLength();
    const std::int64_t position = position_.load();
    const bool backwards = reverse_.load();
    std::int64_t start = position;
    if (backwards) {
        start = position - frames;
        if (start < 0 && position >= 0) SeekDecoder(0);
        if (start >= 0 && start < length) SeekDecoder(start);
    }
    FillBlock(out, frames, start, channels, length);
    if (backwards) {
        ReverseFrames(out, frames, channels);
        // Leave the decoder at the start of the file, where the logical position has passed.
        if (start < 0 && position >= 0) SeekDecoder(0);
    }
    position_.store(backwards ? position - frames : position + frames);
}

template <typename Sample>
void AudioSource::FillBlock(Sample* out, std::uint32_t frames, std::int64_t start, std::uint32_t channels,
                            std::int64_t length) {
    std::uint32_t done = 0;
    if (start < 0) {
        const auto before = static_cast<std::uint32_t>(std::min<std::int64_t>(frames, -start));
        FillWithSilence(out, std::uint64_t{before} * channels);
        done = before;
        start += before;
    }
    if (done < frames && start >= 0 && start < length) {
        const auto wanted = static_cast<std::uint32_t>(std::min<std::int64_t>(frames - done, length - start));
        const std::uint32_t got = std::min(wanted, DecodeConverted(out + std::uint64_t{done} * channels, wanted,
                                                                   start, channels));
        // A decoder that fell short stands behind the logical position; move it to where the
        // next forward read expects it, so that later audio is not shifted.
        if (got < wanted && start + wanted < length) SeekDecoder(start + wanted);
        done += got;
    }
    if (done < frames)
        FillWithSilence(out + std::uint64_t{done} * channels, std::uint64_t{frames - done} * channels);
}

// Decodes `frames` frames at `start` as `channels` channels; returns the frames delivered.
template <typename Sample>
std::uint32_t AudioSource::DecodeConverted(Sample* out, std::uint32_t frames, std::int64_t start,
                                           std::uint32_t channels) {
    const int sourceChannels = GetChannels();
    if (sourceChannels > 0 && static_cast<std::uint32_t>(sourceChannels) == channels)
        return Decode(out, frames, start, channels);
    // Conversion works in pieces of blockFrames; without Configure there is no piece size.
    if (blockFrames_ == 0) return 0;

    if (sourceChannels == 1 && channels == 2) {
        // Decode each piece into the front of its place in the output, then widen it in place,
        // from the end backwards so that no sample is overwritten before it is copied.
        std::uint32_t done = 0;
        while (done < frames) {
            const std::uint32_t piece = std::min(frames - done, blockFrames_);
            Sample* base = out + std::uint64_t{done} * 2;
            const std::uint32_t got = std::min(piece, Decode(base, piece, start + done, 1));
            for (std::uint32_t i = got; i-- > 0;) {
                const Sample sample = base[i];
                base[2 * i] = sample;
                base[2 * i + 1] = sample;
            }
            done += got;
            if (got < piece) break;
        }
        return done;
    }

    if (sourceChannels == 2 && channels == 1) {
        Sample* scratch = Scratch(out);
        std::uint32_t done = 0;
        while (done < frames) {
            const std::uint32_t piece = std::min(frames - done, blockFrames_);
            const std::uint32_t got = std::min(piece, Decode(scratch, piece, start + done, 2));
            for (std::uint32_t i = 0; i < got; ++i) out[done + i] = Average(scratch[2 * i], scratch[2 * i + 1]);
            done += got;
            if (got < piece) break;
        }
        return done;
    }

    // Any other pairing (a closed source, more than two channels) has no conversion: silence.
    return 0;
}

}  // namespace tavu
