/*
 * Builds the main window around a fixed-width client area holding the player, mixer and
 * record-case views, and carries component notices to the GUI thread. OnNotify runs on the
 * components' threads and only copies payloads, adds references or updates atomics before posting
 * to the port; HandleMessage later consumes each message on the GUI thread, and DropMessage frees
 * the payload of a message the port discards. Library jobs start a single-shot timer whose firing
 * posts kShowProgress, so the progress dialog appears only for jobs still running then, and
 * kJobEnded closes it. Shutdown, from an accepted close or the destructor, tears everything down
 * once.
 */
#include "gui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include <memory>
#include <string>

#include "gui/FrameMessages.h"
#include "gui/ProgressDialog.h"
#include "library/LibraryRequests.h"
#include "library/TrackRecord.h"
#include "platform/Profile.h"

namespace tavu::gui {
namespace {

using namespace frame;

// Sender ids compared with OnNotify's senderId, and the notice codes from those senders that the
// frame turns into port messages.
constexpr int kEngineSender = 0, kDeckASender = 1, kDeckBSender = 2, kLibrarySender = 5;
constexpr Word kEngineAdvanceNotice = 1017, kEngineNextTrackNotice = 1018;
constexpr Word kDeckLoaded = 1003, kDeckUnloaded = 1004;
constexpr Word kLibraryMultipleMatches = 1013, kLibraryFuzzyMatches = 1015, kLibraryCddbUnreachable = 1016;
constexpr Word kAdvanceAutopilotRequest = 1010;

// Profile section holding the saved x, y and client height, read by Place and written by
// SavePlacement.
const char* const kWindowSection = "Window";

const QString kCloseWhilePlaying = QStringLiteral(
    "TAVU cannot be closed while playing.\nDo you want to stop playback and exit?");
const QString kCddbUnreachableText = QStringLiteral(
    "Unable to connect to the CDDB server. The host cannot be\nreached.\n\nMake sure your Internet "
    "connection is active and your network\nsettings are correct, then try again");

// Zero counts are left out; unsupported and unreadable files are summed into one figure. Example:
// added 10, alreadyPresent 2, unsupported 1, unreadable 1, failed 0 gives "Added 10 of the files,
// 2 already in the library, 2 passed over."
QString TotalsText(const AddJobCounts& counts) {
    QString text = QStringLiteral("Added %1 of the files").arg(counts.added);
    if (counts.alreadyPresent) text += QStringLiteral(", %1 already in the library").arg(counts.alreadyPresent);
    const std::int64_t passed = counts.unsupported + counts.unreadable;
    if (passed) text += QStringLiteral(", %1 passed over").arg(passed);
    if (counts.failed) text += QStringLiteral(", %1 not stored").arg(counts.failed);
    return text + QLatin1Char('.');
}

// An add request gets its own heading, any other request the generic one; the worker's reason
// follows after a blank line.
QString JobFailedText(const std::string& reason, Word request) {
    const QString what = request == kRequestAddPaths ? QStringLiteral("TAVU could not add to the music library.")
                                                     : QStringLiteral("TAVU could not change the music library.");
    return what + QStringLiteral("\n\n") + QString::fromStdString(reason);
}

}  // namespace

MainFrame::MainFrame(FrameComponents components, Profile& profile, MessagePort& port, FrameDialogs& dialogs,
                     QWidget* parent)
    : QMainWindow(parent), components_(std::move(components)), profile_(profile), port_(port), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("TAVU"));
    client_ = new FrameClient(this);
    client_->resize(kFrameClientWidth, kDefaultClientHeight);
    setCentralWidget(client_);
    // A makeViews hook, when set, replaces the standard views; the record case view is then handed
    // to the client.
    views_ = components_.makeViews ? components_.makeViews(client_) : BuildFrameViews(client_);
    client_->SetRecordCase(views_.recordCase);
    // Menus are built before the sizing below because MenuHeight measures the menu bar's size
    // hint.
    BuildMenus();

    // Only the height changes: the client keeps its 1024 pixels, the frame 500-1200 in all.
    setMinimumSize(kFrameClientWidth, kFrameMinHeight);
    setMaximumSize(kFrameClientWidth, kFrameMaxHeight);
    // The starting frame height is the menu bar plus the default client height.
    resize(kFrameClientWidth, MenuHeight() + kDefaultClientHeight);

    // Single-shot: one firing per StartJob; a job that ends first stops it in EndJob, and no
    // progress dialog ever appears.
    jobTimer_.setSingleShot(true);
    jobTimer_.setInterval(kJobTimerMs);
    connect(&jobTimer_, &QTimer::timeout, this, &MainFrame::JobTimerFired);
    tickTimer_.setInterval(kTickMs);
    // A precise timer keeps the ticks close to kTickMs; each tick refreshes the views and posts to
    // the engine and controller outlet.
    tickTimer_.setTimerType(Qt::PreciseTimer);
    connect(&tickTimer_, &QTimer::timeout, this, &MainFrame::Tick);
    tickTimer_.start();

    // Application-wide, so eventFilter sees events for every widget; Shutdown removes it again.
    qApp->installEventFilter(this);
    // The port gets its sink before the frame becomes a listener, so a notice arriving at once
    // already has somewhere to go.
    port_.Attach(this);
    // Null components are skipped; Shutdown removes the listeners in the reverse order.
    for (Notifier* component : {components_.engine, components_.library, components_.deckA, components_.deckB})
        if (component) component->AddListener(this);
}

