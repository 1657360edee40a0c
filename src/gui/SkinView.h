// SkinView: a widget that shows a skinned control tree. It draws dirty controls into its back
// buffer (a QImage of the view's size, grown only) on Refresh and copies the buffer to the screen
// when Qt paints. An optional transform (scale, rotation about a point) applies to the drawing,
// and mouse points are mapped back through its inverse before they reach the controls.
//
// Threads: the GUI thread. Subclasses build their controls under Root() and override Refresh to
// bring in what their listeners stored, then call RedrawDirty.
#pragma once

#include <QImage>
#include <QTransform>
#include <QWidget>

#include "gui/SkinControl.h"

namespace tavu::gui {

class Skin;

class SkinView : public QWidget {
    Q_OBJECT
public:
    SkinView(Skin& skin, QWidget* parent);
    ~SkinView() override;

    // Called by the frame's 25 ms timer.
    virtual void Refresh();

    // Draws every dirty control into the back buffer and schedules the screen update; returns
    // whether anything was drawn.
    bool RedrawDirty();
    // Marks the whole tree for drawing.
    void InvalidateAll();

    void SetViewTransform(const QTransform& transform);
    SkinControl& Root() { return root_; }
    Skin& GetSkin() { return skin_; }
    const QImage& BackBuffer() const { return buffer_; }
    // The keyboard modifiers of the latest mouse event (sampled by the controls' owners).
    Qt::KeyboardModifiers MouseModifiers() const { return modifiers_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Pass(QMouseEvent* event, SkinMouse::Type type);
    // Grows the back buffer to the widget's size; true when it grew (everything needs drawing).
    bool EnsureBuffer();
    void MarkAllDirty(SkinControl& control);

    Skin& skin_;
    SkinControl root_{SkinKind::kPanel};
    QImage buffer_;
    QTransform transform_;
    Qt::KeyboardModifiers modifiers_;
};

}  // namespace tavu::gui
