/*
 * Fans one input out to two outputs: output 0 is the splitter itself, and output 1 is the tap
 * built around it. Each pull of the input, through ReadDouble or ReadForTap, leaves the block in
 * shared_ with its frame and channel counts and advances readSerial_; a block that does not fit is
 * recorded as zero frames.
 */
#include "engine/Splitter.h"

#include <algorithm>

namespace tavu {

Splitter::Splitter() : tap_(*this) {}

SignalStage* Splitter::GetOutput(int index) {
    if (index == 0) return this;
    if (index == 1) return &tap_;
    return nullptr;
}

void Splitter::Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) {
    // The buffer only grows, and is sized for at least kMaxChannels channels, so a later mono
    // Configure never shrinks what a stereo reader needs.
    const std::size_t needed = std::size_t{frames} * std::max(channels, kMaxChannels);
    if (shared_.size() < needed) shared_.resize(needed);
    FillSilence(shared_.data(), shared_.size());
    sharedFrames_ = 0;  // a block from before the (re)start is not handed out
    sharedChannels_ = 0;
    input_->Configure(frames, channels, sampleRate);
}

int Splitter::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    input_->ReadDouble(buffer, frames, channels);
    Keep(buffer, frames, channels);
    return 0;
}

void Splitter::ReadForTap(std::uint32_t frames, std::uint32_t channels) {
    const std::size_t count = std::size_t{frames} * channels;
    // The serial still advances, so the failed pull counts as a new, empty block.
    if (count > shared_.size()) {
        sharedFrames_ = 0;
        ++readSerial_;
        return;
    }
    input_->ReadDouble(shared_.data(), frames, channels);
    sharedFrames_ = frames;
    sharedChannels_ = channels;
    ++readSerial_;
}

void Splitter::Keep(const double* block, std::uint32_t frames, std::uint32_t channels) {
    ++readSerial_;
    const std::size_t count = std::size_t{frames} * channels;
    if (count > shared_.size() || channels == 0) {  // larger than Configure prepared for
        sharedFrames_ = 0;
        return;
    }
    std::copy_n(block, count, shared_.data());
    sharedFrames_ = frames;
    sharedChannels_ = channels;
}

}  // namespace tavu
