// The skin controls' gestures and values, driven through a control tree as a view would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/SkinControl.h"
#include "gui/SkinLabelText.h"
#include "gui/SkinStyle.h"

namespace tavu::gui {
namespace {

// Records one callback without the control reference and the trailing integer, so whole sequences
// can be compared with ==.
struct Event {
    SkinEventKind kind;
    int type;
    int id;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << (e.kind == SkinEventKind::kCommand ? "cmds " : "cntl ") << e.type << " " << e.id;
}

// Expected commands always carry type 1, so a command reported with any other type fails the
// comparison.
constexpr Event Cmd(int id) { return {SkinEventKind::kCommand, 1, id}; }
constexpr Event Cntl(int type, int id) { return {SkinEventKind::kControl, type, id}; }

// A root panel with one control at (100, 100) and a record of what the control reported.
class ControlFixture : public ::testing::Test {
protected:
    // Sets the root to 800 by 800, places the control, and makes the callback append every report
    // to events_. Each call replaces control_. Id 77 is the id that every Cntl expectation uses.
    SkinControl* Add(SkinKind kind, QRectF rect) {
        root_->SetRootRect(QRectF(0, 0, 800, 800));
        control_ = root_->Place(std::make_unique<SkinControl>(kind), rect);
        control_->SetCallback([this](SkinControl&, SkinEventKind eventKind, int type, int id, std::intptr_t) {
            events_.push_back({eventKind, type, id});
        }, 0);
        control_->SetControlId(77);
        return control_;
    }
    // Builds each event the way a view would. Moves carry no button, and held_ keeps the pressed
    // button from press to release, so moves in between report it as still down.
    void Mouse(SkinMouse::Type type, QPointF point, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SkinMouse mouse;
        mouse.type = type;
        mouse.point = point;
        mouse.button = type == SkinMouse::kMove ? Qt::NoButton : button;
        if (type == SkinMouse::kPress) held_ = button;
        if (type == SkinMouse::kRelease) held_ = Qt::NoButton;
        mouse.held = held_;
        mouse.modifiers = modifiers;
        root_->DispatchMouse(mouse);
    }
    void Press(QPointF p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) { Mouse(SkinMouse::kPress, p, b, m); }
    void Move(QPointF p) { Mouse(SkinMouse::kMove, p); }
    void Release(QPointF p) { Mouse(SkinMouse::kRelease, p); }

