/*
 * Checks DecodeInputReport, which reads byte 1 of a raw input report as its kind (1 controls, 2
 * touch, 3 text) and fills the matching fields of an InputReport. Any other kind, a null buffer or
 * fewer than 25 bytes gives kIgnored.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controller/InputReport.h"

namespace tavu::controller {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a zero-filled report of length bytes with the kind in byte 1. At length 0 or 1 there is
// no byte 1, so the buffer stays all zeros.
Bytes Report(std::uint8_t type, std::size_t length = 25) {
    Bytes report(length, 0);
    if (length > 1) report[1] = type;
    return report;
}

TEST(InputReport, ControlsTouchAndTextAreReadFromTheirBytes) {
    Bytes controls = Report(1);
    // The fields start at byte 2. Each deck has a little-endian 16-bit button word, then come one
    // jog byte per deck and one encoder byte per deck. Next is a little-endian 16-bit value per
    // deck (0x00, 0x05 gives 0x0500), then one selector byte per deck.
    const std::uint8_t fields[] = {0x34, 0x12, 0x02, 0x00, 200, 7, 255, 1, 0x00, 0x05, 40, 0, 13, 3};
    std::copy(std::begin(fields), std::end(fields), controls.begin() + 2);
    InputReport decoded = DecodeInputReport(controls.data(), controls.size());
    ASSERT_EQ(decoded.type, InputReport::Type::kControls);
    EXPECT_EQ(decoded.deck[0].buttons, 0x1234);
    EXPECT_EQ(decoded.deck[1].buttons, 0x0002);
    EXPECT_EQ(decoded.deck[0].jog, 200);
    EXPECT_EQ(decoded.deck[1].jog, 7);
    EXPECT_EQ(decoded.deck[0].encoder, 255);
    EXPECT_EQ(decoded.deck[1].encoder, 1);
    EXPECT_EQ(decoded.deck[0].value, 0x0500);
    EXPECT_EQ(decoded.deck[1].value, 40);
    EXPECT_EQ(decoded.deck[0].selector, 13);
    EXPECT_EQ(decoded.deck[1].selector, 3);

    Bytes touch = Report(2);
    // 0xFE must come back as region -2, so this byte is read as signed.
    touch[2] = 0xFE;
    decoded = DecodeInputReport(touch.data(), touch.size());
    ASSERT_EQ(decoded.type, InputReport::Type::kTouch);
    EXPECT_EQ(decoded.region, -2);
    EXPECT_FALSE(decoded.touchReleased);

    Bytes text = Report(3);
    const char typed[] = "ab c";
    std::copy(typed, typed + 4, text.begin() + 2);
    text[24] = 1;
    decoded = DecodeInputReport(text.data(), text.size());
    ASSERT_EQ(decoded.type, InputReport::Type::kText);
    EXPECT_EQ(decoded.text, "ab c");
    EXPECT_TRUE(decoded.append);
}

TEST(InputReport, ShortUnknownAndUnterminatedReportsStayInsideTheirBytes) {
    for (std::size_t length = 0; length < 25; ++length) {
        const Bytes shortReport = Report(1, length);
        EXPECT_EQ(DecodeInputReport(shortReport.data(), length).type, InputReport::Type::kIgnored) << length;
    }
    for (std::uint8_t type : {0, 4, 255}) {
        const Bytes unknown = Report(type);
        EXPECT_EQ(DecodeInputReport(unknown.data(), unknown.size()).type, InputReport::Type::kIgnored);
    }
    EXPECT_EQ(DecodeInputReport(nullptr, 25).type, InputReport::Type::kIgnored);

    // No NUL anywhere: the text ends before byte 24, which is the append flag.
    Bytes unterminated(25, 'x');
    // Bytes 2 to 23 hold 22 characters of text. Byte 24 stays 'x', which is nonzero and so sets
    // append.
    unterminated[0] = 0;
    unterminated[1] = 3;
    const InputReport decoded = DecodeInputReport(unterminated.data(), unterminated.size());
    EXPECT_EQ(decoded.text, std::string(22, 'x'));
    EXPECT_TRUE(decoded.append);
}

}  // namespace
}  // namespace tavu::controller
