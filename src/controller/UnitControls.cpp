/*
 * Holds the state of both decks' controls and turns each change into the 25-byte input report the
 * unit would send. The mutators update one deck and then return ControlsReport, which always
 * serialises both decks, so each report carries the full state and not just the change. Touches
 * and typed text do not depend on that state and are built by the static functions as report type
 * 2 and type 3.
 */
#include "controller/UnitControls.h"

namespace tavu::controller {
namespace {

// Little-endian: the low byte goes first, unlike the big-endian fields of the drawing reports.
void PutWord(std::uint8_t* at, std::uint16_t word) {
    at[0] = static_cast<std::uint8_t>(word & 0xFF);
    at[1] = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace

// Layout: byte 0 stays 0 as the report id and byte 1 is type 1. For deck d, buttons sit at 2 + 2d
// and 3 + 2d, jog at 6 + d, encoder at 8 + d, fader word at 10 + 2d and 11 + 2d, and selector at
// 14 + d. Byte 16 onward stays zero.
UnitInputReport UnitControls::ControlsReport() const {
    UnitInputReport report{};
    report[1] = 1;
    for (int deck = 0; deck < 2; ++deck) {
        const DeckControls& controls = decks_[deck];
        PutWord(&report[2 + 2 * deck], controls.buttons);
        report[6 + deck] = controls.jog;
        report[8 + deck] = controls.encoder;
        PutWord(&report[10 + 2 * deck], controls.value);
        report[14 + deck] = controls.selector;
    }
    return report;
}

UnitInputReport UnitControls::Press(int deck, std::uint16_t mask) {
    // deck & 1 maps any int to 0 or 1, so an odd number selects B and a negative even number
    // selects A, and no index can fall outside decks_.
    decks_[deck & 1].buttons |= mask;
    return ControlsReport();
}

UnitInputReport UnitControls::Release(int deck, std::uint16_t mask) {
    decks_[deck & 1].buttons &= static_cast<std::uint16_t>(~mask);
    return ControlsReport();
}

UnitInputReport UnitControls::Jog(int deck, int delta) {
    // The 8-bit cast wraps the counter: jog 250 plus delta 10 gives 4, and jog 3 plus delta -5
    // gives 254.
    decks_[deck & 1].jog = static_cast<std::uint8_t>(decks_[deck & 1].jog + delta);
    return ControlsReport();
}

UnitInputReport UnitControls::Encoder(int deck, int delta) {
    decks_[deck & 1].encoder = static_cast<std::uint8_t>(decks_[deck & 1].encoder + delta);
    return ControlsReport();
}

UnitInputReport UnitControls::Fader(int deck, std::uint16_t word) {
    decks_[deck & 1].value = word;
    return ControlsReport();
}

UnitInputReport UnitControls::Selector(int deck, std::uint8_t code) {
    decks_[deck & 1].selector = code;
    return ControlsReport();
}

void UnitControls::PowerOn() {
    // Only the counters are reset; button bits, fader value and selector keep their values.
    for (DeckControls& controls : decks_) controls.jog = controls.encoder = 0;
}

std::array<UnitInputReport, 2> UnitControls::TouchReports(std::int8_t region) {
    std::array<UnitInputReport, 2> reports{};
    for (UnitInputReport& report : reports) {
        report[1] = 2;
        // The signed region is stored as its byte pattern, so -1 goes out as 0xFF.
        report[2] = static_cast<std::uint8_t>(region);
    }
    reports[1][8] = 1;  // the release
    return reports;
}

// Text fills bytes 2 to 23 and byte 24 is the append flag. With 50 characters and append false,
// the reports carry 22, 22 and 6 bytes with flags 0, 1 and 1. A 22-character text stops after one
// report, because sent then equals the size.
std::vector<UnitInputReport> UnitControls::TextReports(std::string_view text, bool append) {
    std::vector<UnitInputReport> reports;
    std::size_t sent = 0;
    // A do-while loop, so an empty text still yields one report with part 0 and the flag from
    // append.
    do {
        UnitInputReport report{};
        report[1] = 3;
        const std::size_t part = std::min(kTypedBytesPerReport, text.size() - sent);
        for (std::size_t i = 0; i < part; ++i) report[2 + i] = static_cast<std::uint8_t>(text[sent + i]);
        report[24] = (append || sent > 0) ? 1 : 0;
        reports.push_back(report);
        sent += part;
    } while (sent < text.size());
    return reports;
}

}  // namespace tavu::controller
