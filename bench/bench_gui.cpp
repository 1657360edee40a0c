// The desktop program.
//
// BM_StartToFirstPaint: FrameApplication::Start with the virtual unit (Engine, frame, library
// opened, controller window and logic) until the main frame's first paint event has been handled,
// with an empty library (argument 0) and with a generated library of 100 000 tracks (argument
// 100000; rows without analysis blobs). The platform is offscreen unless a display is set, so a run
// under xvfb-run paints through X. Exit is not timed.
//
// BM_ReportToDeck: the virtual unit's jog moves one step on a playing deck A and the time is taken
// until the step reaches the Engine's queue: the unit's link, the read thread, the report copy
// posted through the port, the controller logic's translation on the GUI thread, the outlet's post
// and the window's hand-off. Argument 0: through the program's QtMessagePort, the GUI thread idle
// in its event loop (the controller tick every 25 ms, as the frame sends it). Argument 1: the same
// while a 1024 x 692 widget repaints every 25 ms with a load like a skin's (text rows, gradients).
// Argument 2 (the comparison): a QueuedMessagePort pumped as each message comes, without Qt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchLibrary.h"
#include "controller/ControllerLogic.h"
#include "controller/ControllerMessages.h"
#include "controller/ControllerWindow.h"
#include "controller/VirtualUnit.h"
#include "gui/FrameApplication.h"
#include "gui/FrameServices.h"
#include "gui/MainFrame.h"
#include "gui/QtMessagePort.h"
#include "hid/UnitIds.h"
#include "platform/MemoryProfile.h"

namespace {

using tavu::Word;
using Clock = std::chrono::steady_clock;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_gui";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: a QApplication torn down among the exit handlers outlives Qt's own globals.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct TempFolderHolder {
    std::filesystem::path path;
    ~TempFolderHolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

const std::filesystem::path& TempFolder() {
    static const TempFolderHolder folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxlbenchXXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return TempFolderHolder{pattern};
    }();
    return folder.path;
}

class SilentDialogs final : public tavu::gui::FrameDialogs {
public:
    void ShowMessage(QWidget*, const QString&, bool) override {}
    void ShowFatal(QWidget*, const QString& text) override { fatal = text.toStdString(); }
    bool AskYesNo(QWidget*, const QString&) override { return true; }
    QStringList ChooseFiles(QWidget*) override { return {}; }
    QString ChooseFolder(QWidget*) override { return {}; }
    void ShowAbout(QWidget*) override {}
    bool OpenUrl(const QUrl&) override { return false; }
    std::string fatal;
};

// Notes the first paint of any widget of the watched window.
class FirstPaint final : public QObject {
public:
    QWidget* window = nullptr;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && window) {
            const auto* widget = qobject_cast<const QWidget*>(watched);
            if (widget && widget->window() == window) painted = true;
        }
        return false;
    }
};

