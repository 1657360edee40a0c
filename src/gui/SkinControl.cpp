/*
 * Implements the control tree. Placing a control turns its rectangle into view coordinates, and
 * each setter updates state and marks the control dirty; the view later gathers dirty rectangles
 * with CollectDirty and repaints them with Draw. Mouse events enter at the root through
 * DispatchMouse, which sends presses to the topmost accepting control, ends open gestures on
 * release, and passes moves to nearby controls. OnPress, OnMove and OnRelease handle each kind,
 * turning gestures into fraction changes that Emit reports to the owner's callback. Values are
 * stored as a fraction 0...1 of the maximum; drawing, knob angles and reported values are all
 * derived from it.
 */
#include "gui/SkinControl.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "gui/Skin.h"
#include "gui/SkinLabelText.h"

namespace tavu::gui {

namespace {

// Widths or heights at or below this draw nothing.
constexpr double kTinyExtent = 1.2e-7;

// Each of x, y, width and height is rounded on its own, so x 0.6 with width 10.4 becomes x 1 with
// width 10.
QRectF Rounded(const QRectF& rect) {
    return QRectF(std::round(rect.x()), std::round(rect.y()), std::round(rect.width()), std::round(rect.height()));
}

}  // namespace

SkinControl::SkinControl(SkinKind kind) : kind_(kind) {}

SkinControl::~SkinControl() = default;

SkinControl* SkinControl::Place(std::unique_ptr<SkinControl> child, const QRectF& rect, int flags,
                                const SkinControl* reference) {
    const QRectF local = Rounded(rect);
    // The offset is added to the top-left of the reference or of this control, so child rectangles
    // end up in view coordinates.
    QPointF origin = (reference ? reference->rect_ : rect_).topLeft() + local.topLeft();
    // Centring always uses this control's rectangle, even when a reference is given: a 30-wide
    // child in a 100-wide parent at left 50 gets x 50 + round(35) = 85.
    if (flags & kCentreHorizontally) origin.setX(rect_.left() + std::round((rect_.width() - local.width()) / 2));
    if (flags & kCentreVertically) origin.setY(rect_.top() + std::round((rect_.height() - local.height()) / 2));
    child->rect_ = QRectF(origin, local.size());
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

SkinControl* SkinControl::PlaceOverlay(std::unique_ptr<SkinControl> child, const QRectF& rect) {
    SkinControl* placed = Place(std::move(child), rect);
    placed->overlay_ = true;
    SetFraction(fraction_);  // a knob's cap takes the knob's angle
    return placed;
}

void SkinControl::SetHidden(bool hidden) {
    // An unchanged value returns before any control is marked dirty.
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    // A control that disappears leaves its rectangle to be drawn again from what lies beneath.
    if (parent_) parent_->Invalidate();
    Invalidate();
}

void SkinControl::SetImage(int key, QPointF sourcePoint) {
    imageKey_ = key;
    imageSource_ = sourcePoint;
    Invalidate();
}

void SkinControl::SetActiveImage(int key, QPointF sourcePoint) {
    activeKey_ = key;
    activeSource_ = sourcePoint;
    Invalidate();
}

void SkinControl::SetFrames(int key, int frames) {
    imageKey_ = key;
    imageSource_ = {};
    // A frame count below 1 becomes 1, so the frame-width division in DrawFace is always defined.
    // The source point goes back to the image's corner.
    frames_ = std::max(1, frames);
    Invalidate();
}

void SkinControl::SetBackdrop(int key, QPointF sourcePoint) {
    backdropKey_ = key;
    backdropSource_ = sourcePoint;
    Invalidate();
}

void SkinControl::SetAngle(double degrees) {
    if (angle_ == degrees) return;
    angle_ = degrees;
    Invalidate();
    // A turned overlay is drawn by its parent's redraw, which paints the ground beneath it.
    if (overlay_ && parent_) parent_->Invalidate();
}

void SkinControl::SetHandle(int key, QSizeF size, double crossOffset) {
    handleKey_ = key;
    handleSize_ = size;
    handleCrossOffset_ = crossOffset;
    Invalidate();
}

void SkinControl::SetRange(double minimum, double maximum, double defaultValue) {
    // Every range starts at 0; `minimum` is accepted for the shape of the call only.
    maximum_ = std::max(0.0, maximum);
    // The default is kept inside the range: with maximum 10, a default of 12 becomes 10.
    default_ = std::clamp(defaultValue, 0.0, maximum_);
    // The fraction is kept, so the value read back scales with the range: fraction 0.5 reads 5 at
    // maximum 10 and 10 after a change to maximum 20. This call also re-angles a knob's overlays.
    SetFraction(fraction_);
}

void SkinControl::SetValue(double value) {
    // A maximum of 0 (SetRange never stores a negative one) forces fraction 0 instead of dividing
    // by zero.
    if (maximum_ <= 0) {
        SetFraction(0);
        return;
    }
    // For example, with maximum 10, a value of 12 clamps to 10 (fraction 1) and 2.5 gives fraction
    // 0.25.
    SetFraction(std::clamp(value, 0.0, maximum_) / maximum_);
}

void SkinControl::SetFraction(double fraction) {
    // NaN fails every comparison, so it is mapped to 0 before clamping.
    fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    if (fraction != fraction_) {
        fraction_ = fraction;
        Invalidate();
    }
    // Overlays are re-angled even when the fraction did not change; this is how SetSweep and
    // PlaceOverlay apply the angle. Fraction 0.5 with a 270-degree sweep turns the cap 135
    // degrees.
    if (kind_ == SkinKind::kKnob) {
        for (auto& child : children_) {
            if (child->overlay_) child->SetAngle(fraction_ * sweep_);
        }
    }
}

void SkinControl::SetPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    Invalidate();
}

void SkinControl::SetMaxLength(int characters) {
    maxLength_ = characters;
    // The shown text is rebuilt from the full text, so raising the limit brings back characters
    // that were cut.
    const QString shown = SkinLabelText(text_, maxLength_);
    if (shown != shown_) {
        shown_ = shown;
        Invalidate();
    }
}

void SkinControl::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // A new text always marks the control dirty, even when the cut result looks the same.
    shown_ = SkinLabelText(text_, maxLength_);
    Invalidate();
}

