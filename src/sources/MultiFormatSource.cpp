#include "sources/MultiFormatSource.h"

#include <cstring>

namespace tavu {

MultiFormatSource::MultiFormatSource() : mpeg_(std::make_unique<MpegSource>()) {}

MultiFormatSource::~MultiFormatSource() { Close(); }

void MultiFormatSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    pcm_.Configure(blockFrames, channels, sampleRate);
    cd_.Configure(blockFrames, channels, sampleRate);
    flac_.Configure(blockFrames, channels, sampleRate);
    wma_.Configure(blockFrames, channels, sampleRate);
    mpeg_->Configure(blockFrames, channels, sampleRate);
}

AudioSource* MultiFormatSource::DecoderFor(SourceKind kind) {
    switch (kind) {
        case SourceKind::PcmFile: return &pcm_;
        case SourceKind::Mpeg: return mpeg_.get();
        case SourceKind::CdAudio: return &cd_;
        case SourceKind::Wma: return &wma_;
        case SourceKind::Flac: return &flac_;
        case SourceKind::None: break;
    }
    return nullptr;
}

int MultiFormatSource::Open(const char* path, int flag) {
    if (current_ != nullptr || path == nullptr || std::strlen(path) < 4) return 0;
    const SourceKind kind = KindFromPath(path);
    AudioSource* decoder = DecoderFor(kind);
    if (decoder == nullptr) return 0;
    current_ = decoder;
    currentKind_ = kind;
    int opened = decoder->Open(path, flag);
    // Every caller divides by the rate (times, rate conversion); a decoder that opened without one
    // is treated as having failed.
    if (opened == 1 && decoder->GetSampleRate() <= 0) {
        decoder->Close();
        opened = 0;
    }
    if (opened == 1 && kind == SourceKind::CdAudio && flag == 0) {
        decoder->ReadShort(warmUpScratch_, kCdWarmUpFrames, 2);
        decoder->SetPosition(0);
    }
    return opened;
}

void MultiFormatSource::Close() {
    if (current_ != nullptr) current_->Close();
    current_ = nullptr;
    currentKind_ = SourceKind::None;
}

int MultiFormatSource::IsMp3Pro() const { return current_ == mpeg_.get() ? mpeg_->IsMp3Pro() : 0; }

int MultiFormatSource::GetBitRate() const { return current_ == mpeg_.get() ? mpeg_->GetBitRate() : 0; }

int MultiFormatSource::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    // With nothing open the block is silence rather than whatever the buffer held.
    if (current_ == nullptr) {
        FillSilence(out, std::uint64_t{frames} * channels);
        return 0;
    }
    return current_->ReadDouble(out, frames, channels);
}

int MultiFormatSource::ReadShort(std::int16_t* out, std::uint32_t frames, std::uint32_t channels) {
    if (current_ == nullptr) {
        FillSilence16(out, std::uint64_t{frames} * channels);
        return 0;
    }
    return current_->ReadShort(out, frames, channels);
}

void MultiFormatSource::BeginDeferral() {
    if (current_ != nullptr) current_->BeginDeferral();
}

void MultiFormatSource::EndDeferral() {
    if (current_ != nullptr) current_->EndDeferral();
}

int MultiFormatSource::IsDeferring() const { return current_ ? current_->IsDeferring() : 0; }

void MultiFormatSource::ToggleReverse() {
    if (current_ != nullptr) current_->ToggleReverse();
}

int MultiFormatSource::IsReverse() const { return current_ ? current_->IsReverse() : 0; }

int MultiFormatSource::DirectionParity(int value) const { return current_ ? current_->DirectionParity(value) : 0; }

std::int64_t MultiFormatSource::GetLength() const { return current_ ? current_->GetLength() : 0; }

std::int64_t MultiFormatSource::GetAvailableLength() const { return current_ ? current_->GetAvailableLength() : 0; }

std::int64_t MultiFormatSource::GetPosition() const { return current_ ? current_->GetPosition() : 0; }

void MultiFormatSource::SetPosition(std::int64_t frame) {
    if (current_ != nullptr) current_->SetPosition(frame);
}

int MultiFormatSource::GetSampleRate() const { return current_ ? current_->GetSampleRate() : 0; }

int MultiFormatSource::GetChannels() const { return current_ ? current_->GetChannels() : 0; }

int MultiFormatSource::GetPreferredReadFrames() const { return current_ ? current_->GetPreferredReadFrames() : 0; }

int MultiFormatSource::Idle() { return current_ ? current_->Idle() : 0; }

const char* MultiFormatSource::GetPath() const { return current_ ? current_->GetPath() : ""; }

const char* MultiFormatSource::GetKindText() const { return current_ ? current_->GetKindText() : ""; }

const char* MultiFormatSource::GetFormatText() const { return current_ ? current_->GetFormatText() : ""; }

const char* MultiFormatSource::GetOpenError() const { return current_ ? current_->GetOpenError() : ""; }

}  // namespace tavu
