// UnitDrawing: the drawing primitives of the unit's display. Each primitive turns into one or more
// 65-byte output reports (write commands 2 and 4, region command 9) handed to the sink in order.
//
// Every primitive clips to the memory it addresses: a text to its row of its layer, a byte run to
// its display area, a pixel line to the 320 x 240 display, a region to the display. Empty or
// negative lengths draw nothing. So no caller, however odd its input, makes the unit reject a
// write or touch memory outside the area it meant.
//
// Threads: whichever thread owns the sink (the GUI thread in the program). Owner: its user; the
// sink must outlive it. Drawing allocates nothing; reports are built on the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "controller/OutputReport.h"

namespace tavu::controller {

// A bitmap of whole bytes: columns bytes wide, lines high, stored column by column (the first
// column's lines top to bottom, then the next column), as command 4 writes it.
struct GlyphBitmap {
    int columns = 0;
    int lines = 0;
    const std::uint8_t* bytes = nullptr;
};

class UnitDrawing {
public:
    using Sink = std::function<void(const std::uint8_t* report)>;

    explicit UnitDrawing(Sink sink) : sink_(std::move(sink)) {}

    // Characters at (column, row) of text layer A or B, cut at the end of the row.
    void Text(DisplayArea layer, int column, int row, std::string_view text);
    // n bytes from address, across (command 2) or down a column of 46-byte lines (command 4),
    // in reports of at most 58 bytes; cut at the end of the area address lies in.
    void Bytes(std::uint16_t address, const std::uint8_t* data, int n, bool down);
    // Pixels x ... x + length - 1 of line y set, or cleared; whole bytes are written, so the other
    // pixels in the first and last byte are cleared.
    void Line(int x, int y, int length, bool clear);
    // The outline of a w x h box: lines at y and y + h, edges at x and x + w - 1.
    void Frame(int x, int y, int w, int h, bool clear);
    // The glyph's columns written down from address, address + 1, ...
    void Glyph(std::uint16_t address, const GlyphBitmap& glyph);
    // Declares touch region id over the pixels x ... x + w - 1, y ... y + h - 1.
    void Region(int id, int x, int y, int w, int h, bool enabled, int group);
    // Sets the pixel bytes of lines y ... y + h - 1 from byte column firstByte, count bytes.
    void FillBytes(int firstByte, int y, int count, int h, std::uint8_t value);

    // Address of a text cell and of a graphics byte; no range check.
    static std::uint16_t TextAddress(DisplayArea layer, int column, int row);
    static std::uint16_t PixelAddress(int byteColumn, int y);

    long long ReportsSent() const { return reports_; }

private:
    void Send(const std::uint8_t* report);

    Sink sink_;
    long long reports_ = 0;
};

}  // namespace tavu::controller