void SkinControl::SetTextOffset(QPointF offset) {
    if (offset == textOffset_) return;
    textOffset_ = offset;
    Invalidate();
}

void SkinControl::SetDarkHeight(int rows) {
    // The dark height is limited to the control's height: at height 40, a request for 55 rows
    // stores 40, and negative requests store 0.
    rows = std::clamp(rows, 0, static_cast<int>(rect_.height()));
    if (rows == darkHeight_) return;
    darkHeight_ = rows;
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Mouse

bool SkinControl::Accepts(QPointF point) const {
    // A hidden or disabled child is skipped in ControlAt, so a press can reach a sibling that lies
    // beneath it.
    return !hidden_ && !disabled_ && rect_.contains(point);
}

SkinControl* SkinControl::ControlAt(QPointF point) {
    // Later children lie on top of earlier ones.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        SkinControl& child = **it;
        // Overlays are skipped, so a press on a knob's cap reaches the knob. Descending into the
        // accepting child makes the deepest accepting control the target; when no child accepts,
        // the target is this control.
        if (child.overlay_ || !child.Accepts(point)) continue;
        return child.ControlAt(point);
    }
    return this;
}

void SkinControl::DispatchMouse(const SkinMouse& mouse) {
    switch (mouse.type) {
        case SkinMouse::kPress:
            // A press outside the root's own rectangle is dropped.
            if (Accepts(mouse.point)) ControlAt(mouse.point)->OnPress(mouse);
            break;
        case SkinMouse::kRelease: {
            // The target is null when the button comes up outside this control, which leaves every
            // open gesture to EndGestures.
            SkinControl* target = Accepts(mouse.point) ? ControlAt(mouse.point) : nullptr;
            if (target) target->OnRelease(mouse);
            // A gesture that started here ends wherever the button comes up: a cue button released
            // outside itself must still send its release.
            EndGestures(mouse, target);
            break;
        }
        case SkinMouse::kMove:
            // The root gets its own OnMove here, because DispatchMove only visits children.
            OnMove(mouse);
            DispatchMove(mouse);
            break;
    }
}

