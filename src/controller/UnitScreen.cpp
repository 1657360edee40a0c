/*
 * Holds what the unit's output reports have set: the display layers, the mode, the lamps and the
 * touch regions. Apply and PowerOn are the only writers. HitTest reads the regions against the
 * current mode.
 */
#include "controller/UnitScreen.h"

namespace tavu::controller {

UnitScreen::UnitScreen() { PowerOn(); }

void UnitScreen::PowerOn() {
    // Text layers start as spaces and the find text as NULs, so FindText reads as an empty C
    // string; counts_ is not touched.
    textA_.fill(' ');
    textB_.fill(' ');
    graphics_.fill(0);
    mode_ = 0;
    modeBytes_[0] = modeBytes_[1] = 0;
    findText_.fill('\0');
    lamps_.fill(0);
    regions_.fill(TouchRegion{});
}

void UnitScreen::Apply(const OutputReport& report) {
    if (report.rejection != Rejection::kNone) {
        ++counts_.rejected;
        // A rejected report changes nothing except its counters, and byReason is indexed by the
        // rejection's enum value.
        ++counts_.byReason[static_cast<std::size_t>(report.rejection)];
        return;
    }
    ++counts_.taken;
    switch (report.command) {
    case OutputReport::Command::kWrite:
    case OutputReport::Command::kWriteDown: {
        std::uint8_t* memory = report.area == DisplayArea::kTextA   ? textA_.data()
                               : report.area == DisplayArea::kTextB ? textB_.data()
                                                                    : graphics_.data();
        std::uint16_t base = 0;
        for (const AreaSpan& span : kDisplayAreas)
            if (span.area == report.area) base = span.base;
        // The decoder has checked that the whole run lies inside this area.
        const std::size_t stride = report.command == OutputReport::Command::kWrite ? 1 : kRowBytes;
        std::size_t offset = report.address - base;
        for (int i = 0; i < report.count; ++i, offset += stride) memory[offset] = report.data[i];
        break;
    }
    case OutputReport::Command::kMode:
        mode_ = report.mode;
        modeBytes_[0] = report.modeBytes[0];
        modeBytes_[1] = report.modeBytes[1];
        findText_ = report.findText;
        break;
    case OutputReport::Command::kLamps: lamps_ = report.lamps; break;
    // Each region is stored at the index of its id, so HitTest's array order finds the lowest id
    // first.
    case OutputReport::Command::kRegion: regions_[static_cast<std::size_t>(report.region.id)] = report.region; break;
    case OutputReport::Command::kConnect: ++counts_.connects; break;
    }
}

std::optional<int> UnitScreen::HitTest(int x, int y) const {
    if (x < 0 || y < 0 || x >= kDisplayWidth || y >= kDisplayHeight) return std::nullopt;
    for (const TouchRegion& region : regions_) {
        if (!region.defined || !region.enabled) continue;
        // Group 5 answers only in mode 5; any other defined, enabled region answers in every mode.
        if (region.group == 5 && mode_ != 5) continue;
        if (x >= region.left && x < region.right && y >= region.top && y < region.bottom) return region.id;
    }
    return std::nullopt;
}

}  // namespace tavu::controller
