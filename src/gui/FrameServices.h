// What the main frame works with besides its own widgets: the components it posts to and listens
// to, the dialogs it asks the user through, and the commands it hands to the record case.
//
// The program passes the Engine, its decks and its Library; tests pass plain notifiers that
// record what is posted, and dialogs that answer as the test says.
//
// Threads: everything here is called on the GUI thread, except anyDeckPlaying (GUI thread too, but
// reading the decks' atomics).
#pragma once

#include "gui/FrameViews.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "core/Notifier.h"

class QWidget;

namespace tavu::gui {

struct FrameComponents {
    Notifier* engine = nullptr;
    Notifier* deckA = nullptr;
    Notifier* deckB = nullptr;
    Notifier* library = nullptr;
    // True while either deck is audibly playing (the exit confirmation asks only then).
    std::function<bool()> anyDeckPlaying;
    // Makes the views inside the client area; the program's makes the players, the mixer and the
    // record case. Empty: placeholder panels (the frame's own tests).
    std::function<FrameViews(QWidget* client)> makeViews;
};

// The user-facing dialogs, so tests can answer them. The program's are FrameQtDialogs.
class FrameDialogs {
public:
    virtual ~FrameDialogs() = default;
    // A message the user reads and dismisses; it does not hold up the caller.
    virtual void ShowMessage(QWidget* parent, const QString& text, bool error) = 0;
    // A start-up failure: shown modally, the program ends after it.
    virtual void ShowFatal(QWidget* parent, const QString& text) = 0;
    // A Yes/No question whose default is No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // The chosen files (full paths), or none.
    virtual QStringList ChooseFiles(QWidget* parent) = 0;
    // The chosen folder, or empty.
    virtual QString ChooseFolder(QWidget* parent) = 0;
    virtual void ShowAbout(QWidget* parent) = 0;
    // Opens a document with the desktop's viewer; false when none took it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The commands the record case answers (Get Info, Show Song File, Select None, Play, the CD
// commands, the Show Song entries and the edit commands while its list has the focus). Until the
// record case is wired in, the frame has none and those commands are disabled.
class FrameCaseCommands {
public:
    virtual ~FrameCaseCommands() = default;
    virtual bool CanRun(int command) const = 0;
    virtual void Run(int command) = 0;
    // True when the widget is the record case's list (edit commands go there when it has focus).
    virtual bool OwnsFocus(const QWidget* focus) const = 0;
};

}  // namespace tavu::gui