// A frame already shut down by an accepted close makes this a no-op.
MainFrame::~MainFrame() { Shutdown(); }

int MainFrame::MenuHeight() const { return menuBar()->sizeHint().height(); }

int MainFrame::ClientHeight() const { return client_->height(); }

QAction* MainFrame::Action(int command) const {
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void MainFrame::Place(const std::vector<QRect>& screens, const QRect& centreOn) {
    SavedPlacement saved;
    saved.x = profile_.GetInt(kWindowSection, "x", -1);
    saved.y = profile_.GetInt(kWindowSection, "y", -1);
    // Missing profile values give -1 for the position and the default client height.
    saved.clientHeight = profile_.GetInt(kWindowSection, "height", kDefaultClientHeight);
    const int menu = MenuHeight();
    const int clientHeight = ClampClientHeight(saved.clientHeight, menu);
    const QSize frameSize(kFrameClientWidth, menu + clientHeight);
    // PlaceFrame chooses the position from the saved values, the screens and centreOn; only its
    // position is used, the size being the clamped one.
    const FramePlacement placement = PlaceFrame(saved, menu, frameSize, screens, centreOn);
    resize(frameSize);
    move(placement.position);
}

void MainFrame::PlaceOnDesktop() {
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024x768 rectangle at the origin is the one to centre on.
    Place(screens, primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768));
}

void MainFrame::SetFrameEnabled(bool enabled) {
    frameEnabled_ = enabled;
    client_->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
    // Command states are recomputed so the menus follow the new state.
    UpdateCommandStates();
}

// ---- notices (component threads) ----

void MainFrame::OnNotify(int senderId, Word code, Word value, Word extra) {
    // Runs on the sender's thread, so every case only posts or updates atomics and touches no
    // widget.
    switch (senderId) {
    case kEngineSender:
        // The advance notice becomes kAdvanceAutopilot, which HandleMessage forwards to the engine
        // as kAdvanceAutopilotRequest.
        if (code == kEngineAdvanceNotice) port_.Post(kAdvanceAutopilot, 0, 0);
        // value carries a RefObject pointer; PostCounted gives the queued message its own
        // reference.
        if (code == kEngineNextTrackNotice) PostCounted(kNextTrack, WordToPointer<RefObject>(value));
        break;
    case kDeckASender:
    case kDeckBSender: {
        // Both decks share this handling; only the message number differs.
        const unsigned message = senderId == kDeckASender ? kTrackOnA : kTrackOnB;
        // The deck's track is a TrackRecord; its RefObject part is what the frame holds.
        if (code == kDeckLoaded) PostCounted(message, WordToPointer<library::TrackRecord>(value));
        // Unloading posts a null track, which ReplaceTrack turns into releasing the held one.
        if (code == kDeckUnloaded) port_.Post(message, 0, 0);
        break;
    }
    case kLibrarySender: OnLibraryNotice(code, value, extra); break;
    default: break;
    }
}

