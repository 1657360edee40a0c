// OutputReport: one output report as the unit reads it, checked field by field, and the unit's
// display memory map that the write commands address.
//
// The display memory has three areas: text layer A at 0x0800 and text layer B at 0x4800 (30 rows
// of 46 characters each) and the graphics layer at 0x1000 (240 pixel lines of 46 bytes, 7 pixels
// a byte, bit 7 leftmost). A report is taken only when every field is sound: 65 bytes with report
// id 0, a known command, at most 58 data bytes, a write whose every byte lands inside one area, a
// known display mode, the fixed length bytes of the lamp and region commands, and a region that
// lies on the 320 x 240 display. Anything else is rejected whole, with a reason, so that a faulty
// sender shows up as a count instead of as a half-drawn screen.
//
// Pure functions; any thread. Decoding allocates nothing unless the report is rejected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavu::controller {

inline constexpr int kDisplayWidth = 320;
inline constexpr int kDisplayHeight = 240;
inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 46;
inline constexpr int kRowBytes = 46;  // one text row, or one pixel line of the graphics layer
inline constexpr int kMaxWriteBytes = 58;

enum class DisplayArea { kTextA, kGraphics, kTextB };

struct AreaSpan {
    DisplayArea area;
    std::uint16_t base;
    std::size_t size;
};
inline constexpr AreaSpan kDisplayAreas[] = {
    {DisplayArea::kTextA, 0x0800, kTextRows * kTextColumns},
    {DisplayArea::kGraphics, 0x1000, kDisplayHeight * kRowBytes},
    {DisplayArea::kTextB, 0x4800, kTextRows * kTextColumns},
};

enum class Rejection {
    kNone,
    kLength,          // not a 65-byte report
    kReportId,        // byte 0 is not 0
    kUnknownCommand,
    kCount,           // a write of more than 58 bytes
    kOutsideMemory,   // a write that leaves the three areas
    kUnknownMode,
    kBadField,        // a fixed length byte or a flag with a value the command does not take
    kOffDisplay,      // a touch region not on the display, or with its corners swapped
};
inline constexpr int kRejectionKinds = 9;
// A stable one-word name ("unknown-command") for counts and tool output.
const char* RejectionName(Rejection rejection);

struct TouchRegion {
    int id = 0;
    bool enabled = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // pixels; right and bottom are one past the edge
    int group = 0;
    bool defined = false;
};

struct OutputReport {
    enum class Command { kWrite = 2, kWriteDown = 4, kMode = 6, kLamps = 7, kRegion = 9, kConnect = 10 };

    Rejection rejection = Rejection::kNone;
    std::string detail;  // rejected: what was wrong, with the offending value
    Command command = Command::kWrite;

    // kWrite, kWriteDown: count bytes from address, each next one 1 (kWrite) or 46 (kWriteDown) further.
    DisplayArea area = DisplayArea::kTextA;
    std::uint16_t address = 0;
    int count = 0;
    const std::uint8_t* data = nullptr;  // into the decoded report; valid while it is

    // kMode: the mode byte and the two bytes after it; mode 1 also carries the find text.
    int mode = 0;
    std::uint8_t modeBytes[2] = {0, 0};
    std::array<char, 43> findText{};  // NUL-terminated, at most 42 characters

    // kLamps: report bytes 5-12.
    std::array<std::uint8_t, 8> lamps{};

    // kRegion
    TouchRegion region;

    // kConnect: byte 2, 1 or 0.
    int connect = 0;
};

OutputReport DecodeOutputReport(const std::uint8_t* report, std::size_t length);

// Bytes of the unit's character set in double quotes, as a script would write them: printable
// ASCII as it is, `\"` and `\\` escaped, every other byte as \xHH.
std::string QuoteUnitText(std::string_view bytes);

// One line for people and scripts: `text B r8 c1 "Bpm  Title"`, `mode 5 1 240`,
// `lamps A 1 0 0 B 0 1 0 mic off`, `region 5 on 0,65-38,145 g5`, `connect 1`,
// `pixels y58 b0 across 23 80aa...`, or `rejected unknown-command: command 3`.
std::string DescribeOutputReport(const OutputReport& report);

}  // namespace tavu::controller
