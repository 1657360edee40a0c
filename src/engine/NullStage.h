// NullStage: the silent stage every unconnected input reads. Its blocks are kSilence (1e-200),
// never exact zeros, so the filters downstream stay out of denormal arithmetic.
//
// One process-wide instance (Instance()) is shared by every stage; it has no state, so any thread
// may read it. Configure and the hooks do nothing and its count query is 0.
#pragma once

#include "engine/SignalStage.h"

namespace tavu {

class NullStage final : public SignalStage {
public:
    static NullStage& Instance();

    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;
    void StartHook() override {}
    void StopHook() override {}
    int CountQuery() override { return 0; }
    // The null stage has no input to change.
    void SetInput(ChannelProcessor*) override {}

private:
    NullStage() : SignalStage(this) {}
};

}  // namespace tavu
