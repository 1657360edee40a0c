/*
 * Turns drawing primitives into 65-byte output reports for the display memory and counts every
 * report it passes to the sink. Each address is located through the kDisplayAreas table. Bytes is
 * the one place that clips a run to its area and splits it into write reports, and Text, Line,
 * Frame, Glyph and FillBytes all go through it. Region builds its single report itself. Pixels are
 * packed seven to a byte, with bit 7 as the leftmost pixel and bit 0 never used.
 */
#include "controller/UnitDrawing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "hid/UnitIds.h"

namespace tavu::controller {
namespace {

using Report = std::array<std::uint8_t, hid::kOutputReportBytes>;
// Write reports: byte 1 is the command, bytes 2 and 3 the little-endian address, byte 4 the count,
// and the data starts here.
constexpr int kWriteDataFirst = 5;

// Returns the area that contains address, or null when the address is in none of them. Bytes and
// Glyph rely on that null to drop the write.
const AreaSpan* AreaOf(std::uint16_t address) {
    for (const AreaSpan& span : kDisplayAreas)
        if (address >= span.base && address < span.base + span.size) return &span;
    return nullptr;
}

std::uint16_t AreaBase(DisplayArea area) {
    for (const AreaSpan& span : kDisplayAreas)
        if (span.area == area) return span.base;
    // An unknown area falls back to base 0.
    return 0;
}

void PutBigEndian16(std::uint8_t* at, int value) {
    at[0] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

std::uint16_t UnitDrawing::TextAddress(DisplayArea layer, int column, int row) {
    return static_cast<std::uint16_t>(AreaBase(layer) + row * kTextColumns + column);
}

std::uint16_t UnitDrawing::PixelAddress(int byteColumn, int y) {
    return static_cast<std::uint16_t>(AreaBase(DisplayArea::kGraphics) + y * kRowBytes + byteColumn);
}

void UnitDrawing::Send(const std::uint8_t* report) {
    ++reports_;
    // The count goes up even when no sink is set, so ReportsSent counts what was built, not what
    // was delivered.
    if (sink_) sink_(report);
}

void UnitDrawing::Text(DisplayArea layer, int column, int row, std::string_view text) {
    if (layer == DisplayArea::kGraphics || row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns)
        return;
    // The text is cut to the cells left in the row, so it never wraps into the next row.
    const std::size_t room = static_cast<std::size_t>(kTextColumns - column);
    const std::size_t n = std::min(text.size(), room);
    if (n == 0) return;
    Bytes(TextAddress(layer, column, row), reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(n),
          false);
}

void UnitDrawing::Bytes(std::uint16_t address, const std::uint8_t* data, int n, bool down) {
    const AreaSpan* span = AreaOf(address);
    if (span == nullptr || data == nullptr || n <= 0) return;
    const int stride = down ? kRowBytes : 1;
    const std::size_t end = span->base + span->size;  // one past the area
    // Counts how many positions address, address + stride, and so on stay below end. With end 100,
    // address 90 and stride 1 this is 10. Going down with stride 46 from address 10 it is (89 /
    // 46) + 1 = 2, at addresses 10 and 56.
    const int fit = static_cast<int>((end - 1 - address) / static_cast<std::size_t>(stride)) + 1;
    n = std::min(n, fit);
    while (n > 0) {
        // Long runs are split: 130 bytes go out as reports of 58, 58 and 14, assuming
        // kMaxWriteBytes is 58.
        const int count = std::min(n, kMaxWriteBytes);
        Report report{};
        report[1] = static_cast<std::uint8_t>(down ? OutputReport::Command::kWriteDown : OutputReport::Command::kWrite);
        report[2] = static_cast<std::uint8_t>(address & 0xFF);
        report[3] = static_cast<std::uint8_t>(address >> 8);
        report[4] = static_cast<std::uint8_t>(count);
        std::memcpy(report.data() + kWriteDataFirst, data, static_cast<std::size_t>(count));
        Send(report.data());
        data += count;
        n -= count;
        // When writing down, the next report starts count lines lower, so the column continues
        // without a gap.
        address = static_cast<std::uint16_t>(address + count * stride);
    }
}

void UnitDrawing::Line(int x, int y, int length, bool clear) {
    if (y < 0 || y >= kDisplayHeight || length <= 0) return;
    const int first = std::max(x, 0);
    const int last = std::min(x + length - 1, kDisplayWidth - 1);
    if (first > last) return;
    std::array<std::uint8_t, kRowBytes> row{};
    if (!clear)
        for (int px = first; px <= last; ++px) row[px / 7] |= static_cast<std::uint8_t>(0x80 >> (px % 7));
    const int firstByte = first / 7;
    const int lastByte = std::min(last / 7, kRowBytes - 1);
    // Only the bytes from firstByte to lastByte are sent. When clear is set the row is all zeros,
    // so those bytes are erased.
    Bytes(PixelAddress(firstByte, y), row.data() + firstByte, lastByte - firstByte + 1, false);
}

void UnitDrawing::Frame(int x, int y, int w, int h, bool clear) {
    if (w <= 0 || h <= 0) return;
    Line(x, y, w, clear);
    Line(x, y + h, w, clear);
    // The edges are single pixels: each line of an edge is one byte written down a column, so
    // only the byte holding the edge pixel is touched.
    const int top = std::max(y + 1, 0);
    const int bottom = std::min(y + h - 1, kDisplayHeight - 1);  // inclusive
    if (top > bottom) return;
    std::array<std::uint8_t, kDisplayHeight> column{};
    // A one-pixel-wide box writes the same column twice. Each edge byte holds only the edge bit,
    // so the other six pixels of that byte are cleared on every edge line.
    for (int edgeX : {x, x + w - 1}) {
        if (edgeX < 0 || edgeX >= kDisplayWidth) continue;
        const std::uint8_t bit = clear ? 0 : static_cast<std::uint8_t>(0x80 >> (edgeX % 7));
        const int count = bottom - top + 1;
        std::fill_n(column.begin(), count, bit);
        Bytes(PixelAddress(edgeX / 7, top), column.data(), count, true);
    }
}

void UnitDrawing::Glyph(std::uint16_t address, const GlyphBitmap& glyph) {
    if (glyph.bytes == nullptr || glyph.lines <= 0) return;
    const AreaSpan* span = AreaOf(address);
    if (span == nullptr || span->area != DisplayArea::kGraphics) return;
    // The byte column inside its line lets the loop stop at the line's end, so a glyph never wraps
    // into the next line's start.
    const int byteColumn = (address - span->base) % kRowBytes;
    for (int c = 0; c < glyph.columns && byteColumn + c < kRowBytes; ++c)
        Bytes(static_cast<std::uint16_t>(address + c), glyph.bytes + c * glyph.lines, glyph.lines, true);
}

void UnitDrawing::FillBytes(int firstByte, int y, int count, int h, std::uint8_t value) {
    // A negative start is moved to 0 and count is cut to the row's end. Zero or negative counts,
    // and h <= 0, send nothing.
    firstByte = std::max(firstByte, 0);
    count = std::min(count, kRowBytes - firstByte);
    if (count <= 0) return;
    std::array<std::uint8_t, kRowBytes> row{};
    row.fill(value);
    for (int line = std::max(y, 0); line < std::min(y + h, kDisplayHeight); ++line)
        Bytes(PixelAddress(firstByte, line), row.data(), count, false);
}

void UnitDrawing::Region(int id, int x, int y, int w, int h, bool enabled, int group) {
    // Ids are limited to 1 to 127. A box that lies entirely off the display is dropped after
    // clipping.
    if (id < 1 || id > 127 || w <= 0 || h <= 0) return;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // right and bottom are exclusive, one past the last pixel, so x 0 and w 320 send right 320.
    const int right = std::min(x + w, kDisplayWidth);
    const int bottom = std::min(y + h, kDisplayHeight);
    if (left >= right || top >= bottom) return;
    Report report{};
    report[1] = static_cast<std::uint8_t>(OutputReport::Command::kRegion);
    report[4] = 12;
    report[8] = static_cast<std::uint8_t>(id);
    report[9] = enabled ? 1 : 0;
    // Unlike the little-endian address of write reports, region coordinates are big-endian.
    PutBigEndian16(report.data() + 11, left);
    PutBigEndian16(report.data() + 13, top);
    PutBigEndian16(report.data() + 15, right);
    PutBigEndian16(report.data() + 17, bottom);
    // group is cut to its low byte.
    report[19] = static_cast<std::uint8_t>(group);
    Send(report.data());
}

}  // namespace tavu::controller
