/*
 * Turns one raw input report into a single text line. The report is decoded once, and each decoded
 * type gets its own prefix and fields. Anything the decoder marks as ignored falls through to a
 * line showing the raw length and second byte.
 */
#include "tool/UnitReportText.h"

#include <cstdio>

#include "controller/InputReport.h"
#include "core/LineText.h"

namespace tavu::tool {

std::string DescribeInputReport(const std::uint8_t* report, std::size_t length) {
    using controller::InputReport;
    const InputReport decoded = controller::DecodeInputReport(report, length);
    char line[256];
    switch (decoded.type) {
    case InputReport::Type::kControls: {
        std::string text = "controls:";
        for (int deck = 0; deck < 2; ++deck) {
            const auto& d = decoded.deck[deck];
            // Each deck is formatted into the 256-byte buffer and then appended, so the combined
            // text can grow past that buffer.
            std::snprintf(line, sizeof line, " %c buttons=0x%04x jog=%u encoder=%u value=%u selector=%u",
                          deck == 0 ? 'A' : 'B', d.buttons, d.jog, d.encoder, d.value, d.selector);
            text += line;
        }
        return text;
    }
    case InputReport::Type::kTouch:
        std::snprintf(line, sizeof line, "touch: region=%d%s", decoded.region, decoded.touchReleased ? " ignored" : "");
        return line;
    case InputReport::Type::kText:
        return std::string("text: ") + (decoded.append ? "append " : "replace ") + EscapeLineText(decoded.text);
    case InputReport::Type::kIgnored:
        break;
    }
    // A report of one byte or less has no second byte, so -1 is printed as its type.
    std::snprintf(line, sizeof line, "ignored: length=%zu type=%d", length, length > 1 ? report[1] : -1);
    return line;
}

}  // namespace tavu::tool
