/*
 * Provides the process-wide silent stage, whose reads only fill the caller's buffer with silence.
 */
#include "engine/NullStage.h"

namespace tavu {

NullStage& NullStage::Instance() {
    static NullStage instance;
    return instance;
}

void NullStage::Configure(std::uint32_t, std::uint32_t, std::uint32_t) {}

int NullStage::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    // The 64-bit product avoids overflowing 32 bits.
    FillSilence(buffer, std::uint64_t{frames} * channels);
    return 0;
}

}  // namespace tavu
