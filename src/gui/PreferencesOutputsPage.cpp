/*
 * The Outputs page holds an external mixer switch and two route lists (main and monitor,
 * relabelled left and right player when the switch is on). Showing the page asks the Engine for
 * its outputs; the report events rebuild both lists and select the current routes. A choice in a
 * list posts the chosen entry's route value after a delay per list, while the switch posts at
 * once.
 */
#include "gui/PreferencesOutputsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include "engine/Engine.h"

namespace tavu::gui {

PreferencesOutputsPage::PreferencesOutputsPage(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    externalMixer_ = new QCheckBox(tr("Use External Mixer"), this);
    mainLabel_ = new QLabel(this);
    monitorLabel_ = new QLabel(this);
    main_ = new QComboBox(this);
    monitor_ = new QComboBox(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(externalMixer_, 0, 0, 1, 2);
    grid->addWidget(mainLabel_, 1, 0);
    grid->addWidget(monitorLabel_, 1, 1);
    grid->addWidget(main_, 2, 0);
    grid->addWidget(monitor_, 2, 1);
    grid->setRowStretch(3, 1);
    // The labels use the internal mixer form until the Engine reports the switch.
    SetLabels(false);

    const auto oneShot = [this] {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kChangeDelayMs);
        return timer;
    };
    mainTimer_ = oneShot();
    monitorTimer_ = oneShot();
    connect(main_, &QComboBox::currentIndexChanged, mainTimer_, qOverload<>(&QTimer::start));
    connect(monitor_, &QComboBox::currentIndexChanged, monitorTimer_, qOverload<>(&QTimer::start));
    connect(mainTimer_, &QTimer::timeout, this, [this] {
        // Posts the entry's stored route value, not its index; index -1 (empty box or unmatched
        // route) sends nothing.
        if (main_->currentIndex() >= 0) engine_.Post(Engine::kSetOutput1, main_->currentData().toLongLong(), 0);
    });
    connect(monitorTimer_, &QTimer::timeout, this, [this] {
        if (monitor_->currentIndex() >= 0) engine_.Post(Engine::kSetOutput2, monitor_->currentData().toLongLong(), 0);
    });
    connect(externalMixer_, &QCheckBox::clicked, this,
            [this](bool on) { engine_.Post(Engine::kSetExternalMixer, on ? 1 : 0, 0); });
}

void PreferencesOutputsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RequeryOutputs();
}

void PreferencesOutputsPage::RequeryOutputs() { engine_.Post(Engine::kReportOutputs, 0, 0); }

void PreferencesOutputsPage::SetLabels(bool externalMixer) {
    mainLabel_->setText(externalMixer ? tr("Left player:") : tr("Main:"));
    monitorLabel_->setText(externalMixer ? tr("Right player:") : tr("Monitor:"));
}

void PreferencesOutputsPage::SelectRoute(QComboBox& box, Word route) {
    // findData gives -1 for a route that is not listed, so the box then shows no selection.
    box.setCurrentIndex(box.findData(QVariant::fromValue<qlonglong>(route)));
}

void PreferencesOutputsPage::HandleNotice(unsigned event, Word value, Word extra, const std::string& text) {
    // The check box is not blocked: setChecked emits toggled, not clicked, so it posts nothing.
    const QSignalBlocker quietMain(main_);
    const QSignalBlocker quietMonitor(monitor_);
    switch (event) {
        case Engine::kEventExternalMixer:
            externalMixer_->setChecked(value != 0);
            SetLabels(value != 0);
            break;
        case Engine::kEventOutputListStart:
            main_->clear();
            monitor_->clear();
            break;
        case Engine::kEventOutputChoice:
            for (QComboBox* box : {main_, monitor_}) {
                // Each choice goes into both lists with the same text and with its route, carried
                // in extra, as the item data.
                box->addItem(QString::fromStdString(text), QVariant::fromValue<qlonglong>(extra));
                // Adding to an empty box selects the entry; the route events choose the selection.
                box->setCurrentIndex(-1);
            }
            break;
        case Engine::kEventOutput1:
            SelectRoute(*main_, value);
            break;
        case Engine::kEventOutput2:
            SelectRoute(*monitor_, value);
            break;
        default:
            break;
    }
}

}  // namespace tavu::gui
