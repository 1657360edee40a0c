// What the player and mixer view tests share: an Engine that records the control messages posted
// to it instead of routing them, mouse gestures sent to a view as Qt would, and the Skin.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

#include "GuiTestApp.h"
#include "engine/Engine.h"
#include "gui/Skin.h"
#include "gui/SkinControl.h"

namespace tavu::gui::test {

struct Posted {
    Word kind;
    int channel;
    int control;
    Word value;
    bool operator==(const Posted&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << "{kind " << p.kind << ", ch " << p.channel << ", control " << p.control << ", value " << p.value << "}";
}

// A real Engine (decks and mixer included) whose Post only records control messages.
class RecordingEngine : public Engine {
public:
    void Post(Word kind, Word code, Word value) override {
        posted.push_back({kind, static_cast<int>(code / 65536), static_cast<int>(code % 65536), value});
    }
    std::vector<Posted> posted;
};

// Sends one mouse event to the widget at a point in its coordinates.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPointF point, Qt::MouseButton button,
                      Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, point, widget.mapToGlobal(point), button, held, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

// A press, moves with the button held, and the release at the last point.
inline void Drag(QWidget& widget, QPointF from, const std::vector<QPointF>& moves, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    for (QPointF point : moves) SendMouse(widget, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton, modifiers);
    SendMouse(widget, QEvent::MouseButtonRelease, moves.empty() ? from : moves.back(), Qt::LeftButton, Qt::NoButton, modifiers);
}

inline void Click(QWidget& widget, QPointF point, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendMouse(widget, QEvent::MouseButtonPress, point, button, button, modifiers);
    SendMouse(widget, QEvent::MouseButtonRelease, point, button, Qt::NoButton, modifiers);
}

// The centre of a control's rectangle.
inline QPointF Centre(const SkinControl* control) { return control->Rect().center(); }

// The one Skin of the view tests (without the screen-saver request), destroyed when the tests end.
Skin& TestSkin();

}  // namespace tavu::gui::test
