// SplitterTap: the second output of a Splitter. It hands out the block the splitter read last, so
// a stage read by two outputs is computed once per period.
//
// "Fresh" means: the splitter has been read since the tap last served a block. When it has not
// (the splitter's own output is unconnected, or the tap is read first in every period), the tap
// reads the splitter itself, so the chain above keeps advancing and the tap never serves one block
// twice. The driver needs no notion of splitters for this.
//
// The copy converts channel counts: a one-channel block is duplicated into both channels, a
// two-channel block is averaged into one.
//
// Threads: as SignalStage. Ownership: a member of its Splitter; its "input" is always that
// Splitter, and SetInput does nothing.
#pragma once

#include <cstdint>

#include "engine/SignalStage.h"

namespace tavu {

class Splitter;

class SplitterTap final : public SignalStage {
public:
    explicit SplitterTap(Splitter& splitter);

    // Configures the splitter (and through it the chain above), as a reader of the splitter would.
    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;
    void SetInput(ChannelProcessor*) override {}

private:
    Splitter& splitter_;
    std::uint64_t servedSerial_ = 0;  // the splitter's read serial of the block served last
};

}  // namespace tavu
