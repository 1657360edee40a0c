/*
 * Implements the bus behind the header's interface. Each slot holds a real stage or nullptr,
 * because the null stage is stored as nullptr, so Configure and ReadDouble never call it. Each
 * disable flag is a relaxed atomic that ReadDouble checks once per input per block. Configure must
 * run before ReadDouble: until scratch_ is large enough, every block comes out as silence.
 */
#include "engine/MixBus.h"

#include <algorithm>

#include "engine/NullStage.h"

namespace tavu {

namespace {
bool ValidIndex(int index) { return index >= 0 && index < MixBus::kInputCount; }
}  // namespace

void MixBus::SetBusInput(int index, ChannelProcessor* stage) {
    if (!ValidIndex(index)) return;
    // Storing nullptr for the null stage makes the loops below skip the slot instead of reading
    // it.
    inputs_[index] = stage == &NullStage::Instance() ? nullptr : stage;
}

ChannelProcessor* MixBus::GetBusInput(int index) const {
    return ValidIndex(index) ? inputs_[index] : nullptr;
}

void MixBus::SetInputDisabled(int index, std::int32_t flag) {
    if (ValidIndex(index)) disabled_[index].store(flag != 0 ? 1 : 0, std::memory_order_relaxed);
}

std::int32_t MixBus::IsInputDisabled(int index) const {
    return ValidIndex(index) ? disabled_[index].load(std::memory_order_relaxed) : 0;
}

void MixBus::Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) {
    for (ChannelProcessor* input : inputs_) {
        if (input != nullptr) input->Configure(frames, channels, sampleRate);
    }
    // Never shrinks: the bus may be configured by a stereo and then a mono reader.
    const std::size_t needed = std::size_t{frames} * std::max(channels, kMaxChannels);
    if (scratch_.size() < needed) scratch_.resize(needed);
    // The scratch starts at silence, the same state the summing loop restores after each input.
    FillSilence(scratch_.data(), scratch_.size());
}

int MixBus::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    const std::size_t count = std::size_t{frames} * channels;
    // For example, a Configure for 256 frames leaves too little room for a 512-frame stereo block,
    // so no input is read at all.
    if (count > scratch_.size()) {  // a block larger than Configure prepared for
        FillSilence(buffer, count);
        return 0;
    }
    bool first = true;
    for (int i = 0; i < kInputCount; ++i) {
        ChannelProcessor* input = inputs_[i];
        if (input == nullptr || disabled_[i].load(std::memory_order_relaxed) != 0) continue;
        // The first input writes directly into the output, which saves one copy and one addition
        // per sample.
        if (first) {
            input->ReadDouble(buffer, frames, channels);
            first = false;
            continue;
        }
        double* scratch = scratch_.data();
        input->ReadDouble(scratch, frames, channels);
        for (std::size_t j = 0; j < count; ++j) {
            buffer[j] += scratch[j];
            scratch[j] = kSilence;
        }
    }
    // No input was read, so the output would otherwise keep whatever it held before.
    if (first) FillSilence(buffer, count);
    return 0;
}

}  // namespace tavu
