// FrameQtDialogs: the program's FrameDialogs, with Qt's message boxes and file dialogs.
//
// Messages are shown without a local event loop (the frame's message handlers must not be
// re-entered while one is up); the exit question is modal, since the close waits for its answer.
// The Add File dialog lists the filters of FrameFileFilters, MP3 first.
//
// Threads: GUI thread. Owner: the program's start-up object.
#pragma once

#include "gui/FrameServices.h"

namespace tavu::gui {

class FrameQtDialogs final : public FrameDialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, bool error) override;
    void ShowFatal(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    QStringList ChooseFiles(QWidget* parent) override;
    QString ChooseFolder(QWidget* parent) override;
    void ShowAbout(QWidget* parent) override;
    bool OpenUrl(const QUrl& url) override;
};

}  // namespace tavu::gui
