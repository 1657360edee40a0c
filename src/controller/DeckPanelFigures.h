// DeckPanelFigures: what a deck panel shows, worked out from the deck's numbers before anything is
// drawn: the digit pairs of the big time display and the 23-byte row of the position bar. Kept
// apart from the drawing so that odd input (negative times, lengths of 0, positions past the
// length, values that are not numbers) is settled in one place.
//
// Pure functions; any thread; nothing allocates.
#pragma once

#include <array>
#include <cstdint>

namespace tavu::controller {

inline constexpr int kPositionBarBytes = 23;
inline constexpr int kPositionBarPixels = 159;

struct TimeFigures {
    bool negative = false;
    int minutes = 0;  // 0-98; for a negative time only its units digit is shown
    int seconds = 0;
    int hundredths = 0;

    // The minutes pair as it is cached: the minutes, or 100 + the units digit behind a minus, so
    // a negative time never matches a positive one.
    int MinutesKey() const { return negative ? 100 + minutes % 10 : minutes; }
};

// The time in milliseconds as minutes (wrapping at 99), seconds and hundredths, all truncated; a
// negative time gives the figures of its magnitude with the negative mark.
TimeFigures TimeFiguresOf(std::int64_t ms);

// position / length, or 0 when that is not a number; held to 0 ... 1.
float PositionFraction(std::int64_t position, std::int64_t length);

// The bar's pixel row: both ends, every even pixel below int(159 f), and for a grab of 1-32 beats
// two-pixel marks every 159 / n pixels (159 / n - 1 from 8 beats on).
std::array<std::uint8_t, kPositionBarBytes> PositionBarRow(float fraction, int grabBeats);

}  // namespace tavu::controller
