// tavu-skinart: draws every image of the desktop skin into a folder as PNG files, at the sizes the
// views place them. Run by the build (the images are compiled into the program as resources) and
// by hand to look at the art:
//   tavu-skinart --out DIR --sans FONT.ttf --sans-bold FONT.ttf --digits FONT.ttf
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ArtPaint.h"

namespace {

QString FamilyOf(const char* path) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(path));
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
}

int Usage(std::FILE* out = stderr) {
    std::fprintf(out, "usage: tavu-skinart --out DIR --sans FONT --sans-bold FONT --digits FONT\n"
                         "Draws the skin images (PNG) into DIR.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    const char* sans = nullptr;
    const char* sansBold = nullptr;
    const char* digits = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--sans") == 0 && hasValue) {
            sans = argv[++i];
        } else if (std::strcmp(argv[i], "--sans-bold") == 0 && hasValue) {
            sansBold = argv[++i];
        } else if (std::strcmp(argv[i], "--digits") == 0 && hasValue) {
            digits = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!out || !sans || !sansBold || !digits) return Usage();

    // Drawing needs no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    tavu::skinart::ArtFonts fonts;
    fonts.sans = FamilyOf(sans);
    FamilyOf(sansBold);
    fonts.digits = FamilyOf(digits);
    if (fonts.sans.isEmpty() || fonts.digits.isEmpty()) {
        std::fprintf(stderr, "tavu-skinart: cannot load the fonts\n");
        return 1;
    }

    tavu::skinart::ArtSet art;
    tavu::skinart::DrawRackArt(fonts, art);
    tavu::skinart::DrawControlArt(fonts, art);

    const QDir folder(QString::fromLocal8Bit(out));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tavu-skinart: cannot make %s\n", out);
        return 1;
    }
    for (const auto& [file, image] : art) {
        const QString path = folder.filePath(QString::fromStdString(file));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "tavu-skinart: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
