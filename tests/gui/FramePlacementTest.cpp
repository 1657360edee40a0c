// Where the frame opens: saved places kept when a screen shows them, centred otherwise, and a
// client height held to what keeps the frame within 500-1200 pixels.
#include <gtest/gtest.h>

#include "gui/Placement.h"

namespace tavu::gui {
namespace {

// The frame is the menu height plus a client height of 692, giving 722 pixels in all.
constexpr int kMenu = 30;
const QSize kFrame(1024, kMenu + 692);
const QRect kLeftScreen(0, 0, 1920, 1080);
const QRect kRightScreen(1920, 0, 1280, 1024);

TEST(FramePlacementTest, KeepsPlacesOnAScreenAndCentresTheRest) {
    struct Case {
        const char* name;
        SavedPlacement saved;
        std::vector<QRect> screens;
        bool centred;
        QPoint position;  // when kept
    };
    // Centre of the left screen: x = (1920 - 1024) / 2 = 448 and y = (1080 - 722) / 2 = 179.
    const QPoint centreOfLeft((1920 - 1024) / 2, (1080 - kFrame.height()) / 2);
    // Saved places are {x, y, client height}; at x 1800 only 120 of the frame's 1024 pixels lie on
    // the 1920-wide screen, yet it is kept, while y 1075 leaves only 5 pixels of the title bar and
    // is centred.
    const Case cases[] = {
        {"defaults", {-1, -1, 692}, {kLeftScreen}, true, {}},
        {"negative x with a valid y", {-1, 100, 692}, {kLeftScreen}, true, {}},
        {"negative y", {100, -5, 692}, {kLeftScreen}, true, {}},
        {"on the only screen", {200, 50, 692}, {kLeftScreen}, false, {200, 50}},
        {"on a second monitor", {2000, 10, 692}, {kLeftScreen, kRightScreen}, false, {2000, 10}},
        {"on a monitor now gone", {2000, 10, 692}, {kLeftScreen}, true, {}},
        {"far outside every screen", {50000, 40000, 692}, {kLeftScreen}, true, {}},
        {"title bar below the screen", {100, 1075, 692}, {kLeftScreen}, true, {}},
        {"mostly off to the right, grip still shown", {1800, 100, 692}, {kLeftScreen}, false, {1800, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramePlacement placement = PlaceFrame(c.saved, kMenu, kFrame, c.screens, kLeftScreen);
        EXPECT_EQ(placement.centred, c.centred);
        EXPECT_EQ(placement.position, c.centred ? centreOfLeft : c.position);
    }
}

TEST(FramePlacementTest, DamagedHeightsAreHeldWithinTheFrameLimits) {
    struct Case {
        int saved;
        int expected;
    };
    // Client heights are held between the frame limits less the menu; 2147483647, the largest int,
    // must still come out at the maximum.
    const Case cases[] = {
        {692, 692},
        {kFrameMinHeight - kMenu, kFrameMinHeight - kMenu},
        {kFrameMaxHeight - kMenu, kFrameMaxHeight - kMenu},
        {0, kFrameMinHeight - kMenu},
        {-40, kFrameMinHeight - kMenu},
        {5000, kFrameMaxHeight - kMenu},
        {2147483647, kFrameMaxHeight - kMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(PlaceFrame({10, 10, c.saved}, kMenu, kFrame, {kLeftScreen}, kLeftScreen).clientHeight, c.expected);
    }
}

TEST(FramePlacementTest, CentredFrameTallerThanItsScreenKeepsItsTitleBarOnIt) {
    const QRect small(0, 0, 1280, 600);
    // Centring a 1130-pixel frame on a 600-pixel screen would give y = (600 - 1130) / 2 = -265;
    // the placement must instead keep y at 0 or below the screen top.
    const FramePlacement placement = PlaceFrame({-1, -1, 1100}, kMenu, QSize(1024, 1130), {small}, small);
    EXPECT_TRUE(placement.centred);
    EXPECT_GE(placement.position.y(), 0);
}

}  // namespace
}  // namespace tavu::gui
