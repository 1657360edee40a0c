// FrameSignals: turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so a terminal's
// Ctrl-C or a session's shutdown closes TAVU through the same path as its Exit command (without
// the question), and the settings are saved and the threads stopped before the process ends.
//
// The handler only writes one byte to a pipe (all it may safely do); a socket notifier on the GUI
// thread reads it. One instance per process: it installs the process's handlers and puts the
// defaults back when it goes, so a second signal during a stuck exit still ends the process.
//
// Threads: GUI thread; the handler on whichever thread the signal hits.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavu::gui {

class FrameSignals final : public QObject {
    Q_OBJECT
public:
    explicit FrameSignals(QObject* parent = nullptr);
    ~FrameSignals() override;

    // False when the pipe or the handlers could not be set up (the signals then end the process).
    bool Installed() const { return installed_; }

signals:
    void TerminationRequested(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace tavu::gui
