/*
 * Hosts the library browser: a source box, a filter box, a status line, the autopilot button and
 * the track list, all drawn inside skin rails and sides. Notices from the SourceList, the Library
 * and the Engine arrive in OnNotify on any thread and become port messages. A message that carries
 * a TrackList holds one reference, which HandleMessage adopts on the GUI thread or DropMessage
 * gives back. HandleMessage updates the boxes and the status, or hands numbers above kListMessage
 * to HandleListMessage for the list control. User edits of the boxes wait on single-shot timers
 * before they reach the current list or the SourceList, and Refresh polls the autopilot state that
 * OnNotify stored.
 */
#include "gui/RecordCaseView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include <cstring>

#include "engine/Engine.h"
#include "gui/InfoDialogLaunch.h"
#include "gui/RecordCaseList.h"
#include "gui/Skin.h"
#include "gui/SkinGeometry.h"
#include "gui/TrackTableModel.h"
#include "library/Library.h"
#include "library/LibraryRequests.h"
#include "library/SourceList.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"

namespace tavu::gui {
namespace {

namespace g = geometry;
using library::TrackList;

// The rails' height and the sides' width in pixels. Layout and paintEvent both use them, so the
// child widgets sit inside the painted frame.
constexpr int kRail = 41;
constexpr int kSide = 88;
// The senderId that the Engine's own notices carry. The SourceList and the Library are told apart
// by Engine constants.
constexpr int kSenderEngine = 0;
// The first word posted to the Engine with the autopilot control. Activate and Play only ever
// press.
constexpr Word kPress = 1, kRelease = 2;
// The Library's audio CD notices: a refresh started; a disc is being read or sent; a refresh or
// store finished; the name service failed; a lookup or submission ended.
constexpr Word kNoticeDiscScanStarted = 1009, kNoticeLookupStarted = 1010, kNoticeDiscsRefreshed = 1011;
constexpr Word kNoticeLookupFailed = 1016, kNoticeLookupFinished = 1017;

// The autopilot button: the skin's round button strip (normal, highlighted, pressed), lit while on.
class SkinToggleButton final : public QPushButton {
public:
    // Checkable, so clicked(bool) carries the new state. NoFocus keeps keyboard focus on the list
    // or the filter, which the Edit commands test. WA_Hover repaints on enter and leave, so the
    // highlighted frame follows the mouse.
    SkinToggleButton(Skin& skin, QWidget* parent) : QPushButton(parent), skin_(skin) {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setToolTip(QStringLiteral("Autopilot"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage* strip = skin_.Images().Get(g::kCircularButton);
        if (!strip || strip->isNull()) return;
        // The strip holds three equal frames side by side. For example, a 105-pixel strip gives
        // 35-pixel frames, and the checked or held-down look is taken from x = 70. Hover alone
        // picks frame 1. A missing strip paints nothing.
        const int frameWidth = strip->width() / 3;
        const int frame = isChecked() || isDown() ? 2 : underMouse() ? 1 : 0;
        QPainter painter(this);
        painter.drawImage(rect(), *strip, QRect(frame * frameWidth, 0, frameWidth, strip->height()));
    }

private:
    Skin& skin_;
};

// A file that cannot be loaded gives a null pixmap and so an empty icon.
QIcon SkinIcon(const char* file) { return QIcon(QPixmap(Skin::ImagePath(file))); }

// Draws a skin panel at target: the image's top-left part where it is large enough, stretched
// where the view is larger than the art.
void DrawPanel(QPainter& painter, const QImage* image, const QRect& target) {
    if (!image || image->isNull() || target.isEmpty()) return;
    // Example: 300x41 art in a 1000x41 target is stretched from its full 300 columns. 1200-wide
    // art in the same target has its first 1000 columns drawn 1:1.
    const QRect source(0, 0, std::min(image->width(), target.width()), std::min(image->height(), target.height()));
    painter.drawImage(target, *image, source);
}

// Counts QString units. Text of exactly chars units is kept whole.
QString Cut(const QString& text, int chars) { return text.size() > chars ? text.left(chars) : text; }

}  // namespace

RecordCaseView::RecordCaseView(Skin& skin, Engine& engine, MessagePort& port, QWidget* parent)
    : QWidget(parent),
      skin_(skin),
      engine_(engine),
      port_(port),
      sources_(engine.GetSourceList()),
      library_(engine.GetLibrary()) {
    setObjectName(QStringLiteral("recordCase"));
    // Here 2 * 88 + 200 = 376 by 2 * 41 + 40 = 122, which leaves the list at least 200 by 40
    // pixels between the sides and the rails.
    setMinimumSize(2 * kSide + 200, 2 * kRail + 40);

    caption_ = new QLabel(QStringLiteral("Filter"), this);
    caption_->setFont(skin.SansFont(11));
    caption_->setStyleSheet(QStringLiteral("color: #d8d8d8;"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFont(skin.SansFont(11));
    status_->setStyleSheet(QStringLiteral("color: #d8d8d8;"));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    sourceBox_ = new QComboBox(this);
    sourceBox_->setObjectName(QStringLiteral("sourceBox"));
    sourceBox_->setFocusPolicy(Qt::StrongFocus);
    filterBox_ = new QLineEdit(this);
    filterBox_->setObjectName(QStringLiteral("filterBox"));
    filterBox_->setFont(skin.SansFont(11));
    autopilot_ = new SkinToggleButton(skin, this);
    autopilot_->setObjectName(QStringLiteral("autopilot"));
    // The two sort arrows come from the skin's image files and are shown in the list's column
    // headers.
    list_ = new RecordCaseList(SkinIcon(g::kSortArrowUp), SkinIcon(g::kSortArrowDown), this);
    setTabOrder(sourceBox_, filterBox_);
    setTabOrder(filterBox_, list_);

    // The timers debounce. Each edit restarts the timer, so the filter is applied 200 ms after the
    // last keystroke and a source choice 300 ms after the last activation.
    filterTimer_.setSingleShot(true);
    filterTimer_.setInterval(kFilterDelayMs);
    sourceTimer_.setSingleShot(true);
    sourceTimer_.setInterval(kSourceDelayMs);
    connect(&filterTimer_, &QTimer::timeout, this, [this] { FilterTimerFired(); });
    connect(&sourceTimer_, &QTimer::timeout, this, [this] { SourceTimerFired(); });
    // Only what the user does starts a timer: our own updates of the boxes change nothing.
    connect(filterBox_, &QLineEdit::textEdited, this, [this] { filterTimer_.start(); });
    connect(sourceBox_, &QComboBox::activated, this, [this] { sourceTimer_.start(); });
    // The button's checked state flips before clicked fires. Refresh later brings it in line with
    // what the Engine reports.
    connect(autopilot_, &QPushButton::clicked, this, [this](bool on) {
        // Command 4000 on press and release: a press of control 101 starts, a release stops.
        engine_.Post(on ? kPress : kRelease, Engine::kControlAutopilot, on ? 127 : 0);
    });

    // The list's callbacks post list messages instead of acting at once, so they run on the GUI
    // thread in order with the notices. For example, a selection change becomes kListMessage +
    // 1031, which ends in PickSelection.
    list_->onSelectionKeysChanged = [this] { port_.Post(kListMessage + 1031, 0, 0); };
    list_->onActivated = [this] { Activate(); };
    list_->onSortClicked = [this](int column) { OnSortClicked(column); };
    list_->onOrderChanged = [this] { port_.Post(kListMessage + 1028, 0, 0); };
    list_->onWidthChanged = [this](int column) { port_.Post(kListMessage + 1029, static_cast<Word>(column), 0); };

    // Gives the children their places before the first resize event.
    Layout();
    // The port gets its sink before any listener is added, so notices posted from then on have
    // somewhere to go.
    port_.Attach(this);
    if (sources_) sources_->AddListener(this);
    if (library_) library_->AddListener(this);
    engine_.AddListener(this);
    // The lists the SourceList has now; later changes arrive as notices.
    if (sources_) {
        for (int i = 0; i < sources_->GetListCount(); ++i) {
            TrackList* list = nullptr;
            // The comma operator runs both steps only when GetList succeeded.
            if (sources_->GetList(i, &list) == 0) PostList(kListAddedMessage, list), list->Release();
        }
        TrackList* current = nullptr;
        if (sources_->GetCurrentList(&current) == 0) {
            PostList(kCurrentListMessage, current);
            // The current list is posted twice, once for the view and once for the list control,
            // and each message carries its own reference.
            PostList(kListMessage + 1027, current);
            current->Release();
        }
    }
}

// Listeners are removed first, so no notice can post to a port whose sink is being detached. The
// timers are stopped, so neither fires into a half-destroyed view.
RecordCaseView::~RecordCaseView() {
    engine_.RemoveListener(this);
    if (library_) library_->RemoveListener(this);
    if (sources_) sources_->RemoveListener(this);
    port_.Detach();
    filterTimer_.stop();
    sourceTimer_.stop();
    // The source box entries and the current list give back their references with the members.
    sourceBox_->clear();
}

// --- Listener: any thread. Copies what it needs and posts. ---

void RecordCaseView::PostList(unsigned number, TrackList* list) {
    // A null list posts nothing and takes no reference.
    if (!list) return;
    list->AddRef();
    if (!port_.Post(number, PointerToWord(list), 0)) list->Release();
}

void RecordCaseView::PostProgress(unsigned number, Word counters, Word record) {
    // The job's counters and record change as soon as this call returns: copy them now.
    const int* numbers = WordToPointer<const int>(counters);
    const int n = numbers ? numbers[0] : 0;
    const int m = numbers ? numbers[1] : 0;
    const auto* track = WordToPointer<const library::TrackRecord>(record);
    const QString name = track ? Cut(QString::fromStdString(track->GetName()), kMaxNameChars) : QString();
    // Only kCuesProgressMessage picks the cue text. Any other number gets the tempo text.
    const QString text = number == kCuesProgressMessage
                             ? QStringLiteral("Creating Cue Points %1 of %2: %3").arg(n).arg(m).arg(name)
                             : QStringLiteral("Analyzing Song Tempo %1 of %2: %3").arg(n).arg(m).arg(name);
    {
        // The text is shared under the mutex and the message carries no payload. When several
        // notices arrive before the GUI thread runs, each of their messages shows the latest text.
        std::lock_guard lock(progressMutex_);
        progressText_ = text;
    }
    port_.Post(number, 0, 0);
}

// For the Engine, only the autopilot-running event is used. Any nonzero value is stored as 1, and
// Refresh consumes it.
void RecordCaseView::OnNotify(int senderId, Word code, Word value, Word extra) {
    if (senderId == kSenderEngine) {
        if (code == Engine::kEventAutopilotRunning) autopilotState_.store(value != 0 ? 1 : 0);
        return;
    }
    if (senderId == Engine::kSourceList) {
        switch (code) {
            case SourceList::kCurrentListChanged:
                PostList(kCurrentListMessage, WordToPointer<TrackList>(value));
                // Each PostList takes its own reference, so the two messages are independent.
                PostList(kListMessage + 1027, WordToPointer<TrackList>(value));
                break;
            case SourceList::kReloadStarted:
                port_.Post(kSourcesClearedMessage, 0, 0);
                break;
            case SourceList::kListAdded:
                PostList(kListAddedMessage, WordToPointer<TrackList>(value));
                break;
            case SourceList::kSortChanged:
                // The arrow message carries the column and the order from the notice, then a
                // refetch follows.
                port_.Post(kListMessage + 1030, value, extra);
                port_.Post(kListMessage + 1025, 0, 0);
                break;
            case SourceList::kFilterChanged:
                // Carries the list, so HandleListMessage can ignore filter changes of lists that
                // are not shown.
                PostList(kListMessage + 1026, WordToPointer<TrackList>(value));
                break;
            default:
                break;
        }
        return;
    }
    // Notices from any other sender are ignored.
    if (senderId != Engine::kLibrary) return;
    switch (code) {
        case kNoticeAddFinished:
        case kNoticeRemoveFinished:
            // Posted with wParam 0, which HandleListMessage reads as an unconditional reload.
            port_.Post(kListMessage + 1026, 0, 0);
            break;
        case kNoticeTracksSaved:
            port_.Post(kListMessage + 1025, 0, 0);
            break;
        case kNoticeScanFinished:
            port_.Post(kListMessage + 1025, 0, 0);
            port_.Post(kStatusClearMessage, 0, 0);
            break;
        case kNoticeDiscScanStarted:
            port_.Post(kScanningDrivesMessage, 0, 0);
            break;
        case kNoticeLookupStarted:
            port_.Post(kLookupMessage, 0, 0);
            break;
        case kNoticeDiscsRefreshed:
            port_.Post(kStatusClearMessage, 0, 0);
            // The status is cleared, then the SourceList is asked, from the GUI thread, to reload
            // its lists.
            port_.Post(kReloadSourcesMessage, 0, 0);
            break;
        case kNoticeLookupFailed:
        case kNoticeLookupFinished:
            port_.Post(kStatusClearMessage, 0, 0);
            break;
        case kNoticeCuesProgress:
            PostProgress(kCuesProgressMessage, value, extra);
            break;
        case kNoticeTempoProgress:
            PostProgress(kTempoProgressMessage, value, extra);
            break;
        case kNoticeListSaved:
            // The saved object arrives as a RefObject. dynamic_cast gives null for anything that
            // is not a TrackList, and PostList then posts nothing.
            PostList(kListSavedMessage, dynamic_cast<TrackList*>(WordToPointer<RefObject>(value)));
            break;
        default:
            break;
    }
}

// --- Messages: GUI thread ---

namespace {
// This must name every number that PostList posts, because HandleMessage and DropMessage use it to
// decide whether wParam holds a reference. kListMessage + 1026 is also posted with 0 by the
// Library's notices, hence the wParam checks.
bool CarriesList(unsigned number) {
    return number == RecordCaseView::kCurrentListMessage || number == RecordCaseView::kListAddedMessage ||
           number == RecordCaseView::kListSavedMessage || number == RecordCaseView::kListMessage + 1027 ||
           number == RecordCaseView::kListMessage + 1026;
}
}  // namespace

void RecordCaseView::DropMessage(const PortMessage& message) {
    // Gives back the carried reference without acting on the message, so a message that is never
    // handled does not leak its list.
    if (CarriesList(message.number) && message.wParam != 0) WordToPointer<TrackList>(message.wParam)->Release();
}

void RecordCaseView::HandleMessage(const PortMessage& message) {
    // The reference the message carries, given back when this returns.
    Ref<TrackList> carried;
    if (CarriesList(message.number) && message.wParam != 0)
        carried = Ref<TrackList>::Adopt(WordToPointer<TrackList>(message.wParam));
    // kListMessage is 0x10000, above every view message. For example, 0x10000 + 1027 arrives here
    // as 1027 and shows the list.
    if (message.number > kListMessage) {
        HandleListMessage(message.number - kListMessage, message.wParam, message.lParam);
        return;
    }
    switch (message.number) {
        case kCurrentListMessage:
            current_ = carried;
            filterBox_->setText(current_ ? QString::fromStdString(current_->GetFilter()) : QString());
            // setText does not emit textEdited, so no timer starts. Stopping it drops a pending
            // edit that was typed for the previous list.
            filterTimer_.stop();
            // Does nothing when the entry has not arrived yet; kListAddedMessage selects it later.
            SelectEntryFor(current_.get());
            break;
        case kSourcesClearedMessage:
            // The box and entries_ are cleared together, so box index i keeps matching
            // entries_[i].
            sourceBox_->clear();
            entries_.clear();
            break;
        case kListAddedMessage:
            if (!carried) break;
            // push_back and addItem go together to keep that index match.
            entries_.push_back(carried);
            sourceBox_->addItem(QString::fromStdString(carried->GetName()));
            if (current_ && current_->Equals(carried.get())) SelectEntryFor(current_.get());
            break;
        case kScanningDrivesMessage:
            SetStatus(QStringLiteral("Scanning CD Drives"));
            break;
        case kStatusClearMessage:
            SetStatus({});
            break;
        case kLookupMessage:
            SetStatus(QStringLiteral("Accessing Gracenote CDDB\u00AE"));
            break;
        case kCuesProgressMessage:
        case kTempoProgressMessage: {
            // The same mutex the listener writes under, so the text is never read half written.
            std::lock_guard lock(progressMutex_);
            SetStatus(progressText_);
            break;
        }
        case kReloadSourcesMessage:
            // The SourceList answers with kReloadStarted, which clears the box, and then one
            // kListAdded per list.
            if (sources_) sources_->Post(SourceList::kReloadRequest, 0, 0);
            break;
        case kListSavedMessage:
            if (!carried) break;
            // The entry gets the list's name. The rows stay: a save of the settings changes neither
            // the order nor the filter (those reload through their own notices), and reloading
            // here would drop the selection on every column drag or resize.
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                // Every entry equal to the saved list is renamed, not only the first.
                if (!entries_[i]->Equals(carried.get())) continue;
                sourceBox_->setItemText(static_cast<int>(i), QString::fromStdString(carried->GetName()));
            }
            if (current_ && current_->Equals(carried.get())) SelectEntryFor(current_.get());
            break;
        default:
            break;
    }
}

void RecordCaseView::HandleListMessage(unsigned number, Word wParam, Word lParam) {
    switch (number) {
        case 1025:
            list_->Refetch();
            break;
        case 1026:
            // From a filter change: only when it is the shown list object's (a reload of the
            // sources sets the filter on the new lists before one of them is shown).
            if (wParam != 0 && WordToPointer<TrackList>(wParam) != list_->List()) break;
            list_->ReloadClearingSelection();
            break;
        case 1027:
            // ShowList gets a raw pointer. The carried reference lives until HandleMessage
            // returns.
            list_->ShowList(WordToPointer<TrackList>(wParam));
            break;
        case 1028:
            list_->StoreOrder();
            break;
        case 1029:
            list_->StoreWidth(static_cast<int>(wParam));
            break;
        case 1030:
            list_->ShowSortArrow(static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case 1031:
            PickSelection();
            break;
        default:
            break;
    }
}

void RecordCaseView::PickSelection() {
    // By key: the row may hold another track by the time the Engine loads it.
    if (sources_) sources_->Post(SourceList::kSetCurrentTrackKeyRequest, static_cast<Word>(list_->FirstSelectedKey()), 0);
}

// Compares with Equals rather than by pointer. A null list or no match leaves the box as it is.
// setCurrentIndex does not emit activated, so no source timer starts.
void RecordCaseView::SelectEntryFor(const TrackList* list) {
    if (!list) return;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->Equals(list)) {
            sourceBox_->setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
}

void RecordCaseView::FilterTimerFired() {
    // Stopping first makes a direct call, as from the tests, behave like a timeout. Without a
    // current list the text goes nowhere.
    filterTimer_.stop();
    if (!current_) return;
    // A text the list refuses (longer than it allows) leaves the filter as it was.
    current_->SetFilter(filterBox_->text().toStdString());
}

void RecordCaseView::SourceTimerFired() {
    sourceTimer_.stop();
    const int index = sourceBox_->currentIndex();
    // currentIndex is -1 for an empty box. The bounds check also covers a box that has more items
    // than entries_.
    if (index < 0 || index >= static_cast<int>(entries_.size()) || !sources_) return;
    TrackList* list = entries_[static_cast<std::size_t>(index)].get();
    // Choosing the entry that is already current posts nothing.
    if (current_ && current_->Equals(list)) return;
    // The SourceList takes its own reference on the list it keeps.
    sources_->Post(SourceList::kSetCurrentListRequest, PointerToWord(list), 0);
}

void RecordCaseView::OnSortClicked(int columnId) {
    TrackList* list = list_->List();
    if (!list) return;
    // ToggleSortFlag gives the order to request. The settings are saved only when SetSort returns
    // 0, and the arrow follows later through the kSortChanged notice.
    const int order = list_->ToggleSortFlag(columnId);
    if (list->SetSort(columnId, order) == 0) list->RequestSaveSettings();
}

void RecordCaseView::Activate() {
    // Activating with nothing selected does nothing.
    if (list_->SelectedKeys().empty()) return;
    // The pick goes to the SourceList before the autopilot starts from it.
    PickSelection();
    // Sends the same press value the button sends when switched on.
    engine_.Post(kPress, Engine::kControlAutopilot, 127);
}

// --- Commands ---

bool RecordCaseView::FilterHasFocus() const { return filterBox_->hasFocus(); }
bool RecordCaseView::ListHasFocus() const { return list_->hasFocus(); }

bool RecordCaseView::CanEdit(Edit command) const {
    // With the filter focused, every command is answered from the line edit's state. The switch
    // covers all seven Edit values, so it always returns.
    if (FilterHasFocus()) {
        switch (command) {
            case Edit::kCut:
            case Edit::kCopy:
            case Edit::kDelete:
                return filterBox_->hasSelectedText();
            case Edit::kPaste:
                // Paste is offered for any nonempty clipboard text.
                return !QApplication::clipboard()->text().isEmpty();
            case Edit::kUndo:
                return filterBox_->isUndoAvailable();
            case Edit::kSelectAll:
            case Edit::kSelectNone:
                return !filterBox_->text().isEmpty();
        }
    }
    // On the list, Delete needs a selection in a library list. Cut, Copy, Paste and Undo are never
    // offered there.
    if (!ListHasFocus() || !list_->List()) return false;
    switch (command) {
        case Edit::kDelete:
            return !list_->SelectedKeys().empty() && list_->List()->GetKind() == TrackList::kLibraryList;
        case Edit::kSelectAll:
            return list_->Model().rowCount() > 0;
        case Edit::kSelectNone:
            return !list_->SelectedKeys().empty();
        default:
            return false;
    }
}

void RecordCaseView::DoEdit(Edit command) {
    // Menu items and shortcuts obey the same rules, because DoEdit checks CanEdit first.
    if (!CanEdit(command)) return;
    if (FilterHasFocus()) {
        switch (command) {
            case Edit::kCut: filterBox_->cut(); break;
            case Edit::kCopy: filterBox_->copy(); break;
            case Edit::kPaste: filterBox_->paste(); break;
            case Edit::kUndo: filterBox_->undo(); break;
            case Edit::kDelete: filterBox_->del(); break;
            case Edit::kSelectAll: filterBox_->selectAll(); break;
            // end(false) moves the cursor to the end without extending a selection.
            case Edit::kSelectNone: filterBox_->deselect(); filterBox_->end(false); break;
        }
        // Edits by command count as the user's: the filter follows them.
        if (command == Edit::kCut || command == Edit::kPaste || command == Edit::kUndo || command == Edit::kDelete)
            filterTimer_.start();
        return;
    }
    switch (command) {
        case Edit::kDelete: Delete(); break;
        case Edit::kSelectAll: list_->selectAll(); break;
        case Edit::kSelectNone: list_->SelectNone(); break;
        default: break;
    }
}

// A question set through SetQuestion replaces the message box. The box's default button is No.
bool RecordCaseView::Ask(const QString& text) {
    if (question_) return question_(this, text);
    return QMessageBox::question(this, QStringLiteral("TAVU"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void RecordCaseView::Delete() {
    TrackList* list = list_->List();
    // Repeats CanEdit's conditions, so a direct call cannot delete from a list of another kind.
    if (!list || list->GetKind() != TrackList::kLibraryList || list_->SelectedKeys().empty()) return;
    if (!Ask(kDeleteQuestion)) return;
    // The keys selected now: messages handled while the question was open kept them by key.
    std::vector<std::int64_t> keys = list_->SelectedKeys();
    // The selection may have emptied while the question was open; then nothing is removed.
    if (keys.empty()) return;
    list->RequestRemove(std::move(keys));
    // Puts focus back on the list after the dialog.
    list_->setFocus();
}

bool RecordCaseView::CanGetInfo() const { return ListHasFocus() && list_->List() && !list_->SelectedKeys().empty(); }

void RecordCaseView::GetInfo() {
    TrackList* list = list_->List();
    if (!list || list_->SelectedKeys().empty()) return;
    // Holds a reference until GetInfo returns, so the list stays alive even if the control drops
    // it while the dialog is open.
    Ref<TrackList> keep = Ref<TrackList>::Share(list);
    // The multiple-edit question goes through Ask, so SetQuestion answers it too.
    gui::GetInfo(*list, list_->SelectedKeys(), this, [this](QWidget*) { return Ask(kMultipleEditQuestion); }, genres_);
    list_->setFocus();
}

bool RecordCaseView::CanShowSongFile() const {
    // Exactly one selected key, in any list except a disc list.
    return ListHasFocus() && list_->List() && list_->List()->GetKind() != TrackList::kDiscList &&
           list_->SelectedKeys().size() == 1;
}

void RecordCaseView::ShowSongFile() {
    if (!CanShowSongFile()) return;
    TrackList* list = list_->List();
    // Maps the key to its row; a negative index means the track is no longer in the list.
    const std::int64_t index = list->IndexOfKey(list_->SelectedKeys().front());
    library::TrackRecord* record = nullptr;
    if (index < 0 || list->TrackRecordAt(&record, index) != 0 || !record) return;
    // Takes over the reference TrackRecordAt returned and releases it on every return below.
    const auto held = Ref<library::TrackRecord>::Adopt(record);
    const QString path = QString::fromStdString(record->GetFilePath());
    if (path.isEmpty()) return;
    // The file's URL goes as data, never inside a command line. A file manager that offers
    // ShowItems selects the file in its folder; otherwise the folder opens.
    const QUrl url = QUrl::fromLocalFile(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // isServiceRegistered is a blocking D-Bus call. ShowItems takes a list of URIs and a startup
    // id, sent empty here. send only queues the call and does not wait for a reply.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        call << QStringList{url.toString()} << QString();
        if (bus.send(call)) return;
    }
    // Fallback: opens the file's folder through the desktop's URL handler.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

bool RecordCaseView::CanPlay() const { return ListHasFocus() && !list_->SelectedKeys().empty(); }

void RecordCaseView::Play() {
    if (CanPlay()) engine_.Post(kPress, Engine::kControlAutopilot, 127);
}

void RecordCaseView::ShowSong(std::int64_t key) { list_->ShowTrack(key); }

void RecordCaseView::ShowNextTrack(std::int64_t key) { list_->ScrollToTrack(key); }

// Text longer than 200 units is cut, whatever its source.
void RecordCaseView::SetStatus(const QString& text) { status_->setText(Cut(text, kMaxStatusChars)); }

void RecordCaseView::Refresh() {
    // exchange(-1) consumes the state, so the button changes only when a notice arrived since the
    // last call. setChecked does not emit clicked, so nothing is sent back to the Engine.
    const int state = autopilotState_.exchange(-1);
    if (state >= 0) autopilot_->setChecked(state != 0);
}

// --- Layout and drawing ---

void RecordCaseView::Layout() {
    // Offsets count from both edges. For a width of 1000, the source box spans 88 to 328, the
    // filter box 667 to 912 (w - kSide), and the list is 824 wide.
    const int w = width(), h = height();
    caption_->setGeometry(w - 368, 12, 30, 15);
    status_->setGeometry(kSide, h - kRail + 17, 600, 35);
    autopilot_->setGeometry(w - 118, h - kRail + 6, 35, 35);
    sourceBox_->setGeometry(kSide, 7, 328 - kSide, 23);
    filterBox_->setGeometry(w - 333, 7, 333 - kSide, 23);
    // std::max keeps the list from getting a negative size below the minimum size.
    list_->setGeometry(kSide, kRail, std::max(0, w - 2 * kSide), std::max(0, h - 2 * kRail));
}

void RecordCaseView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void RecordCaseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keyboard commands apply to the list as soon as the view is shown.
    list_->setFocus(Qt::OtherFocusReason);
}

void RecordCaseView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    SkinImageStore& images = skin_.Images();
    // The rails take the full width; the sides fill the height between them.
    DrawPanel(painter, images.Get(g::kUpperRail), QRect(0, 0, w, kRail));
    DrawPanel(painter, images.Get(g::kLeftSide), QRect(0, kRail, kSide, h - 2 * kRail));
    DrawPanel(painter, images.Get(g::kRightSide), QRect(w - kSide, kRail, kSide, h - 2 * kRail));
    DrawPanel(painter, images.Get(g::kLowerRail), QRect(0, h - kRail, w + 1, kRail));
}

}  // namespace tavu::gui
