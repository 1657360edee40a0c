/*
 * Checks the virtual unit's input side against the application's own decoder. UnitControls keeps
 * each deck's state and returns a 25-byte report per change, and TouchReports and TextReports
 * build touch and typed-text reports. UnitScreen::HitTest maps a point to a region defined by
 * output reports.
 */
#include <gtest/gtest.h>

#include <functional>

#include "controller/InputReport.h"
#include "controller/OutputReport.h"
#include "controller/UnitControls.h"
#include "controller/UnitReports.h"
#include "controller/UnitScreen.h"

namespace tavu {
namespace {

using controller::DeckControls;
using controller::UnitControls;
using controller::UnitInputReport;

// Each control change gives a 25-byte report that the application's decoder reads back as the
// state it set, with the unchanged deck left alone; counters wrap.
TEST(VirtualUnitInput, ControlChangesEncodeAsTheDecoderReadsThem) {
    // A case may first put the controls in a state, then makes one change whose report is decoded.
    // bytes lists raw positions the layout must hold.
    const struct Case {
        const char* what;
        std::function<void(UnitControls&)> before;
        std::function<UnitInputReport(UnitControls&)> change;
        int deck;
        DeckControls expected;
        std::vector<std::pair<int, int>> bytes;  // raw (index, value) checks of the layout
    } cases[] = {
        {"press A play", {}, [](UnitControls& c) { return c.Press(0, 0x0008); }, 0, {0x0008, 0, 0, 0, 0}, {{1, 1}, {2, 0x08}, {3, 0}}},
        {"press B two bytes", {}, [](UnitControls& c) { return c.Press(1, 0x4400); }, 1, {0x4400, 0, 0, 0, 0}, {{4, 0x00}, {5, 0x44}}},
        {"release one of two", [](UnitControls& c) { c.Press(0, 0x0408); }, [](UnitControls& c) { return c.Release(0, 0x0400); },
         0, {0x0008, 0, 0, 0, 0}, {}},
        {"jog A +5", {}, [](UnitControls& c) { return c.Jog(0, 5); }, 0, {0, 5, 0, 0, 0}, {{6, 5}}},
        {"jog B -1 wraps", {}, [](UnitControls& c) { return c.Jog(1, -1); }, 1, {0, 255, 0, 0, 0}, {{7, 255}}},
        {"jog up past 255 wraps", [](UnitControls& c) { c.Jog(0, 127); c.Jog(0, 127); }, [](UnitControls& c) { return c.Jog(0, 10); },
         0, {0, 8, 0, 0, 0}, {}},
        {"encoder B -1 wraps", {}, [](UnitControls& c) { return c.Encoder(1, -1); }, 1, {0, 0, 255, 0, 0}, {{9, 255}}},
        {"encoder A +2", {}, [](UnitControls& c) { return c.Encoder(0, 2); }, 0, {0, 0, 2, 0, 0}, {{8, 2}}},
        {"fader A low byte", {}, [](UnitControls& c) { return c.Fader(0, 0x0040); }, 0, {0, 0, 0, 0x0040, 0}, {{10, 0x40}, {11, 0}}},
        {"fader B high byte", {}, [](UnitControls& c) { return c.Fader(1, 0x0140); }, 1, {0, 0, 0, 0x0140, 0}, {{12, 0x40}, {13, 0x01}}},
        {"selector A 3", {}, [](UnitControls& c) { return c.Selector(0, 3); }, 0, {0, 0, 0, 0, 3}, {{14, 3}}},
        {"selector B 13", {}, [](UnitControls& c) { return c.Selector(1, 13); }, 1, {0, 0, 0, 0, 13}, {{15, 13}}},
    };
    // Byte 1 is 1 for controls. Buttons are little-endian at 2-3 for A and 4-5 for B, jog is at 6
    // and 7, encoder at 8 and 9, fader little-endian at 10-11 and 12-13, and selector at 14 and
    // 15. Jog keeps a running 8-bit total: 127 + 127 + 10 = 264, which wraps to 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitControls controls;
        // A fresh UnitControls per case keeps one case's state out of the next.
        if (c.before) c.before(controls);
        const UnitInputReport report = c.change(controls);
        EXPECT_EQ(report[0], 0) << "unnumbered: id 0";
        for (const auto& [index, value] : c.bytes) EXPECT_EQ(report[index], value) << "byte " << index;
        const auto decoded = controller::DecodeInputReport(report.data(), report.size());
        ASSERT_EQ(decoded.type, controller::InputReport::Type::kControls);
        const DeckControls& got = decoded.deck[c.deck];
        EXPECT_EQ(got.buttons, c.expected.buttons);
        EXPECT_EQ(got.jog, c.expected.jog);
        EXPECT_EQ(got.encoder, c.expected.encoder);
        EXPECT_EQ(got.value, c.expected.value);
        EXPECT_EQ(got.selector, c.expected.selector);
        const DeckControls& other = decoded.deck[1 - c.deck];
        // ORing every field checks at once that all are zero.
        EXPECT_EQ(other.buttons | other.jog | other.encoder | other.value | other.selector, 0);
    }
}

TEST(VirtualUnitInput, TouchesAndTypedText) {
    // A touch gives two reports, press then release, and the region id passes through even when
    // negative.
    const auto touch = UnitControls::TouchReports(-3);
    const auto pressed = controller::DecodeInputReport(touch[0].data(), touch[0].size());
    const auto released = controller::DecodeInputReport(touch[1].data(), touch[1].size());
    EXPECT_EQ(pressed.type, controller::InputReport::Type::kTouch);
    EXPECT_EQ(pressed.region, -3);
    EXPECT_FALSE(pressed.touchReleased);
    EXPECT_TRUE(released.touchReleased);

    // Text goes in up to 22 bytes per report (bytes 2-23). Here 24 characters split into 22 and 2,
    // and the second report appends so it does not replace the first. Empty text still sends one
    // report.
    const struct Case {
        std::string text;
        bool append;
        std::vector<std::pair<std::string, bool>> reports;
    } cases[] = {
        {"abc", false, {{"abc", false}}},
        {"abc", true, {{"abc", true}}},
        {"", false, {{"", false}}},
        {std::string(22, 'x'), false, {{std::string(22, 'x'), false}}},  // fills bytes 2-23, no NUL
        {std::string(22, 'x') + "yz", false, {{std::string(22, 'x'), false}, {"yz", true}}},
        {"enter\r", true, {{"enter\r", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto reports = UnitControls::TextReports(c.text, c.append);
        ASSERT_EQ(reports.size(), c.reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const auto decoded = controller::DecodeInputReport(reports[i].data(), reports[i].size());
            EXPECT_EQ(decoded.type, controller::InputReport::Type::kText);
            EXPECT_EQ(decoded.text, c.reports[i].first);
            EXPECT_EQ(decoded.append, c.reports[i].second);
        }
    }
}

// Touches by point find the enabled region under the point; group 5 answers only in mode 5.
TEST(VirtualUnitInput, HitTestByPoint) {
    controller::UnitScreen screen;
    // ASSERT inside the lambda returns only from the lambda, so a refused report fails the test
    // while the body goes on.
    const auto apply = [&](const test::Report& report) {
        const auto decoded = controller::DecodeOutputReport(report.data(), report.size());
        ASSERT_EQ(decoded.rejection, controller::Rejection::kNone);
        screen.Apply(decoded);
    };
    // The arguments are id, enabled, x, y, width, height and group. So region 1 covers x 5-104 and
    // y 10-34, and region 6 covers x 40-169 and y 65-144. Region 12 covers x 150-226 and y
    // 104-123, and region 9 covers x 0-89 and y 175-238.
    apply(test::RegionReport(1, true, 5, 10, 100, 25, 6));
    apply(test::RegionReport(6, true, 40, 65, 130, 80, 5));
    apply(test::RegionReport(7, false, 175, 65, 85, 80, 5));
    apply(test::RegionReport(12, true, 150, 104, 77, 20, 5));  // overlaps region 6
    apply(test::RegionReport(9, true, 0, 175, 90, 64, 5));

    const struct Case {
        int mode, x, y;
        int region;  // 0: none
    } cases[] = {
        {5, 5, 10, 1},     {5, 104, 34, 1},  {5, 105, 34, 0},  {5, 104, 35, 0},  // right and bottom edges are outside
        {5, 200, 70, 0},                                                          // region 7 is disabled
        {5, 100, 100, 6},  {5, 160, 110, 6},                                      // the lower id of two
        {5, 89, 238, 9},   {5, 0, 239, 0},
        {1, 100, 100, 0},  {1, 20, 20, 1},   {0, 20, 20, 1},   {0, 100, 100, 0},  // group 5 only in mode 5
        {5, 320, 20, 0},   {5, -1, 20, 0},   {5, 20, 240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.x << "," << c.y);
        // Each case sets its mode first. Group 5 regions stop answering outside mode 5, while
        // region 1 in group 6 answers in every mode tried.
        apply(test::ModeReport(c.mode, 0, 0));
        // value_or(0) turns no hit into 0, an id no region can have.
        EXPECT_EQ(screen.HitTest(c.x, c.y).value_or(0), c.region);
    }

    // Redefining a region replaces it; PowerOn forgets them all.
    apply(test::RegionReport(6, false, 40, 65, 130, 80, 5));
    // Mode 5 is set again, so the miss at 100,100 can only come from region 6 now being disabled.
    apply(test::ModeReport(5, 1, 240));
    EXPECT_FALSE(screen.HitTest(100, 100));
    screen.PowerOn();
    // Region 1 answered in every mode, so this miss shows PowerOn cleared it.
    EXPECT_FALSE(screen.HitTest(20, 20));
}

}  // namespace
}  // namespace tavu
