// The controls' images: button strips, knob body, handles, seek bar, indicators, meters, the
// search buttons and the record case's sort arrows.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>

#include "ArtPaint.h"

namespace tavu::skinart {

namespace g = geometry;

namespace {

// Frame states of a button strip, in the left-to-right order of a three-frame strip.
enum class ButtonState { kNormal, kHighlighted, kPressed };

// Draws one frame of a button strip: `symbol` paints the legend in the given colour inside `face`.
using Symbol = std::function<void(QPainter&, const QRectF& face, QColor colour, ButtonState state)>;

// The image is split into `frames` equal cells across its width. A two-frame strip is normal then
// pressed; otherwise the frame index is the state, so three frames give normal, highlighted and
// pressed.
QImage ButtonStrip(g::ImageKey key, int frames, bool round, const Symbol& symbol) {
    QImage image = NewImage(key);
    QPainter painter(&image);
    PrepareSmooth(painter);
    const double width = image.width() / static_cast<double>(frames);
    for (int frame = 0; frame < frames; ++frame) {
        const auto state = frames == 2 ? (frame == 1 ? ButtonState::kPressed : ButtonState::kNormal)
                                       : static_cast<ButtonState>(frame);
        const QRectF cell(frame * width, 0, width, image.height());
        const QRectF outer = cell.adjusted(1, 1, -1, -1);
        // Round buttons use half the cell width as corner radius, so a square cell gives a circle;
        // others get 6.
        const double radius = round ? outer.width() / 2 : 6;
        // Dark bezel, then the cap; a pressed cap sits one pixel lower and darker.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::kGroove);
        painter.drawRoundedRect(outer, radius, radius);
        const QRectF cap = outer.adjusted(2, 2, -2, -2).translated(0, state == ButtonState::kPressed ? 1 : 0);
        QLinearGradient gradient(cap.topLeft(), cap.bottomLeft());
        // Highlighting brightens both gradient stops by 18 per channel and pressing darkens them
        // by 12, e.g. the top stop 0x6c becomes 0x7e or 0x60.
        const int lift = state == ButtonState::kHighlighted ? 18 : state == ButtonState::kPressed ? -12 : 0;
        gradient.setColorAt(0, QColor(0x6c + lift, 0x71 + lift, 0x7a + lift));
        gradient.setColorAt(1, QColor(0x3a + lift, 0x3d + lift, 0x43 + lift));
        painter.setBrush(gradient);
        painter.drawRoundedRect(cap, radius - 2, radius - 2);
        // The symbol draws over the finished cap and is handed amber for a pressed frame, the
        // legend colour otherwise.
        symbol(painter, cap, state == ButtonState::kPressed ? palette::kAmber : palette::kLegend, state);
    }
    return image;
}

void TextSymbol(QPainter& painter, const ArtFonts& fonts, const QRectF& face, QColor colour, const QString& text, int size) {
    painter.setFont(fonts.Sans(size));
    painter.setPen(colour);
    painter.drawText(face, Qt::AlignCenter, text);
}

void Triangle(QPainter& painter, QPointF a, QPointF b, QPointF c, QColor colour) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    painter.fillPath(path, colour);
}

QImage KnobBody() {
    QImage image = NewImage(g::kKnobBody);
    QPainter painter(&image);
    PrepareSmooth(painter);
    // The cap (an overlay 27 x 27 at (3, 7)) turns about this centre.
    const QPointF centre(g::kKnobCapOffset.x + g::kKnobCapSize.width / 2.0, g::kKnobCapOffset.y + g::kKnobCapSize.height / 2.0);
    // Scale dots over the 260-degree sweep, starting at the pointer's rest position (lower left).
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::kLegendDim);
    // With y pointing down, atan2(0.3, -0.3) is 135 degrees, so the first dot sits below and left
    // of the centre.
    const double restAngle = std::atan2(0.3, -0.3);  // screen angle of the pointer at value 0
    for (int step = 0; step <= 10; ++step) {
        // Eleven dots 26 degrees apart on a 17.5 pixel radius; the last lands at 395, that is 35
        // degrees, lower right, and the two end dots are drawn larger.
        const double angle = restAngle + step * (260.0 / 10.0) * M_PI / 180.0;
        const QPointF dot = centre + QPointF(std::cos(angle), std::sin(angle)) * 17.5;
        painter.drawEllipse(dot, step == 0 || step == 10 ? 1.3 : 0.9, step == 0 || step == 10 ? 1.3 : 0.9);
    }
    // A dark ring of radius 15 under a 13.5 radius cap, lit from the upper left by the offset
    // gradient centre.
    painter.setBrush(palette::kGroove);
    painter.drawEllipse(centre, 15, 15);
    QRadialGradient gradient(centre - QPointF(4, 5), 17);
    gradient.setColorAt(0, QColor(0xf2, 0xf4, 0xf6));
    gradient.setColorAt(0.7, QColor(0xb9, 0xbe, 0xc5));
    gradient.setColorAt(1, QColor(0x84, 0x89, 0x91));
    painter.setBrush(gradient);
    painter.drawEllipse(centre, 13.5, 13.5);
    return image;
}

