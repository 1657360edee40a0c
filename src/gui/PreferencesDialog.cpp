/*
 * The Preferences dialog puts the three pages into tabs, leaves OK as the only working button and
 * is the sink of its MessagePort: the Engine's reports come from the listener through the port and
 * are routed by event number to the Audio or Outputs page.
 */
#include "gui/PreferencesDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/Engine.h"
#include "gui/PreferencesAudioPage.h"
#include "gui/PreferencesEngineNotices.h"
#include "gui/PreferencesGeneralPage.h"
#include "gui/PreferencesOutputsPage.h"

namespace tavu::gui {

PreferencesDialog::PreferencesDialog(Engine& engine, MessagePort& port, QWidget* parent)
    : QDialog(parent), engine_(engine), port_(port), notices_(std::make_unique<PreferencesEngineNotices>(port)) {
    setWindowTitle(tr("Preferences"));
    setModal(false);
    tabs_ = new QTabWidget(this);
    general_ = new PreferencesGeneralPage(engine, tabs_);
    audio_ = new PreferencesAudioPage(engine, tabs_);
    outputs_ = new PreferencesOutputsPage(engine, tabs_);
    tabs_->addTab(general_, tr("General"));
    tabs_->addTab(audio_, tr("Audio"));
    tabs_->addTab(outputs_, tr("Outputs"));

    buttons_ = new QDialogButtonBox(this);
    QPushButton* ok = buttons_->addButton(QDialogButtonBox::Ok);
    // These stay disabled; only OK gets a handler, and it closes the dialog.
    for (auto which : {QDialogButtonBox::Cancel, QDialogButtonBox::Apply, QDialogButtonBox::Help})
        buttons_->addButton(which)->setEnabled(false);
    connect(ok, &QPushButton::clicked, this, &PreferencesDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);

    // The port has its sink before the listener can post to it; the destructor removes the
    // listener first, then detaches.
    port_.Attach(this);
    engine_.AddListener(notices_.get());
}

PreferencesDialog::~PreferencesDialog() {
    engine_.RemoveListener(notices_.get());
    port_.Detach();
}

void PreferencesDialog::HandleMessage(const PortMessage& message) {
    // TakeNoticeText gives a new empty string for events without text; the unique_ptr frees the
    // copied text when this call ends.
    const std::unique_ptr<std::string> text = TakeNoticeText(message);
    if (message.number < Engine::kEventExternalMixer)
        audio_->HandleNotice(message.number, message.wParam, *text);
    else
        outputs_->HandleNotice(message.number, message.wParam, message.lParam, *text);
}

void PreferencesDialog::DropMessage(const PortMessage& message) { DropNoticeText(message); }

}  // namespace tavu::gui
