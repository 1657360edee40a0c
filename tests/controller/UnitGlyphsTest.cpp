/*
 * Checks the glyph tables: UnitGlyph gives a fixed-size bitmap per GlyphId, and BigDigit gives a
 * 2-by-23 seven-segment digit. RateGlyph gives the glyph for a sample rate, or null for a rate
 * without one.
 */
#include <gtest/gtest.h>

#include "controller/UnitGlyphs.h"

namespace tavu {
namespace {

using controller::BigDigit;
using controller::GlyphBitmap;
using controller::GlyphId;
using controller::UnitGlyph;

// Counts lit pixels as the set bits over all columns × lines bytes.
int SetPixels(const GlyphBitmap& glyph) {
    int set = 0;
    for (int i = 0; i < glyph.columns * glyph.lines; ++i) set += __builtin_popcount(glyph.bytes[i]);
    return set;
}

TEST(UnitGlyphs, EachGlyphHasItsSizeAndSomethingToShow) {
    const struct Case {
        GlyphId id;
        int columns, lines;
    } cases[] = {
        {GlyphId::kMinus, 2, 23},  {GlyphId::kColon, 1, 23},  {GlyphId::kPoint, 1, 23},
        {GlyphId::kRemain, 5, 9},  {GlyphId::kElapsed, 5, 9}, {GlyphId::kBpm, 3, 9},
        {GlyphId::kPitch, 3, 9},   {GlyphId::kRate22, 4, 9},  {GlyphId::kRate32, 4, 9},
        {GlyphId::kRate44, 4, 9},  {GlyphId::kRate48, 4, 9},  {GlyphId::kRate96, 4, 9},
        {GlyphId::kMono, 4, 9},    {GlyphId::kStereo, 4, 9},  {GlyphId::kMp3, 3, 9},
        {GlyphId::kQ, 2, 9},       {GlyphId::kPilot, 3, 9},
    };
    for (const Case& c : cases) {
        const GlyphBitmap& glyph = UnitGlyph(c.id);
        EXPECT_EQ(glyph.columns, c.columns) << static_cast<int>(c.id);
        EXPECT_EQ(glyph.lines, c.lines) << static_cast<int>(c.id);
        EXPECT_GT(SetPixels(glyph), 0) << static_cast<int>(c.id);
        // Bit 0 holds no pixel on the unit.
        for (int i = 0; i < glyph.columns * glyph.lines; ++i) EXPECT_EQ(glyph.bytes[i] & 1, 0);
    }
}

TEST(UnitGlyphs, DigitsAreSevenSegmentShapes) {
    const GlyphBitmap& eight = BigDigit(8);
    for (int d = 0; d <= 9; ++d) {
        const GlyphBitmap& digit = BigDigit(d);
        ASSERT_EQ(digit.columns, 2);
        ASSERT_EQ(digit.lines, 23);
        // Each digit's bits must be a subset of 8's, which has every segment lit. The 46 bytes are
        // 2 columns × 23 lines.
        for (int i = 0; i < 46; ++i) EXPECT_EQ(digit.bytes[i] & ~eight.bytes[i], 0) << "digit " << d << " outside 8";
        if (d != 8) {
            EXPECT_LT(SetPixels(digit), SetPixels(eight)) << d;
        }
    }
    EXPECT_LT(SetPixels(BigDigit(1)), SetPixels(BigDigit(7)));
    // Digits outside 0 to 9 give a bitmap with no pixels set.
    EXPECT_EQ(SetPixels(BigDigit(-1)), 0);
    EXPECT_EQ(SetPixels(BigDigit(10)), 0);
    // The pointer must be the kRate44 table entry itself, not a copy.
    EXPECT_EQ(controller::RateGlyph(44100), &UnitGlyph(GlyphId::kRate44));
    EXPECT_EQ(controller::RateGlyph(11025), nullptr);
}

}  // namespace
}  // namespace tavu
