#include "gui/EditNumber.h"

#include <QApplication>
#include <QKeyEvent>

namespace tavu::gui {

EditNumber::EditNumber(QWidget* parent) : QLineEdit(parent) {}

bool EditNumber::AcceptsCharacter(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c.category() == QChar::Other_Control;
}

void EditNumber::keyPressEvent(QKeyEvent* event) {
    // Keys without text (arrows, shortcuts such as Ctrl+V) go on as usual; so do control
    // characters such as Backspace.
    const QString text = event->text();
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        for (const QChar c : text) {
            if (!AcceptsCharacter(c)) {
                QApplication::beep();
                emit characterRefused();
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace tavu::gui
