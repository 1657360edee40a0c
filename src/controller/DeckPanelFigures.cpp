/*
 * Turns a deck's signed millisecond time and its position into what the panel draws: digit figures
 * for the time, a clamped fraction, and a packed pixel row for the bar. PositionBarRow clamps its
 * fraction again, so it takes any float, not only a PositionFraction result.
 */
#include "controller/DeckPanelFigures.h"

#include <algorithm>
#include <cmath>

namespace tavu::controller {
namespace {

// Pixels pack seven to a byte from bit 7 down, so bit 0 stays clear: x = 9 sets mask 0x20 in byte
// 1. Any x outside the 161 packed pixels is dropped.
void SetPixel(std::array<std::uint8_t, kPositionBarBytes>& row, int x) {
    if (x < 0 || x >= kPositionBarBytes * 7) return;
    row[static_cast<std::size_t>(x / 7)] |= static_cast<std::uint8_t>(0x80 >> (x % 7));
}

}  // namespace

TimeFigures TimeFiguresOf(std::int64_t ms) {
    TimeFigures figures;
    figures.negative = ms < 0;
    // The magnitude as unsigned, so that even the most negative value has one.
    const std::uint64_t magnitude = figures.negative ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    // Minutes wrap at 99: 6,000,000 ms is 100 minutes and shows as 1. Hundredths truncate, so
    // 1,234 ms gives 1 s and 23.
    figures.minutes = static_cast<int>((magnitude / 60000) % 99);
    figures.seconds = static_cast<int>((magnitude / 1000) % 60);
    figures.hundredths = static_cast<int>((magnitude % 1000) / 10);
    return figures;
}

float PositionFraction(std::int64_t position, std::int64_t length) {
    if (length <= 0) return 0.0f;
    const double fraction = static_cast<double>(position) / static_cast<double>(length);
    if (!std::isfinite(fraction)) return 0.0f;
    return static_cast<float>(std::clamp(fraction, 0.0, 1.0));
}

std::array<std::uint8_t, kPositionBarBytes> PositionBarRow(float fraction, int grabBeats) {
    if (!std::isfinite(fraction)) fraction = 0.0f;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    std::array<std::uint8_t, kPositionBarBytes> row{};
    SetPixel(row, 0);
    SetPixel(row, kPositionBarPixels - 1);
    // Half a bar gives 159 * 0.5 = 79.5, truncated to 79, so pixels 0, 2 ... 78 are set.
    const int filled = static_cast<int>(static_cast<float>(kPositionBarPixels) * fraction);
    for (int x = 0; x < filled; x += 2) SetPixel(row, x);
    if (grabBeats >= 1 && grabBeats <= 32) {
        // 4 beats put marks at 0-1, 39-40, 78-79 and so on; 16 beats give 159 / 16 - 1 = 8. Since
        // every is at least 3, the marks always leave gaps.
        const int every = grabBeats < 8 ? kPositionBarPixels / grabBeats : kPositionBarPixels / grabBeats - 1;
        for (int x = 0; x < kPositionBarPixels; ++x)
            if (x % every < 2) SetPixel(row, x);
    }
    return row;
}

}  // namespace tavu::controller
