/*
 * Samples an EqStage's response across the audible band into a caller's word buffer: a header word
 * holding the buffer size, then packed frequency and response entries, with the frequency stepping
 * upwards by sizes taken in turn from kSteps.
 */
#include "engine/ResponseCurve.h"

#include <algorithm>
#include <iterator>

#include "engine/EqStage.h"

namespace tavu {

namespace {
constexpr std::uint32_t kSteps[] = {50, 69, 139, 439, 799, 2099, 4399, 11999};
constexpr std::uint32_t kFirstFrequency = 20;
constexpr std::uint32_t kLastFrequency = 20000;
constexpr std::int32_t kLimit = 360;
constexpr std::uint32_t kOffset = 2000;
}  // namespace

std::uint32_t ResponseCurve::Fill(const EqStage& eq, std::uint32_t* buffer, std::uint32_t count,
                                  std::uint32_t resolution) {
    if (buffer == nullptr || count == 0) return 0;
    resolution = std::max<std::uint32_t>(resolution, 1);
    buffer[0] = count;
    std::uint32_t written = 0;
    std::uint32_t frequency = kFirstFrequency;
    std::uint32_t stepIndex = 0;
    std::uint32_t inStep = 0;
    // Stops at 20000 Hz, or when the next entry would pass the buffer's end; a count of 1 yields
    // only the header.
    while (frequency <= kLastFrequency && 1 + written < count) {
        const std::int32_t response = std::clamp(eq.ResponseAt(frequency), -kLimit, kLimit);
        // Example: 1000 Hz with a response of -50 packs to (1000 << 16) | 1950.
        buffer[1 + written] = (frequency << 16) | std::uint32_t(response + std::int32_t(kOffset));
        ++written;
        // max 1: a resolution larger than a step must still move on.
        frequency += std::max<std::uint32_t>(kSteps[stepIndex] / resolution, 1);
        if (++inStep == resolution && stepIndex + 1 < std::size(kSteps)) {
            ++stepIndex;
            inStep = 0;
        }
    }
    std::fill(buffer + 1 + written, buffer + count, 0u);
    return written;
}

}  // namespace tavu