    // The knob test replaces this for each case, so every case starts from a fresh panel.
    std::unique_ptr<SkinControl> root_ = std::make_unique<SkinControl>(SkinKind::kPanel);
    SkinControl* control_ = nullptr;
    std::vector<Event> events_;
    // Buttons currently down, carried between calls; empty until the first press.
    Qt::MouseButtons held_;
};

using KnobTest = ControlFixture;

TEST_F(KnobTest, VerticalDragsMapToValues) {
    struct Case {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        std::vector<double> moves;  // pointer y after the press at y 120, in order
        double fraction;            // after the last move, starting from 0
    };
    // 200 px of upward travel spans the range. In the third case, a press at 120 and a move to -80
    // with Shift gives 0.1. In the last two cases, -180 overshoots and the maximum was reached at
    // y -80. Going back to -100 stays at 1.0, while going back to -30 is 50 px below that point,
    // giving 1 - 50/200 = 0.75.
    const Case cases[] = {
        {"200 px up is the whole range", Qt::NoModifier, {-80}, 1.0},
        {"100 px up is half", Qt::NoModifier, {70, 20}, 0.5},
        {"Shift moves a tenth as far", Qt::ShiftModifier, {-80}, 0.1},
        {"down from 0 stays at 0", Qt::NoModifier, {300}, 0.0},
        {"overshoot stays at the maximum on the way back", Qt::NoModifier, {-180, -100}, 1.0},
        {"and leaves it below the point where it was reached", Qt::NoModifier, {-180, -30}, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the tree and the record per case clears any drag state and earlier events.
        root_ = std::make_unique<SkinControl>(SkinKind::kPanel);
        events_.clear();
        SkinControl* knob = Add(SkinKind::kKnob, QRectF(100, 100, 40, 48));
        // The range is 0 to 127 with default 64; the fraction is taken after SetValue(0), so every
        // case starts at 0.
        knob->SetRange(0, 127, 64);
        knob->SetValue(0);
        knob->SetCommands(1010, 0);
        Press({120, 120}, Qt::LeftButton, c.modifiers);
        for (double y : c.moves) Move({500, y});  // far outside the knob: the drag keeps tracking
        EXPECT_DOUBLE_EQ(knob->Fraction(), c.fraction);
        Release({500, c.moves.back()});
        EXPECT_FALSE(knob->IsDragging());
        // At least two events are needed, because the last two are read through end()[-2] and
        // back().
        ASSERT_GE(events_.size(), 2u);
        // Every change and the release report the value and send the change command.
        EXPECT_EQ(events_.end()[-2], Cntl(kValueChanged, 77));
        EXPECT_EQ(events_.back(), Cmd(1010));
    }
}

// A right press alone, with no release, resets 127 to the default 64 and reports it once.
TEST_F(KnobTest, RightButtonResetsToTheDefaultAndReportsIt) {
    SkinControl* knob = Add(SkinKind::kKnob, QRectF(100, 100, 40, 48));
    knob->SetRange(0, 127, 64);
    knob->SetValue(127);
    knob->SetCommands(1010, 0);
    Press({110, 110}, Qt::RightButton);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 64);
    EXPECT_EQ(events_, (std::vector<Event>{Cntl(kValueChanged, 77), Cmd(1010)}));
}

// Value 50 of 100 is half of the 260-degree sweep, giving an angle of 130. The overlay's (3, 7) is
// relative to the knob at (100, 100), which gives (103, 107). Values set by the program trigger no
// callback.
TEST_F(KnobTest, CapTurnsWithTheValueAndProgramValuesSendNothing) {
    SkinControl* knob = Add(SkinKind::kKnob, QRectF(100, 100, 40, 48));
    knob->SetSweep(260);
    SkinControl* cap = knob->PlaceOverlay(std::make_unique<SkinControl>(SkinKind::kPanel), QRectF(3, 7, 27, 27));
    knob->SetRange(0, 100, 100);
    knob->SetValue(50);
    EXPECT_DOUBLE_EQ(cap->Angle(), 130);
    EXPECT_EQ(cap->Rect(), QRectF(103, 107, 27, 27));
    EXPECT_TRUE(events_.empty());
}

// With a maximum of 0 the fraction is still 0 rather than undefined, and SetValue(5) clamps to 0.
TEST_F(ControlFixture, ValuesClampAndAZeroMaximumKeepsZero) {
    SkinControl* slider = Add(SkinKind::kSlider, QRectF(0, 0, 10, 100));
    slider->SetRange(0, 200, 100);
    slider->SetValue(250);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 200);
    slider->SetValue(-3);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0);
    slider->SetRange(0, 0, 0);
    slider->SetValue(5);
    EXPECT_DOUBLE_EQ(slider->Fraction(), 0);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0);
}