void SkinControl::DispatchMove(const SkinMouse& mouse) {
    // While any button is held, the distance check is ignored, so a dragged control keeps
    // following the pointer anywhere in the view.
    const bool buttonHeld = mouse.held != Qt::NoButton;
    for (auto& child : children_) {
        const bool near = !child->hidden_ && !child->disabled_ &&
                          child->rect_.adjusted(-kMoveMargin, -kMoveMargin, kMoveMargin, kMoveMargin).contains(mouse.point);
        // A child out of reach gets no OnMove, so its hover is cleared here instead; for example,
        // a button 31 pixels from the pointer loses its highlight.
        if (!near && !buttonHeld) {
            if (child->hover_) {
                child->hover_ = false;
                child->Invalidate();
            }
            continue;
        }
        child->OnMove(mouse);
        child->DispatchMove(mouse);
    }
}

void SkinControl::EndGestures(const SkinMouse& mouse, SkinControl* alreadyDone) {
    // alreadyDone is skipped so the control that got the release in DispatchMouse is not released
    // twice. The walk covers the whole subtree.
    if (this != alreadyDone && (held_ || dragging_)) OnRelease(mouse);
    for (auto& child : children_) child->EndGestures(mouse, alreadyDone);
}

void SkinControl::Emit(SkinEventKind kind, int type, int id) {
    // Without a callback, events are dropped.
    if (callback_) callback_(*this, kind, type, id, user_);
}

void SkinControl::SendValueChange() {
    Emit(SkinEventKind::kControl, kValueChanged, controlId_);
    // The change command is sent as type 1 with downId_; an id of 0 means no command is sent.
    if (downId_ != 0) Emit(SkinEventKind::kCommand, 1, downId_);
}

void SkinControl::ResetToDefault() {
    // The value change is reported even when the value was already the default.
    SetValue(default_);
    SendValueChange();
}

double SkinControl::FractionAt(QPointF point) const {
    // Vertical controls read 1 at the top and 0 at the bottom: at height 100 with top 0, y 25
    // gives 0.75. The result is not clamped (SetFraction clamps it), and a zero extent gives 0.
    if (vertical_) return rect_.height() > 0 ? 1.0 - (point.y() - rect_.top()) / rect_.height() : 0.0;
    return rect_.width() > 0 ? (point.x() - rect_.left()) / rect_.width() : 0.0;
}

void SkinControl::OnPress(const SkinMouse& mouse) {
    const bool left = mouse.button == Qt::LeftButton;
    const bool right = mouse.button == Qt::RightButton;
    switch (kind_) {
        case SkinKind::kButton: {
            if (!left) return;
            // The hit path is in control coordinates, so the point is shifted by the top-left. A
            // press outside the path is ignored completely and does not set held_.
            if (hitPath_ && !hitPath_->contains(mouse.point - rect_.topLeft())) return;
            held_ = true;
            // A toggle flips on each press; a plain button always goes down.
            SetPressed(toggle_ ? !pressed_ : true);
            Emit(SkinEventKind::kControl, kValueChanged, controlId_);
            // The down command is sent only when the press leaves the button down.
            if (pressed_ && downId_ != 0) Emit(SkinEventKind::kCommand, 1, downId_);
            // A toggle turned off by this press reports it with its up command.
            if (toggle_ && !pressed_ && upId_ != 0) Emit(SkinEventKind::kCommand, 1, upId_);
            return;
        }
        case SkinKind::kKnob:
            if (right) {
                ResetToDefault();
            } else if (left) {
                dragging_ = true;
                // Shift is read at the press and stays fixed for the whole drag.
                dragStep_ = (mouse.modifiers & Qt::ShiftModifier) ? kFineKnobStep : kKnobStep;
                // With fraction 0.5 and step 1/200, a press at y 100 gives anchor 200; moving up
                // to y 80 gives (200 - 80) / 200 = 0.6.
                dragAnchor_ = mouse.point.y() + fraction_ / dragStep_;
            }
            return;
        case SkinKind::kSlider: {
            if (right) {
                ResetToDefault();
                return;
            }
            if (!left) return;
            dragging_ = true;
            const QRectF handle = HandleRect();
            // A press on the handle keeps the value and stores the pointer's offset, so the handle
            // does not jump: FractionAt 0.52 with fraction 0.5 stores a grab of 0.02.
            if (handle.contains(mouse.point)) {
                dragGrab_ = FractionAt(mouse.point) - fraction_;
                return;
            }
            dragGrab_ = 0;
            // A press on the track outside the handle moves the value straight to the pressed
            // point.
            SetFraction(FractionAt(mouse.point));
            Emit(SkinEventKind::kControl, kDragBegins, controlId_);
            SendValueChange();
            return;
        }
        case SkinKind::kSeekBar:
            if (!left) return;
            dragging_ = true;
            SetFraction(FractionAt(mouse.point));
            Emit(SkinEventKind::kControl, kDragBegins, controlId_);
            Emit(SkinEventKind::kControl, kValueChanged, controlId_);
            if (downId_ != 0) Emit(SkinEventKind::kCommand, 1, downId_);
            return;
        default:
            // Panels, labels and meters report left and right clicks alike.
            if (left || right) Emit(SkinEventKind::kControl, kItemClicked, controlId_);
            return;
    }
}

