// UnitGlyphs: the bitmaps the deck panels draw into the graphics layer: big seven-segment digits,
// minus, colon and point for the time display, and the small marks for the time mode, number
// label, sample rate, channels, format, quantize and autopilot. The shapes live in UnitGlyphs.cpp
// as text art, one string per pixel line, and are turned into column bytes once, on first use.
//
// Threads: any (the table is built under the language's static initialisation guard). The
// bitmaps live for the whole program.
#pragma once

#include "controller/UnitDrawing.h"

namespace tavu::controller {

enum class GlyphId {
    kMinus, kColon, kPoint,
    kRemain, kElapsed, kBpm, kPitch,
    kRate22, kRate32, kRate44, kRate48, kRate96,
    kMono, kStereo, kMp3, kQ, kPilot,
    kCount
};

inline constexpr int kBigGlyphLines = 23;
inline constexpr int kMarkLines = 9;

const GlyphBitmap& UnitGlyph(GlyphId id);
// Big digit 0-9; any other value gives a blank of the same size.
const GlyphBitmap& BigDigit(int digit);
// All-clear bitmap of the given size (at most 5 columns x 23 lines), for erasing a glyph.
GlyphBitmap BlankGlyph(int columns, int lines);
// The mark of a sample rate, or null for a rate without one.
const GlyphBitmap* RateGlyph(int sampleRate);

}  // namespace tavu::controller
