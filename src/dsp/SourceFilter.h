// SourceFilter: an AudioSource that transforms another AudioSource, the shape of the stages of a
// deck's chain between the read-ahead source and the filter (rate converter, trigger set, rate
// stage, speed stage, play gate). Every operation is forwarded to the input; a stage overrides
// only what it changes. Decoding primitives are never reached: ReadDouble and ReadShort are
// forwarded whole.
//
// Threads: as AudioSource (ReadDouble on the audio thread; positions and directions from control
// threads through the source's deferral). Ownership: the DeckChain owns every filter and wires
// them; a filter does not own its input.
#pragma once

#include <cstdint>

#include "sources/AudioSource.h"

namespace tavu {

class SourceFilter : public AudioSource {
public:
    SourceFilter() = default;

    // Connects the input (not owned); nullptr leaves the filter delivering silence.
    virtual void SetInput(AudioSource* input) { input_ = input; }
    AudioSource* GetInput() const { return input_; }

    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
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
    int Open(const char* path, int flag) override;
    void Close() override;
    int Idle() override;
    const char* GetPath() const override;

protected:
    std::uint32_t DecodeShort(std::int16_t*, std::uint32_t, std::int64_t, std::uint32_t) override { return 0; }
    std::uint32_t DecodeDouble(double*, std::uint32_t, std::int64_t, std::uint32_t) override { return 0; }
    void SeekDecoder(std::int64_t) override {}

    // Reads from the input (silence without one).
    void ReadInput(double* out, std::uint32_t frames, std::uint32_t channels);

    AudioSource* input_ = nullptr;
};

}  // namespace tavu
