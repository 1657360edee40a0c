// PreferencesOutputsPage: the "Outputs" page of the preferences: the external-mixer switch and the
// routes of the Main and Monitor outputs (Output 1 and Output 2). When shown it asks the Engine for
// its output report (request 1004) and fills the boxes from the events; each box carries the
// route word of its entries as item data. A box whose route matches no entry shows no selection
// rather than its first entry, which would claim "No Connection" for a route that is connected.
// A user's choice goes to the Engine 500 ms after the last change of that box.
//
// Threads: GUI thread; events arrive through the dialog's MessagePort (HandleNotice).
#pragma once

#include <QWidget>

#include "controller/MessagePort.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;

namespace tavu {
class Engine;
}

namespace tavu::gui {

class PreferencesOutputsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChangeDelayMs = 500;

    explicit PreferencesOutputsPage(Engine& engine, QWidget* parent = nullptr);

    // One Engine event (1010 to 1014); text is the copied name of event 1012.
    void HandleNotice(unsigned event, Word value, Word extra, const std::string& text);
    // Asks the Engine for the output report again (after the device changed).
    void RequeryOutputs();

    QCheckBox* ExternalMixerBox() const { return externalMixer_; }
    QComboBox* MainBox() const { return main_; }
    QComboBox* MonitorBox() const { return monitor_; }
    QLabel* MainLabel() const { return mainLabel_; }
    QLabel* MonitorLabel() const { return monitorLabel_; }
    QTimer* MainTimer() const { return mainTimer_; }
    QTimer* MonitorTimer() const { return monitorTimer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetLabels(bool externalMixer);
    static void SelectRoute(QComboBox& box, Word route);

    Engine& engine_;
    QCheckBox* externalMixer_ = nullptr;
    QLabel* mainLabel_ = nullptr;
    QLabel* monitorLabel_ = nullptr;
    QComboBox* main_ = nullptr;
    QComboBox* monitor_ = nullptr;
    QTimer* mainTimer_ = nullptr;
    QTimer* monitorTimer_ = nullptr;
};

}  // namespace tavu::gui
