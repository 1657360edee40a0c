/*
 * Checks a 65-byte output report and fills one OutputReport. DecodeOutputReport checks the length
 * and the report id, then hands the write, mode and region commands to their decoders. Each
 * decoder returns through Reject at the first fault, and the fields read before that fault stay
 * set. DescribeOutputReport turns either result into one line, using the area table to map
 * addresses back to rows, columns or pixel lines.
 */
#include "controller/OutputReport.h"

#include <cstdio>

#include "core/LineText.h"
#include "hid/UnitIds.h"

namespace tavu::controller {
namespace {

// In a write, bytes 2-3 hold the address (little-endian) and byte 4 the count. Data starts at byte
// 5, so 58 bytes end at byte 62.
constexpr std::size_t kWriteDataFirst = 5;

// Takes the report by value and returns it, so the fields decoded before the fault travel with the
// rejection.
OutputReport Reject(OutputReport report, Rejection why, std::string detail) {
    report.rejection = why;
    report.detail = std::move(detail);
    return report;
}

// Region coordinates are big-endian, unlike the little-endian write address.
int BigEndian16(const std::uint8_t* bytes) { return (bytes[0] << 8) | bytes[1]; }

// The area that holds every byte of a run of count bytes from address, stride apart; null when
// any byte falls outside the three areas or the run crosses from one area into another.
const AreaSpan* AreaOfRun(std::uint16_t address, int count, int stride) {
    for (const AreaSpan& span : kDisplayAreas) {
        if (address < span.base || address >= span.base + span.size) continue;
        // A count of 0 checks only the address itself. A downward write of 10 starting at the last
        // text row, offset 29 * 46 = 1334, ends at 1334 + 9 * 46 = 1748. That is past the area's
        // 1380 bytes, so it is rejected.
        const std::size_t last = address + static_cast<std::size_t>(count > 0 ? count - 1 : 0) * stride;
        return last < span.base + span.size ? &span : nullptr;
    }
    return nullptr;
}

OutputReport DecodeWrite(OutputReport decoded, const std::uint8_t* report) {
    decoded.address = static_cast<std::uint16_t>(report[2] | (report[3] << 8));
    decoded.count = report[4];
    if (decoded.count > kMaxWriteBytes)
        return Reject(std::move(decoded), Rejection::kCount, "count " + std::to_string(decoded.count) + " above 58");
    const int stride = decoded.command == OutputReport::Command::kWrite ? 1 : kRowBytes;
    const AreaSpan* span = AreaOfRun(decoded.address, decoded.count, stride);
    if (span == nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "%d bytes at 0x%04x%s leave the display memory", decoded.count,
                      decoded.address, stride == 1 ? "" : " downwards");
        return Reject(std::move(decoded), Rejection::kOutsideMemory, text);
    }
    decoded.area = span->area;
    // Points into the caller's buffer, so the result holds only while that buffer lives.
    decoded.data = report + kWriteDataFirst;
    return decoded;
}

OutputReport DecodeMode(OutputReport decoded, const std::uint8_t* report) {
    decoded.mode = report[5];
    decoded.modeBytes[0] = report[6];
    decoded.modeBytes[1] = report[7];
    // Only modes 0, 1 and 5 are accepted; both mode bytes are kept whatever the mode.
    if (decoded.mode != 0 && decoded.mode != 1 && decoded.mode != 5)
        return Reject(std::move(decoded), Rejection::kUnknownMode, "display mode " + std::to_string(decoded.mode));
    if (decoded.mode == 1) {
        // Bytes 7-48: the find text, NUL-padded; a text without its NUL ends at byte 48.
        std::size_t length = 0;
        // At most 42 characters, which leaves findText's 43rd slot for the NUL. Byte 7 is both
        // modeBytes[1] and the text's first character.
        while (length < 42 && report[7 + length] != 0) {
            decoded.findText[length] = static_cast<char>(report[7 + length]);
            ++length;
        }
        decoded.findText[length] = '\0';
    }
    return decoded;
}

OutputReport DecodeRegion(OutputReport decoded, const std::uint8_t* report) {
    if (report[4] != 12)
        return Reject(std::move(decoded), Rejection::kBadField, "region length byte " + std::to_string(report[4]));
    TouchRegion& region = decoded.region;
    region.id = report[8];
    region.enabled = report[9] != 0;
    region.left = BigEndian16(report + 11);
    region.top = BigEndian16(report + 13);
    region.right = BigEndian16(report + 15);
    region.bottom = BigEndian16(report + 17);
    region.group = report[19];
    // Set before the checks, so a rejected region still shows what was sent.
    region.defined = true;
    if (region.id < 1 || region.id > 127)
        return Reject(std::move(decoded), Rejection::kBadField, "region id " + std::to_string(region.id));
    if (report[9] > 1)
        return Reject(std::move(decoded), Rejection::kBadField, "region enable byte " + std::to_string(report[9]));
    if (region.group != 5 && region.group != 6)
        return Reject(std::move(decoded), Rejection::kBadField, "region group " + std::to_string(region.group));
    // left >= right catches both an empty region and swapped corners. A region reaching the last
    // column has right = 320, which passes.
    if (region.right > kDisplayWidth || region.bottom > kDisplayHeight || region.left >= region.right ||
        region.top >= region.bottom) {
        char text[96];
        std::snprintf(text, sizeof text, "region %d at %d,%d-%d,%d", region.id, region.left, region.top, region.right,
                      region.bottom);
        return Reject(std::move(decoded), Rejection::kOffDisplay, text);
    }
    return decoded;
}

// Only text areas reach here; graphics writes are described before this is called.
const char* AreaLetter(DisplayArea area) { return area == DisplayArea::kTextA ? "A" : "B"; }

std::uint16_t AreaBase(DisplayArea area) {
    for (const AreaSpan& span : kDisplayAreas)
        if (span.area == area) return span.base;
    return 0;
}

}  // namespace