void SkinControl::OnRelease(const SkinMouse& mouse) {
    // Only left releases end gestures; a right press on a knob or slider has already finished by
    // resetting to the default.
    if (mouse.button != Qt::LeftButton) return;
    switch (kind_) {
        case SkinKind::kButton:
            if (!held_) return;
            held_ = false;
            // A toggle keeps the state its press set. held_ is already cleared, so a later
            // EndGestures does not release it again.
            if (toggle_) return;
            SetPressed(false);
            if (upId_ != 0) Emit(SkinEventKind::kCommand, 1, upId_);
            return;
        case SkinKind::kKnob:
            if (!dragging_) return;
            dragging_ = false;
            // A knob reports its final value once more when the button comes up.
            SendValueChange();
            return;
        case SkinKind::kSlider:
            if (!dragging_) return;
            dragging_ = false;
            Emit(SkinEventKind::kControl, kDragEnds, controlId_);
            return;
        case SkinKind::kSeekBar:
            if (!dragging_) return;
            dragging_ = false;
            if (upId_ != 0) Emit(SkinEventKind::kCommand, 1, upId_);
            Emit(SkinEventKind::kControl, kDragEnds, controlId_);
            return;
        default:
            return;
    }
}

void SkinControl::OnMove(const SkinMouse& mouse) {
    if (kind_ == SkinKind::kButton) {
        // Hover follows the exact rectangle, although moves arrive from up to kMoveMargin away.
        const bool over = rect_.contains(mouse.point);
        if (over != hover_) {
            hover_ = over;
            Invalidate();
        }
        return;
    }
    if (!dragging_) return;
    double fraction = fraction_;
    if (kind_ == SkinKind::kKnob) {
        // Measured from the anchor, not from the last move: past either end the value stays put
        // until the pointer comes back to where the end was reached.
        fraction = (dragAnchor_ - mouse.point.y()) * dragStep_;
    } else if (kind_ == SkinKind::kSlider) {
        // The grab stored at the press is subtracted: a pointer at 0.62 with a grab of 0.02 gives
        // 0.6.
        fraction = FractionAt(mouse.point) - dragGrab_;
    } else if (kind_ == SkinKind::kSeekBar) {
        fraction = FractionAt(mouse.point);
    }
    const double before = fraction_;
    SetFraction(fraction);
    // Events are sent only when the clamped fraction changed, so dragging past an end sends
    // nothing more.
    if (fraction_ == before) return;
    if (kind_ == SkinKind::kSeekBar) {
        // During a drag, a seek bar sends only the control event; its commands go out at the press
        // and the release.
        Emit(SkinEventKind::kControl, kValueChanged, controlId_);
    } else {
        SendValueChange();
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

QRectF SkinControl::HandleRect() const {
    // along is the handle's travel: a 100-wide track with a 20-wide handle gives 80, so fraction
    // 0.5 puts the handle at left + 40.
    const double along = vertical_ ? rect_.height() - handleSize_.height() : rect_.width() - handleSize_.width();
    if (vertical_) {
        // Vertical handles are inverted: fraction 1 puts the handle at the top of the track.
        return QRectF(rect_.left() + handleCrossOffset_, rect_.top() + std::round((1.0 - fraction_) * along),
                      handleSize_.width(), handleSize_.height());
    }
    return QRectF(rect_.left() + std::round(fraction_ * along), rect_.top() + handleCrossOffset_,
                  handleSize_.width(), handleSize_.height());
}

void SkinControl::CollectDirty(QRegion& region) {
    if (dirty_) {
        // toAlignedRect rounds outward, so fractional edges are repainted in full.
        region += rect_.toAlignedRect();
        dirty_ = false;
    }
    // Children are visited even when this control is clean, because any of them may be dirty.
    for (auto& child : children_) child->CollectDirty(region);
}

int SkinControl::CurrentFrame() const {
    if (frames_ <= 1) return 0;
    // Two-frame strips have no hover frame; pressed is frame 1. Three or more frames use 1 for
    // hover and 2 for pressed.
    if (pressed_) return frames_ >= 3 ? 2 : 1;
    if (hover_ && frames_ >= 3) return 1;
    return 0;
}

void SkinControl::DrawImage(QPainter& painter, const QImage& image, QPointF source, QRectF target) const {
    painter.drawImage(target, image, QRectF(source, target.size()));
}

void SkinControl::Draw(QPainter& painter, Skin& skin) {
    // A hidden control skips its whole subtree, overlays included.
    if (hidden_ || rect_.width() <= kTinyExtent || rect_.height() <= kTinyExtent) return;
    // Nothing is drawn when the control lies outside the area being repainted.
    if (painter.hasClipping() && !painter.clipRegion().intersects(rect_.toAlignedRect())) return;

    painter.save();
    // Intersecting with the existing clip keeps a child inside its ancestors' clip.
    painter.setClipRect(rect_, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // The rotation about the centre applies to the face and to children that are not overlays.
    if (angle_ != 0) {
        const QPointF centre = rect_.center();
        painter.translate(centre);
        painter.rotate(angle_);
        painter.translate(-centre);
    }

    // Children first; then the face, kept off them.
    QRegion covered;
    for (auto& child : children_) {
        if (child->overlay_ || child->hidden_) continue;
        child->Draw(painter, skin);
        // Hidden children add no covered area, so the face is painted over them again; this is why
        // SetHidden marks the parent dirty.
        covered += child->rect_.toAlignedRect();
    }
    if (!covered.isEmpty()) {
        // Children are drawn first, so the face is clipped away from them to avoid painting over
        // them.
        painter.setClipRegion(painter.clipRegion().subtracted(covered));
    }
    DrawFace(painter, skin);
    painter.restore();

    // Overlays are drawn after the restore: on top of the face, outside this control's clip and
    // rotation, turned only by their own angle.
    for (auto& child : children_) {
        if (child->overlay_) child->Draw(painter, skin);
    }
}

void SkinControl::DrawFace(QPainter& painter, Skin& skin) {
    const SkinStyle style = skin.Styles().Get(style_);  // a copy: the style may change meanwhile
    painter.setRenderHint(QPainter::Antialiasing, smooth_);
    // Images are sampled without smoothing, even when scaled or rotated.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

    // The backdrop is drawn first, so transparent parts of the face show a clean ground.
    if (const QImage* backdrop = skin.Images().Get(backdropKey_)) DrawImage(painter, *backdrop, backdropSource_, rect_);

    const QImage* image = skin.Images().Get(imageKey_);
    switch (kind_) {
        case SkinKind::kMeter: {
            const QImage* lit = skin.Images().Get(activeKey_);
            const double dark = darkHeight_;
            // At height 40 with 10 dark rows, the dark image fills the top 10 rows and the lit
            // image fills the remaining 30.
            if (image && dark > 0) DrawImage(painter, *image, imageSource_, QRectF(rect_.topLeft(), QSizeF(rect_.width(), dark)));
            if (lit && dark < rect_.height()) {
                // The lit image's source moves down by the dark rows, so both images line up row
                // for row with the control.
                DrawImage(painter, *lit, activeSource_ + QPointF(0, dark),
                          QRectF(rect_.left(), rect_.top() + dark, rect_.width(), rect_.height() - dark));
            }
            break;
        }
        case SkinKind::kSeekBar: {
            const QImage* played = skin.Images().Get(activeKey_);
            // The played length is rounded: a 200-wide bar at fraction 0.255 gives 51 pixels.
            const double split = std::round((vertical_ ? rect_.height() : rect_.width()) * fraction_);
            if (image) DrawImage(painter, *image, imageSource_, rect_);
            if (played && split > 0) {
                // A vertical played part grows up from the bottom edge.
                const QRectF part = vertical_ ? QRectF(rect_.left(), rect_.bottom() - split, rect_.width(), split)
                                              : QRectF(rect_.topLeft(), QSizeF(split, rect_.height()));
                // The played image's source moves by the part's offset, so its pixels line up with
                // the unplayed image beneath.
                DrawImage(painter, *played, activeSource_ + (part.topLeft() - rect_.topLeft()), part);
            }
            break;
        }
        case SkinKind::kSlider: {
            if (image) DrawImage(painter, *image, imageSource_, rect_);
            if (const QImage* handle = skin.Images().Get(handleKey_)) DrawImage(painter, *handle, {}, HandleRect());
            break;
        }
        default:
            if (image) {
                // A 90-wide strip of 3 frames gives frames 30 wide, so the pressed frame starts 60
                // pixels into the image.
                const double frameWidth = std::floor(image->width() / static_cast<double>(frames_));
                DrawImage(painter, *image, imageSource_ + QPointF(CurrentFrame() * frameWidth, 0), rect_);
            } else if (!overlay_ && backdropKey_ < 0 && kind_ != SkinKind::kLabel) {
                painter.fillRect(rect_, style.face);
                painter.setPen(QPen(style.frame, 1));
                // The half-pixel inset puts the 1-pixel line on pixel centres inside the
                // rectangle.
                painter.drawRect(rect_.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            break;
    }

    DrawMark(painter, style);

    if (kind_ == SkinKind::kLabel && !shown_.isEmpty()) {
        painter.setRenderHint(QPainter::TextAntialiasing, style.antialiasedText);
        painter.setFont(style.font);
        painter.setPen(style.text);
        const QPointF corner = rect_.topLeft() + style.textOffset + textOffset_;
        // The layout box is 4096 wide and four times the control's height, so the text is not
        // wrapped or moved; the clip set in Draw still cuts it to the control.
        painter.drawText(QRectF(corner, QSizeF(4096, rect_.height() * 4)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         shown_);
    }
}

void SkinControl::DrawMark(QPainter& painter, const SkinStyle& style) const {
    if (mark_ == kNoMark) return;
    const double l = rect_.left(), t = rect_.top(), w = rect_.width(), h = rect_.height();
    // Circle marks are a fixed 5 by 5 pixels near the lower left, whatever the control's size.
    const QRectF circle(l + 0.17 * w, t + 0.78 * h, 5, 5);
    painter.setPen(QPen(style.markPen, style.markPenWidth, Qt::SolidLine, Qt::RoundCap));
    switch (mark_) {
        case kMarkLine:
            // The line runs from a point near the lower left to the control's centre.
            painter.drawLine(QPointF(l + 0.2 * w, t + 0.8 * h), rect_.center());
            break;
        case kMarkCircle:
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
            break;
        case kMarkDisc:
            painter.setBrush(style.markFill);
            painter.drawEllipse(circle);
            break;
        case kMarkCheck: {
            const QPointF points[] = {{l + 0.2 * w, t + 0.5 * h}, {l + 0.4 * w, t + 0.75 * h}, {l + 0.8 * w, t + 0.25 * h}};
            painter.drawPolyline(points, 3);
            break;
        }
        case kMarkTriangle: {
            const QPointF points[] = {{l + 0.25 * w, t + 0.3 * h}, {l + 0.75 * w, t + 0.3 * h}, {l + 0.5 * w, t + 0.7 * h}};
            painter.setBrush(style.markFill);
            painter.drawPolygon(points, 3);
            break;
        }
        default:
            break;
    }
}

}  // namespace tavu::gui
