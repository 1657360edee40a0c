#include "gui/SkinView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "gui/Skin.h"

namespace tavu::gui {

SkinView::SkinView(Skin& skin, QWidget* parent) : QWidget(parent), skin_(skin) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

SkinView::~SkinView() = default;

void SkinView::Refresh() { RedrawDirty(); }

void SkinView::MarkAllDirty(SkinControl& control) {
    control.Invalidate();
    for (auto& child : control.Children()) MarkAllDirty(*child);
}

void SkinView::InvalidateAll() { MarkAllDirty(root_); }

bool SkinView::RedrawDirty() {
    if (EnsureBuffer()) InvalidateAll();
    QRegion region;
    root_.CollectDirty(region);
    if (region.isEmpty() || buffer_.isNull()) return false;
    {
        QPainter painter(&buffer_);
        painter.setTransform(transform_);
        painter.setClipRegion(region);
        root_.Draw(painter, skin_);
    }
    update(transform_.map(region).boundingRect());
    return true;
}

void SkinView::SetViewTransform(const QTransform& transform) {
    transform_ = transform;
    if (!buffer_.isNull()) buffer_.fill(Qt::black);
    InvalidateAll();
}

void SkinView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (const QRect& rect : event->region()) painter.drawImage(rect, buffer_, rect);
}

bool SkinView::EnsureBuffer() {
    // The buffer only grows: shrinking and growing back keeps what was drawn.
    const QSize wanted = size().expandedTo(buffer_.size());
    if (wanted == buffer_.size()) return false;
    QImage grown(wanted, QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::black);
    if (!buffer_.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, buffer_);
    }
    buffer_ = grown;
    return true;
}

void SkinView::resizeEvent(QResizeEvent* event) {
    if (EnsureBuffer()) {
        InvalidateAll();
        RedrawDirty();
    }
    QWidget::resizeEvent(event);
}

void SkinView::Pass(QMouseEvent* event, SkinMouse::Type type) {
    modifiers_ = event->modifiers();
    bool invertible = true;
    const QTransform inverse = transform_.inverted(&invertible);
    SkinMouse mouse;
    mouse.type = type;
    mouse.button = event->button();
    mouse.held = event->buttons();
    mouse.point = invertible ? inverse.map(event->position()) : event->position();
    mouse.modifiers = event->modifiers();
    root_.DispatchMouse(mouse);
    event->accept();
}

// A left press grabs the mouse implicitly (Qt keeps sending moves and the release here).
void SkinView::mousePressEvent(QMouseEvent* event) { Pass(event, SkinMouse::kPress); }

// The second press of a quick pair comes only as a double click; it is a press like the first, so
// a toggle flips twice for two clicks.
void SkinView::mouseDoubleClickEvent(QMouseEvent* event) { Pass(event, SkinMouse::kPress); }

void SkinView::mouseReleaseEvent(QMouseEvent* event) { Pass(event, SkinMouse::kRelease); }

void SkinView::mouseMoveEvent(QMouseEvent* event) { Pass(event, SkinMouse::kMove); }

void SkinView::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace tavu::gui
