/*
 * Decodes one input report by its type in byte 1. Controls fill both decks from fixed offsets, a
 * touch gives a signed region and a release flag, and text is copied up to its NUL. Any other
 * type, a null pointer or a short report returns the default kIgnored report.
 */
#include "controller/InputReport.h"

#include "hid/UnitIds.h"

namespace tavu::controller {
namespace {

std::uint16_t Word16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

constexpr std::size_t kTextFirst = 2;
constexpr std::size_t kTextEnd = 24;  // the text ends before this byte, which holds the append flag

}  // namespace

InputReport DecodeInputReport(const std::uint8_t* report, std::size_t length) {
    InputReport decoded;
    if (report == nullptr || length < hid::kMinInputReportBytes) return decoded;
    switch (report[1]) {
    case 1:
        decoded.type = InputReport::Type::kControls;
        for (int deck = 0; deck < 2; ++deck) {
            DeckControls& controls = decoded.deck[deck];
            // At each offset deck A's field comes before deck B's: buttons at bytes 2-3 and 4-5
            // (little-endian), jog at 6 and 7, encoder at 8 and 9, value at 10-13 and selector at
            // 14 and 15.
            controls.buttons = Word16(report + 2 + 2 * deck);
            controls.jog = report[6 + deck];
            controls.encoder = report[8 + deck];
            controls.value = Word16(report + 10 + 2 * deck);
            controls.selector = report[14 + deck];
        }
        break;
    case 2:
        decoded.type = InputReport::Type::kTouch;
        decoded.region = static_cast<std::int8_t>(report[2]);
        decoded.touchReleased = report[8] != 0;
        break;
    case 3: {
        decoded.type = InputReport::Type::kText;
        std::size_t end = kTextFirst;
        while (end < kTextEnd && report[end] != 0) ++end;
        decoded.text.assign(reinterpret_cast<const char*>(report + kTextFirst), end - kTextFirst);
        decoded.append = report[kTextEnd] != 0;
        break;
    }
    default: break;
    }
    return decoded;
}

}  // namespace tavu::controller
