// The skin view's drawing rules (faces, meters, children before parents, hidden controls, redraw of
// dirty controls only) and its transform, on plain coloured images.
#include <gtest/gtest.h>

#include <QPainter>

#include <memory>

#include "SkinViewTestSupport.h"
#include "gui/SkinView.h"

namespace tavu::gui {
namespace {

class SkinDrawTest : public ::testing::Test {
protected:
    SkinDrawTest() : view_(test::TestSkin(), nullptr) {
        view_.resize(100, 60);
        view_.Root().SetRootRect(QRectF(0, 0, 100, 60));
        view_.Root().SetImage(Blank(100, 60, Qt::red));
    }
    static int Blank(int width, int height, QColor colour) { return test::TestSkin().Images().AddBlank(width, height, colour); }
    SkinControl* Add(SkinControl& parent, SkinKind kind, QRectF rect, int image) {
        SkinControl* control = parent.Place(std::make_unique<SkinControl>(kind), rect);
        control->SetImage(image);
        return control;
    }
    QColor At(int x, int y) const { return view_.BackBuffer().pixelColor(x, y); }

    SkinView view_;
};

TEST_F(SkinDrawTest, FacesMetersHiddenControlsAndChildrenBeforeTheirParent) {
    SkinControl* meter = Add(view_.Root(), SkinKind::kMeter, QRectF(10, 10, 10, 20), Blank(10, 20, Qt::blue));
    meter->SetActiveImage(Blank(10, 20, Qt::green));
    meter->SetDarkHeight(5);
    SkinControl* hidden = Add(view_.Root(), SkinKind::kPanel, QRectF(40, 10, 10, 10), Blank(10, 10, Qt::yellow));
    hidden->SetHidden(true);
    Add(view_.Root(), SkinKind::kPanel, QRectF(40, 30, 0, 10), Blank(10, 10, Qt::yellow));  // no width: nothing
    SkinControl* box = Add(view_.Root(), SkinKind::kPanel, QRectF(60, 10, 30, 30), Blank(30, 30, Qt::white));
    Add(*box, SkinKind::kPanel, QRectF(10, 10, 10, 10), Blank(10, 10, Qt::black));
    ASSERT_TRUE(view_.RedrawDirty());

    EXPECT_EQ(At(12, 12), QColor(Qt::blue));   // dark above the dark height
    EXPECT_EQ(At(12, 15), QColor(Qt::green));  // lit below it
    EXPECT_EQ(At(45, 15), QColor(Qt::red));    // the hidden control left the panel showing
    EXPECT_EQ(At(40, 35), QColor(Qt::red));
    EXPECT_EQ(At(62, 12), QColor(Qt::white));
    EXPECT_EQ(At(75, 25), QColor(Qt::black));  // the parent's face kept off its child

    // Only dirty controls are drawn again: a mark outside them survives the next refresh.
    QImage& buffer = const_cast<QImage&>(view_.BackBuffer());
    buffer.setPixelColor(2, 2, Qt::magenta);
    EXPECT_FALSE(view_.RedrawDirty());
    meter->SetDarkHeight(15);
    ASSERT_TRUE(view_.RedrawDirty());
    EXPECT_EQ(At(12, 12), QColor(Qt::blue));
    EXPECT_EQ(At(12, 27), QColor(Qt::green));
    EXPECT_EQ(At(12, 20), QColor(Qt::blue));
    EXPECT_EQ(At(2, 2), QColor(Qt::magenta));
    // Showing the hidden control again draws it.
    hidden->SetHidden(false);
    view_.RedrawDirty();
    EXPECT_EQ(At(45, 15), QColor(Qt::yellow));
}

TEST_F(SkinDrawTest, TheTransformScalesDrawingAndMapsTheMouseBack) {
    view_.resize(200, 120);
    view_.SetViewTransform(QTransform::fromScale(2, 2));
    SkinControl* knob = Add(view_.Root(), SkinKind::kKnob, QRectF(10, 10, 20, 20), Blank(20, 20, Qt::blue));
    knob->SetRange(0, 100, 0);
    view_.RedrawDirty();
    EXPECT_EQ(At(2 * 12, 2 * 12), QColor(Qt::blue));
    EXPECT_EQ(At(2 * 40, 2 * 40), QColor(Qt::red));
    // 400 pixels up on the screen are 200 in the view: the whole range.
    test::Drag(view_, QPointF(2 * 20, 2 * 20), {QPointF(2 * 20, 2 * 20 - 400)});
    EXPECT_DOUBLE_EQ(knob->GetValue(), 100);
}

}  // namespace
}  // namespace tavu::gui
