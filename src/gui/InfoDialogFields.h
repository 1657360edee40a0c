// What the song information dialogs share: the genre list, the conversion of field texts between
// the widgets and the records, and how a refused value is shown.
//
// Threads: GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QComboBox;
class QWidget;

namespace tavu::gui {

// Fills an editable genre box with the library's genre names and shows `text` in its edit (a
// genre not in the list is kept as typed).
void FillGenreBox(QComboBox& box, const QString& text);

inline QString FieldQText(const std::string& text) { return QString::fromStdString(text); }
inline std::string FieldStdText(const QString& text) { return text.toStdString(); }

// Shows a refused value: a warning message box over the dialog by default. Tests replace it.
using ErrorReporter = std::function<void(QWidget* dialog, const QString& message)>;
ErrorReporter DefaultErrorReporter();

}  // namespace tavu::gui
