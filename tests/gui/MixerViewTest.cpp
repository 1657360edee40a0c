// The mixer view: knob and crossfader gestures to the mixer's value messages, and the main
// output's level to the meters.
#include <gtest/gtest.h>

#include <utility>

#include "SkinViewTestSupport.h"
#include "engine/Mixer.h"
#include "gui/MixerView.h"

namespace tavu::gui {
namespace {

using test::Centre;
using test::Click;
using test::Drag;
using test::Posted;

constexpr Word kValue = 4;

class MixerViewTest : public ::testing::Test {
protected:
    MixerViewTest() : view_(test::TestSkin(), engine_, nullptr) {}
    const MixerView::Controls& C() const { return view_.GetControls(); }
    std::vector<Posted> TakePosted() { return std::exchange(engine_.posted, {}); }
    QPointF CrossfaderAt(double fraction) const {
        const QRectF track = C().crossfader->Rect();
        return {track.left() + fraction * track.width(), track.top() + 3};
    }

    test::RecordingEngine engine_;
    MixerView view_;
};

TEST_F(MixerViewTest, CrossfaderEndsAndMiddleSetBothFaders) {
    Drag(view_, CrossfaderAt(0.1), {CrossfaderAt(2.0)});  // dragged past the right end
    std::vector<Posted> posted = TakePosted();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(std::vector<Posted>(posted.end() - 2, posted.end()),
              (std::vector<Posted>{{kValue, 3, 1, 0}, {kValue, 3, 2, 100}}));

    Drag(view_, CrossfaderAt(0.9), {CrossfaderAt(-1.0)});
    posted = TakePosted();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(std::vector<Posted>(posted.end() - 2, posted.end()),
              (std::vector<Posted>{{kValue, 3, 1, 100}, {kValue, 3, 2, 0}}));

    // A right click returns it to the middle, where each deck gets its knob's level.
    Click(view_, CrossfaderAt(0.1), Qt::RightButton);
    EXPECT_DOUBLE_EQ(C().crossfader->GetValue(), 100);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{kValue, 3, 1, 100}, {kValue, 3, 2, 100}}));
}

TEST_F(MixerViewTest, KnobsSendTheirLevels) {
    // Player B's knob half down, then the crossfader a quarter to the right.
    Drag(view_, Centre(C().playerB), {Centre(C().playerB) + QPointF(0, 100)});
    EXPECT_EQ(TakePosted().back(), (Posted{kValue, 3, 2, 50}));
    Drag(view_, CrossfaderAt(0.49), {CrossfaderAt(0.74)});  // the handle keeps its grip: a quarter to the right
    EXPECT_NEAR(C().crossfader->GetValue(), 150, 1e-9);
    std::vector<Posted> posted = TakePosted();
    EXPECT_EQ(std::vector<Posted>(posted.end() - 2, posted.end()),
              (std::vector<Posted>{{kValue, 3, 1, 50}, {kValue, 3, 2, 50}}));
    Click(view_, Centre(C().master), Qt::RightButton);
    Drag(view_, Centre(C().monitor), {Centre(C().monitor) + QPointF(0, 40)});
    posted = TakePosted();
    EXPECT_EQ(posted.front(), (Posted{kValue, 3, 5, 100}));
    EXPECT_EQ(posted.back(), (Posted{kValue, 3, 6, 80}));
}

TEST_F(MixerViewTest, MainLevelNoticesLightTheMeters) {
    engine_.GetMixer()->Broadcast(Mixer::kEventMainLevel, static_cast<Word>((static_cast<std::uint32_t>(-28 & 0xFFFF) << 16) | 36), 0);
    view_.Refresh();
    EXPECT_EQ(C().meter1->DarkHeight(), 38);
    EXPECT_EQ(C().meter2->DarkHeight(), 0);
    EXPECT_TRUE(TakePosted().empty());
}

}  // namespace
}  // namespace tavu::gui