void MainFrame::OnLibraryNotice(Word code, Word value, Word extra) {
    switch (code) {
    case kNoticeAddStarted: port_.Post(kAddBegins, 0, 0); break;
    case kNoticeRemoveStarted:
        // Reset here, on the worker thread, so it happens before the job's first 1004 is counted.
        removed_.store(0, std::memory_order_release);
        // value is forwarded as the maximum of the Removing Files progress dialog.
        port_.Post(kRemoveBegins, value, 0);
        break;
    // Each removal is counted in the atomic rather than posted, so per-track notices cost no
    // message; the progress dialog reads removed_ through ProgressSetup.
    case kNoticeTrackRemoved: removed_.fetch_add(1, std::memory_order_acq_rel); break;
    case kNoticeAddFinished:
    case kNoticeRemoveFinished: port_.Post(kJobEnded, 0, 0); break;
    case kNoticeCuesProgress:
    // Any cues or tempo progress marks a scan as running until kNoticeScanFinished; ScanRunning
    // reads the flag.
    case kNoticeTempoProgress: scanRunning_.store(true, std::memory_order_release); break;
    case kNoticeScanFinished: scanRunning_.store(false, std::memory_order_release); break;
    case kNoticeJobFailed: {
        // The text lives only during the call.
        const char* text = WordToPointer<const char>(value);
        // A null text becomes "unknown failure"; extra carries the failed request, which later
        // picks the heading in JobFailedText.
        auto* copy = new std::string(text ? text : "unknown failure");
        // A failed post means nothing was queued, so the copy is freed here; once queued,
        // HandleMessage or DropMessage deletes it.
        if (!port_.Post(kJobFailed, PointerToWord(copy), extra)) delete copy;
        break;
    }
    case kNoticeAddSummary: {
        const auto* counts = WordToPointer<const AddJobCounts>(value);
        // A null summary posts nothing.
        if (!counts) break;
        auto* copy = new AddJobCounts(*counts);
        if (!port_.Post(kAddTotals, PointerToWord(copy), 0)) delete copy;
        break;
    }
    case kLibraryMultipleMatches:
    case kLibraryFuzzyMatches: {
        auto* first = WordToPointer<RefObject>(value);
        auto* second = WordToPointer<RefObject>(extra);
        // Both objects gain a reference before posting so they outlive the call until the GUI
        // thread adopts them; a failed post gives both back.
        if (first) first->AddRef();
        if (second) second->AddRef();
        const unsigned message = code == kLibraryMultipleMatches ? kMultipleMatches : kFuzzyMatches;
        if (!port_.Post(message, value, extra)) {
            if (first) first->Release();
            if (second) second->Release();
        }
        break;
    }
    case kLibraryCddbUnreachable: port_.Post(kCddbUnreachable, 0, 0); break;
    default: break;
    }
}

void MainFrame::PostCounted(unsigned number, RefObject* object) {
    if (object) object->AddRef();
    // The reference added above is taken back only when the post fails; a null object still posts
    // a zero word.
    if (!port_.Post(number, PointerToWord(object), 0) && object) object->Release();
}

// ---- messages (GUI thread) ----

