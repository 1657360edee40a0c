#include "gui/FrameApplication.h"

#include <QDir>
#include <QStandardPaths>

#include "controller/ControllerLogic.h"
#include "controller/ControllerWindow.h"
#include "controller/VirtualUnit.h"
#include "engine/Deck.h"
#include "engine/Engine.h"
#include "gui/FrameCd.h"
#include "gui/FrameMessages.h"
#include "gui/FrameQtDialogs.h"
#include "gui/FrameVolumeWatch.h"
#include "gui/FrameViews.h"
#include "gui/MainFrame.h"
#include "gui/PreferencesDialog.h"
#include "gui/QtMessagePort.h"
#include "gui/RecordCaseCommands.h"
#include "gui/RecordCaseView.h"
#include "gui/Skin.h"
#include "gui/VirtualUnitWindow.h"
#include "hid/HidapiTransport.h"
#include "hid/UdevMonitor.h"
#include "hid/UnitIds.h"
#include "library/Library.h"
#include "platform/IniProfile.h"

namespace tavu::gui {
namespace {

const QString kNoUnit = QStringLiteral(
    "The TAVU ZUB Hardware cannot be found.\nPlease connect the ZUB to your computer\nand relaunch this application.");
constexpr int kUnitRefreshMs = 40;

}  // namespace

FrameApplication::FrameApplication(FrameOptions options) : options_(std::move(options)) {
    if (options_.profile) {
        profile_ = options_.profile;
    } else {
        ownProfile_ = IniProfile::OpenUserProfile();
        profile_ = ownProfile_.get();
    }
    if (options_.dialogs) {
        dialogs_ = options_.dialogs;
    } else {
        ownDialogs_ = std::make_unique<FrameQtDialogs>();
        dialogs_ = ownDialogs_.get();
    }
}

FrameApplication::~FrameApplication() { Exit(); }

std::string FrameApplication::MusicFolder() const {
    if (!options_.musicFolder.empty()) return options_.musicFolder;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty()) folder = QDir::home().filePath(QStringLiteral("Music"));
    return folder.toStdString();
}

bool FrameApplication::Fail(const QString& text) {
    dialogs_->ShowFatal(frame_.get(), text);
    exitCode_ = 1;
    Exit();
    return false;
}

