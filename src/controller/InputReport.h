// InputReport: the unit's input reports decoded field by field (controls, a touch, typed text).
//
// The bytes come from the unit and are not trusted: a report shorter than kMinInputReportBytes or
// of an unknown type decodes as kIgnored, and typed text stops at its NUL or at byte 24, whichever
// comes first, so an unterminated text never reads past the report.
//
// Pure function; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavu::controller {

struct DeckControls {
    std::uint16_t buttons = 0;  // bit meanings belong to the control logic
    std::uint8_t jog = 0;       // 8-bit counter, wraps
    std::uint8_t encoder = 0;   // 8-bit counter, wraps
    std::uint16_t value = 0;    // at most 255: a value in the low byte; above: in the high byte
    std::uint8_t selector = 0;  // 0-13
};

struct InputReport {
    enum class Type { kIgnored, kControls, kTouch, kText };
    Type type = Type::kIgnored;
    DeckControls deck[2];       // kControls: deck A, deck B
    std::int8_t region = 0;     // kTouch
    bool touchReleased = false; // kTouch: byte 8 nonzero (the logic ignores these)
    std::string text;           // kText: at most 22 bytes
    bool append = false;        // kText: append to the find text rather than replace it
};

InputReport DecodeInputReport(const std::uint8_t* report, std::size_t length);

}  // namespace tavu::controller