QImage FaderHandle(g::ImageKey key, bool vertical) {
    QImage image = NewImage(key);
    QPainter painter(&image);
    PrepareSmooth(painter);
    const QRectF body = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(palette::kGroove, 1));
    // Top to bottom for a vertical fader's handle, left to right otherwise, with a flat dark band
    // between 0.45 and 0.55.
    QLinearGradient gradient(body.topLeft(), vertical ? body.bottomLeft() : body.topRight());
    gradient.setColorAt(0, QColor(0x7a, 0x7f, 0x88));
    gradient.setColorAt(0.45, QColor(0x3e, 0x41, 0x47));
    gradient.setColorAt(0.55, QColor(0x3e, 0x41, 0x47));
    gradient.setColorAt(1, QColor(0x22, 0x24, 0x28));
    painter.setBrush(gradient);
    painter.drawRoundedRect(body, 3, 3);
    // A 2 pixel light grip line through the centre, 4 pixels in from each side, lying across the
    // fader's travel.
    painter.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 2));
    if (vertical) {
        painter.drawLine(QPointF(body.left() + 4, body.center().y()), QPointF(body.right() - 4, body.center().y()));
    } else {
        painter.drawLine(QPointF(body.center().x(), body.top() + 4), QPointF(body.center().x(), body.bottom() - 4));
    }
    return image;
}

QImage SeekBar(bool played) {
    QImage image = NewImage(played ? g::kSeekPlayed : g::kSeekBackground);
    QPainter painter(&image);
    const QRectF bar = image.rect();
    // The played part is a cyan tube gradient; the background is a one-pixel groove frame around a
    // dark blue fill.
    if (played) {
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        gradient.setColorAt(0, QColor(0xb8, 0xf0, 0xff));
        gradient.setColorAt(0.5, palette::kCyan);
        gradient.setColorAt(1, QColor(0x1f, 0x7d, 0xa8));
        painter.fillRect(bar, gradient);
    } else {
        painter.fillRect(bar, palette::kGroove);
        painter.fillRect(bar.adjusted(1, 1, -1, -1), QColor(0x0f, 0x2a, 0x40));
    }
    // Ten-percent marks.
    painter.setPen(QPen(played ? QColor(0x0f, 0x4c, 0x66) : palette::kDisplayEdge, 1));
    for (int step = 1; step < 10; ++step) {
        // Marks sit on whole pixels plus 0.5 so a one-pixel pen fills exactly one column, e.g. a
        // 200 wide bar puts step 3 at 60.5.
        const double x = std::round(bar.width() * step / 10.0) + 0.5;
        painter.drawLine(QPointF(x, 1), QPointF(x, 2));
    }
    return image;
}

