// SkinControl: one control of a skinned view (panel, push button, slider, knob, label, seek bar or
// image meter) and, through its children, the control tree of the view. Rectangles are kept in
// view coordinates; a control reports to its owner through a callback:
//   - command events (the owner's command ids) for button presses and releases and value changes;
//   - control events (type, control id) for clicks, value changes and drag begin and end.
// Only mouse gestures raise events. Values the program sets (SetValue, SetPressed, ...) never do,
// so a view can mirror what a deck reports without echoing it back as a command.
//
// Threads: the GUI thread only. A parent owns its children; the view owns the root.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRegion;

namespace tavu::gui {

class Skin;
struct SkinStyle;

enum class SkinKind : int {
    kPanel = 1,
    kFramePanel = 2,
    kButton = 3,
    kSlider = 9,
    kKnob = 10,
    kLabel = 11,
    kSeekBar = 12,
    kMeter = 100,  // image meter: a lit and a dark image
};

// Control event types.
enum SkinControlEvent : int {
    kItemClicked = 2,
    kToggled = 3,
    kValueChanged = 6,
    kDragBegins = 13,
    kDragEnds = 14,
};

enum class SkinEventKind { kCommand, kControl };

enum SkinMark : int { kNoMark = 0, kMarkLine = 1, kMarkCircle = 2, kMarkDisc = 3, kMarkCheck = 5, kMarkTriangle = 6 };

// Placement flags.
inline constexpr int kCentreHorizontally = 0x10;
inline constexpr int kCentreVertically = 0x20;

class SkinControl;

// The owner's callback: (control, kind, type, id, user value). Commands have type 1 and the
// command id; control events their type and the control id.
using SkinCallback = std::function<void(SkinControl&, SkinEventKind, int type, int id, std::intptr_t user)>;

// A mouse event in view coordinates.
struct SkinMouse {
    enum Type { kPress, kRelease, kMove };
    Type type = kMove;
    Qt::MouseButton button = Qt::NoButton;  // for press and release
    Qt::MouseButtons held;                  // buttons held after the event
    QPointF point;
    Qt::KeyboardModifiers modifiers;
};

class SkinControl {
public:
    // A knob turns 1/200 of its range per pixel, a tenth of that with Shift.
    static constexpr double kKnobStep = 1.0 / 200.0;
    static constexpr double kFineKnobStep = kKnobStep / 10.0;
    // A mouse move reaches controls up to this far outside their rectangles.
    static constexpr double kMoveMargin = 30.0;

    explicit SkinControl(SkinKind kind);
    virtual ~SkinControl();
    SkinControl(const SkinControl&) = delete;
    SkinControl& operator=(const SkinControl&) = delete;

    SkinKind Kind() const { return kind_; }

    // --- Tree and geometry ---

    // Makes child a child of this control at `rect` (rounded to whole pixels), relative to the
    // reference control when given, otherwise to this control; the centring flags centre it in this
    // control. Returns the child, which this control now owns.
    SkinControl* Place(std::unique_ptr<SkinControl> child, const QRectF& rect, int flags = 0,
                       const SkinControl* reference = nullptr);
    // A child drawn on top of this control's face, after it (a knob's cap).
    SkinControl* PlaceOverlay(std::unique_ptr<SkinControl> child, const QRectF& rect);
    // The root of a view: its rectangle in view coordinates.
    void SetRootRect(const QRectF& rect) { rect_ = rect; }
    const QRectF& Rect() const { return rect_; }
    SkinControl* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<SkinControl>>& Children() const { return children_; }

    void SetHidden(bool hidden);
    bool IsHidden() const { return hidden_; }
    void SetDisabled(bool disabled) { disabled_ = disabled; }
    bool IsDisabled() const { return disabled_; }

    // --- Looks ---

    void SetStyle(int style) { style_ = style; Invalidate(); }
    int Style() const { return style_; }
    // The image drawn as the face: image key and the point of the image at the control's corner.
    void SetImage(int key, QPointF sourcePoint = {});
    // The second image: the played part of a seek bar, the lit image of a meter.
    void SetActiveImage(int key, QPointF sourcePoint = {});
    // An image strip of `frames` equal frames: 0 normal, 1 highlighted, 2 pressed (two-frame strips:
    // normal and pressed).
    void SetFrames(int key, int frames);
    // What lies under the control (the part of the view's background beneath it), drawn before
    // the face so a redraw of a control with transparent parts starts from a clean ground.
    void SetBackdrop(int key, QPointF sourcePoint);
    void SetMark(SkinMark mark) { mark_ = mark; Invalidate(); }
    // Turns the control clockwise about its centre (degrees).
    void SetAngle(double degrees);
    double Angle() const { return angle_; }
    void SetSmooth(bool smooth) { smooth_ = smooth; }
    // A slider's handle: image key, size, and its offset across the track.
    void SetHandle(int key, QSizeF size, double crossOffset = 0);

    // --- Values (sliders, knobs, seek bars) ---

