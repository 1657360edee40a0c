/*
 * Keeps one decoder for each source kind (PCM, CD, FLAC and WMA as members, MPEG on the heap),
 * chooses one from the path at Open and sends every later call to it through current_. With
 * nothing open, getters return 0 or an empty string and reads fill their buffer with silence.
 * Configure reaches all decoders, so whichever Open picks is already sized. NewDecoder builds a
 * separate decoder for one kind, and NoDecoderReason words why a path has none.
 */
#include "sources/MultiFormatSource.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

namespace tavu {

MultiFormatSource::MultiFormatSource() : mpeg_(std::make_unique<MpegSource>()) {}

MultiFormatSource::~MultiFormatSource() { Close(); }

// Every decoder is configured, not only the current one, because any of them may be chosen by a
// later Open.
void MultiFormatSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    pcm_.Configure(blockFrames, channels, sampleRate);
    cd_.Configure(blockFrames, channels, sampleRate);
    flac_.Configure(blockFrames, channels, sampleRate);
    wma_.Configure(blockFrames, channels, sampleRate);
    mpeg_->Configure(blockFrames, channels, sampleRate);
}

// Returns this object's own members, so the same decoder is reused from one Open to the next;
// SourceKind::None gives nullptr.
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
    // A second Open while a file is open returns 0 and leaves that file and its error untouched;
    // Close must come first.
    if (current_ != nullptr) return 0;  // the open file's reason stays what GetOpenError says
    ClearOpenError();
    // Four characters is the shortest path accepted: "a.mp" passes, "x.m" is refused before any
    // decoder is chosen.
    if (path == nullptr || std::strlen(path) < 4) {
        SetOpenError("the path is too short to name an audio file");
        return 0;
    }
    const SourceKind kind = KindFromPath(path);
    AudioSource* decoder = DecoderFor(kind);
    if (decoder == nullptr) {
        SetOpenError(NoDecoderReason(path));
        return 0;
    }
    // current_ is set before the decoder's Open, so when the decoder refuses, GetOpenError can
    // return that decoder's own reason.
    current_ = decoder;
    currentKind_ = kind;
    int opened = decoder->Open(path, flag);
    // Every caller divides by the rate (times, rate conversion); a decoder that opened without one
    // is treated as having failed.
    if (opened == 1 && decoder->GetSampleRate() <= 0) {
        decoder->Close();
        opened = 0;
        SetOpenError("the file states no sample rate");
    }
    // Only a full CD open (flag 0) reads kCdWarmUpFrames stereo frames into scratch and then
    // rewinds, so the caller still starts at position 0.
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

// Only the MPEG decoder can answer this and GetBitRate; any other open kind, or none, gives 0.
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

const char* MultiFormatSource::GetOpenError() const {
    // A decoder's own reason when it has one; otherwise why no decoder was tried, or why the one
    // tried was refused here.
    if (current_ != nullptr && current_->GetOpenError()[0] != '\0') return current_->GetOpenError();
    return AudioSource::GetOpenError();
}

// Unlike DecoderFor, every call makes a fresh decoder that the caller owns; None gives nullptr.
std::unique_ptr<AudioSource> NewDecoder(SourceKind kind) {
    switch (kind) {
        case SourceKind::PcmFile: return std::make_unique<PcmFileSource>();
        case SourceKind::Mpeg: return std::make_unique<MpegSource>();
        case SourceKind::CdAudio: return std::make_unique<CdAudioSource>();
        case SourceKind::Wma: return std::make_unique<WmaSource>();
        case SourceKind::Flac: return std::make_unique<FlacSource>();
        case SourceKind::None: break;
    }
    return nullptr;
}

// The extension is what follows the last '.' in the part after the last '/'. For "/music/song.ogg"
// it is "ogg", giving "no decoder reads files with the extension .ogg". "/music/song." and
// "README" get the no-extension reason instead.
std::string NoDecoderReason(const char* path) {
    const std::string_view text(path);
    const std::size_t slash = text.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return "the file name has no extension that names an audio format";
    const std::string extension(name.substr(dot + 1));
    // A WMA extension, matched without regard to case, is reported through the plugin's own
    // problem text while the plugin is unusable; otherwise it falls through to the generic reason.
    if (!WmaPluginUsable()) {
        for (const FormatFamily& family : FormatFamilies()) {
            if (family.kind != SourceKind::Wma) continue;
            for (const FormatEntry& entry : family.entries)
                if (strcasecmp(extension.c_str(), entry.extension) == 0)
                    return "WMA files cannot be decoded: " + WmaPlugin::Installed().Problem();
        }
    }
    return "no decoder reads files with the extension ." + std::string(name.substr(dot + 1));
}

}  // namespace tavu
