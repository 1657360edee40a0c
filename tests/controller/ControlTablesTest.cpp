#include <gtest/gtest.h>

#include "controller/ControlTables.h"

namespace tavu::controller {
namespace {

TEST(ControlTables, ButtonWordChangesGiveOneEventOrNone) {
    struct Case {
        std::uint16_t oldWord, newWord;
        bool vinyl;
        int control;  // 0: nothing
        bool press;
    } cases[] = {
        {0x0000, 0x0002, false, 100, true},   // load
        {0x0002, 0x0000, false, 100, false},
        {0x0004, 0x0006, false, 0, false},    // load is not sent while a screen button is held
        {0x4000, 0x4002, false, 0, false},    // nor with the modifier
        {0x0000, 0x0008, false, 2, true},     // play
        {0x4000, 0x4008, false, 6, true},     // modifier + play: search back
        {0x4400, 0x4408, false, 2, true},     // modifier with cue held: play again
        {0x0000, 0x0400, false, 3, true},     // cue
        {0x0000, 0x0400, true, 0, false},     // cue is silent in vinyl mode
        {0x4000, 0x4400, true, 5, true},      // modifier + cue: search forward, vinyl or not
        {0x4008, 0x4408, false, 3, true},
        {0x0000, 0x0800, false, 86, true},    // grab
        {0x4000, 0x4800, false, 0, false},    // modifier + grab: nothing
        {0x4008, 0x4808, false, 86, true},
        {0x0000, 0x0100, false, 32, true},
        {0x0000, 0x1000, false, 28, true},
        {0x0000, 0x0004, false, 82, true},
        {0x0000, 0x4000, false, 83, true},
        {0x0000, 0x0200, false, 84, true},
        {0x0000, 0x2000, false, 85, true},
        {0x2000, 0x0000, false, 85, false},
        {0x0000, 0x0001, false, 0, false},    // bits without a meaning
        {0x0000, 0x0010, false, 0, false},
        {0x0000, 0x0080, false, 0, false},
        {0x0000, 0x8000, false, 0, false},
        {0x0000, 0x0408, false, 0, false},    // two bits at once
        {0x0008, 0x0400, false, 0, false},
        {0x1234, 0x1234, false, 0, false},    // no change
    };
    for (const Case& c : cases) {
        const auto event = TranslateButtons(c.oldWord, c.newWord, c.vinyl);
        SCOPED_TRACE(testing::Message() << std::hex << c.oldWord << " -> " << c.newWord << " vinyl " << c.vinyl);
        if (c.control == 0) {
            EXPECT_FALSE(event.has_value());
            continue;
        }
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->control, c.control);
        EXPECT_EQ(event->press, c.press);
    }
}

TEST(ControlTables, ValueWordsAndSelectorCodes) {
    struct ValueCase {
        std::uint16_t word;
        int control, value;
    } values[] = {{0x0000, 2, 0}, {0x0040, 2, 0x40}, {0x0080, 2, 0x80}, {0x00FF, 2, 0xFF},
                  {0x0100, 3, 1},  {0x8000, 3, 0x80}, {0xFF12, 3, 0xFF}};
    for (const ValueCase& c : values) {
        const ValueEvent event = TranslateValueWord(c.word);
        EXPECT_EQ(event.control, c.control) << c.word;
        EXPECT_EQ(event.value, c.value) << c.word;
    }
    const int expected[16][2] = {{6, 5}, {5, 5}, {6, 6}, {5, 6}, {6, 4}, {5, 4}, {6, 7}, {5, 7},
                                 {6, 2}, {5, 2}, {6, 1}, {5, 1}, {6, 3}, {5, 3}, {5, 0}, {5, 0}};
    for (int code = 0; code < 16; ++code) {
        const ValueEvent event = TranslateSelector(static_cast<std::uint8_t>(code));
        EXPECT_EQ(event.control, expected[code][0]) << code;
        EXPECT_EQ(event.value, expected[code][1]) << code;
    }
    EXPECT_EQ(TranslateSelector(200).value, 0);
}

TEST(ControlTables, JogStepsWithWrapsAndLimits) {
    struct Case {
        std::uint8_t oldByte, newByte;
        bool allSteps, skip;
        int delta, steps;
    } cases[] = {
        {10, 15, false, false, 5, 1},    // active deck, hold released: one step
        {10, 15, true, false, 5, 5},     // hold, inactive or vinyl: every step
        {10, 26, true, false, 16, 16},   // the largest forward move
        {10, 30, true, false, 0, 0},     // a forward jump above 16 is a misread
        {30, 10, true, false, -20, 20},  // backward moves are taken whole
        {30, 10, false, false, -20, 1},
        {250, 3, true, false, 9, 9},     // forward across the wrap
        {3, 250, true, false, -9, 9},    // backward across the wrap
        {0, 128, true, false, -128, 128},
        {10, 15, true, true, 5, 0},      // the first report after a connect command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.oldByte) << " -> " << int(c.newByte));
        const int delta = JogDelta(c.oldByte, c.newByte);
        EXPECT_EQ(delta, c.delta);
        EXPECT_EQ(JogStepCount(delta, c.allSteps, c.skip), c.steps);
    }
}

}  // namespace
}  // namespace tavu::controller
