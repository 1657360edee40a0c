// UnitFont: the 7 x 8 character cells of the virtual unit's text layers.
//
// Covers printable ASCII, the box pieces 0x89-0x91 (corners, edges; 0x8D, the inside of a box,
// is blank) and the underline 0xFE. Every other byte shows as a hollow box, so stray control bytes
// and unknown codes are visible on the picture instead of vanishing.
//
// Pure data; any thread.
#pragma once

#include <array>
#include <cstdint>

namespace tavu::controller {

inline constexpr int kGlyphWidth = 7;
inline constexpr int kGlyphHeight = 8;

// Eight rows, top first; bit 6 is the leftmost pixel, bit 0 the rightmost.
using UnitGlyph = std::array<std::uint8_t, kGlyphHeight>;

const UnitGlyph& GlyphFor(std::uint8_t code);

}  // namespace tavu::controller
