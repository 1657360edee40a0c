/*
 * Implements the shared art helpers: fonts built from ArtFonts' family names at a pixel size with
 * hinting off, transparent premultiplied canvases sized from the geometry table, and the legend
 * and inset drawing routines.
 */
#include "ArtPaint.h"

#include <QPainterPath>

namespace tavu::skinart {

QFont ArtFonts::Sans(int pixelSize, bool bold) const {
    QFont font(sans);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont ArtFonts::Digits(int pixelSize) const {
    QFont font(digits);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QImage NewImage(geometry::Size size) {
    QImage image(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage NewImage(geometry::ImageKey key) { return NewImage(geometry::kImages[key].size); }

void PrepareSmooth(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

void DrawLegend(QPainter& painter, const ArtFonts& fonts, QPointF centre, const QString& text, int pixelSize,
                QColor colour) {
    painter.setFont(fonts.Sans(pixelSize));
    painter.setPen(colour);
    // The text is centred in a box 120 pixels wide and twice the pixel size high around the point.
    const QRectF box(centre.x() - 60, centre.y() - pixelSize, 120, 2.0 * pixelSize);
    painter.drawText(box, Qt::AlignCenter, text);
}

void DrawInset(QPainter& painter, const QRectF& rect, QColor face, double radius) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::kEdgeLight);
    // Three layers: the light colour shows only as the one-pixel strip below the groove, and the
    // face sits one pixel inside with a radius one smaller.
    painter.drawRoundedRect(rect.adjusted(0, 0, 0, 1), radius, radius);
    painter.setBrush(palette::kGroove);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setBrush(face);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

}  // namespace tavu::skinart