TEST_F(ControlFixture, SliderTrackPressJumpsHandleDragKeepsItsGripAndRightClickResets) {
    SkinControl* fader = Add(SkinKind::kSlider, QRectF(100, 100, 136, 45));
    fader->SetHandle(-1, QSizeF(32, 44), 1);
    fader->SetRange(0, 200, 100);
    fader->SetValue(100);
    fader->SetCommands(2002, 0);
    // A press away from the handle moves the value to the pressed point.
    Press({100 + 136 * 0.25, 120});
    EXPECT_DOUBLE_EQ(fader->Fraction(), 0.25);
    // A press on the track reports, in order, drag begin, value change and command.
    EXPECT_EQ(events_, (std::vector<Event>{Cntl(kDragBegins, 77), Cntl(kValueChanged, 77), Cmd(2002)}));
    Move({1000, 120});  // dragged past the end
    EXPECT_DOUBLE_EQ(fader->Fraction(), 1.0);
    Release({1000, 120});
    EXPECT_EQ(events_.back(), Cntl(kDragEnds, 77));

    // A press on the handle does not jump: the value follows the pointer from where it was.
    fader->SetValue(100);
    events_.clear();
    // Value 100 of 200 puts the handle's left edge at 100 + 0.5 × (136 - 32) = 152, and its centre
    // 16 further at 168. The later move of 13.6 px is a tenth of the full 136-px width and raises
    // the fraction from 0.5 to 0.6.
    const double handleCentre = 100 + 0.5 * (136 - 32) + 16;
    Press({handleCentre + 5, 120});
    EXPECT_DOUBLE_EQ(fader->Fraction(), 0.5);
    // A press on the handle reports nothing until the pointer moves.
    EXPECT_TRUE(events_.empty());
    Move({handleCentre + 5 + 13.6, 120});
    EXPECT_NEAR(fader->Fraction(), 0.6, 1e-9);
    Release({handleCentre + 18.6, 120});

    events_.clear();
    // A right press resets to the default of 100.
    Press({110, 120}, Qt::RightButton);
    EXPECT_DOUBLE_EQ(fader->GetValue(), 100);
    EXPECT_EQ(events_, (std::vector<Event>{Cntl(kValueChanged, 77), Cmd(2002)}));
}

// The bar starts at x 100 and is 200 wide, so a press at 150 gives 0.25 and a move to 250 gives
// 0.75. On release the command 1009 comes after the value changes and before the drag end.
TEST_F(ControlFixture, SeekBarReportsPressMovesAndRelease) {
    SkinControl* seek = Add(SkinKind::kSeekBar, QRectF(100, 100, 200, 8));
    seek->SetRange(0, 1, 0);
    seek->SetCommands(0, 1009);
    Press({150, 104});
    EXPECT_DOUBLE_EQ(seek->Fraction(), 0.25);
    Move({250, 300});  // far below the bar, still dragging
    EXPECT_DOUBLE_EQ(seek->Fraction(), 0.75);
    Release({250, 300});
    EXPECT_EQ(events_, (std::vector<Event>{Cntl(kDragBegins, 77), Cntl(kValueChanged, 77), Cntl(kValueChanged, 77),
                                           Cmd(1009), Cntl(kDragEnds, 77)}));
}

// A release far outside still sends the up command 1002 after the down command 1001.
TEST_F(ControlFixture, PushButtonSendsDownAndUpEvenWhenReleasedOutside) {
    SkinControl* cue = Add(SkinKind::kButton, QRectF(100, 100, 64, 48));
    cue->SetCommands(1001, 1002);
    Press({110, 110});
    EXPECT_TRUE(cue->IsPressed());
    Move({400, 400});
    Release({400, 400});
    EXPECT_FALSE(cue->IsPressed());
    EXPECT_EQ(events_, (std::vector<Event>{Cntl(kValueChanged, 77), Cmd(1001), Cmd(1002)}));
}

// The first click latches the button and sends 1013, the second releases it and sends 1014, and
// each click also reports a value change.
TEST_F(ControlFixture, ToggleButtonSendsOnAndOffCommands) {
    SkinControl* cue = Add(SkinKind::kButton, QRectF(100, 100, 39, 39));
    cue->SetToggle(true);
    cue->SetCommands(1013, 1014);
    Press({110, 110});
    Release({110, 110});
    EXPECT_TRUE(cue->IsPressed());
    Press({110, 110});
    Release({110, 110});
    EXPECT_FALSE(cue->IsPressed());
    EXPECT_EQ(events_, (std::vector<Event>{Cntl(kValueChanged, 77), Cmd(1013), Cntl(kValueChanged, 77), Cmd(1014)}));
}

// The hit path is in the control's own coordinates, so the press at (101, 101) is (1, 1) inside
// the rectangle but outside the circle.
TEST_F(ControlFixture, HitPathAndHiddenControlsIgnorePresses) {
    SkinControl* button = Add(SkinKind::kButton, QRectF(100, 100, 40, 40));
    button->SetCommands(5, 6);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 40, 40));
    button->SetHitPath(circle);
    Press({101, 101});  // a corner outside the circle
    Release({101, 101});
    button->SetHitPath(QPainterPath());
    button->SetHidden(true);
    Press({120, 120});
    Release({120, 120});
    EXPECT_TRUE(events_.empty());
}

