// EditNumber: a one-line edit for numbers (the BPM fields of the song information dialogs). Typed
// characters other than decimal digits, "." and control characters are refused with a beep and
// insert nothing. Pasted text is not filtered here: the dialogs validate the whole text on OK.
//
// Threads: GUI thread only. Ownership: a Qt child of its dialog.
#pragma once

#include <QLineEdit>

namespace tavu::gui {

class EditNumber : public QLineEdit {
    Q_OBJECT
public:
    explicit EditNumber(QWidget* parent = nullptr);

    // Whether a typed character would be inserted (digits, "." and control characters).
    static bool AcceptsCharacter(QChar c);

signals:
    // A typed character was refused (the beep has sounded).
    void characterRefused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tavu::gui
