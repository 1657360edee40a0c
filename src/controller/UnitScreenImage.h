// UnitScreenImage: what the unit's display shows, as 320 x 240 pixels (1 lit, 0 dark).
//
// The display mode decides the picture:
//   mode 5  text layer B, with the graphics layer XOR over it (a set graphics pixel inverts the
//           text beneath: that is how selection bars and switched-on options show);
//   mode 1  text layer A rows 0-8 with the graphics XOR over them, and below them the unit's own
//           keyboard with the find text the mode report carried;
//   mode 0  nothing.
// Text column 45 and graphics byte 45 reach past x = 319; their last two pixels are not shown.
//
// RenderUnitScreen fills an image sized once by its constructor; any thread, no shared state.
#pragma once

#include <cstdint>
#include <vector>

#include "controller/UnitScreen.h"

namespace tavu::controller {

struct UnitScreenImage {
    int width = kDisplayWidth;
    int height = kDisplayHeight;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kDisplayWidth * kDisplayHeight, 0);

    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Where the keyboard of mode 1 begins: below text row 8.
inline constexpr int kKeyboardTop = 9 * 8;

void RenderUnitScreen(const UnitScreen& screen, UnitScreenImage* image);

}  // namespace tavu::controller
