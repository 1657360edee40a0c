// PreferencesDialog: the modeless "Preferences" sheet with the pages General, Audio and Outputs.
// The pages hold no settings: they show what the Engine and its Library report and send every
// change straight back to them. OK closes the sheet; Cancel, Apply and Help are shown disabled, as
// every change has already taken effect.
//
// The dialog is the sink of its MessagePort: its Engine listener (attached in the constructor,
// removed in the destructor) posts the Engine's report events to the port, and the dialog hands
// them to the Audio page (999 to 1009) and the Outputs page (1010 to 1014) on the GUI thread.
//
// Threads: GUI thread; the listener on any thread. Ownership: made by the main frame on the first
// Preferences command and kept (shown again on later ones); the Engine and the port outlive it.
#pragma once

#include <QDialog>
#include <memory>

#include "controller/MessagePort.h"

class QDialogButtonBox;
class QTabWidget;

namespace tavu {
class Engine;
}

namespace tavu::gui {

class PreferencesAudioPage;
class PreferencesEngineNotices;
class PreferencesGeneralPage;
class PreferencesOutputsPage;

class PreferencesDialog : public QDialog, public MessageSink {
    Q_OBJECT
public:
    PreferencesDialog(Engine& engine, MessagePort& port, QWidget* parent = nullptr);
    ~PreferencesDialog() override;

    QTabWidget* Tabs() const { return tabs_; }
    QDialogButtonBox* Buttons() const { return buttons_; }
    PreferencesGeneralPage* GeneralPage() const { return general_; }
    PreferencesAudioPage* AudioPage() const { return audio_; }
    PreferencesOutputsPage* OutputsPage() const { return outputs_; }

    void HandleMessage(const PortMessage& message) override;
    void DropMessage(const PortMessage& message) override;

private:
    Engine& engine_;
    MessagePort& port_;
    std::unique_ptr<PreferencesEngineNotices> notices_;
    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    PreferencesGeneralPage* general_ = nullptr;
    PreferencesAudioPage* audio_ = nullptr;
    PreferencesOutputsPage* outputs_ = nullptr;
};

}  // namespace tavu::gui
