// The main frame's menus, their enabling and the commands behind them.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

#include <string>
#include <vector>

#include "gui/FrameMessages.h"
#include "gui/MainFrame.h"
#include "library/LibraryRequests.h"

namespace tavu::gui {
namespace {

using namespace frame;

// Next Song and Previous Song each post two messages for the same control: kind 1 with value 127,
// then kind 2 with value 0.
constexpr Word kPressKind = 1;
constexpr Word kNextSongControl = 103;
constexpr Word kPreviousSongControl = 102;

// OpenHelp looks for this file beside the program's executable.
const QString kManualName = QStringLiteral("zubmanual.pdf");

}  // namespace

// The command number is stored in the action's data and in actions_, which UpdateCommandStates
// walks to enable each action; adding the same number twice would leave actions_ holding only the
// later action.
QAction* MainFrame::AddCommand(QMenu* menu, int command, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = menu->addAction(text);
    action->setShortcuts(keys);
    action->setData(command);
    // Triggering goes through RunCommand, which checks CommandEnabled again, so an action whose
    // enabled state is stale does nothing.
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    actions_[command] = action;
    // Shortcuts of a window live as long as it shows; the actions belong to the frame, so their
    // shortcuts work whether or not a menu is open.
    addAction(action);
    return action;
}

void MainFrame::BuildMenus() {
    using K = QKeySequence;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    AddCommand(file, kAddFile, QStringLiteral("&Add File To Library..."), {K(QStringLiteral("Ctrl+O"))});
    AddCommand(file, kAddFolder, QStringLiteral("Add Fol&der To Library..."));
    file->addSeparator();
    AddCommand(file, kGetInfo, QStringLiteral("&Get Info..."), {K(QStringLiteral("Ctrl+I"))});
    AddCommand(file, kGetCdInfo, QStringLiteral("Get C&D Info..."), {K(QStringLiteral("Ctrl+Shift+I"))});
    AddCommand(file, kShowSongFile, QStringLiteral("Show Song &File"), {K(QStringLiteral("Ctrl+R"))});
    QMenu* showSong = file->addMenu(QStringLiteral("Sh&ow Song"));
    AddCommand(showSong, kShowPlayerA, QStringLiteral("Player &A"), {K(QStringLiteral("Ctrl+J"))});
    AddCommand(showSong, kShowPlayerB, QStringLiteral("Player &B"), {K(QStringLiteral("Ctrl+K"))});
    AddCommand(showSong, kShowNext, QStringLiteral("&Next"), {K(QStringLiteral("Ctrl+L"))});
    file->addSeparator();
    AddCommand(file, kExit, QStringLiteral("E&xit"));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    AddCommand(edit, kUndo, QStringLiteral("&Undo"), {K(QStringLiteral("Ctrl+Z"))});
    edit->addSeparator();
    AddCommand(edit, kCut, QStringLiteral("Cu&t"), {K(QStringLiteral("Ctrl+X")), K(QStringLiteral("Shift+Del"))});
    AddCommand(edit, kCopy, QStringLiteral("&Copy"), {K(QStringLiteral("Ctrl+C")), K(QStringLiteral("Ctrl+Ins"))});
    AddCommand(edit, kPaste, QStringLiteral("&Paste"), {K(QStringLiteral("Ctrl+V")), K(QStringLiteral("Shift+Ins"))});
    AddCommand(edit, kDelete, QStringLiteral("&Delete"), {K(QStringLiteral("Del"))});
    AddCommand(edit, kSelectAll, QStringLiteral("Select &All"), {K(QStringLiteral("Ctrl+A"))});
    AddCommand(edit, kSelectNone, QStringLiteral("Select &None"), {K(QStringLiteral("Ctrl+Shift+A"))});
    edit->addSeparator();
    AddCommand(edit, kPreferences, QStringLiteral("Pre&ferences..."), {K(QStringLiteral("Ctrl+,"))});

    QMenu* controls = menuBar()->addMenu(QStringLiteral("&Controls"));
    // Enter is the record case list's own key; the menu only names it.
    AddCommand(controls, kPlay, QStringLiteral("&Play\tEnter"));
    AddCommand(controls, kNextSong, QStringLiteral("&Next Song"), {K(QStringLiteral("Ctrl+Right"))});
    AddCommand(controls, kPreviousSong, QStringLiteral("Pre&vious Song"), {K(QStringLiteral("Ctrl+Left"))});
    controls->addSeparator();
    AddCommand(controls, kGetCdTrackNames, QStringLiteral("Get CD &Track Names"));
    AddCommand(controls, kSubmitCdTrackNames, QStringLiteral("S&ubmit CD Track Names"));
    controls->addSeparator();
    // Kept so UpdateCommandStates can switch its text between Start and Pause as the scan runs.
    scanAction_ = AddCommand(controls, kTrackScan, QStringLiteral("Start Track Scan"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddCommand(help, kHelp, QStringLiteral("TAVU Help"));
    AddCommand(help, kAbout, QStringLiteral("&About TAVU..."));

    // Each menu refreshes every command's state as it opens, so enabling follows the focus and the
    // tracks on show at that moment.
    for (QMenu* menu : {file, showSong, edit, controls, help})
        connect(menu, &QMenu::aboutToShow, this, &MainFrame::UpdateCommandStates);
    // Sets the first states before any menu has been opened.
    UpdateCommandStates();
}

bool MainFrame::CommandEnabled(int command) const {
    // While the frame is disabled every command is off, Exit, Help and About included.
    if (!frameEnabled_) return false;
    // Edit commands are on for any focused line edit or text edit, whatever the command; elsewhere
    // only when the record case owns the focus and says it can run the command.
    if (IsEditCommand(command)) {
        const QWidget* focus = QApplication::focusWidget();
        if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
            qobject_cast<const QPlainTextEdit*>(focus))
            return true;
        return caseCommands_ && caseCommands_->OwnsFocus(focus) && caseCommands_->CanRun(command);
    }
    switch (command) {
    case kAddFile:
    case kAddFolder:
    case kTrackScan: return components_.library != nullptr;
    case kExit:
    case kHelp:
    case kAbout: return true;
    case kPreferences: return static_cast<bool>(openPreferences_);
    case kNextSong:
    // Both directions need a next track known to the frame and an Engine to post to.
    case kPreviousSong: return nextTrack_ && components_.engine;
    case kShowPlayerA: return trackA_ && caseCommands_ && caseCommands_->CanRun(command);
    case kShowPlayerB: return trackB_ && caseCommands_ && caseCommands_->CanRun(command);
    case kShowNext: return nextTrack_ && caseCommands_ && caseCommands_->CanRun(command);
    // Commands not listed are the record case's; without its commands they stay off.
    default: return caseCommands_ && caseCommands_->CanRun(command);
    }
}

void MainFrame::UpdateCommandStates() {
    for (const auto& [command, action] : actions_) action->setEnabled(CommandEnabled(command));
    // ScanRunning is read here and again in RunCommand, so the text and the request sent agree.
    if (scanAction_)
        scanAction_->setText(ScanRunning() ? QStringLiteral("Pause Track Scan") : QStringLiteral("Start Track Scan"));
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The shortcut map is searched right after the focus widget has been offered the key: bring
    // every command's state up to date for the shortcut about to be looked up.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        // Only widgets inside this frame trigger the refresh; key events in other windows pass
        // through unchanged.
        if (widget && widget->window() == this) UpdateCommandStates();
    }
    // The event is never consumed here; the base class still handles it.
    return QMainWindow::eventFilter(watched, event);
}

void MainFrame::RunCommand(int command) {
    if (!CommandEnabled(command)) return;
    if (IsEditCommand(command)) {
        RunEditCommand(command);
        return;
    }
    switch (command) {
    case kAddFile: AddFiles(); break;
    case kAddFolder: AddFolder(); break;
    case kExit: close(); break;
    case kPreferences: openPreferences_(); break;
    case kNextSong:
        components_.engine->Post(kPressKind, kNextSongControl, 127);
        // The second message, kind 2 with value 0, follows the first for the same control, so each
        // command posts a complete pair.
        components_.engine->Post(2, kNextSongControl, 0);
        break;
    case kPreviousSong:
        components_.engine->Post(kPressKind, kPreviousSongControl, 127);
        components_.engine->Post(2, kPreviousSongControl, 0);
        break;
    case kTrackScan:
        // The same ScanRunning state picks Pause or Start, matching the menu text shown.
        components_.library->Post(ScanRunning() ? kRequestPauseScan : kRequestStartScan, 0, 0);
        break;
    case kHelp: OpenHelp(); break;
    case kAbout: dialogs_.ShowAbout(this); break;
    default:
        if (caseCommands_) caseCommands_->Run(command);
        break;
    }
}

void MainFrame::RunEditCommand(int command) {
    QWidget* focus = QApplication::focusWidget();
    // A focused line edit takes each edit command it has a method for; any other command, such as
    // Select None, does nothing here, and the record case is not tried.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        switch (command) {
        case kUndo: line->undo(); break;
        case kCut: line->cut(); break;
        case kCopy: line->copy(); break;
        case kPaste: line->paste(); break;
        case kDelete: line->del(); break;
        case kSelectAll: line->selectAll(); break;
        default: break;
        }
        return;
    }
    // A generic lambda serves both QTextEdit and QPlainTextEdit, which share these method names;
    // Delete removes only the selected text, so with no selection nothing is deleted.
    auto runOnText = [command](auto* text) {
        switch (command) {
        case kUndo: text->undo(); break;
        case kCut: text->cut(); break;
        case kCopy: text->copy(); break;
        case kPaste: text->paste(); break;
        case kDelete: text->textCursor().removeSelectedText(); break;
        case kSelectAll: text->selectAll(); break;
        default: break;
        }
    };
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return runOnText(text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return runOnText(plain);
    // Only the record case's list takes the rest; nothing else in the frame deletes tracks.
    if (caseCommands_ && caseCommands_->OwnsFocus(focus)) caseCommands_->Run(command);
}