void MainFrame::HandleMessage(const PortMessage& message) {
    // GUI thread: each message carrying a pointer hands ownership of its payload to this handler.
    switch (message.number) {
    case kShowProgress: ShowProgress(); break;
    case kJobEnded: EndJob(); break;
    case kAdvanceAutopilot:
        if (components_.engine) components_.engine->Post(kAdvanceAutopilotRequest, 0, 0);
        break;
    case kCddbStatus:
        if (views_.setCaseStatus) views_.setCaseStatus(QStringLiteral("Accessing Gracenote CDDB\u00AE"));
        break;
    case kMultipleMatches:
    case kFuzzyMatches: {
        // The message's references are given back here; the dialog takes its own.
        const auto matches = Ref<RefObject>::Adopt(WordToPointer<RefObject>(message.wParam));
        const auto target = Ref<RefObject>::Adopt(WordToPointer<RefObject>(message.lParam));
        // Without an opener, or with either object null, the two Refs still release both
        // references when they leave scope.
        if (openMatches_ && matches && target) openMatches_(matches.get(), target.get());
        break;
    }
    case kCddbUnreachable: dialogs_.ShowMessage(this, kCddbUnreachableText, true); break;
    case kNextTrack:
        ReplaceTrack(nextTrack_, message.wParam);
        // The next track is shown in its view after the frame has taken the reference.
        if (views_.showNextTrack) views_.showNextTrack(nextTrack_.get());
        break;
    case kTrackOnA: ReplaceTrack(trackA_, message.wParam); break;
    case kTrackOnB: ReplaceTrack(trackB_, message.wParam); break;
    // Add jobs use a fixed maximum of 100; removal jobs use the count from the start notice.
    case kAddBegins: StartJob({QStringLiteral("Adding Files"), QString(), 100}); break;
    case kRemoveBegins:
        StartJob({QStringLiteral("Removing Files"), QStringLiteral("Processing:"), static_cast<int>(message.wParam)});
        break;
    case kJobFailed: {
        std::unique_ptr<std::string> text(WordToPointer<std::string>(message.wParam));
        // lParam is the failed request's number, passed along as extra.
        dialogs_.ShowMessage(this, JobFailedText(*text, message.lParam), true);
        break;
    }
    case kAddTotals: {
        std::unique_ptr<AddJobCounts> counts(WordToPointer<AddJobCounts>(message.wParam));
        // The text is kept so a progress dialog opened later by ShowProgress can still show it.
        lastTotals_ = TotalsText(*counts);
        if (progress_) progress_->ShowTotals(lastTotals_);
        break;
    }
    case kVolumeChanged:
        // A volume change asks the library to refresh its discs.
        if (components_.library) components_.library->Post(kRequestRefreshDiscs, 0, 0);
        break;
    default: break;
    }
}

void MainFrame::DropMessage(const PortMessage& message) {
    // Mirrors HandleMessage for a discarded message: track and match messages give back their
    // references, failures and totals delete their heap copies, and the rest carry nothing owned.
    switch (message.number) {
    case kNextTrack:
    case kTrackOnA:
    case kTrackOnB:
        if (auto* object = WordToPointer<RefObject>(message.wParam)) object->Release();
        break;
    case kMultipleMatches:
    case kFuzzyMatches:
        if (auto* object = WordToPointer<RefObject>(message.wParam)) object->Release();
        if (auto* object = WordToPointer<RefObject>(message.lParam)) object->Release();
        break;
    case kJobFailed: delete WordToPointer<std::string>(message.wParam); break;
    case kAddTotals: delete WordToPointer<AddJobCounts>(message.wParam); break;
    default: break;
    }
}

void MainFrame::ReplaceTrack(Ref<RefObject>& held, Word track) {
    // The message's reference becomes the frame's; the one held before goes back.
    held = Ref<RefObject>::Adopt(WordToPointer<RefObject>(track));
}

// ---- library jobs and the progress dialog ----

void MainFrame::StartJob(const JobSetup& setup) {
    job_ = setup;
    // Clearing keeps a previous job's summary off the new dialog; starting an active timer again
    // restarts the delay.
    lastTotals_.clear();
    jobTimer_.start();
}

void MainFrame::JobTimerFired() {
    jobTimer_.stop();
    // Shows nothing itself: it posts kShowProgress, which ShowProgress handles.
    port_.Post(kShowProgress, 0, 0);
}