    // Ranges start at 0. SetValue clamps the value to 0...maximum and keeps it as a fraction of the
    // maximum (a maximum of 0 keeps 0); the default is what the right button resets to.
    void SetRange(double minimum, double maximum, double defaultValue);
    void SetValue(double value);
    double GetValue() const { return maximum_ * fraction_; }
    void SetFraction(double fraction);
    double Fraction() const { return fraction_; }
    double Maximum() const { return maximum_; }
    double Default() const { return default_; }
    void SetVertical(bool vertical) { vertical_ = vertical; }
    // A knob's sweep angle (270 by default).
    void SetSweep(double degrees) { sweep_ = degrees; SetFraction(fraction_); }
    bool IsDragging() const { return dragging_; }

    // --- Buttons ---

    void SetToggle(bool toggle) { toggle_ = toggle; }
    void SetPressed(bool pressed);
    bool IsPressed() const { return pressed_; }
    // Presses outside this path (in control coordinates) are ignored.
    void SetHitPath(const QPainterPath& path) { hitPath_ = path; }

    // --- Labels ---

    void SetMaxLength(int characters);
    void SetText(const QString& text);
    QString Text() const { return text_; }
    // What the label shows: the text cut to the maximum length.
    QString ShownText() const { return shown_; }
    void SetTextOffset(QPointF offset);
    QPointF TextOffset() const { return textOffset_; }

    // --- Meters ---

    // The rows from the top shown with the dark image; the lit image shows below them.
    void SetDarkHeight(int rows);
    int DarkHeight() const { return darkHeight_; }

    // --- Owner ---

    void SetCallback(SkinCallback callback, std::intptr_t user) { callback_ = std::move(callback); user_ = user; }
    // Buttons: down and up commands; value controls: the change command in `down` (a seek bar
    // sends `down` at a press and `up` at the release).
    void SetCommands(int down, int up) { downId_ = down; upId_ = up; }
    void SetControlId(int id) { controlId_ = id; }

    // --- Redraw ---

    void Invalidate() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    // Adds the rectangles of the dirty controls of this subtree to region and clears their flags.
    void CollectDirty(QRegion& region);
    // Draws this control and its children into painter (already clipped to what needs drawing).
    void Draw(QPainter& painter, Skin& skin);

    // --- Mouse ---

    // Presses and releases go to the control under the point; releases also end the gesture of
    // every control still pressed or dragging elsewhere. Moves go to the controls within the margin,
    // and to every control while a button is held. A double click arrives as a press.
    void DispatchMouse(const SkinMouse& mouse);

private:
    bool Accepts(QPointF point) const;
    SkinControl* ControlAt(QPointF point);
    void DispatchMove(const SkinMouse& mouse);
    void EndGestures(const SkinMouse& mouse, SkinControl* alreadyDone);
    void OnPress(const SkinMouse& mouse);
    void OnRelease(const SkinMouse& mouse);
    void OnMove(const SkinMouse& mouse);
    void Emit(SkinEventKind kind, int type, int id);
    void SendValueChange();
    void ResetToDefault();
    double FractionAt(QPointF point) const;
    QRectF HandleRect() const;
    void DrawFace(QPainter& painter, Skin& skin);
    void DrawImage(QPainter& painter, const QImage& image, QPointF source, QRectF target) const;
    void DrawMark(QPainter& painter, const SkinStyle& style) const;
    int CurrentFrame() const;

    SkinKind kind_;
    SkinControl* parent_ = nullptr;
    std::vector<std::unique_ptr<SkinControl>> children_;
    bool overlay_ = false;
    QRectF rect_;
    bool hidden_ = false, disabled_ = false, dirty_ = true;
    int style_ = 0;

    int imageKey_ = -1;
    QPointF imageSource_;
    int activeKey_ = -1;
    QPointF activeSource_;
    int frames_ = 1;
    int backdropKey_ = -1;
    QPointF backdropSource_;
    SkinMark mark_ = kNoMark;
    double angle_ = 0;
    bool smooth_ = false;
    int handleKey_ = -1;
    QSizeF handleSize_;
    double handleCrossOffset_ = 0;

    double maximum_ = 1, default_ = 0, fraction_ = 0;
    bool vertical_ = false;
    double sweep_ = 270;
    bool dragging_ = false;
    double dragAnchor_ = 0;  // pointer coordinate at which the fraction would be 0
    double dragStep_ = kKnobStep;
    double dragGrab_ = 0;    // slider: pointer offset from the value's point at the press

    bool toggle_ = false, pressed_ = false, hover_ = false, held_ = false;
    std::optional<QPainterPath> hitPath_;

    QString text_, shown_;
    int maxLength_ = -1;
    QPointF textOffset_;

    int darkHeight_ = 0;

    SkinCallback callback_;
    std::intptr_t user_ = 0;
    int downId_ = 0, upId_ = 0, controlId_ = 0;
};

}  // namespace tavu::gui
