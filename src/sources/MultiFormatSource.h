// MultiFormatSource: the AudioSource that reads any supported file. It holds one decoder of each
// family and forwards every call to the one that KindFromPath picks at Open. Decks (through their
// read-ahead), the tempo analysis and the code that reads a track's properties all read audio
// through it.
//
// Typical use, for example to read a file's properties:
//     MultiFormatSource source;
//     source.Configure(2048, 2, 44100);          // before Open; survives Close
//     if (source.Open(path, 1) == 1) {
//         // GetSampleRate, GetLength, GetChannels, GetKindText, GetFormatText, reads...
//     }
//     source.Close();                            // also after a failed Open (see Open)
//
// Threads: as every AudioSource (one reader; other threads go through deferral). Ownership: the
// caller owns the MultiFormatSource, which owns its decoders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sources/AudioSource.h"
#include "sources/CdAudioSource.h"
#include "sources/FlacSource.h"
#include "sources/MpegSource.h"
#include "sources/PcmFileSource.h"
#include "sources/SourceKind.h"
#include "sources/WmaSource.h"

namespace tavu {

class MultiFormatSource : public AudioSource {
public:
    MultiFormatSource();
    ~MultiFormatSource() override;

    // Configures every decoder, current or not.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;

    // Returns 0 without doing anything when a decoder is already current, when path is null or
    // shorter than 4 characters, or when no family claims its extension (GetOpenError says
    // which). Otherwise the family's decoder becomes current and its Open gives the result. The decoder stays current even when
    // its Open fails: call Close before the next Open. The flag goes to the decoder; for a CD
    // track, flag 0 also reads a little audio so that the drive spins before playback starts.
    int Open(const char* path, int flag) override;
    // Closes the current decoder and forgets it.
    void Close() override;

    // The family of the current decoder; None when closed.
    SourceKind CurrentKind() const { return currentKind_; }
    // MPEG-only queries: 0 unless the MPEG decoder is current.
    int IsMp3Pro() const;
    int GetBitRate() const;

    // Forwarded to the current decoder; 0 (or nothing) when none is current.
    int ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) override;
    int ReadShort(std::int16_t* out, std::uint32_t frames, std::uint32_t channels) override;
    void BeginDeferral() override;
    void EndDeferral() override;
    int IsDeferring() const override;
    void ToggleReverse() override;
    int IsReverse() const override;
    int DirectionParity(int value) const override;
    std::int64_t GetLength() const override;
    std::int64_t GetAvailableLength() const override;
    std::int64_t GetPosition() const override;
    void SetPosition(std::int64_t frame) override;
    int GetSampleRate() const override;
    int GetChannels() const override;
    int GetPreferredReadFrames() const override;
    int Idle() override;
    const char* GetPath() const override;
    const char* GetKindText() const override;
    const char* GetFormatText() const override;
    const char* GetOpenError() const override;

protected:
    // Never reached: every read is forwarded whole to the current decoder.
    std::uint32_t DecodeShort(std::int16_t*, std::uint32_t, std::int64_t, std::uint32_t) override { return 0; }
    std::uint32_t DecodeDouble(double*, std::uint32_t, std::int64_t, std::uint32_t) override { return 0; }
    void SeekDecoder(std::int64_t) override {}

private:
    // Frames read after a CD track opens, to spin the drive up.
    static constexpr std::uint32_t kCdWarmUpFrames = 500;

    AudioSource* DecoderFor(SourceKind kind);

    PcmFileSource pcm_;
    CdAudioSource cd_;
    FlacSource flac_;
    WmaSource wma_;
    std::unique_ptr<MpegSource> mpeg_;  // on the heap: the MPEG decoder is large
    AudioSource* current_ = nullptr;
    SourceKind currentKind_ = SourceKind::None;
    std::int16_t warmUpScratch_[kCdWarmUpFrames * 2] = {};
};

// The reason given for a path whose extension no decoder family claims.
std::string NoDecoderReason(const char* path);

// A new decoder of one family, unconfigured: for reading one file's properties without the
// playback buffers of every family a MultiFormatSource holds. Null for SourceKind::None.
std::unique_ptr<AudioSource> NewDecoder(SourceKind kind);

}  // namespace tavu
