/*
 * Builds the shared drawing resources for the skinned views. The constructor registers the
 * compiled-in resources, loads the embedded fonts, loads the images into the store, and creates
 * the default style and the frame's three text styles. The font ids are kept so the destructor can
 * remove those fonts again. The screen-saver inhibitor is made last and is released with the Skin.
 */
#include "gui/Skin.h"

#include <QFontDatabase>

#include "gui/ScreenSaverInhibit.h"
#include "gui/SkinGeometry.h"

// The art and the fonts are compiled into this static library as resources; their registration
// has to be pulled in by name.
static void InitSkinResources() {
    Q_INIT_RESOURCE(skin_art);
    Q_INIT_RESOURCE(skin_fonts);
}

namespace tavu::gui {

namespace {

constexpr unsigned kPlayerTextColour = 0xFFB4E7FF;

// Returns the first family of the added font, or an empty string when the font did not load or
// names no family. The id is recorded only on success, so the destructor removes only fonts that
// were actually added.
QString LoadFont(const QString& path, std::vector<int>& ids) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return {};
    ids.push_back(id);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
}

}  // namespace

QString Skin::ImagePath(const char* file) { return QStringLiteral(":/skin/") + QString::fromLatin1(file); }

Skin::Skin(bool inhibitScreenSaver) {
    InitSkinResources();
    digitsFamily_ = LoadFont(QStringLiteral(":/fonts/DSEG7Classic-Regular.ttf"), fontIds_);
    sansFamily_ = LoadFont(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"), fontIds_);
    // Only registered: its family name is not kept, and SansFont(…, true) asks for bold in
    // sansFamily_.
    LoadFont(QStringLiteral(":/fonts/LiberationSans-Bold.ttf"), fontIds_);

    // Images are added in the order of kImages, which gives them their fixed keys.
    for (const auto& image : geometry::kImages) images_.AddFromFile(ImagePath(image.file));

    // "Arial" and "MS Shell Dlg 2" are drawn with the metric-compatible embedded sans face, so the
    // views look the same on every machine.
    styles_.SetDefaultFont(SansFont(12));
    // The index of this style is not kept; the three frame styles are created after it.
    styles_.NewStyle();

    digitsStyle_ = styles_.NewStyle();
    SkinStyle& digits = styles_.Get(digitsStyle_);
    // When the seven-segment font did not load, the digits style keeps the font the new style was
    // given.
    if (!digitsFamily_.isEmpty()) {
        QFont font(digitsFamily_);
        font.setPixelSize(kDigitsPixelSize);
        font.setHintingPreference(QFont::PreferNoHinting);
        digits.font = font;
    }
    digits.text = QColor(kPlayerTextColour);
    digits.textOffset = QPointF(-4, -2);
    digits.antialiasedText = true;

    labelsStyle_ = styles_.NewStyle();
    SkinStyle& labels = styles_.Get(labelsStyle_);
    labels.font = SansFont(12, true);
    labels.text = QColor(kPlayerTextColour);
    labels.antialiasedText = true;

    smallStyle_ = styles_.NewStyle();
    SkinStyle& small = styles_.Get(smallStyle_);
    small.font = SansFont(11);
    small.antialiasedText = true;

    // When the flag is false, inhibit_ stays null and nothing is asked of the session bus.
    if (inhibitScreenSaver) inhibit_ = std::make_unique<ScreenSaverInhibit>();
}

Skin::~Skin() {
    // Removes exactly the fonts this Skin added.
    for (int id : fontIds_) QFontDatabase::removeApplicationFont(id);
}

QFont Skin::SansFont(int pixelSize, bool bold) const {
    // Falls back to the generic "Sans" family when the embedded face did not load.
    QFont font(sansFamily_.isEmpty() ? QStringLiteral("Sans") : sansFamily_);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace tavu::gui
