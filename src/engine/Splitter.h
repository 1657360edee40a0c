// Splitter: one input, two outputs. GetOutput(0) is the splitter itself, which reads its input and
// keeps a copy of the block; GetOutput(1) is its SplitterTap, which hands that copy to a second
// reader. The mixer's channel strips split this way into their master and cue paths.
//
// Threads: Configure and SetInput while the driver is stopped; ReadDouble (of the splitter and of
// the tap) on the audio thread. Ownership: owned by its channel strip, together with its tap; does
// not own its input.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/SignalStage.h"
#include "engine/SplitterTap.h"

namespace tavu {

class Splitter : public SignalStage {
public:
    Splitter();

    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override;
    // Reads the input into `buffer` and keeps a copy for the tap.
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;

    // 0: the splitter; 1: the tap; anything else: nullptr.
    SignalStage* GetOutput(int index);

private:
    friend class SplitterTap;

    // True when the splitter has read a block of `frames` frames that the tap has not served yet.
    bool HasBlockNewerThan(std::uint64_t serial, std::uint32_t frames) const {
        return readSerial_ != serial && sharedFrames_ == frames && sharedChannels_ != 0;
    }
    // Reads the input into the shared block on the tap's behalf.
    void ReadForTap(std::uint32_t frames, std::uint32_t channels);
    void Keep(const double* block, std::uint32_t frames, std::uint32_t channels);

    SplitterTap tap_;
    std::vector<double> shared_;        // the last block read; sized by Configure, never shrunk
    std::uint32_t sharedFrames_ = 0;    // 0 while no block is kept
    std::uint32_t sharedChannels_ = 0;
    std::uint64_t readSerial_ = 0;      // counts the blocks read from the input
};

}  // namespace tavu
