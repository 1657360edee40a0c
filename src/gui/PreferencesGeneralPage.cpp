/*
 * Builds the General page's single check box and keeps it in step with the Library's automatic
 * scanning flag: showEvent reads the flag and a click writes it.
 */
#include "gui/PreferencesGeneralPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/Engine.h"
#include "library/Library.h"

namespace tavu::gui {

PreferencesGeneralPage::PreferencesGeneralPage(Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    auto* options = new QGroupBox(tr("Options"), this);
    auto* inner = new QVBoxLayout(options);
    autoScan_ = new QCheckBox(tr("Enable automatic scanning"), options);
    auto* explanation = new QLabel(tr("If this option is enabled, scanning of tracks will automatically start when the "
                                      "program starts, the library is modified or an audio cd is inserted or removed."),
                                   options);
    explanation->setWordWrap(true);
    inner->addWidget(autoScan_);
    inner->addWidget(explanation);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addStretch(1);
    // clicked fires only on user clicks, not on setChecked in showEvent, so showing the page never
    // writes the flag back; the Library is looked up again and skipped when absent.
    connect(autoScan_, &QCheckBox::clicked, this, [this](bool on) {
        if (Library* library = engine_.GetLibrary()) library->SetAutoScan(on);
    });
}

void PreferencesGeneralPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Library* library = engine_.GetLibrary();
    // With no Library the box is disabled and shown unchecked.
    autoScan_->setEnabled(library != nullptr);
    autoScan_->setChecked(library != nullptr && library->GetAutoScan());
}

}  // namespace tavu::gui
