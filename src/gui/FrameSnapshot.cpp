/*
 * Polls every 100 ms, after Start, until the controller logic reports its main screen and the
 * virtual unit, if there is one, shows the main-screen mode, or until 150 polls (15 s) have
 * passed. Then it writes one snapshot: PNG grabs of the frame and the unit window, and key-value
 * lines in state.txt. The written_ flag keeps any later tick from writing again.
 */
#include "gui/FrameSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTextStream>

#include "controller/ControllerLogic.h"
#include "controller/VirtualUnit.h"
#include "gui/FrameApplication.h"
#include "gui/MainFrame.h"
#include "gui/VirtualUnitWindow.h"

namespace tavu::gui {
namespace {

constexpr int kPollMs = 100;
constexpr int kMaxPolls = 150;  // 15 s
constexpr int kMainScreenMode = 5;

}  // namespace

FrameSnapshot::FrameSnapshot(FrameApplication& application, std::string folder)
    : application_(application), folder_(std::move(folder)) {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &FrameSnapshot::Poll);
}

void FrameSnapshot::Start() { timer_.start(); }

void FrameSnapshot::Poll() {
    if (written_) return;
    ++polls_;
    const ControllerLogic* logic = application_.Logic();
    const controller::VirtualUnit* unit = application_.Unit();
    // With no virtual unit, only the logic's screen counts; with no logic at all, mainShown stays
    // false and the snapshot waits for the time limit.
    const bool mainShown = logic && logic->CurrentScreen() == ControllerLogic::Screen::kMain &&
                           (!unit || unit->Screen().Mode() == kMainScreenMode);
    // timedOut is true only when the main screen was never seen, so at poll 150 without it the
    // file says "timed-out: 1".
    if (mainShown || polls_ >= kMaxPolls) Write(!mainShown);
}

void FrameSnapshot::Write(bool timedOut) {
    // The flag is set and the timer stopped first, so a failed open below still ends the polling
    // and is never retried.
    written_ = true;
    timer_.stop();
    const QDir folder(QString::fromStdString(folder_));
    QDir().mkpath(folder.path());
    QFile file(folder.filePath(QStringLiteral("state.txt")));
    // When state.txt cannot be opened, nothing is written, not even the pictures.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream out(&file);
    if (MainFrame* frame = application_.Frame()) {
        // Let the unit window catch up with the last display reports before it is grabbed.
        if (VirtualUnitWindow* window = application_.UnitWindow()) window->Refresh();
        frame->grab().save(folder.filePath(QStringLiteral("frame.png")));
        out << "frame-width: " << frame->width() << '\n';
        out << "client-width: " << frame->centralWidget()->width() << '\n';
        out << "client-height: " << frame->ClientHeight() << '\n';
        out << "frame-enabled: " << (frame->FrameEnabled() ? 1 : 0) << '\n';
    }
    // The unit window is grabbed even when there is no frame; the lines for any absent object are
    // simply left out of state.txt.
    if (VirtualUnitWindow* window = application_.UnitWindow())
        window->grab().save(folder.filePath(QStringLiteral("unit.png")));
    if (const ControllerLogic* logic = application_.Logic())
        out << "unit-screen: " << (logic->CurrentScreen() == ControllerLogic::Screen::kMain ? "main" : "other") << '\n';
    if (const controller::VirtualUnit* unit = application_.Unit()) out << "unit-mode: " << unit->Screen().Mode() << '\n';
    out << "timed-out: " << (timedOut ? 1 : 0) << '\n';
    out << "pid: " << QCoreApplication::applicationPid() << '\n';
    out << "library: " << QString::fromStdString(application_.LibraryPath()) << '\n';
}

}  // namespace tavu::gui
