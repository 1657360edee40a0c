/*
 * Turns a UnitScreen into a one-bit image. RenderUnitScreen clears the pixels, draws a text layer
 * glyph by glyph, XORs the graphics layer over it and, in mode 1, draws the keyboard below. Every
 * helper writes into the same row-major pixel vector, width pixels per row.
 */
#include "controller/UnitScreenImage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "controller/UnitFont.h"

namespace tavu::controller {
namespace {

void DrawGlyph(UnitScreenImage* image, int left, int top, std::uint8_t code) {
    const UnitGlyph& glyph = GlyphFor(code);
    for (int row = 0; row < kGlyphHeight; ++row) {
        const int y = top + row;
        // Pixels outside the image are skipped one by one, so a glyph may sit partly off an edge.
        if (y < 0 || y >= image->height) continue;
        for (int column = 0; column < kGlyphWidth; ++column) {
            const int x = left + column;
            if (x < 0 || x >= image->width) continue;
            // Column c of a glyph row tests bit 0x40 >> c. Pixels are only set, never cleared, so
            // glyphs overlay what is already drawn.
            if (glyph[row] & (0x40 >> column)) image->pixels[static_cast<std::size_t>(y) * image->width + x] = 1;
        }
    }
}

void DrawText(UnitScreenImage* image, int left, int top, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        DrawGlyph(image, left + static_cast<int>(i) * kGlyphWidth, top, static_cast<std::uint8_t>(text[i]));
}

// Unlike DrawGlyph this does no clipping, so the whole rectangle must lie inside the image.
void DrawFrame(UnitScreenImage* image, int left, int top, int width, int height) {
    for (int x = left; x < left + width; ++x) {
        image->pixels[static_cast<std::size_t>(top) * image->width + x] = 1;
        image->pixels[static_cast<std::size_t>(top + height - 1) * image->width + x] = 1;
    }
    for (int y = top; y < top + height; ++y) {
        image->pixels[static_cast<std::size_t>(y) * image->width + left] = 1;
        image->pixels[static_cast<std::size_t>(y) * image->width + left + width - 1] = 1;
    }
}

void DrawTextRows(UnitScreenImage* image, const std::uint8_t* layer, int rows) {
    // Cell (row, column) is drawn at pixel (column * kGlyphWidth, row * kGlyphHeight), reading the
    // layer row-major with kTextColumns bytes per row.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < kTextColumns; ++column)
            DrawGlyph(image, column * kGlyphWidth, row * kGlyphHeight, layer[row * kTextColumns + column]);
}

void XorGraphics(UnitScreenImage* image, const std::uint8_t* graphics, int lines) {
    for (int y = 0; y < lines; ++y) {
        std::uint8_t* out = image->pixels.data() + static_cast<std::size_t>(y) * image->width;
        const std::uint8_t* row = graphics + y * kRowBytes;
        // Each graphics byte covers seven pixels from its top bit down. For example, x = 10 reads
        // byte 1 and bit 0x80 >> 3 = 0x10. A set bit flips the pixel already drawn there.
        for (int x = 0; x < image->width; ++x)
            if (row[x / 7] & (0x80 >> (x % 7))) out[x] ^= 1;
    }
}

// The unit's keyboard below the list: the find text in a field, then four rows of keys.
void DrawKeyboard(UnitScreenImage* image, const char* findText) {
    constexpr int kFieldTop = kKeyboardTop + 4;
    DrawFrame(image, 2, kFieldTop, 316, 14);
    DrawText(image, 6, kFieldTop + 3, std::string_view(findText, std::strlen(findText)));
    constexpr std::string_view kRows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL-", "ZXCVBNM.,'"};
    constexpr int kKeyWidth = 30;
    constexpr int kKeyHeight = 26;
    constexpr int kKeysTop = kFieldTop + 20;
    for (int row = 0; row < 4; ++row) {
        for (std::size_t key = 0; key < kRows[row].size(); ++key) {
            // Keys are 30 x 26 with a one-pixel gap, so key k of row r starts at x = 10 + k * 31,
            // y = kKeysTop + r * 27.
            const int left = 10 + static_cast<int>(key) * (kKeyWidth + 1);
            const int top = kKeysTop + row * (kKeyHeight + 1);
            DrawFrame(image, left, top, kKeyWidth, kKeyHeight);
            DrawGlyph(image, left + 11, top + 9, static_cast<std::uint8_t>(kRows[row][key]));
        }
    }
    // The Space, Del and Enter bars share one row directly under the fourth row of keys.
    const int bottom = kKeysTop + 4 * (kKeyHeight + 1);
    DrawFrame(image, 10, bottom, 92, 20);
    DrawText(image, 10 + 25, bottom + 6, "Space");
    DrawFrame(image, 103, bottom, 92, 20);
    DrawText(image, 103 + 32, bottom + 6, "Del");
    DrawFrame(image, 196, bottom, 113, 20);
    DrawText(image, 196 + 39, bottom + 6, "Enter");
}

}  // namespace

void RenderUnitScreen(const UnitScreen& screen, UnitScreenImage* image) {
    // Clearing first means mode 0, and any mode not listed, give an all-dark image.
    std::fill(image->pixels.begin(), image->pixels.end(), 0);
    switch (screen.Mode()) {
    case 5:
        DrawTextRows(image, screen.TextLayer(DisplayArea::kTextB).data(), kTextRows);
        XorGraphics(image, screen.Graphics().data(), kDisplayHeight);
        break;
    case 1:
        // Only nine text rows and the graphics lines above kKeyboardTop are drawn, which leaves
        // the lower part to the keyboard.
        DrawTextRows(image, screen.TextLayer(DisplayArea::kTextA).data(), 9);
        XorGraphics(image, screen.Graphics().data(), kKeyboardTop);
        DrawKeyboard(image, screen.FindText());
        break;
    default: break;
    }
}

}  // namespace tavu::controller