// Rounding gives 10.4 → 10, 20.6 → 21, 30.5 → 31 and 9.49 → 9. b is measured from a: (10 + 5, 21 +
// 2) = (15, 23). Centring 20 by 10 in 100 by 50 gives (40, 20).
TEST_F(ControlFixture, PlaceRoundsAndCentresAndMeasuresFromTheReference) {
    root_->SetRootRect(QRectF(0, 0, 100, 50));
    SkinControl* a = root_->Place(std::make_unique<SkinControl>(SkinKind::kLabel), QRectF(10.4, 20.6, 30.5, 9.49));
    EXPECT_EQ(a->Rect(), QRectF(10, 21, 31, 9));
    SkinControl* b = root_->Place(std::make_unique<SkinControl>(SkinKind::kLabel), QRectF(5, 2, 10, 10), 0, a);
    EXPECT_EQ(b->Rect(), QRectF(15, 23, 10, 10));
    SkinControl* c = root_->Place(std::make_unique<SkinControl>(SkinKind::kLabel), QRectF(0, 0, 20, 10),
                                 kCentreHorizontally | kCentreVertically);
    EXPECT_EQ(c->Rect(), QRectF(40, 20, 20, 10));
}

TEST(SkinLabelTextTest, CutsLongTextsByCharacters) {
    struct Case {
        const char* text;
        int maxLength;
        const char* shown;
    };
    // The limits count characters, not bytes or UTF-16 units. A cut keeps maxLength - 4 characters
    // and adds "...": for 15, 11 + 3. When that leaves nothing, as with "-12" at 2 or "abcde" at
    // 4, the text is cut plainly to maxLength.
    const Case cases[] = {
        {"abcdefghijklmnopqrst", 15, "abcdefghijk..."},
        {"abcdefghijklmno", 15, "abcdefghijklmno"},
        {"", 15, ""},
        {"ÄÖÜäöüßéèêëïîôû", 15, "ÄÖÜäöüßéèêëïîôû"},       // 15 characters, 30 bytes: whole
        {"ÄÖÜäöüßéèêëïîôûx", 15, "ÄÖÜäöüßéèêë..."},      // never split inside a character
        {"𝄞𝄞𝄞𝄞𝄞𝄞", 5, "𝄞..."},                            // beyond the 16-bit plane
        {"-12", 2, "-1"},                                  // too short for an ellipsis: cut
        {"abcde", 4, "abcd"},
        {"abc", 0, ""},
        {"abcdef", 5, "a..."},
    };
    for (const Case& c : cases) {
        // fromUtf8 decodes the literals as UTF-8, so the multi-byte cases count as single
        // characters.
        EXPECT_EQ(SkinLabelText(QString::fromUtf8(c.text), c.maxLength).toStdString(), c.shown) << c.text << " / " << c.maxLength;
    }
}

TEST(SkinStyleTableTest, FiftyStylesThenMinusOneWhichNeverIndexesPastTheTable) {
    SkinStyleTable table;
    // Indices are handed out in order from 0 up to kMaxStyles - 1.
    for (int i = 0; i < SkinStyleTable::kMaxStyles; ++i) ASSERT_EQ(table.NewStyle(), i);
    EXPECT_EQ(table.NewStyle(), -1);
    table.Get(0).text = QColor(1, 2, 3);
    // Get(-1) returns the same entry as index 0, so the -1 from a full table still lands inside
    // it.
    EXPECT_EQ(table.Get(-1).text, QColor(1, 2, 3));
    // A style that was never named gets a name built from its index.
    EXPECT_EQ(table.Get(7).name, QStringLiteral("Ctrltype(7)"));
    EXPECT_EQ(table.Get(7).background, QColor(0xFFFAEBD7u));
}

}  // namespace
}  // namespace tavu::gui