QImage Indicator(bool on) {
    QImage image = NewImage(on ? g::kIndicatorOn : g::kIndicatorOff);
    QPainter painter(&image);
    PrepareSmooth(painter);
    // The lamp sits 2 pixels inside the image; on and off differ only in the gradient colours.
    const QRectF lamp = QRectF(image.rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(palette::kGroove, 1));
    QLinearGradient gradient(lamp.topLeft(), lamp.bottomLeft());
    gradient.setColorAt(0, on ? QColor(0xff, 0x9a, 0x90) : QColor(0x5a, 0x1c, 0x18));
    gradient.setColorAt(1, on ? palette::kRed : QColor(0x30, 0x0e, 0x0c));
    painter.setBrush(gradient);
    painter.drawRoundedRect(lamp, 3, 3);
    return image;
}

// Segments of `step` rows (the last row of each left dark as a gap), coloured from red at the top
// through yellow to green.
QImage Meter(g::ImageKey key, int step, bool lit) {
    QImage image = NewImage(key);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0x0a, 0x0b, 0x0d));
    // Rounds up, so a partial segment at the bottom still counts: a height of 38 with step 4 gives
    // 10 segments.
    const int segments = (image.height() + step - 1) / step;
    for (int segment = 0; segment < segments; ++segment) {
        const int top = segment * step;
        // Level falls by 1 / segments from 1 at the top. With 10 segments, segments 0 and 1 are
        // red, 2 and 3 yellow, since 0.8 is not above 0.8, and 4 onwards green.
        const double level = 1.0 - static_cast<double>(segment) / segments;  // 1 at the top
        QColor colour = level > 0.8 ? palette::kRed : level > 0.6 ? palette::kYellow : palette::kGreen;
        // The dark image draws the same segments through QColor::darker(420), so lit and dark
        // strips line up row for row.
        if (!lit) colour = colour.darker(420);
        // The last row of each segment stays as the gap, and the final segment is cut at the
        // image's bottom: 2 rows in the 38-row example.
        const int height = std::min(step - 1, image.height() - top);
        painter.fillRect(QRect(1, top, image.width() - 2, height), colour);
    }
    return image;
}

QImage SearchButton(g::ImageKey key, bool forward) {
    QImage image = NewImage(key);
    QPainter painter(&image);
    PrepareSmooth(painter);
    // Two frames side by side, each 10 pixels wide, dim first and cyan second; forward points
    // right, otherwise left.
    for (int frame = 0; frame < 2; ++frame) {
        const double x = frame * 10.0;
        const QColor colour = frame == 1 ? palette::kCyan : palette::kLegendDim;
        if (forward) {
            Triangle(painter, {x + 2, 0.5}, {x + 9, 4}, {x + 2, 7.5}, colour);
        } else {
            Triangle(painter, {x + 8, 0.5}, {x + 1, 4}, {x + 8, 7.5}, colour);
        }
    }
    return image;
}

QImage SortArrow(bool up) {
    QImage image = NewImage(g::kSortArrowSize);
    QPainter painter(&image);
    PrepareSmooth(painter);
    const QColor colour(0x50, 0x55, 0x5c);
    // Fixed grey triangles: up has its apex at the top, down at the bottom, both spanning x 3 to
    // 13.
    if (up) {
        Triangle(painter, {8, 4}, {13, 11}, {3, 11}, colour);
    } else {
        Triangle(painter, {3, 5}, {13, 5}, {8, 12}, colour);
    }
    return image;
}

}  // namespace

