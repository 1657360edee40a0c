// UnitScreen: what the unit holds from its output reports: the display memory, the display mode,
// the lamps and the touch regions, with a count of every report taken and every one rejected.
//
// A freshly powered unit shows mode 0, its text layers hold spaces, its graphics layer is clear,
// its lamps are off and no touch region is defined.
//
// Which touch regions answer: group 6 always, group 5 only in display mode 5 (the main and the
// settings screens, whose regions are group 5; in mode 1 the keyboard covers them).
//
// Not thread-safe: the owner (VirtualUnit) serialises calls. Memory is sized at construction;
// Apply allocates nothing for a report that is taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "controller/OutputReport.h"

namespace tavu::controller {

struct UnitReportCounts {
    long long taken = 0;
    long long rejected = 0;
    std::array<long long, kRejectionKinds> byReason{};
    long long connects = 0;  // command 10 reports taken
};

class UnitScreen {
public:
    UnitScreen();

    // Applies a decoded report (a rejected one is only counted).
    void Apply(const OutputReport& report);
    // Back to the power-on state; the counts are kept.
    void PowerOn();

    // The region a touch at (x, y) hits: the lowest id among the enabled regions that answer in
    // the current mode and contain the point. Points off the display hit nothing.
    std::optional<int> HitTest(int x, int y) const;

    const std::array<std::uint8_t, kTextRows * kTextColumns>& TextLayer(DisplayArea layer) const {
        return layer == DisplayArea::kTextA ? textA_ : textB_;
    }
    const std::array<std::uint8_t, kDisplayHeight * kRowBytes>& Graphics() const { return graphics_; }
    int Mode() const { return mode_; }
    const std::uint8_t* ModeBytes() const { return modeBytes_; }
    const char* FindText() const { return findText_.data(); }
    const std::array<std::uint8_t, 8>& Lamps() const { return lamps_; }
    const TouchRegion& Region(int id) const { return regions_[static_cast<std::size_t>(id) & 127]; }
    const UnitReportCounts& Counts() const { return counts_; }

private:
    std::array<std::uint8_t, kTextRows * kTextColumns> textA_{};
    std::array<std::uint8_t, kDisplayHeight * kRowBytes> graphics_{};
    std::array<std::uint8_t, kTextRows * kTextColumns> textB_{};
    int mode_ = 0;
    std::uint8_t modeBytes_[2] = {0, 0};
    std::array<char, 43> findText_{};
    std::array<std::uint8_t, 8> lamps_{};
    std::array<TouchRegion, 128> regions_{};
    UnitReportCounts counts_;
};

}  // namespace tavu::controller