void MainFrame::AddFiles() {
    const QStringList chosen = dialogs_.ChooseFiles(this);
    // An empty list means the dialog was cancelled; nothing is posted.
    if (chosen.isEmpty()) return;
    std::vector<std::string> paths;
    // Each chosen path is converted to native separators before it goes to the Library.
    for (const QString& path : chosen) paths.push_back(QDir::toNativeSeparators(path).toStdString());
    RequestAddPaths(*components_.library, std::move(paths));
}

void MainFrame::AddFolder() {
    const QString folder = dialogs_.ChooseFolder(this);
    // An empty folder name means the dialog was cancelled.
    if (folder.isEmpty()) return;
    RequestAddPaths(*components_.library, {folder.toStdString()});
}

void MainFrame::OpenHelp() {
    const QString manual = QDir(QCoreApplication::applicationDirPath()).filePath(kManualName);
    // A missing manual and a manual no program could open give different messages.
    if (!QFileInfo::exists(manual)) {
        dialogs_.ShowMessage(this, QStringLiteral("The TAVU manual cannot be found:\n") + manual, true);
        return;
    }
    if (!dialogs_.OpenUrl(QUrl::fromLocalFile(manual)))
        dialogs_.ShowMessage(this, QStringLiteral("No program could open the TAVU manual:\n") + manual, true);
}

}  // namespace tavu::gui
