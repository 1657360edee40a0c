// Shared helpers of the skin art generator: the palette, fonts and small painting routines.
// Everything is drawn from fixed numbers (no clock, no random seed), so the PNGs come out the same
// on every run.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <map>
#include <string>

#include "gui/SkinGeometry.h"

namespace tavu::skinart {

namespace geometry = tavu::gui::geometry;

namespace palette {
inline const QColor kPanelTop{0x46, 0x4a, 0x51};
inline const QColor kPanelBottom{0x2a, 0x2c, 0x31};
inline const QColor kGroove{0x17, 0x18, 0x1b};
inline const QColor kEdgeLight{0x6a, 0x6f, 0x78};
inline const QColor kDisplay{0x08, 0x16, 0x24};
inline const QColor kDisplayEdge{0x1d, 0x3a, 0x55};
inline const QColor kGhostDigits{0x10, 0x26, 0x38};
inline const QColor kLegend{0xc9, 0xd2, 0xdc};
inline const QColor kLegendDim{0x8a, 0x93, 0x9e};
inline const QColor kCyan{0x5f, 0xd7, 0xff};
inline const QColor kAmber{0xff, 0xb0, 0x2e};
inline const QColor kGreen{0x4c, 0xe0, 0x62};
inline const QColor kRed{0xff, 0x3b, 0x30};
inline const QColor kYellow{0xff, 0xe0, 0x3a};
}  // namespace palette

// The fonts the art writes its legends and ghost digits with.
struct ArtFonts {
    QString sans;    // family of the sans face
    QString digits;  // family of the seven-segment face
    QFont Sans(int pixelSize, bool bold = true) const;
    QFont Digits(int pixelSize) const;
};

// A transparent image of the size the geometry gives for key.
QImage NewImage(geometry::ImageKey key);
QImage NewImage(geometry::Size size);
void PrepareSmooth(QPainter& painter);
// A legend centred on the point, in the panel's legend colour.
void DrawLegend(QPainter& painter, const ArtFonts& fonts, QPointF centre, const QString& text, int pixelSize = 9,
                QColor colour = palette::kLegend);
// An inset, rounded window with a dark face and a light lower edge.
void DrawInset(QPainter& painter, const QRectF& rect, QColor face, double radius);

// The images, by file name.
using ArtSet = std::map<std::string, QImage>;
void DrawRackArt(const ArtFonts& fonts, ArtSet& out);
void DrawControlArt(const ArtFonts& fonts, ArtSet& out);

}  // namespace tavu::skinart
