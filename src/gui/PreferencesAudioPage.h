// PreferencesAudioPage: the "Audio" page of the preferences: the sound card driver, its sample
// rate and buffer size. It keeps no settings of its own: when shown it asks the Engine for its
// device report (request 999) and fills its controls from the events that come back; every change
// the user makes goes to the Engine 500 ms after the last change of that control (a one-shot timer
// per control, restarted by each change), so a slider drag or a quick scroll through a list sends
// one request.
//
// Buffer sizes: the slider's line size is the driver's granularity and its position is kept on a
// multiple of it. A driver of one fixed size (or one that reported zeros after an error) gives a
// granularity of 0: the slider then offers that one size (its range is the reported frame size
// alone) and its line size and tick interval stay at least 1.
//
// Threads: GUI thread; events arrive through the dialog's MessagePort (HandleNotice).
#pragma once

#include <QWidget>

#include "controller/MessagePort.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace tavu {
class Engine;
}

namespace tavu::gui {

class PreferencesAudioPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChangeDelayMs = 500;

    explicit PreferencesAudioPage(Engine& engine, QWidget* parent = nullptr);

    // One Engine event (999 to 1009); text is the copied name of event 1000.
    void HandleNotice(unsigned event, Word value, const std::string& text);

    QComboBox* DriverBox() const { return driver_; }
    QComboBox* RateBox() const { return rate_; }
    QPushButton* ControlPanelButton() const { return controlPanel_; }
    QSlider* BufferSlider() const { return slider_; }
    QLabel* BufferText() const { return samples_; }
    QTimer* DriverTimer() const { return driverTimer_; }
    QTimer* BufferTimer() const { return bufferTimer_; }
    QTimer* RateTimer() const { return rateTimer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnSliderValue(int value);
    void OnSliderSettled();
    int RoundedToLine(int value) const;
    void ShowSamples(int value);

    Engine& engine_;
    QComboBox* driver_ = nullptr;
    QComboBox* rate_ = nullptr;
    QPushButton* controlPanel_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* samples_ = nullptr;
    QTimer* driverTimer_ = nullptr;
    QTimer* bufferTimer_ = nullptr;
    QTimer* rateTimer_ = nullptr;
    bool oneSize_ = false;  // the driver reported granularity 0: the slider offers one size
};

}  // namespace tavu::gui