bool FrameApplication::Start() {
    engine_ = std::make_unique<Engine>();
    engine_->SetProfile(profile_);

    framePort_ = std::make_unique<QtMessagePort>();
    FrameComponents components;
    components.engine = engine_.get();
    components.deckA = engine_->GetDeckA();
    components.deckB = engine_->GetDeckB();
    components.library = engine_->GetLibrary();
    Engine* engine = engine_.get();
    components.anyDeckPlaying = [engine] {
        return engine->GetDeckA()->IsPlaying() != 0 || engine->GetDeckB()->IsPlaying() != 0;
    };
    // The skin (images, fonts, the screen kept awake) lives as long as the views drawn from it.
    skin_ = std::make_unique<Skin>(options_.inhibitScreenSaver);
    Skin* skin = skin_.get();
    casePort_ = std::make_unique<QtMessagePort>();
    QtMessagePort* casePort = casePort_.get();
    components.makeViews = [skin, engine, casePort](QWidget* client) {
        return BuildProgramViews(client, *skin, *engine, *casePort);
    };
    frame_ = std::make_unique<MainFrame>(std::move(components), *profile_, *framePort_, *dialogs_);
    connect(frame_.get(), &MainFrame::Closed, this, &FrameApplication::Finished);
    frame_->SetPreferencesOpener([this] { OpenPreferences(); });
    if (auto* recordCase = qobject_cast<RecordCaseView*>(frame_->Views().recordCase)) {
        MainFrame* frame = frame_.get();
        caseCommands_ = std::make_unique<RecordCaseCommands>(
            *recordCase, [frame](int command) { return RecordCaseCommands::TrackKeyOf(frame->ShownTrack(command)); });
        frame_->SetCaseCommands(caseCommands_.get());
    }

    frame_->PlaceOnDesktop();
    frame_->SetFrameEnabled(false);
    frame_->show();
    frame_->HandleMessage({frame::kCddbStatus, 0, 0});

    // The CDDB service and the CD jobs' context, handed to the Library before it opens. Making the
    // service contacts no server, so it cannot fail here; an unreachable server is reported when a
    // lookup needs it.
    if (Library* library = engine_->GetLibrary()) {
        frameCd_ = std::make_unique<FrameCd>(*profile_, *library);
        library->SetCdContext(frameCd_->Context());
        FrameCd* cd = frameCd_.get();
        MainFrame* frame = frame_.get();
        frame_->SetMatchesOpener(
            [cd, frame](RefObject* matches, RefObject* target) { cd->OpenMatches(matches, target, frame); });
        if (auto* recordCase = qobject_cast<RecordCaseView*>(frame_->Views().recordCase))
            recordCase->SetGenreNames(&frameCd_->Service().GenreList());
        if (caseCommands_)
            caseCommands_->SetCdCommands(
                [cd, frame](int command, library::DiscList& list) { cd->RunCommand(command, list, frame); });
    }
    // One watcher for the optical drives: its events (a drive or a disc coming or going) reach the
    // frame, which asks the Library to refresh the discs.
    if (options_.deviceEvents) {
        volumeWatch_ = std::make_unique<FrameVolumeWatch>(
            *framePort_, std::make_unique<hid::UdevMonitor>(std::vector<std::string>{"block"}));
        std::string ignored;
        volumeWatch_->Start(&ignored);
    }

    const std::string folder = MusicFolder();
    libraryPath_ = folder + "/" + kLibraryFileName;
    if (!QDir().mkpath(QString::fromStdString(folder)))
        return Fail(QStringLiteral("The music library folder cannot be made:\n%1\n\nApplication will exit.")
                        .arg(QString::fromStdString(folder)));
    engine_->Open(nullptr, libraryPath_);
    // Open answers 1 whether or not the library opened; the Library itself knows.
    Library* library = engine_->GetLibrary();
    if (library == nullptr || !library->IsOpen()) {
        const QString reason = library ? QString::fromStdString(library->GetOpenError()) : QString();
        return Fail(QStringLiteral("The music library cannot be opened:\n%1\n%2\n\nApplication will exit.")
                        .arg(QString::fromStdString(libraryPath_), reason));
    }

    controllerPort_ = std::make_unique<QtMessagePort>();
    std::unique_ptr<hid::DeviceEventSource> unitEvents;
    if (options_.virtualUnit) {
        unit_ = std::make_unique<controller::VirtualUnit>();
        unitEvents = unit_->EventSource();
    } else {
        hidProvider_ = std::make_unique<hid::HidapiProvider>();
        if (options_.deviceEvents)
            unitEvents = std::make_unique<hid::UdevMonitor>(std::vector<std::string>{"hidraw"});
    }
    controllerWindow_ = std::make_unique<ControllerWindow>(*engine_, *engine_->GetDeckA(), *engine_->GetDeckB(),
                                                           *library, *controllerPort_, std::move(unitEvents),
                                                           hid::kUnitVendorId, hid::kUnitProductId);
    controllerWindow_->StartArrivalNotices();

    hid::HidTransportProvider& provider = unit_ ? static_cast<hid::HidTransportProvider&>(*unit_) : *hidProvider_;
    logic_ = ControllerLogic::Create(provider, controllerWindow_.get(), *controllerPort_);
    if (!logic_ || !logic_->Connect(controllerWindow_->Outlet(), library)) return Fail(kNoUnit);
    frame_->SetControllerOutlet(&controllerWindow_->Outlet());

    if (unit_) {
        unitWindow_ = std::make_unique<VirtualUnitWindow>(*unit_);
        unitWindow_->show();
        unitTimer_.setInterval(kUnitRefreshMs);
        connect(&unitTimer_, &QTimer::timeout, unitWindow_.get(), &VirtualUnitWindow::Refresh);
        unitTimer_.start();
    }
    frame_->SetFrameEnabled(true);
    return true;
}

// The sheet is made on the first Preferences command and kept, so later ones show it as it was.
void FrameApplication::OpenPreferences() {
    if (!preferences_) {
        preferencesPort_ = std::make_unique<QtMessagePort>();
        preferences_ = std::make_unique<PreferencesDialog>(*engine_, *preferencesPort_, frame_.get());
    }
    preferences_->show();
    preferences_->raise();
    preferences_->activateWindow();
}

void FrameApplication::Exit() {
    if (exited_) return;
    exited_ = true;
    unitTimer_.stop();
    // The frame goes first (placement saved, listeners detached), as it does when the user closes it.
    if (frame_) frame_->Shutdown();
    // CD dialogs still open go now, so the disc lists they hold go back while the Library is open.
    if (frameCd_) frameCd_->CloseDialogs();
    // The sheet is the frame's child; it goes (its Engine listener with it) before the frame. The
    // views went with the frame's shutdown, so the record case's commands and port can go too.
    preferences_.reset();
    preferencesPort_.reset();
    caseCommands_.reset();
    casePort_.reset();
    unitWindow_.reset();
    if (logic_) logic_->Shutdown();
    logic_.reset();
    controllerWindow_.reset();
    if (controllerPort_) controllerPort_->Detach();
    volumeWatch_.reset();
    if (engine_) engine_->Close();
    // The Library is closed: its CD jobs are over, so the context and the service can go (after
    // the frame, whose CD dialogs are already gone).
    if (engine_ && engine_->GetLibrary()) engine_->GetLibrary()->SetCdContext(nullptr);
    frame_.reset();
    frameCd_.reset();
    skin_.reset();
    framePort_.reset();
    engine_.reset();
    controllerPort_.reset();
    unit_.reset();
    hidProvider_.reset();
    if (profile_) profile_->Flush();
}

}  // namespace tavu::gui
