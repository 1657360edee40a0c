/*
 * Drives UnitDrawing, which turns each call into output reports handed to a callback. Canvas
 * decodes every report with DecodeOutputReport and applies it to a UnitScreen, so the tests can
 * read back the text layers (46 bytes per row), the graphics layer (46 bytes per line, 240 lines)
 * and the regions. Each graphics byte holds seven pixels from bit 7 down, with bit 0 unused, so
 * pixel x lives in byte x / 7. Calls wholly off the display must send nothing, and clipped calls
 * must send only reports the screen accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/UnitDrawing.h"
#include "controller/UnitScreen.h"
#include "hid/UnitIds.h"

namespace tavu {
namespace {

using controller::DecodeOutputReport;
using controller::DisplayArea;
using controller::UnitDrawing;
using controller::UnitScreen;

// Draws into a UnitScreen, as the unit would, and keeps the report count.
struct Canvas {
    UnitScreen screen;
    int reports = 0;
    UnitDrawing drawing{[this](const std::uint8_t* report) {
        ++reports;
        screen.Apply(DecodeOutputReport(report, hid::kOutputReportBytes));
    }};

    std::string TextRow(DisplayArea layer, int row) const {
        const auto& text = screen.TextLayer(layer);
        return std::string(text.begin() + row * 46, text.begin() + row * 46 + 46);
    }
    std::uint8_t Pixels(int byteColumn, int y) const { return screen.Graphics()[y * 46 + byteColumn]; }
};

TEST(UnitDrawing, TextIsCutAtTheEndOfItsRow) {
    Canvas canvas;
    const std::string before = canvas.TextRow(DisplayArea::kTextB, 4);
    // Starting at column 40, only 6 of the 500 characters fit in the 46-column row.
    canvas.drawing.Text(DisplayArea::kTextB, 40, 3, std::string(500, 'x'));
    EXPECT_EQ(canvas.TextRow(DisplayArea::kTextB, 3).substr(40), "xxxxxx");
    EXPECT_EQ(canvas.TextRow(DisplayArea::kTextB, 4), before) << "ran into the next row";
    canvas.drawing.Text(DisplayArea::kTextA, 0, 29, std::string(46, 'y'));
    EXPECT_EQ(canvas.TextRow(DisplayArea::kTextA, 29), std::string(46, 'y'));

    const int sent = canvas.reports;
    // An empty string, column 46 or -1, row 30 and the graphics area all fall outside a text row,
    // so none of them sends a report.
    canvas.drawing.Text(DisplayArea::kTextB, 3, 3, "");
    canvas.drawing.Text(DisplayArea::kTextB, 46, 3, "z");
    canvas.drawing.Text(DisplayArea::kTextB, -1, 3, "z");
    canvas.drawing.Text(DisplayArea::kTextB, 0, 30, "z");
    canvas.drawing.Text(DisplayArea::kGraphics, 0, 0, "z");
    EXPECT_EQ(canvas.reports, sent);
    EXPECT_EQ(canvas.screen.Counts().rejected, 0);
}

TEST(UnitDrawing, BytesSplitAtFiftyEightAndStopAtTheAreaEnd) {
    Canvas canvas;
    std::vector<std::uint8_t> data(130, 0x55);
    canvas.drawing.Bytes(UnitDrawing::PixelAddress(0, 10), data.data(), 130, false);
    EXPECT_EQ(canvas.reports, 3);  // 58 + 58 + 14
    EXPECT_EQ(canvas.Pixels(45, 11), 0x55);
    EXPECT_EQ(canvas.Pixels(37, 12), 0x55);
    EXPECT_EQ(canvas.Pixels(38, 12), 0x00);

    // A run down the last column past line 239 and one across past the end of layer B.
    canvas.drawing.Bytes(UnitDrawing::PixelAddress(45, 200), data.data(), 130, true);
    EXPECT_EQ(canvas.Pixels(45, 239), 0x55);
    canvas.drawing.Bytes(UnitDrawing::TextAddress(DisplayArea::kTextB, 40, 29), data.data(), 130, false);
    canvas.drawing.Bytes(0x0100, data.data(), 10, false);  // not display memory
    canvas.drawing.Bytes(UnitDrawing::PixelAddress(0, 0), data.data(), 0, false);
    EXPECT_EQ(canvas.screen.Counts().rejected, 0);
}

TEST(UnitDrawing, LinesWriteWholeBytesAndClipToTheDisplay) {
    Canvas canvas;
    canvas.drawing.FillBytes(0, 5, 46, 1, 0xFF);
    // Lines overwrite whole bytes. Byte 1 holds pixels 7 to 13 and byte 2 holds pixels 14 to 20,
    // so the 0xFF filled there loses pixels 7 to 9 and 18 to 20.
    canvas.drawing.Line(10, 5, 8, false);  // pixels 10-17: bytes 1 and 2
    EXPECT_EQ(canvas.Pixels(0, 5), 0xFF) << "outside the written bytes";
    EXPECT_EQ(canvas.Pixels(1, 5), 0x1E);  // pixels 10-13 of 7-13; bit 0 holds no pixel
    EXPECT_EQ(canvas.Pixels(2, 5), 0xF0);  // pixels 14-17 of 14-20
    EXPECT_EQ(canvas.Pixels(3, 5), 0xFF);

    // The line is clipped to pixels 0 to 319. Byte 45 covers pixels 315 to 321, but only 315 to
    // 319 are on the display.
    canvas.drawing.Line(-20, 6, 400, false);
    for (int b = 0; b < 45; ++b) EXPECT_EQ(canvas.Pixels(b, 6), 0xFE) << b;
    EXPECT_EQ(canvas.Pixels(45, 6), 0xF8);  // pixels 315-319
    canvas.drawing.Line(0, 6, 320, true);
    EXPECT_EQ(canvas.Pixels(20, 6), 0);

    const int sent = canvas.reports;
    canvas.drawing.Line(0, 240, 10, false);
    canvas.drawing.Line(0, -1, 10, false);
    canvas.drawing.Line(5, 7, 0, false);
    canvas.drawing.Line(330, 7, 10, false);
    EXPECT_EQ(canvas.reports, sent);
    EXPECT_EQ(canvas.screen.Counts().rejected, 0);
}

TEST(UnitDrawing, FrameHasSinglePixelEdges) {
    Canvas canvas;
    // The right edge is at pixel 161 + 159 - 1 = 319.
    canvas.drawing.Frame(161, 0, 159, 62, false);
    EXPECT_EQ(canvas.Pixels(23, 0), 0xFE);  // 161 is the leftmost pixel of byte 23
    EXPECT_EQ(canvas.Pixels(23, 30), 0x80);
    EXPECT_EQ(canvas.Pixels(45, 30), 0x08);  // 319 = 315 + 4
    EXPECT_EQ(canvas.Pixels(23, 62), 0xFE);
    EXPECT_EQ(canvas.Pixels(30, 30), 0x00);
    canvas.drawing.Frame(300, 230, 40, 20, false);  // off the corner: clipped
    EXPECT_EQ(canvas.screen.Counts().rejected, 0);
}

TEST(UnitDrawing, GlyphColumnsGoDownAndRegionsClip) {
    Canvas canvas;
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};  // two columns of three lines
    canvas.drawing.Glyph(UnitDrawing::PixelAddress(44, 237), {2, 3, bytes});
    EXPECT_EQ(canvas.reports, 2);
    EXPECT_EQ(canvas.Pixels(44, 237), 1);
    EXPECT_EQ(canvas.Pixels(44, 239), 3);
    EXPECT_EQ(canvas.Pixels(45, 238), 5);
    canvas.drawing.Glyph(UnitDrawing::PixelAddress(45, 0), {2, 3, bytes});  // second column off the row
    EXPECT_EQ(canvas.Pixels(45, 0), 1);
    EXPECT_EQ(canvas.Pixels(0, 1), 0);

    // The arguments here are id, x, y, width, height, enabled and group. Region 5 ends at 0 + 38
    // across and 65 + 80 = 145 down. Region 6 would end at 350 and is cut to 320. Region 7 has
    // zero width and stays undefined.
    canvas.drawing.Region(5, 0, 65, 38, 80, true, 5);
    canvas.drawing.Region(6, 300, 200, 50, 50, false, 6);
    canvas.drawing.Region(7, 10, 10, 0, 5, true, 5);
    const auto& five = canvas.screen.Region(5);
    EXPECT_TRUE(five.enabled);
    EXPECT_EQ(five.right, 38);
    EXPECT_EQ(five.bottom, 145);
    EXPECT_EQ(canvas.screen.Region(6).right, 320);
    EXPECT_FALSE(canvas.screen.Region(7).defined);
    EXPECT_EQ(canvas.screen.Counts().rejected, 0);
}

}  // namespace
}  // namespace tavu