void DrawControlArt(const ArtFonts& fonts, ArtSet& out) {
    // Each image is stored under the file name the geometry table gives its key.
    const auto file = [](g::ImageKey key) { return std::string(g::kImages[key].file); };
    // Load: an upward triangle over a bar, on a round cap.
    out[file(g::kLoadButton)] = ButtonStrip(g::kLoadButton, 3, true, [](QPainter& p, const QRectF& face, QColor colour, ButtonState) {
        const QPointF c = face.center();
        Triangle(p, c + QPointF(0, -7), c + QPointF(7, 1), c + QPointF(-7, 1), colour);
        p.fillRect(QRectF(c.x() - 7, c.y() + 3, 14, 3), colour);
    });
    out[file(g::kCueButton)] = ButtonStrip(g::kCueButton, 3, false, [&](QPainter& p, const QRectF& face, QColor colour, ButtonState state) {
        TextSymbol(p, fonts, face, state == ButtonState::kPressed ? palette::kAmber : colour, QStringLiteral("CUE"), 15);
    });
    // Play ignores the handed colour: green when pressed and the legend colour otherwise, a
    // triangle followed by two bars.
    out[file(g::kPlayButton)] = ButtonStrip(g::kPlayButton, 3, false, [](QPainter& p, const QRectF& face, QColor, ButtonState state) {
        const QColor colour = state == ButtonState::kPressed ? palette::kGreen : palette::kLegend;
        const QPointF c = face.center();
        Triangle(p, c + QPointF(-14, -8), c + QPointF(-1, 0), c + QPointF(-14, 8), colour);
        p.fillRect(QRectF(c.x() + 4, c.y() - 8, 4, 16), colour);
        p.fillRect(QRectF(c.x() + 11, c.y() - 8, 4, 16), colour);
    });
    out[file(g::kMixerCueButton)] = ButtonStrip(g::kMixerCueButton, 3, true, [](QPainter& p, const QRectF& face, QColor colour, ButtonState) {
        // Headphones.
        const QPointF c = face.center();
        p.setPen(QPen(colour, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 8, c.y() - 9, 16, 16), 0, 180 * 16);
        p.fillRect(QRectF(c.x() - 9, c.y() - 1, 4, 8), colour);
        p.fillRect(QRectF(c.x() + 5, c.y() - 1, 4, 8), colour);
    });
    out[file(g::kCircularButton)] = ButtonStrip(g::kCircularButton, 3, true, [](QPainter& p, const QRectF& face, QColor colour, ButtonState) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(face.center(), 3, 3);
    });
    out[file(g::kKnobBody)] = KnobBody();
    out[file(g::kPitchHandle)] = FaderHandle(g::kPitchHandle, true);
    out[file(g::kCrossfaderHandle)] = FaderHandle(g::kCrossfaderHandle, false);
    out[file(g::kSeekPlayed)] = SeekBar(true);
    out[file(g::kSeekBackground)] = SeekBar(false);
    out[file(g::kIndicatorOff)] = Indicator(false);
    out[file(g::kIndicatorOn)] = Indicator(true);
    // Deck meters use segments of 4 rows, the master meters of 19.
    out[file(g::kDeckMeterLit)] = Meter(g::kDeckMeterLit, 4, true);
    out[file(g::kDeckMeterDark)] = Meter(g::kDeckMeterDark, 4, false);
    out[file(g::kDeckMeterLit2)] = Meter(g::kDeckMeterLit2, 4, true);
    out[file(g::kDeckMeterDark2)] = Meter(g::kDeckMeterDark2, 4, false);
    // The bend buttons use the search-arrow strip: bend up gets the left-pointing arrow and bend
    // down the right-pointing one.
    out[file(g::kBendUpButton)] = SearchButton(g::kBendUpButton, false);
    out[file(g::kBendDownButton)] = SearchButton(g::kBendDownButton, true);
    out[file(g::kMasterMeterLit)] = Meter(g::kMasterMeterLit, 19, true);
    out[file(g::kMasterMeterDark)] = Meter(g::kMasterMeterDark, 19, false);
    out[g::kSortArrowUp] = SortArrow(true);
    out[g::kSortArrowDown] = SortArrow(false);
}

}  // namespace tavu::skinart
