// FrameSnapshot: `tavu --snapshot DIR` writes what the running program shows, for checks without
// a person at the screen: once the unit shows its main screen (or after a time limit), the main
// frame and the virtual unit's window as PNG pictures taken with QWidget::grab, and one fact per
// line in DIR/state.txt (frame-width, client-height, unit-screen, unit-mode, ...).
//
// Threads: GUI thread. Owner: main(); the application object outlives it.
#pragma once

#include <QObject>
#include <QTimer>

#include <string>

namespace tavu::gui {

class FrameApplication;

class FrameSnapshot final : public QObject {
    Q_OBJECT
public:
    FrameSnapshot(FrameApplication& application, std::string folder);
    void Start();

private:
    void Poll();
    void Write(bool timedOut);

    FrameApplication& application_;
    const std::string folder_;
    QTimer timer_;
    int polls_ = 0;
    bool written_ = false;
};

}  // namespace tavu::gui