const char* RejectionName(Rejection rejection) {
    switch (rejection) {
    case Rejection::kNone: return "none";
    case Rejection::kLength: return "length";
    case Rejection::kReportId: return "report-id";
    case Rejection::kUnknownCommand: return "unknown-command";
    case Rejection::kCount: return "count";
    case Rejection::kOutsideMemory: return "outside-memory";
    case Rejection::kUnknownMode: return "unknown-mode";
    case Rejection::kBadField: return "bad-field";
    case Rejection::kOffDisplay: return "off-display";
    }
    return "unknown";
}

OutputReport DecodeOutputReport(const std::uint8_t* report, std::size_t length) {
    OutputReport decoded;
    if (report == nullptr || length != hid::kOutputReportBytes)
        return Reject(std::move(decoded), Rejection::kLength,
                      std::to_string(report == nullptr ? 0 : length) + " bytes, the unit takes 65");
    if (report[0] != 0)
        return Reject(std::move(decoded), Rejection::kReportId, "report id " + std::to_string(report[0]));
    switch (report[1]) {
    case 2:
    case 4:
        // Command bytes 2 and 4 equal the enum values of kWrite and kWriteDown, so the cast yields
        // the matching command.
        decoded.command = static_cast<OutputReport::Command>(report[1]);
        return DecodeWrite(std::move(decoded), report);
    case 6:
        decoded.command = OutputReport::Command::kMode;
        return DecodeMode(std::move(decoded), report);
    case 7:
        decoded.command = OutputReport::Command::kLamps;
        // The length byte must read 6, yet all eight bytes 5-12 are copied, including byte 11 and
        // microphone byte 12.
        if (report[4] != 6)
            return Reject(std::move(decoded), Rejection::kBadField, "lamp length byte " + std::to_string(report[4]));
        for (std::size_t i = 0; i < decoded.lamps.size(); ++i) decoded.lamps[i] = report[5 + i];
        return decoded;
    case 9:
        decoded.command = OutputReport::Command::kRegion;
        return DecodeRegion(std::move(decoded), report);
    case 10:
        decoded.command = OutputReport::Command::kConnect;
        decoded.connect = report[2];
        if (decoded.connect > 1)
            return Reject(std::move(decoded), Rejection::kBadField, "connect byte " + std::to_string(decoded.connect));
        return decoded;
    default:
        return Reject(std::move(decoded), Rejection::kUnknownCommand, "command " + std::to_string(report[1]));
    }
}

std::string QuoteUnitText(std::string_view bytes) {
    std::string quoted = "\"";
    char escape[5];
    for (const char c : bytes) {
        // Casts first, so bytes from 0x80 up compare and print as 0x80-0xFF: byte 0xC4 becomes
        // \xc4.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string DescribeOutputReport(const OutputReport& report) {
    if (report.rejection != Rejection::kNone)
        return std::string("rejected ") + RejectionName(report.rejection) + ": " + EscapeLineText(report.detail);
    char text[160];
    switch (report.command) {
    case OutputReport::Command::kWrite:
    case OutputReport::Command::kWriteDown: {
        const bool down = report.command == OutputReport::Command::kWriteDown;
        const int offset = report.address - AreaBase(report.area);
        if (report.area == DisplayArea::kGraphics) {
            std::snprintf(text, sizeof text, "pixels y%d b%d %s %d ", offset / kRowBytes, offset % kRowBytes,
                          down ? "down" : "across", report.count);
            std::string line = text;
            for (int i = 0; i < report.count; ++i) {
                std::snprintf(text, sizeof text, "%02x", report.data[i]);
                line += text;
            }
            return line;
        }
        // Text offsets split the same way: 0x4800 + 8 * 46 + 1 gives r8 c1.
        std::snprintf(text, sizeof text, "text%s %s r%d c%d ", down ? "-down" : "", AreaLetter(report.area),
                      offset / kTextColumns, offset % kTextColumns);
        // The length comes from count, so NUL bytes in the data print as \x00 instead of ending
        // the text.
        return text + QuoteUnitText(std::string_view(reinterpret_cast<const char*>(report.data),
                                                     static_cast<std::size_t>(report.count)));
    }
    case OutputReport::Command::kMode:
        if (report.mode == 1)
            return "mode 1 " + std::to_string(report.modeBytes[0]) + " " + QuoteUnitText(report.findText.data());
        if (report.mode == 5) {
            std::snprintf(text, sizeof text, "mode 5 %d %d", report.modeBytes[0], report.modeBytes[1]);
            return text;
        }
        return "mode 0";
    case OutputReport::Command::kLamps: {
        const auto& l = report.lamps;
        // Deck B's lamp bytes are stored lamp 2 first, so bytes 10, 9 and 8 print as its lamps 0,
        // 1 and 2. Byte 12 reads 0 while the microphone is on.
        std::snprintf(text, sizeof text, "lamps A %d %d %d B %d %d %d mic %s", l[0], l[1], l[2], l[5], l[4], l[3],
                      l[7] == 0 ? "on" : "off");
        return text;
    }
    case OutputReport::Command::kRegion: {
        const TouchRegion& r = report.region;
        std::snprintf(text, sizeof text, "region %d %s %d,%d-%d,%d g%d", r.id, r.enabled ? "on" : "off", r.left, r.top,
                      r.right, r.bottom, r.group);
        return text;
    }
    case OutputReport::Command::kConnect: return "connect " + std::to_string(report.connect);
    }
    return "unknown";
}

}  // namespace tavu::controller
