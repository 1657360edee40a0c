// tavu: the desktop program. One per user (a second start ends at once, silently); without a
// display it says so and points to the command-line tool.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gui/FrameApplication.h"
#include "gui/FrameSignals.h"
#include "gui/FrameSnapshot.h"
#include "gui/MainFrame.h"
#include "gui/SingleInstance.h"

namespace {

// error holds the last unknown option seen, since each one overwrites it.
struct Arguments {
    bool virtualUnit = false;
    bool help = false;
    std::string snapshot;
    std::string error;
};

// A trailing --snapshot with no folder after it falls through to the unknown-option test and is
// reported. Arguments with '=' or starting with -platform pass through for Qt, and so does any
// word without a leading dash, such as the value after -platform.
Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--virtual-unit") {
            arguments.virtualUnit = true;
        } else if (argument == "--snapshot" && i + 1 < argc) {
            arguments.snapshot = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            arguments.help = true;
        } else if (argument.rfind("-", 0) == 0 && argument.find('=') == std::string::npos &&
                   argument.rfind("-platform", 0) != 0) {
            arguments.error = "unknown option " + argument;
        }
    }
    return arguments;
}

// Any of the three set to a non-empty value counts; QT_QPA_PLATFORM lets a platform such as
// offscreen run without X or Wayland.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

constexpr const char* kUsage =
    "usage: tavu [--virtual-unit] [--snapshot DIR]\n"
    "  --virtual-unit   play with the emulated unit in a window of its own instead of a ZUB\n"
    "  --snapshot DIR   once the unit shows its main screen, write frame.png, unit.png and state.txt\n";

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments = ParseArguments(argc, argv);
    // Help is answered before an unknown option is reported; bad usage ends with code 2.
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "tavu: %s\n%s", arguments.error.c_str(), kUsage);
        return 2;
    }

    // The lock comes before anything is opened, and before the display: a second start ends here.
    tavu::gui::SingleInstance instance;
    std::string problem;
    // An empty folder means no lock can be taken; the program still runs, so a second instance is
    // then possible.
    const std::string lockFolder = tavu::gui::SingleInstance::LockFolder(&problem);
    if (lockFolder.empty()) {
        std::fprintf(stderr, "tavu: running without the single-instance lock: %s\n", problem.c_str());
    } else {
        switch (instance.Acquire(lockFolder, &problem)) {
        case tavu::gui::SingleInstance::Result::kFirst: break;
        case tavu::gui::SingleInstance::Result::kAnotherRuns: return 0;
        case tavu::gui::SingleInstance::Result::kNoLock:
            std::fprintf(stderr, "tavu: running without the single-instance lock: %s\n", problem.c_str());
            break;
        }
    }

    // This check comes after the lock, so a second start without a display still ends silently.
    if (!HasDisplay()) {
        std::fputs("tavu: no display to open a window on; tavu-tool does the library, devices and unit "
                   "work from a terminal (tavu-tool --help)\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Trevantis"));
    QApplication::setApplicationName(QStringLiteral("TAVU"));
    // The frame's close ends the program, not the last window (the virtual unit's may stay).
    QApplication::setQuitOnLastWindowClosed(false);

    tavu::gui::FrameOptions options;
    options.virtualUnit = arguments.virtualUnit;
    tavu::gui::FrameApplication tavu(options);
    tavu::gui::FrameSignals termination;
    // A termination request closes the frame without asking when there is one, and otherwise quits
    // the event loop directly.
    QObject::connect(&termination, &tavu::gui::FrameSignals::TerminationRequested, &tavu, [&tavu, &app] {
        if (tavu.Frame()) {
            tavu.Frame()->CloseWithoutAsking();
        } else {
            app.quit();
        }
    });
    // Because the last window closing does not quit, Finished is what ends the event loop.
    QObject::connect(&tavu, &tavu::gui::FrameApplication::Finished, &app, &QApplication::quit);
    // A failed start returns the application's exit code before the event loop runs.
    if (!tavu.Start()) return tavu.ExitCode();

    std::unique_ptr<tavu::gui::FrameSnapshot> snapshot;
    if (!arguments.snapshot.empty()) {
        snapshot = std::make_unique<tavu::gui::FrameSnapshot>(tavu, arguments.snapshot);
        snapshot->Start();
    }
    const int code = app.exec();
    // The snapshot was constructed with tavu, so it is destroyed before tavu exits.
    snapshot.reset();
    tavu.Exit();
    return code;
}