void BM_StartToFirstPaint(benchmark::State& state) {
    App();
    const int rows = static_cast<int>(state.range(0));
    const std::filesystem::path music = TempFolder() / ("music" + std::to_string(rows));
    std::filesystem::create_directories(music);
    const std::string library = (music / tavu::gui::kLibraryFileName).string();
    if (rows > 0 && !std::filesystem::exists(library)) tavu::bench::GenerateLibrary(library, rows, false);

    for (auto _ : state) {
        tavu::MemoryProfile profile;
        SilentDialogs dialogs;
        tavu::gui::FrameOptions options;
        options.virtualUnit = true;
        options.musicFolder = music.string();
        options.profile = &profile;
        options.dialogs = &dialogs;
        options.deviceEvents = false;
        FirstPaint watcher;
        qApp->installEventFilter(&watcher);
        const auto start = Clock::now();
        tavu::gui::FrameApplication application(options);
        if (!application.Start()) {
            state.SkipWithError(dialogs.fatal.c_str());
            return;
        }
        watcher.window = application.Frame();
        while (!watcher.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        qApp->removeEventFilter(&watcher);
        application.Exit();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StartToFirstPaint)->Arg(0)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

class JogCountingEngine final : public tavu::Notifier {
public:
    JogCountingEngine() : Notifier(0) {}
    int steps = 0;

protected:
    void Handle(Word kind, Word code, Word) override {
        if (kind == tavu::controller::kOutletValue && (code & 0xFFFF) == 7) ++steps;
    }
};

// A window the size of the frame's client, repainted like a skin: rows of text over gradients.
class BusyView final : public QWidget {
public:
    BusyView() { resize(1024, 692); }
    long long paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        for (int band = 0; band < 4; ++band) {
            QLinearGradient gradient(0, band * 173, 0, (band + 1) * 173);
            gradient.setColorAt(0, QColor(40 + band * 20, 50, 60));
            gradient.setColorAt(1, QColor(10, 20 + band * 10, 30));
            painter.fillRect(0, band * 173, 1024, 173, gradient);
        }
        painter.setPen(Qt::white);
        for (int row = 0; row < 40; ++row)
            painter.drawText(8, 16 + row * 17, QStringLiteral("%1  Artist %2 - Title of the track %3  128.00  05:21")
                                                   .arg(row + paints % 7).arg(row * 3).arg(row * 11));
    }
};

void BM_ReportToDeck(benchmark::State& state) {
    App();
    const int mode = static_cast<int>(state.range(0));
    tavu::controller::VirtualUnit unit;
    tavu::gui::QtMessagePort qtPort;
    tavu::QueuedMessagePort queuedPort;
    tavu::MessagePort& port = mode == 2 ? static_cast<tavu::MessagePort&>(queuedPort) : qtPort;
    JogCountingEngine engine;
    tavu::Notifier deckA(1), deckB(2), library(5);
    tavu::ControllerWindow window(engine, deckA, deckB, library, port, nullptr, tavu::hid::kUnitVendorId,
                                  tavu::hid::kUnitProductId);
    auto logic = tavu::ControllerLogic::Create(unit, &window, port);
    logic->Connect(window.Outlet(), nullptr);  // no library: the unit alone
    if (!logic->DeviceOpen()) {
        state.SkipWithError("the virtual unit did not open");
        return;
    }
    auto pump = [&] {
        if (mode == 2) {
            while (queuedPort.Pump() > 0) {}
        } else {
            QCoreApplication::processEvents();
        }
    };
    auto waitForWork = [&] {
        if (mode == 2) {
            if (queuedPort.WaitForMessage(Clock::now() + std::chrono::seconds(1))) pump();
        } else {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    QTimer tick;
    tick.setInterval(25);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { window.Outlet().Post(tavu::controller::kOutletTick, 0, 0); });
    BusyView view;
    QTimer repaint;
    repaint.setInterval(25);
    QObject::connect(&repaint, &QTimer::timeout, &view, [&view] { view.update(); });
    if (mode != 2) tick.start();
    if (mode == 1) {
        view.show();
        repaint.start();
    }
    // The countdown to the main screen, then deck A plays: one jog step per report.
    for (int i = 0; i < 50; ++i) {
        window.Outlet().Post(tavu::controller::kOutletTick, 0, 0);
        pump();
    }
    deckA.Broadcast(1007, 0, 0);
    unit.Press(0, 0x0001);  // a report without a message, taken as the one after connecting
    const auto settle = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < settle) pump();

    const long long paintsBefore = view.paints;
    const auto runStart = Clock::now();
    for (auto _ : state) {
        const int before = engine.steps;
        const auto start = Clock::now();
        unit.Jog(0, 1);
        while (engine.steps == before) waitForWork();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    state.counters["paints-per-s"] = seconds > 0 ? static_cast<double>(view.paints - paintsBefore) / seconds : 0;
    tick.stop();
    repaint.stop();
    logic->Shutdown();
}
BENCHMARK(BM_ReportToDeck)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
