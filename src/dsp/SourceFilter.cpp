/*
 * Passes every source call on to the wrapped input, so a derived filter overrides only what it
 * changes and inherits the rest. With no input each call does nothing or gives a neutral result:
 * reads fill silence, queries return 0, Open returns 0 and the path is an empty string. ReadInput
 * is the helper that subclasses use to pull upstream frames. It returns nothing and discards
 * whatever the input's read returned.
 */
#include "dsp/SourceFilter.h"

namespace tavu {

void SourceFilter::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    if (input_ != nullptr) input_->Configure(blockFrames, channels, sampleRate);
}

void SourceFilter::ReadInput(double* out, std::uint32_t frames, std::uint32_t channels) {
    if (input_ != nullptr) {
        input_->ReadDouble(out, frames, channels);
    } else {
        // frames * channels is widened to 64 bits before multiplying, so the sample count cannot
        // wrap.
        FillSilence(out, std::uint64_t{frames} * channels);
    }
}

// Unlike ReadShort below, this returns 0 whatever the input's ReadDouble returned.
int SourceFilter::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    ReadInput(out, frames, channels);
    return 0;
}

int SourceFilter::ReadShort(std::int16_t* out, std::uint32_t frames, std::uint32_t channels) {
    if (input_ != nullptr) return input_->ReadShort(out, frames, channels);
    FillSilence16(out, std::uint64_t{frames} * channels);
    return 0;
}

void SourceFilter::BeginDeferral() {
    if (input_ != nullptr) input_->BeginDeferral();
}

void SourceFilter::EndDeferral() {
    if (input_ != nullptr) input_->EndDeferral();
}

int SourceFilter::IsDeferring() const { return input_ != nullptr ? input_->IsDeferring() : 0; }

// RateStage sets its reading direction through this toggle. With no input the toggle is dropped,
// and IsReverse keeps returning 0.
void SourceFilter::ToggleReverse() {
    if (input_ != nullptr) input_->ToggleReverse();
}

int SourceFilter::IsReverse() const { return input_ != nullptr ? input_->IsReverse() : 0; }

int SourceFilter::DirectionParity(int value) const { return input_ != nullptr ? input_->DirectionParity(value) : 0; }

std::int64_t SourceFilter::GetLength() const { return input_ != nullptr ? input_->GetLength() : 0; }

std::int64_t SourceFilter::GetAvailableLength() const {
    return input_ != nullptr ? input_->GetAvailableLength() : 0;
}

std::int64_t SourceFilter::GetPosition() const { return input_ != nullptr ? input_->GetPosition() : 0; }

void SourceFilter::SetPosition(std::int64_t frame) {
    if (input_ != nullptr) input_->SetPosition(frame);
}

int SourceFilter::GetSampleRate() const { return input_ != nullptr ? input_->GetSampleRate() : 0; }

int SourceFilter::GetChannels() const { return input_ != nullptr ? input_->GetChannels() : 0; }

int SourceFilter::GetPreferredReadFrames() const { return input_ != nullptr ? input_->GetPreferredReadFrames() : 0; }

int SourceFilter::Open(const char* path, int flag) { return input_ != nullptr ? input_->Open(path, flag) : 0; }

void SourceFilter::Close() {
    if (input_ != nullptr) input_->Close();
}

int SourceFilter::Idle() { return input_ != nullptr ? input_->Idle() : 0; }

const char* SourceFilter::GetPath() const { return input_ != nullptr ? input_->GetPath() : ""; }

}  // namespace tavu
