/*
 * The Audio preferences page builds the driver, rate and buffer controls, fills them only from the
 * Engine's report events in HandleNotice and turns user changes into Engine posts. Each control
 * the user changes feeds its own one-shot timer; each change restarts it, and only the timeout
 * posts, reading the control's value at that moment. Every path that sets controls from a report,
 * or clears them on show, blocks their signals so that no timer starts. The buffer slider is held
 * to multiples of its single step both while it moves and when it is released.
 */
#include "gui/PreferencesAudioPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "engine/Engine.h"

namespace tavu::gui {

namespace {

// Calling start while the timer runs restarts the wait, so only the last change in a burst fires.
QTimer* OneShot(QObject* parent) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(PreferencesAudioPage::kChangeDelayMs);
    return timer;
}

// Engine words can be negative or exceed int: negatives become 0 and large values int's maximum
// before they set slider limits.
int ClampToInt(Word value) {
    return static_cast<int>(std::clamp<Word>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

PreferencesAudioPage::PreferencesAudioPage(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    auto* card = new QGroupBox(tr("Soundcard"), this);
    auto* grid = new QGridLayout(card);
    driver_ = new QComboBox(card);
    rate_ = new QComboBox(card);
    controlPanel_ = new QPushButton(tr("Control Panel"), card);
    controlPanel_->setVisible(false);
    controlPanel_->setEnabled(false);
    slider_ = new QSlider(Qt::Horizontal, card);
    slider_->setTickPosition(QSlider::TicksBelow);
    samples_ = new QLabel(card);
    // Reserves room for a five-digit count so the grid keeps its layout as the text changes.
    samples_->setMinimumWidth(samples_->fontMetrics().horizontalAdvance(tr("%1 Samples").arg(99999)));
    grid->addWidget(new QLabel(tr("Driver:"), card), 0, 0);
    grid->addWidget(driver_, 0, 1);
    grid->addWidget(controlPanel_, 0, 2);
    grid->addWidget(new QLabel(tr("Sample Rate:"), card), 1, 0);
    grid->addWidget(rate_, 1, 1);
    grid->addWidget(new QLabel(tr("Buffer Size:"), card), 2, 0);
    grid->addWidget(slider_, 2, 1);
    grid->addWidget(samples_, 2, 2);
    auto* best = new QLabel(tr("The TAVU ZUB typically performs best with the buffer size set to 448 samples."), card);
    best->setWordWrap(true);
    grid->addWidget(best, 3, 0, 1, 3);
    auto* advice = new QLabel(
        tr("Smaller buffer sizes yield faster control response and lower audio latency; however, smaller buffers "
           "require more cpu power than larger ones. If your audio is popping or crackling, increase the buffer size."),
        card);
    advice->setWordWrap(true);
    grid->addWidget(advice, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(card);
    layout->addStretch(1);

    driverTimer_ = OneShot(this);
    bufferTimer_ = OneShot(this);
    rateTimer_ = OneShot(this);
    connect(driver_, &QComboBox::currentIndexChanged, driverTimer_, qOverload<>(&QTimer::start));
    connect(rate_, &QComboBox::currentIndexChanged, rateTimer_, qOverload<>(&QTimer::start));
    connect(driverTimer_, &QTimer::timeout, this, [this] {
        // An empty box has index -1, and nothing is sent then.
        if (driver_->currentIndex() >= 0) engine_.Post(Engine::kSelectDevice, driver_->currentIndex(), 0);
    });
    connect(bufferTimer_, &QTimer::timeout, this, [this] { engine_.Post(Engine::kSetFrameSize, slider_->value(), 0); });
    connect(rateTimer_, &QTimer::timeout, this, [this] {
        bool ok = false;
        // Rate texts come from QString::number of reported rates; text that does not parse sends
        // nothing.
        const long rate = rate_->currentText().toLong(&ok);
        if (ok) engine_.Post(Engine::kSetSampleRate, rate, 0);
    });
    connect(controlPanel_, &QPushButton::clicked, this, [this] { engine_.Post(Engine::kShowControlPanel, 0, 0); });
    connect(slider_, &QSlider::valueChanged, this, &PreferencesAudioPage::OnSliderValue);
    connect(slider_, &QSlider::sliderReleased, this, &PreferencesAudioPage::OnSliderSettled);
    ShowSamples(0);
}

void PreferencesAudioPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    {
        // clear() moves the current index to -1 and would emit currentIndexChanged, starting the
        // driver and rate timers with no user change.
        const QSignalBlocker quietDriver(driver_);
        const QSignalBlocker quietRate(rate_);
        driver_->clear();
        rate_->clear();
    }
    // The Engine answers with events from 999 up, which arrive later through HandleNotice and
    // refill the boxes.
    engine_.Post(Engine::kReportDevices, 0, 0);
}

int PreferencesAudioPage::RoundedToLine(int value) const {
    // Example: step 32 and value 450 give 448; the result is kept no lower than the slider's
    // minimum.
    const int line = std::max(1, slider_->singleStep());
    return std::max(slider_->minimum(), value / line * line);
}

void PreferencesAudioPage::ShowSamples(int value) { samples_->setText(tr("%1 Samples").arg(value)); }

void PreferencesAudioPage::OnSliderValue(int value) {
    const int rounded = RoundedToLine(value);
    if (rounded != value) {
        // Blocked so that setting the rounded value does not run this handler again.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(rounded);
    }
    ShowSamples(rounded);
    // While the thumb is held the position only shows; the request waits for the release. Keys and
    // clicks on the track end their move at once.
    if (!slider_->isSliderDown()) OnSliderSettled();
}

void PreferencesAudioPage::OnSliderSettled() {
    const int rounded = RoundedToLine(slider_->value());
    if (rounded != slider_->value()) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(rounded);
    }
    ShowSamples(rounded);
    // Each settled move restarts the timer, so the slider's value 500 ms after the last move is
    // what gets posted.
    bufferTimer_->start();
}

void PreferencesAudioPage::HandleNotice(unsigned event, Word value, const std::string& text) {
    // Everything set here is the Engine's report, not a user change: no timer may start.
    const QSignalBlocker quietDriver(driver_);
    const QSignalBlocker quietRate(rate_);
    const QSignalBlocker quietSlider(slider_);
    switch (event) {
        case Engine::kEventDeviceReportStart:
            driver_->clear();
            break;
        case Engine::kEventDevice:
            driver_->addItem(QString::fromStdString(text));
            break;
        case Engine::kEventCurrentDevice:
            // An index outside the listed drivers selects nothing rather than a wrong entry.
            driver_->setCurrentIndex(value >= 0 && value < driver_->count() ? static_cast<int>(value) : -1);
            break;
        case Engine::kEventIsAsio:
            controlPanel_->setVisible(value != 0);
            controlPanel_->setEnabled(value != 0);
            break;
        case Engine::kEventMinFrames:
            slider_->setMinimum(ClampToInt(value));
            break;
        case Engine::kEventMaxFrames:
            slider_->setMaximum(ClampToInt(value));
            break;
        case Engine::kEventFrameGranularity: {
            const int step = ClampToInt(value);
            // A granularity of 0 marks a one-size driver; single step, page step and tick interval
            // stay at least 1.
            oneSize_ = step == 0;
            slider_->setSingleStep(std::max(1, step));
            slider_->setPageStep(std::max(1, 4 * step));
            slider_->setTickInterval(std::max(1, 4 * step));
            break;
        }
        case Engine::kEventFrameSize: {
            const int frames = ClampToInt(value);
            // oneSize_ reflects the most recent granularity event; with it the range collapses to
            // this one size. QSlider clamps the value to its range, so the label reads the value
            // back; valueChanged is blocked, so the reported size is not rounded to the line.
            if (oneSize_) slider_->setRange(frames, frames);
            slider_->setValue(frames);
            ShowSamples(slider_->value());
            break;
        }
        case Engine::kEventRateListStart:
            rate_->clear();
            break;
        case Engine::kEventSupportedRate:
            rate_->addItem(QString::number(static_cast<long long>(value)));
            break;
        case Engine::kEventSampleRate:
            // findText gives -1 for a rate not in the list, which leaves no selection.
            rate_->setCurrentIndex(rate_->findText(QString::number(static_cast<long long>(value))));
            break;
        default:
            break;
    }
}

}  // namespace tavu::gui
