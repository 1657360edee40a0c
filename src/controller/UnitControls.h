// UnitControls: the unit's physical controls as a state, and the input reports the unit sends for
// them. It is the other side of DecodeInputReport: each change gives the 25-byte report (byte 0 the
// report id 0) that the unit would send after it.
//
// The jog and encoder counters are the unit's 8-bit counters and wrap; a move is one report, so it
// is limited to what one signed byte of difference can carry (-128 ... +127). The encoder counts
// every change, not detents: the logic takes one step per two changes. Touches go out as the touch
// report followed by its release (byte 8 nonzero), which the logic ignores. Typed text is sent 22
// bytes a report; a longer text continues in appending reports.
//
// Not thread-safe: the owner (VirtualUnit) serialises calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/InputReport.h"

namespace tavu::controller {

inline constexpr std::size_t kUnitInputReportBytes = 25;
inline constexpr std::size_t kTypedBytesPerReport = 22;
using UnitInputReport = std::array<std::uint8_t, kUnitInputReportBytes>;

class UnitControls {
public:
    // deck is 0 (A) or 1 (B); callers check ranges, these only wrap counters.
    UnitInputReport Press(int deck, std::uint16_t mask);
    UnitInputReport Release(int deck, std::uint16_t mask);
    UnitInputReport Jog(int deck, int delta);
    UnitInputReport Encoder(int deck, int delta);
    UnitInputReport Fader(int deck, std::uint16_t word);
    UnitInputReport Selector(int deck, std::uint8_t code);
    // The counters restart at 0 when the unit powers on; buttons, fader and ring stay where they are.
    void PowerOn();

    const DeckControls& Deck(int deck) const { return decks_[deck & 1]; }
    UnitInputReport ControlsReport() const;

    // A touch of a region and its release.
    static std::array<UnitInputReport, 2> TouchReports(std::int8_t region);
    // The text in reports of 22 bytes; the first replaces or appends as asked, the rest append.
    // An empty text is one report with an empty text.
    static std::vector<UnitInputReport> TextReports(std::string_view text, bool append);

private:
    std::array<DeckControls, 2> decks_{};
};

}  // namespace tavu::controller
