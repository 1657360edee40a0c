// What the song information dialogs share: the genre list, the conversion of field texts between
// the widgets and the records, and how a refused value is shown.
//
// Threads: GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace tavu::gui {

// The genre names a genre box offers: the CDDB service's list when the program has one; null
// stands for the library's own names.
using GenreNames = const std::vector<std::string>*;

// Fills an editable genre box with the genre names and shows `text` in its edit (a genre not in
// the list is kept as typed).
void FillGenreBox(QComboBox& box, const QString& text, GenreNames names = nullptr);

inline QString FieldQText(const std::string& text) { return QString::fromStdString(text); }
inline std::string FieldStdText(const QString& text) { return text.toStdString(); }

// Shows a refused value: a warning message box over the dialog by default. Tests replace it.
using ErrorReporter = std::function<void(QWidget* dialog, const QString& message)>;
ErrorReporter DefaultErrorReporter();

}  // namespace tavu::gui
