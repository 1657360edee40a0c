// Output reports for the virtual unit's tests, built the way the controller logic draws: text in
// one command-2 report, runs split into reports of at most 58 bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tavu::test {

using Report = std::vector<std::uint8_t>;

// A 65-byte report with the given leading bytes (from byte 0) and zeros after them.
inline Report OutReport(std::initializer_list<int> leading) {
    Report report(65, 0);
    std::size_t i = 0;
    for (int byte : leading) report[i++] = static_cast<std::uint8_t>(byte);
    return report;
}

inline Report WriteReport(int command, int address, const std::uint8_t* data, std::size_t count) {
    Report report = OutReport({0, command, address & 0xFF, address >> 8, static_cast<int>(count)});
    std::copy_n(data, std::min<std::size_t>(count, 60), report.begin() + 5);
    return report;
}

inline constexpr int kTextA = 0x0800;
inline constexpr int kGraphics = 0x1000;
inline constexpr int kTextB = 0x4800;

inline Report TextReport(int layerBase, int row, int column, std::string_view text) {
    return WriteReport(2, layerBase + row * 46 + column, reinterpret_cast<const std::uint8_t*>(text.data()),
                       text.size());
}

// A run of bytes, across (command 2) or down one row per byte (command 4), split as the sender does.
inline std::vector<Report> RunReports(int address, const std::vector<std::uint8_t>& bytes, bool down) {
    std::vector<Report> reports;
    for (std::size_t sent = 0; sent < bytes.size(); sent += 58) {
        const std::size_t count = std::min<std::size_t>(58, bytes.size() - sent);
        const int at = address + static_cast<int>(sent) * (down ? 46 : 1);
        reports.push_back(WriteReport(down ? 4 : 2, at, bytes.data() + sent, count));
    }
    return reports;
}

inline Report ModeReport(int mode, int byte6, int byte7) { return OutReport({0, 6, 0, 0, 0, mode, byte6, byte7}); }

inline Report RegionReport(int id, bool enabled, int x, int y, int w, int h, int group) {
    const int right = x + w, bottom = y + h;
    return OutReport({0, 9, 0, 0, 12, 0, 0, 0, id, enabled ? 1 : 0, 0, x >> 8, x & 0xFF, y >> 8, y & 0xFF,
                      right >> 8, right & 0xFF, bottom >> 8, bottom & 0xFF, group});
}

}  // namespace tavu::test
