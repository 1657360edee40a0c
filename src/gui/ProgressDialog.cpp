/*
 * Shows a long library job's progress and carries Library notices from the notifying thread to the
 * widgets. OnNotify turns each notice into one of three private port messages, copying a track's
 * name into a heap string whose ownership travels in wParam. HandleMessage then updates the label
 * and bar on the GUI thread, and DropMessage frees the string of any message the port discards
 * instead of delivering. The port is attached before the listener is added and detached only after
 * it is removed.
 */
#include "gui/ProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "gui/QtMessagePort.h"
#include "library/LibraryRequests.h"
#include "library/TrackRecord.h"

namespace tavu::gui {
namespace {

// Port message numbers private to this dialog. Only kTrackProcessed carries a payload, which
// HandleMessage or DropMessage must delete.
constexpr unsigned kTrackProcessed = 1025;  // wParam: owned std::string, the track's name
constexpr unsigned kPathsPassedOver = 1026;
constexpr unsigned kTrackRemoved = 1027;

}  // namespace

ProgressDialog::ProgressDialog(Notifier& library, const ProgressSetup& setup, QWidget* parent)
    : QDialog(parent), library_(library), removed_(setup.removed), port_(std::make_unique<QtMessagePort>()) {
    setWindowTitle(setup.title.isEmpty() ? QStringLiteral("Progress") : setup.title);
    label_ = new QLabel(setup.label, this);
    label_->setMinimumWidth(300);
    bar_ = new QProgressBar(this);
    // A zero or negative maximum becomes 1, so the range is never empty. For example, maximum 0
    // gives the range 0..1, and the first Step fills the bar.
    bar_->setRange(0, setup.maximum > 0 ? setup.maximum : 1);
    bar_->setValue(setup.start);
    bar_->setTextVisible(false);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    auto* column = new QVBoxLayout;
    column->addWidget(label_);
    column->addWidget(bar_);
    auto* row = new QHBoxLayout(this);
    row->addLayout(column, 1);
    row->addWidget(stop_, 0, Qt::AlignBottom);
    // The dialog stays until the frame closes it on the job's end notice.
    connect(stop_, &QPushButton::clicked, this, [this] { library_.Post(kRequestCancelJob, 0, 0); });
    port_->Attach(this);
    library_.AddListener(this);
}

ProgressDialog::~ProgressDialog() {
    library_.RemoveListener(this);
    port_->Detach();
}

void ProgressDialog::ShowTotals(const QString& text) { label_->setText(text); }

QString ProgressDialog::Label() const { return label_->text(); }
int ProgressDialog::Value() const { return bar_->value(); }
int ProgressDialog::Maximum() const { return bar_->maximum(); }
void ProgressDialog::DeliverPending() { port_->DeliverPending(); }

void ProgressDialog::OnNotify(int, Word code, Word value, Word) {
    switch (code) {
    case kNoticeTrackProcessed: {
        // The record is the job's; its name is copied now, while the call lasts.
        const auto* track = WordToPointer<library::TrackRecord>(value);
        auto* name = new std::string(track ? track->GetName() : std::string());
        // When Post returns false the message was never queued, so no handler will ever free the
        // string and it is deleted here.
        if (!port_->Post(kTrackProcessed, PointerToWord(name), 0)) delete name;
        break;
    }
    case kNoticePathsPassedOver: port_->Post(kPathsPassedOver, 0, 0); break;
    case kNoticeTrackRemoved: port_->Post(kTrackRemoved, 0, 0); break;
    default: break;
    }
}

void ProgressDialog::HandleMessage(const PortMessage& message) {
    switch (message.number) {
    case kTrackProcessed: {
        // Taking ownership here frees the copied name when this case ends.
        std::unique_ptr<std::string> name(WordToPointer<std::string>(message.wParam));
        label_->setText(QStringLiteral("Processing: ") + QString::fromStdString(*name));
        Step();
        break;
    }
    case kPathsPassedOver:
        label_->setText(QStringLiteral("Searching For Files..."));
        Step();
        break;
    case kTrackRemoved:
        // The frame's count is clamped to the bar's maximum, because QProgressBar ignores values
        // outside its range.
        if (removed_) bar_->setValue(std::min(removed_->load(std::memory_order_acquire), bar_->maximum()));
        break;
    default: break;
    }
}

void ProgressDialog::DropMessage(const PortMessage& message) {
    // Only this message owns memory; the other two carry nothing.
    if (message.number == kTrackProcessed) delete WordToPointer<std::string>(message.wParam);
}

void ProgressDialog::Step() {
    // Past the maximum the bar starts over. With maximum 100 and value 100, the next step gives 0,
    // so an open-ended count keeps moving.
    const int next = bar_->value() + 1;
    bar_->setValue(next > bar_->maximum() ? 0 : next);
}

}  // namespace tavu::gui
