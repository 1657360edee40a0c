// FrameApplication: the program's start-up and exit, in their fixed orders.
//
// Start (the single-instance lock is already held by the caller): the Engine; the main frame;
// its placement from "Window"; the frame shown disabled and the record case told of the CDDB
// status; the CDDB service and the CD jobs' context given to the Library (FrameCd); the library
// folder (the XDG music folder, made when missing) and the Engine opened on
// "TAVU Music Library.vlb" in it; the controller window; the controller logic connected to the
// window and the Library, which opens the unit (or, with the virtual unit, the emulated one and
// its window). Then the frame is enabled.
//
// Failures end the start with a message: a library that cannot be made or opened (named with its
// path and reason: the Engine opens whether or not the library did, so the Library is asked), a
// unit that cannot be found. Every failure after the Engine exists still runs the exit steps, so
// settings are saved and the deck and library threads stopped before the process ends.
//
// Exit, after the frame has gone: the controller logic (lamps off, unit closed), the controller
// window, the Engine (settings saved, device, decks and library stopped). Safe twice.
//
// Threads: GUI thread. Owner: main(), for the whole run.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

namespace tavu {
class Engine;
class Profile;
class ControllerWindow;
class ControllerLogic;
namespace controller {
class VirtualUnit;
}
namespace hid {
class HidTransportProvider;
}
}  // namespace tavu

namespace tavu::gui {

class FrameCd;
class FrameDialogs;
class FrameVolumeWatch;
class MainFrame;
class PreferencesDialog;
class RecordCaseCommands;
class QtMessagePort;
class Skin;
class VirtualUnitWindow;

struct FrameOptions {
    bool virtualUnit = false;
    std::string musicFolder;      // empty: the user's music folder
    Profile* profile = nullptr;   // null: the user's settings file
    FrameDialogs* dialogs = nullptr;  // null: Qt's message boxes and file dialogs
    bool deviceEvents = true;     // listen to udev for units and CD drives
    bool inhibitScreenSaver = true;  // keep the screen on while the skin lives (tests pass false)
};

inline constexpr const char* kLibraryFileName = "TAVU Music Library.vlb";

class FrameApplication final : public QObject {
    Q_OBJECT
public:
    explicit FrameApplication(FrameOptions options);
    ~FrameApplication() override;

    // Runs the start-up steps; true when the program runs. On false the message has been shown
    // and the exit steps have run; ExitCode says what to return.
    bool Start();
    void Exit();
    int ExitCode() const { return exitCode_; }

    MainFrame* Frame() const { return frame_.get(); }
    Engine* GetEngine() const { return engine_.get(); }
    ControllerLogic* Logic() const { return logic_.get(); }
    controller::VirtualUnit* Unit() const { return unit_.get(); }
    VirtualUnitWindow* UnitWindow() const { return unitWindow_.get(); }
    const std::string& LibraryPath() const { return libraryPath_; }

signals:
    // The frame closed; the event loop should end.
    void Finished();

private:
    bool Fail(const QString& text);
    void OpenPreferences();
    std::string MusicFolder() const;

    FrameOptions options_;
    std::unique_ptr<Profile> ownProfile_;
    Profile* profile_ = nullptr;
    std::unique_ptr<FrameDialogs> ownDialogs_;
    FrameDialogs* dialogs_ = nullptr;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<QtMessagePort> framePort_;
    std::unique_ptr<Skin> skin_;
    std::unique_ptr<MainFrame> frame_;
    std::unique_ptr<QtMessagePort> casePort_;
    std::unique_ptr<RecordCaseCommands> caseCommands_;
    std::unique_ptr<QtMessagePort> preferencesPort_;
    std::unique_ptr<PreferencesDialog> preferences_;
    std::unique_ptr<FrameCd> frameCd_;
    std::unique_ptr<FrameVolumeWatch> volumeWatch_;
    std::unique_ptr<controller::VirtualUnit> unit_;
    std::unique_ptr<hid::HidTransportProvider> hidProvider_;
    std::unique_ptr<QtMessagePort> controllerPort_;
    std::unique_ptr<ControllerWindow> controllerWindow_;
    std::unique_ptr<ControllerLogic> logic_;
    std::unique_ptr<VirtualUnitWindow> unitWindow_;
    QTimer unitTimer_;
    std::string libraryPath_;
    int exitCode_ = 0;
    bool exited_ = false;
};

}  // namespace tavu::gui
