// tavu-iconart: draws the program's icon (two platters side by side on the rack's panel, the left
// one lit cyan, the right one amber, as the decks' displays are) at every size the desktop's icon
// theme asks for, into DIR/NxN/apps/NAME.png. Run by the build; the PNGs are installed into the hicolor
// theme. Drawn from the skin's own palette, from fixed numbers, so every run gives the same files.
//   tavu-iconart --out DIR --name NAME
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/skinart/ArtPaint.h"

namespace {

namespace palette = tavu::skinart::palette;

// The sizes of the hicolor theme's fixed-size folders that desktops look in.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

void DrawPlatter(QPainter& painter, QPointF centre, double radius, QColor light) {
    QRadialGradient vinyl(centre, radius);
    vinyl.setColorAt(0.0, palette::kPanelTop);
    vinyl.setColorAt(1.0, palette::kGroove);
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(vinyl);
    painter.drawEllipse(centre, radius * 0.86, radius * 0.86);
    // The label and spindle stay visible down to 16 pixels.
    painter.setBrush(light);
    painter.drawEllipse(centre, radius * 0.34, radius * 0.34);
    painter.setBrush(palette::kGroove);
    painter.drawEllipse(centre, radius * 0.08, radius * 0.08);
}

QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    tavu::skinart::PrepareSmooth(painter);
    painter.scale(size / 64.0, size / 64.0);  // drawn on a 64-unit square

    QLinearGradient panel(0, 4, 0, 60);
    panel.setColorAt(0.0, palette::kPanelTop);
    panel.setColorAt(1.0, palette::kPanelBottom);
    painter.setPen(QPen(palette::kEdgeLight, 1.5));
    painter.setBrush(panel);
    painter.drawRoundedRect(QRectF(2, 6, 60, 52), 9, 9);

    DrawPlatter(painter, QPointF(19, 28), 13, palette::kCyan);
    DrawPlatter(painter, QPointF(45, 28), 13, palette::kAmber);

    // The crossfader's groove and handle under the platters.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::kGroove);
    painter.drawRoundedRect(QRectF(14, 47, 36, 4), 2, 2);
    painter.setBrush(palette::kLegend);
    painter.drawRoundedRect(QRectF(28, 44, 8, 10), 2, 2);
    return image;
}

int Usage(std::FILE* out = stderr) {
    std::fprintf(out, "usage: tavu-iconart --out DIR --name NAME\n"
                      "Draws the program icon as DIR/NxN/apps/NAME.png for N in 16 24 32 48 64 128 256.\n");
    return out == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    const char* name = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0) return Usage(stdout);
        if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--name") == 0 && hasValue) {
            name = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!out || !name) return Usage();

    // Drawing needs no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    for (const int size : kSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(out)).arg(size);
        const QString path = QStringLiteral("%1/%2.png").arg(folder, QString::fromLocal8Bit(name));
        if (!QDir().mkpath(folder) || !DrawIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "tavu-iconart: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
