// ChannelProcessor: anything that delivers blocks of audio when pulled (decoders, signal stages,
// the mixer's buses). A driver attaches processors to its output channel groups and pulls them on
// its clock thread.
//
// Blocks are interleaved doubles with full scale at +-1.0. Generated silence is kSilence, never an
// exact zero: a denormal-free tiny value keeps every filter downstream out of the slow path, and a
// 16-bit block of silence is the value 1 (kSilence16) for the same reason.
//
// Threads: Configure runs on the thread that starts the driver (or on the driver's thread before
// the first block); ReadDouble runs on the audio thread and must not allocate, lock or block.
// Configure sizes every buffer the processor needs for `frames` frames of up to two channels.
#pragma once

#include <cstdint>

namespace tavu {

inline constexpr double kSilence = 1e-200;
inline constexpr std::int16_t kSilence16 = 1;

class ChannelProcessor {
public:
    virtual ~ChannelProcessor() = default;
    virtual void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) = 0;
    // Fills `buffer` with frames x channels samples. Returns 0.
    virtual int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) = 0;
    // Start and stop hooks: in a deck's chain they reach the play gate and, below it, the source's
    // deferral; elsewhere they do nothing.
    virtual void StartHook() {}
    virtual void StopHook() {}
    // A count kept from the original stage interface; nothing in the system reads it.
    virtual int CountQuery() { return 0; }
};

// Fills `count` doubles with kSilence.
void FillSilence(double* buffer, std::uint64_t count);
// Fills `count` 16-bit samples with kSilence16.
void FillSilence16(std::int16_t* buffer, std::uint64_t count);

}  // namespace tavu
