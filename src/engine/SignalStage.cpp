/*
 * Default forwarding for a pull stage: every call passes straight to the connected input, which
 * starts as the shared NullStage.
 */
#include "engine/SignalStage.h"

#include "engine/NullStage.h"

namespace tavu {

SignalStage::SignalStage() : input_(&NullStage::Instance()) {}

void SignalStage::Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) {
    input_->Configure(frames, channels, sampleRate);
}

int SignalStage::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    return input_->ReadDouble(buffer, frames, channels);
}

void SignalStage::StartHook() { input_->StartHook(); }

void SignalStage::StopHook() { input_->StopHook(); }

int SignalStage::CountQuery() { return input_->CountQuery(); }

void SignalStage::SetInput(ChannelProcessor* input) {
    // Null is replaced by the null stage, so the forwarding calls never dereference null.
    input_ = input != nullptr ? input : &NullStage::Instance();
}

}  // namespace tavu
