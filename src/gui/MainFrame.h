// MainFrame: the program's main window. A client area 1024 pixels wide and 500-1200 pixels tall
// (window height, menu bar included) holding the players, the mixer and the record case; the menus
// and their shortcuts; the messages through which the Engine's, the decks' and the Library's
// notices reach the GUI thread; the 2-second job timer and the 25 ms tick; the progress dialog of
// long library jobs; the exit confirmation; and the saved placement ("Window" x, y, height).
//
// Notices arrive on the components' threads: the listener part only copies, takes references and
// posts to the frame's port (and keeps the removal count and the scan flag in atomics); every other
// piece of work runs in HandleMessage on the GUI thread.
//
// The three tracks the frame holds (on player A, on player B, the next one) are counted
// references. Each is given back exactly once: when replaced, at Shutdown, or, for a message still
// queued, when the port drops it.
//
// Enabling: each command's state is worked out when its menu opens and before every shortcut is
// looked up (and checked again when the command runs), so a shortcut never runs a disabled command.
// The edit commands act on the focused widget: a text field edits its own text, the record case's
// list gets the command, anything else nothing.
//
// Threads: GUI thread, except OnNotify. Owner: the program's start-up object; its components,
// profile, port and dialogs outlive it. Shutdown (run by the accepted close, or the destructor)
// detaches from everything.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "controller/MessagePort.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "gui/FrameServices.h"
#include "gui/FrameViews.h"
#include "gui/Placement.h"

class QAction;
class QMenu;

namespace tavu {
class Profile;
}

namespace tavu::gui {

class ProgressDialog;
class FrameClient;

class MainFrame final : public QMainWindow, public MessageSink, private Listener {
    Q_OBJECT
public:
    MainFrame(FrameComponents components, Profile& profile, MessagePort& port, FrameDialogs& dialogs,
              QWidget* parent = nullptr);
    ~MainFrame() override;

    // Moves and sizes the frame from the profile's "Window" values.
    void Place(const std::vector<QRect>& screens, const QRect& centreOn);
    // The same with this desktop's screens.
    void PlaceOnDesktop();

    // The controller window's outlet, ticked with the views (set once the window exists).
    void SetControllerOutlet(Notifier* outlet) { controllerOutlet_ = outlet; }
    void SetCaseCommands(FrameCaseCommands* commands) { caseCommands_ = commands; }
    // Opens the preferences (made on first use by whoever passes this); none disables the command.
    void SetPreferencesOpener(std::function<void()> open) { openPreferences_ = std::move(open); }

    // Opens the match dialog for 1029 and 1030: the match list and the drive or disc list, each
    // held by the caller only for the call. None: the objects go back unshown.
    using MatchesOpener = std::function<void(RefObject* matches, RefObject* target)>;
    void SetMatchesOpener(MatchesOpener open) { openMatches_ = std::move(open); }

    // Disables or enables the client area and the menus (start-up, long library jobs). The window
    // itself stays enabled, so the dialogs it owns keep working.
    void SetFrameEnabled(bool enabled);
    bool FrameEnabled() const { return frameEnabled_; }

    // Closes without the exit question (a termination signal).
    void CloseWithoutAsking();
    // Saves the placement, stops the timers, detaches from the components and the port, gives
    // back the tracks. Safe twice.
    void Shutdown();

    // ---- state and hooks, for the start-up object and the tests ----
    int ClientHeight() const;
    int MenuHeight() const;
    QAction* Action(int command) const;
    void UpdateCommandStates();
    bool JobTimerActive() const { return jobTimer_.isActive(); }
    void JobTimerFired();
    void Tick();
    ProgressDialog* Progress() const { return progress_; }
    bool ScanRunning() const { return scanRunning_.load(std::memory_order_acquire); }
    int RemovedCount() const { return removed_.load(std::memory_order_acquire); }
    const FrameViews& Views() const { return views_; }
    // The track the Show Song command (Player A, Player B, Next) names, or null.
    const RefObject* ShownTrack(int command) const;

    void HandleMessage(const PortMessage& message) override;
    void DropMessage(const PortMessage& message) override;

signals:
    // The frame accepted a close and shut down; the program leaves its event loop.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct JobSetup {
        QString title;
        QString label;
        int maximum = 100;
    };

    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    void OnLibraryNotice(Word code, Word value, Word extra);
    void PostCounted(unsigned number, RefObject* object);

    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int command, const QString& text, const QList<QKeySequence>& keys = {});
    bool CommandEnabled(int command) const;
    void RunCommand(int command);
    void RunEditCommand(int command);
    void AddFiles();
    void AddFolder();
    void OpenHelp();

    void StartJob(const JobSetup& setup);
    void ShowProgress();
    void EndJob();
    void ReplaceTrack(Ref<RefObject>& held, Word track);
    void SavePlacement();

    FrameComponents components_;
    Profile& profile_;
    MessagePort& port_;
    FrameDialogs& dialogs_;
    FrameCaseCommands* caseCommands_ = nullptr;
    std::function<void()> openPreferences_;
    MatchesOpener openMatches_;
    Notifier* controllerOutlet_ = nullptr;

    FrameClient* client_ = nullptr;
    FrameViews views_;
    std::map<int, QAction*> actions_;
    QAction* scanAction_ = nullptr;
    QTimer jobTimer_;
    QTimer tickTimer_;
    JobSetup job_;
    ProgressDialog* progress_ = nullptr;
    QString lastTotals_;

    Ref<RefObject> trackA_, trackB_, nextTrack_;
    std::atomic<int> removed_{0};
    std::atomic<bool> scanRunning_{false};
    bool frameEnabled_ = true;
    bool askBeforeClosing_ = true;
    bool shutDown_ = false;
};

}  // namespace tavu::gui
