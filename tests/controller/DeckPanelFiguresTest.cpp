/*
 * Checks the deck panel's time figures and its 161-pixel position bar row. Shown formats
 * TimeFiguresOf results as the panel digits, and Bits unpacks a 23-byte row into '#' and '.' text
 * so pixel positions can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "controller/DeckPanelFigures.h"

namespace tavu {
namespace {

using controller::PositionBarRow;
using controller::PositionFraction;
using controller::TimeFiguresOf;

std::string Shown(std::int64_t ms) {
    const auto t = TimeFiguresOf(ms);
    char text[16];
    // A negative time shows only minutes modulo 10 after the sign, so -1500 gives "-0:01.50".
    if (t.negative)
        std::snprintf(text, sizeof text, "-%d:%02d.%02d", t.minutes % 10, t.seconds, t.hundredths);
    else
        std::snprintf(text, sizeof text, "%02d:%02d.%02d", t.minutes, t.seconds, t.hundredths);
    return text;
}

TEST(DeckPanelFigures, TimeDigitPairs) {
    const struct Case {
        std::int64_t ms;
        const char* shown;
    } cases[] = {
        {65250, "01:05.25"},
        {0, "00:00.00"},
        {59999, "00:59.99"},
        {99 * 60000 + 1000, "00:01.00"},   // minutes wrap at 99
        {98 * 60000 + 59990, "98:59.99"},
        {-1500, "-0:01.50"},                // figures of the magnitude, never negative digits
        {-(3 * 60000 + 7010), "-3:07.01"},
        {std::numeric_limits<std::int64_t>::min(), nullptr},
    };
    for (const Case& c : cases) {
        const auto t = TimeFiguresOf(c.ms);
        EXPECT_GE(t.minutes, 0);
        EXPECT_GE(t.seconds, 0);
        EXPECT_GE(t.hundredths, 0);
        if (c.shown != nullptr) {
            EXPECT_EQ(Shown(c.ms), c.shown) << c.ms;
        }
    }
    // The minutes key tells +1000 and -1000 apart, although their digits are the same.
    EXPECT_NE(TimeFiguresOf(-1000).MinutesKey(), TimeFiguresOf(1000).MinutesKey());
}

std::string Bits(const std::array<std::uint8_t, 23>& row) {
    std::string pixels;
    // Each byte holds 7 pixels from bit 7 down, and bit 0 is unused (23 × 7 = 161). Pixel 158 lies
    // in byte 22 under mask 0x80 >> 4 = 0x08, which matches the check below.
    for (int x = 0; x < 161; ++x) pixels += (row[x / 7] & (0x80 >> (x % 7))) ? '#' : '.';
    return pixels;
}

TEST(DeckPanelFigures, PositionBarRow) {
    // Only the two ends when nothing has played and no grab is set.
    const std::string empty = Bits(PositionBarRow(0.0f, 0));
    EXPECT_EQ(empty[0], '#');
    EXPECT_EQ(empty[158], '#');
    EXPECT_EQ(std::count(empty.begin(), empty.end(), '#'), 2);
    EXPECT_EQ(PositionBarRow(0.0f, 0)[22], 0x08);  // pixel 4 of the last byte

    const std::string half = Bits(PositionBarRow(0.5f, 0));  // int(79.5) = 79: even pixels 0-78
    EXPECT_EQ(half.substr(0, 8), "#.#.#.#.");
    EXPECT_EQ(half.substr(78, 4), "#...");
    EXPECT_EQ(std::count(half.begin(), half.end(), '#'), 40 + 1);

    const std::string full = Bits(PositionBarRow(1.0f, 0));
    EXPECT_EQ(std::count(full.begin(), full.end(), '#'), 80);  // even pixels 0-158
    EXPECT_EQ(full.substr(159), "..");

    // Marks: 4 beats every 39 pixels, 16 beats every 159 / 16 - 1 = 8.
    const std::string four = Bits(PositionBarRow(0.0f, 4));
    for (int x : {0, 1, 39, 40, 78, 79, 117, 118, 156, 157}) EXPECT_EQ(four[x], '#') << x;
    EXPECT_EQ(four[2], '.');
    EXPECT_EQ(four[38], '.');
    const std::string sixteen = Bits(PositionBarRow(0.0f, 16));
    for (int x : {8, 9, 16, 17, 152, 153}) EXPECT_EQ(sixteen[x], '#') << x;
    EXPECT_EQ(sixteen[10], '.');
    // 33 beats draw no marks, so the row equals the empty one.
    EXPECT_EQ(Bits(PositionBarRow(0.0f, 33)), empty);

    // Positions past the length, lengths of 0 and values that are not numbers stay on the row.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A length of 0 yields 0 rather than a division by zero.
    EXPECT_EQ(PositionFraction(500, 0), 0.0f);
    EXPECT_EQ(PositionFraction(5000, 1000), 1.0f);
    EXPECT_EQ(PositionFraction(-5, 1000), 0.0f);
    EXPECT_EQ(Bits(PositionBarRow(7.5f, 0)), full);
    EXPECT_EQ(Bits(PositionBarRow(nan, 0)), empty);
    EXPECT_EQ(Bits(PositionBarRow(-1.0f, 0)), empty);
}

}  // namespace
}  // namespace tavu
