#include "gui/SkinLabelText.h"

#include <QList>

namespace tavu::gui {

QString SkinLabelText(const QString& text, int maxLength) {
    if (maxLength < 0) return text;
    const QList<uint> characters = text.toUcs4();
    const auto length = static_cast<int>(characters.size());
    if (length <= maxLength) return text;
    // Below five characters there is no room for an ellipsis and a part of the text.
    if (maxLength <= 4) return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.data()), maxLength);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.data()), maxLength - 4) +
           QStringLiteral("...");
}

}  // namespace tavu::gui
