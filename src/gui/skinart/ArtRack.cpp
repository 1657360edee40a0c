// The rack panel behind the players and the mixer, the rails and the sides of the record case.
#include <QLinearGradient>

#include "ArtPaint.h"

namespace tavu::skinart {

namespace g = geometry;

namespace {

// Brushed metal: the vertical gradient with faint horizontal streaks from a fixed sequence.
void FillMetal(QPainter& painter, const QRectF& rect, QColor top, QColor bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect, gradient);
    // A linear congruential sequence from a fixed seed gives each row a white overlay of alpha 0
    // to 9, so the streaks come out identical on every run.
    unsigned state = 12345u;
    for (int y = static_cast<int>(rect.top()); y < rect.bottom(); ++y) {
        state = state * 1103515245u + 12345u;
        // The higher bits are taken because the low bits of this sequence repeat with short
        // periods.
        const int alpha = static_cast<int>((state >> 16) % 10);
        painter.fillRect(QRectF(rect.left(), y, rect.width(), 1), QColor(255, 255, 255, alpha));
    }
}

void DrawScrew(QPainter& painter, QPointF centre) {
    painter.setPen(QPen(palette::kGroove, 1));
    // Highlight offset one pixel to the upper left; the horizontal line is the screw's slot, 5
    // pixels long.
    QRadialGradient gradient(centre - QPointF(1, 1), 5);
    gradient.setColorAt(0, QColor(0xb0, 0xb5, 0xbc));
    gradient.setColorAt(1, QColor(0x55, 0x59, 0x60));
    painter.setBrush(gradient);
    painter.drawEllipse(centre, 4, 4);
    painter.drawLine(centre + QPointF(-2.5, 0), centre + QPointF(2.5, 0));
}

void DrawKnobLegend(QPainter& painter, const ArtFonts& fonts, double knobX, double knobY, const QString& text) {
    // Centred over the knob's cap, which sits 3 pixels in from the body's left.
    DrawLegend(painter, fonts, QPointF(knobX + g::kKnobCapOffset.x + g::kKnobCapSize.width / 2.0, knobY - 6), text, 8);
}

void DrawDeckMeterScale(QPainter& painter, double x, double y) {
    // Eight steps of four rows, the meter's resolution; ticks on the outer side.
    painter.setPen(QPen(palette::kLegendDim, 1));
    for (int step = 0; step <= 8; ++step) {
        // Nine ticks four rows apart from y + 0.5 to y + 32.5; even steps are 3 pixels long, odd
        // ones 2.
        const double ty = y + step * 4 + 0.5;
        painter.drawLine(QPointF(x, ty), QPointF(x + (step % 2 == 0 ? 3 : 2), ty));
    }
}

void DrawDeck(QPainter& painter, const ArtFonts& fonts, int deck, double originX) {
    // Turns a deck-relative position into a panel x by adding the deck's origin to its per-deck
    // offset.
    const auto at = [&](const g::DeckX& x) { return originX + x.For(deck); };
    // The display: texts, digits, meters and the seek bar with its search buttons.
    const double left = at(g::kBackX) - 10;
    const double right = at(g::kForwardX) + g::kBendSize.width + 10;
    const QRectF display(left, 10, right - left, 101);
    DrawInset(painter, display, palette::kDisplay, 6);
    painter.setPen(QPen(palette::kDisplayEdge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(display.adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);

    // Unlit segments behind the time digits, as on a real readout.
    painter.setFont(fonts.Digits(25));
    painter.setPen(palette::kGhostDigits);
    for (const auto* digits : {&g::kElapsedDigitsX, &g::kRemainingDigitsX}) {
        for (const auto& x : *digits) {
            // "88" lights every segment of a digit pair, in the faint ghost colour.
            painter.drawText(QRectF(at(x) - 4, g::kDigitsY - 2, 60, 40), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("88"));
        }
    }
    // Separators between minutes, seconds and hundredths.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::kDisplayEdge);
    for (const auto* digits : {&g::kElapsedDigitsX, &g::kRemainingDigitsX}) {
        // Dots go just left of pairs 1 and 2: pair 1 gets two, at +10 and +24, forming a colon;
        // pair 2 gets one at +24, a point.
        for (int i = 1; i < 3; ++i) {
            const double x = at((*digits)[i]) - 2;
            painter.drawRect(QRectF(x, g::kDigitsY + 24, 2, 2));
            if (i == 1) painter.drawRect(QRectF(x, g::kDigitsY + 10, 2, 2));
        }
    }
    // The first meter's scale stands 4 pixels to its left and the second's 1 pixel past its right
    // edge, so the ticks face outward.
    DrawDeckMeterScale(painter, at(g::kMeter1X) - 4, g::kDeckMeterY);
    DrawDeckMeterScale(painter, at(g::kMeter2X) + g::kDeckMeterSize.width + 1, g::kDeckMeterY);
    painter.setPen(QPen(palette::kDisplayEdge, 1));
    painter.drawLine(QPointF(left + 6, 92.5), QPointF(right - 6, 92.5));

    // Legends under the display.
    DrawLegend(painter, fonts, QPointF(at(g::kLoadX) + g::kLoadSize.width / 2.0, 118), QStringLiteral("LOAD"), 8);
    DrawKnobLegend(painter, fonts, at(g::kHiKnobX), g::kEqKnobY, QStringLiteral("HI"));
    DrawKnobLegend(painter, fonts, at(g::kMidKnobX), g::kEqKnobY, QStringLiteral("MID"));
    DrawKnobLegend(painter, fonts, at(g::kLowKnobX), g::kEqKnobY, QStringLiteral("LOW"));
    DrawLegend(painter, fonts, QPointF(at(g::kMixerCueX) + g::kLoadSize.width / 2.0, 118), QStringLiteral("CUE"), 8);

    // The pitch fader's slot with its scale; the centre mark is normal speed.
    const QRectF track(at(g::kPitchX), g::kPitchY, g::kPitchTrack.width, g::kPitchTrack.height);
    // Ticks cover the track less 16 pixels at each end in eight equal steps; the middle one, step
    // 4, is 9 pixels long against 5, and each is drawn on both sides.
    const double travel = track.height() - 32;
    painter.setPen(QPen(palette::kLegendDim, 1));
    for (int step = 0; step <= 8; ++step) {
        const double y = std::round(track.top() + 16 + travel * step / 8.0) + 0.5;
        const double length = step == 4 ? 9 : 5;
        painter.drawLine(QPointF(track.left() + 1, y), QPointF(track.left() + 1 + length, y));
        painter.drawLine(QPointF(track.right() - 1 - length, y), QPointF(track.right() - 1, y));
    }
    // The slot itself is 4 pixels wide and stops 10 pixels short of each end of the track.
    DrawInset(painter, QRectF(track.center().x() - 2, track.top() + 10, 4, track.height() - 20), palette::kGroove, 2);
}

void DrawMixer(QPainter& painter, const ArtFonts& fonts, double originX) {
    painter.setPen(QPen(palette::kGroove, 1));
    // Dark lines along both edges of the mixer strip, 4 pixels short of the rack's top and bottom.
    painter.drawLine(QPointF(originX + 0.5, 4), QPointF(originX + 0.5, g::kRackHeight - 4));
    painter.drawLine(QPointF(originX + g::kMixerWidth - 0.5, 4), QPointF(originX + g::kMixerWidth - 0.5, g::kRackHeight - 4));
    const auto knob = [&](g::Point p, const QString& text) {
        DrawKnobLegend(painter, fonts, originX + p.x, p.y, text);
    };
    knob(g::kMasterKnob, QStringLiteral("MASTER"));
    knob(g::kMonitorKnob, QStringLiteral("MONITOR"));
    knob(g::kPlayerAKnob, QStringLiteral("PLAYER A"));
    knob(g::kPlayerBKnob, QStringLiteral("PLAYER B"));

    // The two master meters sit in one window with a five-step scale between them.
    const double meterLeft = originX + g::kMasterMeter1.x - 3;
    const double meterRight = originX + g::kMasterMeter2.x + g::kMasterMeterSize.width + 3;
    DrawInset(painter, QRectF(meterLeft, g::kMasterMeter1.y - 3, meterRight - meterLeft, g::kMasterMeterSize.height + 6),
              palette::kGroove, 3);
    painter.setPen(QPen(palette::kLegendDim, 1));
    const double scaleX = originX + g::kMasterMeter1.x + g::kMasterMeterSize.width + 3;
    for (int step = 0; step <= 5; ++step) {
        // Ticks every 19 rows, the master meter's segment height; a tick that would fall past the
        // meter is pulled onto its last row.
        const double y = g::kMasterMeter1.y + std::min(step * 19, g::kMasterMeterSize.height - 1) + 0.5;
        painter.drawLine(QPointF(scaleX, y), QPointF(scaleX + 8, y));
    }

    // The crossfader's slot.
    const QRectF fader(originX + g::kCrossfader.x, g::kCrossfader.y, g::kCrossfaderTrack.width, g::kCrossfaderTrack.height);
    // The slot is 5 pixels high through the centre, 14 pixels in from each end.
    DrawInset(painter, QRectF(fader.left() + 14, fader.center().y() - 2, fader.width() - 28, 5), palette::kGroove, 2);
    painter.setPen(QPen(palette::kLegendDim, 1));
    for (int step = 0; step <= 4; ++step) {
        // Five ticks over the width less 16 at each end; the centre one, step 2, is 8 pixels long,
        // the others 5.
        const double x = std::round(fader.left() + 16 + (fader.width() - 32) * step / 4.0) + 0.5;
        painter.drawLine(QPointF(x, fader.top() + 1), QPointF(x, fader.top() + (step == 2 ? 8 : 5)));
    }
    DrawLegend(painter, fonts, QPointF(fader.left() + 8, fader.top() + 6), QStringLiteral("A"), 8);
    DrawLegend(painter, fonts, QPointF(fader.right() - 8, fader.top() + 6), QStringLiteral("B"), 8);
}

QImage RackPanel(const ArtFonts& fonts) {
    QImage image = NewImage(g::kRackPanel);
    QPainter painter(&image);
    PrepareSmooth(painter);
    // Metal fill, then a light top edge and a dark bottom edge, each on a half-pixel line so it
    // covers exactly one row.
    FillMetal(painter, image.rect(), palette::kPanelTop, palette::kPanelBottom);
    painter.setPen(QPen(palette::kEdgeLight, 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(image.width(), 0.5));
    painter.setPen(QPen(palette::kGroove, 1));
    painter.drawLine(QPointF(0, image.height() - 0.5), QPointF(image.width(), image.height() - 0.5));
    DrawDeck(painter, fonts, 0, g::kDeckAX);
    DrawMixer(painter, fonts, g::kMixerX);
    DrawDeck(painter, fonts, 1, g::kDeckBX);
    return image;
}

QImage Rail(g::ImageKey key) {
    QImage image = NewImage(key);
    QPainter painter(&image);
    PrepareSmooth(painter);
    FillMetal(painter, image.rect(), QColor(0x5a, 0x5e, 0x66), QColor(0x33, 0x36, 0x3b));
    painter.setPen(QPen(palette::kGroove, 1));
    painter.drawLine(QPointF(0, 8.5), QPointF(image.width(), 8.5));
    painter.drawLine(QPointF(0, image.height() - 8.5), QPointF(image.width(), image.height() - 8.5));
    for (int x = 20; x < image.width(); x += 82) DrawScrew(painter, QPointF(x, image.height() / 2.0));
    return image;
}

QImage Side(g::ImageKey key) {
    QImage image = NewImage(key);
    QPainter painter(&image);
    PrepareSmooth(painter);
    QLinearGradient gradient(0, 0, image.width(), 0);
    // The dark end of the gradient is at x 0 for the left side and at the right edge for the right
    // side.
    const bool left = key == g::kLeftSide;
    gradient.setColorAt(left ? 0 : 1, QColor(0x1e, 0x20, 0x24));
    gradient.setColorAt(left ? 1 : 0, QColor(0x4a, 0x4e, 0x55));
    painter.fillRect(image.rect(), gradient);
    // The screw rail runs 20 pixels from the lighter edge, with screws every 120 pixels from y 40.
    const double rail = left ? image.width() - 20 : 20;
    DrawInset(painter, QRectF(rail - 6, 0, 12, image.height()), QColor(0x2c, 0x2e, 0x33), 2);
    for (int y = 40; y < image.height(); y += 120) DrawScrew(painter, QPointF(rail, y));
    return image;
}

}  // namespace

void DrawRackArt(const ArtFonts& fonts, ArtSet& out) {
    // Each image is stored under the file name the geometry table gives its key.
    out[g::kImages[g::kRackPanel].file] = RackPanel(fonts);
    out[g::kImages[g::kUpperRail].file] = Rail(g::kUpperRail);
    out[g::kImages[g::kLowerRail].file] = Rail(g::kLowerRail);
    out[g::kImages[g::kLeftSide].file] = Side(g::kLeftSide);
    out[g::kImages[g::kRightSide].file] = Side(g::kRightSide);
}

}  // namespace tavu::skinart
