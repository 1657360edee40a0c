// The virtual unit's window: what its controls send and what typing sends.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "GuiTestApp.h"
#include "controller/VirtualUnit.h"
#include "gui/FrameVolumeWatch.h"
#include "gui/VirtualUnitWindow.h"

namespace tavu::gui {
namespace {

// Positive positions clamp at 127 in the low byte; negative ones clamp at -128 and put their
// magnitude in the high byte, so -1 gives 0x0100 and -900 gives 128 << 8, which is 0x8000.
TEST(VirtualUnitWindowTest, FaderPositionsBecomeTheUnitsValueWords) {
    const struct {
        int position;
        std::uint16_t word;
    } cases[] = {{0, 0x0000}, {1, 0x0001}, {127, 0x007F}, {500, 0x007F},
                 {-1, 0x0100}, {-127, 0x7F00}, {-128, 0x8000}, {-900, 0x8000}};
    for (const auto& c : cases) EXPECT_EQ(VirtualUnitWindow::FaderWord(c.position), c.word) << c.position;
}

TEST(VirtualUnitWindowTest, TypingAndButtonsReachTheUnit) {
    test::EnsureGuiApp();
    controller::VirtualUnit unit;
    VirtualUnitWindow window(unit);
    // Counts are compared with the one read before typing, so each typed character, backspace and
    // carriage return included, must add exactly one queued input.
    const long long before = unit.InputQueued();
    window.TypeText(QStringLiteral("ab"));
    EXPECT_EQ(unit.InputQueued(), before + 2);
    window.TypeText(QStringLiteral("\b\r"));
    EXPECT_EQ(unit.InputQueued(), before + 4);

    // Each button holds its bit while pressed.
    auto* play = window.findChildren<QPushButton*>().front();
    QTest::mousePress(play, Qt::LeftButton);
    EXPECT_EQ(unit.Controls(0).buttons, VirtualUnitWindow::Buttons()[0].mask);
    QTest::mouseRelease(play, Qt::LeftButton);
    EXPECT_EQ(unit.Controls(0).buttons, 0);
}

TEST(FrameVolumeWatchTest, OnlyOpticalDrivesCount) {
    using hid::DeviceEvent;
    // Only block devices named /dev/sr followed by digits count, whatever the action; a bare
    // /dev/sr, a letter suffix, another disk or a hidraw node does not.
    const struct {
        DeviceEvent event;
        bool counts;
    } cases[] = {
        {{DeviceEvent::Action::kAdd, "block", "/dev/sr0", ""}, true},
        {{DeviceEvent::Action::kRemove, "block", "/dev/sr1", ""}, true},
        {{DeviceEvent::Action::kOther, "block", "/dev/sr12", ""}, true},  // a disc put in or taken out
        {{DeviceEvent::Action::kAdd, "block", "/dev/sda1", ""}, false},
        {{DeviceEvent::Action::kAdd, "block", "/dev/sr", ""}, false},
        {{DeviceEvent::Action::kAdd, "block", "/dev/srx", ""}, false},
        {{DeviceEvent::Action::kAdd, "hidraw", "/dev/sr0", ""}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpticalVolumeEvent(c.event), c.counts) << c.event.devnode;
}

}  // namespace
}  // namespace tavu::gui
