// Skin: what every skinned view draws with: the image store (the rack's images under their fixed
// keys), the style table, the embedded fonts and the frame's three text styles (time digits,
// player texts, small texts). While a Skin exists it keeps the screen saver from starting.
//
// Threads: the GUI thread (a QGuiApplication must exist). Made by the main frame before its views,
// which keep a reference; it outlives them.
#pragma once

#include <QFont>
#include <QString>

#include <memory>
#include <vector>

#include "gui/SkinImageStore.h"
#include "gui/SkinStyle.h"

namespace tavu::gui {

class ScreenSaverInhibit;

class Skin {
public:
    // Pixel size of the time digits: the seven-segment face advances 0.816 em per digit, so two
    // digits fit the 42-pixel readouts at 25 pixels.
    static constexpr int kDigitsPixelSize = 25;

    // Loads the embedded fonts and the rack's images (keys 0-24 in their fixed order) and makes the
    // default style 0 and the frame's three styles. `inhibitScreenSaver` asks the desktop session
    // to keep the screen on while the skin lives (tests pass false).
    explicit Skin(bool inhibitScreenSaver = true);
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    SkinImageStore& Images() { return images_; }
    SkinStyleTable& Styles() { return styles_; }

    int DigitsStyle() const { return digitsStyle_; }
    int LabelsStyle() const { return labelsStyle_; }
    int SmallStyle() const { return smallStyle_; }

    // The family names of the embedded fonts ("" when a font did not load).
    const QString& DigitsFamily() const { return digitsFamily_; }
    const QString& SansFamily() const { return sansFamily_; }

    // A sans-serif font of the embedded family at a pixel size.
    QFont SansFont(int pixelSize, bool bold = false) const;

    // Resource path of a skin image file (":/skin/<file>").
    static QString ImagePath(const char* file);

private:
    SkinImageStore images_;
    SkinStyleTable styles_;
    QString digitsFamily_, sansFamily_;
    int digitsStyle_ = 0, labelsStyle_ = 0, smallStyle_ = 0;
    std::vector<int> fontIds_;  // the application fonts this skin added, removed with it
    std::unique_ptr<ScreenSaverInhibit> inhibit_;
};

}  // namespace tavu::gui