void MainFrame::ShowProgress() {
    // Does nothing if a dialog is already open or no library exists to drive it.
    if (progress_ || !components_.library) return;
    // The frame is disabled while the dialog stays enabled, so only the job's dialog takes input.
    SetFrameEnabled(false);
    ProgressSetup setup;
    setup.title = job_.title;
    setup.label = job_.label;
    setup.maximum = job_.maximum;
    setup.removed = &removed_;
    // A removal dialog starts from the removals already counted since the start notice, for
    // example 3 removed during the delay gives a start of 3; other jobs start at 0.
    setup.start = job_.title == QStringLiteral("Removing Files") ? removed_.load(std::memory_order_acquire) : 0;
    progress_ = new ProgressDialog(*components_.library, setup, this);
    if (!lastTotals_.isEmpty()) progress_->ShowTotals(lastTotals_);
    progress_->adjustSize();
    // Centred over the frame once sized to its contents.
    progress_->move(geometry().center() - progress_->rect().center());
    progress_->show();
}

void MainFrame::EndJob() {
    jobTimer_.stop();
    // Only a shown dialog re-enables the frame; a job shorter than the timer never disabled it.
    if (progress_) {
        delete progress_;
        progress_ = nullptr;
        SetFrameEnabled(true);
    }
}

// ---- the tick ----

void MainFrame::Tick() {
    // The views refresh first; then the engine and the controller outlet each receive a post
    // numbered 0.
    for (const auto& refresh : views_.refresh) refresh();
    if (components_.engine) components_.engine->Post(0, 0, 0);
    if (controllerOutlet_) controllerOutlet_->Post(0, 0, 0);
}

// ---- closing ----

void MainFrame::CloseWithoutAsking() {
    // Clearing the flag skips the playing question in closeEvent; Shutdown still runs.
    askBeforeClosing_ = false;
    close();
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // Once shut down, any further close is accepted without asking.
    if (shutDown_) {
        event->accept();
        return;
    }
    // A missing anyDeckPlaying hook counts as not playing.
    const bool playing = components_.anyDeckPlaying && components_.anyDeckPlaying();
    if (askBeforeClosing_ && playing && !dialogs_.AskYesNo(this, kCloseWhilePlaying)) {
        event->ignore();
        return;
    }
    event->accept();
    // Shutdown completes before Closed is emitted, so the program leaves its event loop with
    // everything detached.
    Shutdown();
    emit Closed();
}

void MainFrame::SavePlacement() {
    profile_.WriteInt(kWindowSection, "x", pos().x());
    profile_.WriteInt(kWindowSection, "y", pos().y());
    // The client height is stored without the menu bar; Place adds the current menu height back
    // when restoring.
    profile_.WriteInt(kWindowSection, "height", ClientHeight());
    profile_.Flush();
}

// Returns the held object without adding a reference; it stays valid only while the frame holds
// it.
const RefObject* MainFrame::ShownTrack(int command) const {
    switch (command) {
    case frame::kShowPlayerA: return trackA_.get();
    case frame::kShowPlayerB: return trackB_.get();
    case frame::kShowNext: return nextTrack_.get();
    default: return nullptr;
    }
}

void MainFrame::Shutdown() {
    // Guard making a second call, such as the destructor after a close, a no-op.
    if (shutDown_) return;
    shutDown_ = true;
    // The placement is saved first, while the window and client still have their geometry.
    SavePlacement();
    tickTimer_.stop();
    jobTimer_.stop();
    qApp->removeEventFilter(this);
    // Listeners first, so nothing new is posted; then the port gives back what is still queued;
    // then the frame's own tracks. Each reference goes back exactly once.
    for (Notifier* component : {components_.deckB, components_.deckA, components_.library, components_.engine})
        if (component) component->RemoveListener(this);
    // The progress dialog goes before the views and the port.
    delete progress_;
    progress_ = nullptr;
    // The views go now, while the Engine and the Library they listen to are still open: each one
    // detaches its listeners and gives back the lists it holds.
    caseCommands_ = nullptr;
    for (QWidget* view : {views_.playerA, views_.mixer, views_.playerB, views_.recordCase}) delete view;
    // The client's record case pointer is cleared because the view it named was just deleted.
    client_->SetRecordCase(nullptr);
    views_ = FrameViews{};
    port_.Detach();
    trackA_.Reset();
    trackB_.Reset();
    nextTrack_.Reset();
    // After this no tick can post to the outlet, since the tick timer is already stopped.
    controllerOutlet_ = nullptr;
}

}  // namespace tavu::gui
