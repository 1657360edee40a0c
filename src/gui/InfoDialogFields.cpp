/*
 * Fills the editable genre combo boxes of the info dialogs and supplies the default reporter for
 * refused values, a warning box titled TAVU.
 */
#include "gui/InfoDialogFields.h"

#include <QComboBox>
#include <QMessageBox>
#include <QSignalBlocker>

#include "library/Id3Genres.h"

namespace tavu::gui {

void FillGenreBox(QComboBox& box, const QString& text, GenreNames names) {
    // Signals stay blocked until return, so the clearing, filling and text setting below notify no
    // connected slot.
    const QSignalBlocker quiet(box);
    box.clear();
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    if (names) {
        for (const std::string& name : *names) box.addItem(QString::fromStdString(name));
    } else {
        for (int number = 0; number < library::kId3GenreCount; ++number) {
            const std::string_view name = library::Id3GenreName(number);
            box.addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
    }
    // Index -1 comes first so the edit shows exactly `text`, even when it matches no item in the
    // list.
    box.setCurrentIndex(-1);
    box.setEditText(text);
}

ErrorReporter DefaultErrorReporter() {
    return [](QWidget* dialog, const QString& message) { QMessageBox::warning(dialog, QStringLiteral("TAVU"), message); };
}

}  // namespace tavu::gui
