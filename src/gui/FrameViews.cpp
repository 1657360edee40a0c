/*
 * Builds the client area's views, either coloured QLabel placeholders or the program's two
 * PlayerViews and MixerView, all at the fixed strip rectangles. Both ways add a placeholder record
 * case below the strip. The returned FrameViews hands the frame the widgets, the refresh callbacks
 * (none for placeholders) and the status setter. FrameClient keeps the record case as wide as the
 * client and as tall as the space below the strip, on each resize after SetRecordCase.
 */
#include "gui/FrameViews.h"

#include <QLabel>
#include <QResizeEvent>

#include "engine/Engine.h"
#include "gui/MixerView.h"
#include "gui/PlayerView.h"

namespace tavu::gui {
namespace {

// The object name equals the shown text, so each panel can be found by name.
QLabel* Placeholder(QWidget* client, const QString& name, const QRect& rect, const QString& colour) {
    auto* panel = new QLabel(name, client);
    panel->setObjectName(name);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("QLabel { background: %1; color: #d8d8d8; border: 1px solid #101010; }")
                             .arg(colour));
    panel->setGeometry(rect);
    return panel;
}

void AddRecordCasePlaceholder(QWidget* client, FrameViews& views) {
    // The size comes from the client's size at build time; later size changes are applied by
    // FrameClient::resizeEvent.
    auto* recordCase = Placeholder(client, QStringLiteral("Record Case"),
                                   QRect(0, kViewStripHeight, client->width(), client->height() - kViewStripHeight),
                                   QStringLiteral("#202020"));
    views.recordCase = recordCase;
    // Each call replaces the whole text, so only the latest status shows under the "Record Case"
    // heading; the captured label is a child of client and dies with it.
    views.setCaseStatus = [recordCase](const QString& status) {
        recordCase->setText(QStringLiteral("Record Case\n") + status);
    };
}

}  // namespace

FrameViews BuildFrameViews(QWidget* client) {
    FrameViews views;
    views.playerA = Placeholder(client, QStringLiteral("Player A"), kPlayerARect, QStringLiteral("#2a3440"));
    views.mixer = Placeholder(client, QStringLiteral("Mixer"), kMixerRect, QStringLiteral("#34302a"));
    views.playerB = Placeholder(client, QStringLiteral("Player B"), kPlayerBRect, QStringLiteral("#2a3440"));
    AddRecordCasePlaceholder(client, views);
    return views;
}

FrameViews BuildProgramViews(QWidget* client, Skin& skin, Engine& engine) {
    FrameViews views;
    // Deck index 0 feeds Player A and index 1 Player B.
    auto* playerA = new PlayerView(skin, engine, 0, client);
    auto* mixer = new MixerView(skin, engine, client);
    auto* playerB = new PlayerView(skin, engine, 1, client);
    playerA->setGeometry(kPlayerARect);
    mixer->setGeometry(kMixerRect);
    playerB->setGeometry(kPlayerBRect);
    views.playerA = playerA;
    views.mixer = mixer;
    views.playerB = playerB;
    // One refresh callback per view, in the order A, mixer, B.
    views.refresh = {[playerA] { playerA->Refresh(); }, [mixer] { mixer->Refresh(); },
                     [playerB] { playerB->Refresh(); }};
    AddRecordCasePlaceholder(client, views);
    return views;
}

FrameClient::FrameClient(QWidget* parent) : QWidget(parent) {}

void FrameClient::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (recordCase_)
        recordCase_->setGeometry(0, kViewStripHeight, width(), std::max(0, height() - kViewStripHeight));
}

}  // namespace tavu::gui
