// RecordCaseView: the library browser below the rack. Rails and sides from the skin (keys 1-4), a
// source box (one entry per TrackList of the Engine's SourceList), a filter box, a status line for
// the library's jobs, the autopilot button and the RecordCaseList. Its selection becomes the
// SourceList's current track (by key), which the players' load buttons and the autopilot use.
//
// Messages: everything the SourceList, the Library and the Engine report comes in through the
// view's MessagePort and is handled on the GUI thread. The view's own messages are numbered 1025
// to 1034; the list's are kListMessage + 1025 to 1031. A message that carries a TrackList carries
// one reference, taken by the listener and given back by HandleMessage or DropMessage. Progress
// texts of the analysis scan are copied in the listener (the job's counters and record change
// after the call).
//
// References: the view holds one on its current list and one per source box entry; the list
// control holds its own through its model. A SourceList request never gets an extra one (the
// SourceList takes its own on the list it keeps).
//
// Threads: GUI thread, except OnNotify (any thread: it copies, stores atomics and posts). The
// listeners are added in the constructor and removed in the destructor. Owner: the main frame.
#pragma once

#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "controller/MessagePort.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "gui/InfoDialogFields.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavu {
class Engine;
class Library;
class SourceList;
namespace library {
class TrackList;
}
}  // namespace tavu

namespace tavu::gui {

class RecordCaseList;
class Skin;

class RecordCaseView : public QWidget, private Listener, private MessageSink {
    Q_OBJECT
public:
    // View messages.
    enum Message : unsigned {
        kCurrentListMessage = 1025,  // (list)
        kSourcesClearedMessage = 1026,
        kListAddedMessage = 1027,    // (list)
        kScanningDrivesMessage = 1028,
        kStatusClearMessage = 1029,
        kLookupMessage = 1030,
        kCuesProgressMessage = 1031,
        kTempoProgressMessage = 1032,
        kReloadSourcesMessage = 1033,
        kListSavedMessage = 1034,    // (list)
    };
    // The list control's messages: kListMessage + 1025 refetch, + 1026 reload, + 1027 (list) show,
    // + 1028 store order, + 1029 (column) store width, + 1030 (column, order) arrow, + 1031 pick.
    static constexpr unsigned kListMessage = 0x10000;

    static constexpr int kFilterDelayMs = 200;
    static constexpr int kSourceDelayMs = 300;
    static constexpr int kMaxStatusChars = 200;
    static constexpr int kMaxNameChars = 200;
    static constexpr unsigned kAutopilotCommand = 4000;

    inline static const QString kDeleteQuestion =
        QStringLiteral("Are you sure you want to remove the selected items from the list?");

    // Edit commands of the frame's Edit menu.
    enum class Edit { kCut, kCopy, kPaste, kUndo, kDelete, kSelectAll, kSelectNone };

    RecordCaseView(Skin& skin, Engine& engine, MessagePort& port, QWidget* parent);
    ~RecordCaseView() override;

    // Called by the frame's 25 ms timer: applies the autopilot state the Engine reported.
    void Refresh();

    // The frame's commands.
    bool CanEdit(Edit command) const;
    void DoEdit(Edit command);
    bool CanGetInfo() const;
    void GetInfo();
    bool CanShowSongFile() const;
    void ShowSongFile();
    bool CanPlay() const;
    void Play();
    // Show Song (frame commands 203-205): the track's row alone selected and scrolled into view.
    void ShowSong(std::int64_t key);
    // The next-track notice: the selection cleared and the track's row scrolled into view.
    void ShowNextTrack(std::int64_t key);
    void SetStatus(const QString& text);

    // What the user is asked before Delete and before editing several tracks; true for Yes.
    // Message boxes by default; the tests answer for the user.
    using Question = std::function<bool(QWidget* parent, const QString& text)>;
    void SetQuestion(Question question) { question_ = std::move(question); }
    // The genre names the song information dialogs offer (the CDDB service's list, which must
    // outlive the view); null: the library's own.
    void SetGenreNames(GenreNames names) { genres_ = names; }

    // For the frame and the tests.
    RecordCaseList& List() { return *list_; }
    QComboBox& SourceBox() { return *sourceBox_; }
    QLineEdit& FilterBox() { return *filterBox_; }
    QLabel& StatusLine() { return *status_; }
    QPushButton& AutopilotButton() { return *autopilot_; }
    QTimer& FilterTimer() { return filterTimer_; }
    QTimer& SourceTimer() { return sourceTimer_; }
    // What each timer does when it fires (the tests fire them by hand).
    void FilterTimerFired();
    void SourceTimerFired();
    library::TrackList* CurrentList() const { return current_.get(); }
    int SourceEntryCount() const { return static_cast<int>(entries_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    void HandleMessage(const PortMessage& message) override;
    void DropMessage(const PortMessage& message) override;
    void HandleListMessage(unsigned number, Word wParam, Word lParam);
    // Posts with one reference on list (given back if the port refuses it).
    void PostList(unsigned number, library::TrackList* list);
    void PostProgress(unsigned number, Word counters, Word record);
    void Layout();
    void SelectEntryFor(const library::TrackList* list);
    void OnSortClicked(int columnId);
    void PickSelection();
    void Activate();
    void Delete();
    bool Ask(const QString& text);
    bool FilterHasFocus() const;
    bool ListHasFocus() const;

    Skin& skin_;
    Engine& engine_;
    MessagePort& port_;
    SourceList* sources_;  // the Engine's; outlives the view
    Library* library_;     // the Engine's; outlives the view

    QComboBox* sourceBox_;
    QLineEdit* filterBox_;
    QLabel* caption_;
    QLabel* status_;
    QPushButton* autopilot_;
    RecordCaseList* list_;
    QTimer filterTimer_, sourceTimer_;
    Question question_;
    GenreNames genres_ = nullptr;

    Ref<library::TrackList> current_;
    std::vector<Ref<library::TrackList>> entries_;  // index = source box entry

    std::mutex progressMutex_;
    QString progressText_;  // the latest job progress, copied by the listener
    std::atomic<int> autopilotState_{-1};  // -1 unchanged, 0 off, 1 on: set by the Engine's notice
};

}  // namespace tavu::gui
