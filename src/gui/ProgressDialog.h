// ProgressDialog: the "Progress" window of a long library job (adding or removing files): a label,
// a bar and a Stop button that asks the Library to cancel the job.
//
// The frame makes it only when a job still runs two seconds after it began, and destroys it when
// the job ends. It listens to the Library itself while it exists: a processed track shows its name
// and steps the bar, every 101 passed-over paths show "Searching For Files..." and step the bar, a
// removed track sets the bar to the frame's count of removed tracks (counted from the job's start,
// so the bar is full when the last key is gone). A stepping bar starts over past its maximum.
//
// Threads: construction, destruction and the widget on the GUI thread; OnNotify on the
// LibraryWorker thread, where it only copies what it needs and posts to its own port. Owner: the
// main frame. The library and the removed counter outlive it.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>

#include "controller/MessagePort.h"
#include "core/Notifier.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavu::gui {

class QtMessagePort;

struct ProgressSetup {
    QString title;
    QString label;
    int maximum = 100;
    int start = 0;
    const std::atomic<int>* removed = nullptr;  // the frame's count of removed tracks
};

class ProgressDialog final : public QDialog, public MessageSink, private Listener {
    Q_OBJECT
public:
    ProgressDialog(Notifier& library, const ProgressSetup& setup, QWidget* parent);
    ~ProgressDialog() override;

    // The add job's totals, shown as the label's last words before the dialog goes.
    void ShowTotals(const QString& text);

    QString Label() const;
    int Value() const;
    int Maximum() const;
    // Delivers what the listener posted (tests; the event loop does it otherwise).
    void DeliverPending();

    void HandleMessage(const PortMessage& message) override;
    void DropMessage(const PortMessage& message) override;

private:
    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    void Step();

    Notifier& library_;
    const std::atomic<int>* removed_;
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* stop_;
    std::unique_ptr<QtMessagePort> port_;
};

}  // namespace tavu::gui
