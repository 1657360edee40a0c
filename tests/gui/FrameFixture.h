// A main frame over recording stand-ins: notifiers with the Engine's, the decks' and the
// Library's sender ids that record what is posted to them, an in-memory profile, a port pumped by
// hand and dialogs that answer as the test says. Timers are driven by hand (JobTimerFired, Tick).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "controller/MessagePort.h"
#include "core/Notifier.h"
#include "gui/MainFrame.h"
#include "library/LibraryRequests.h"
#include "platform/MemoryProfile.h"

namespace tavu::gui::test {

using Posted = std::array<Word, 3>;

class RecordingNotifier final : public Notifier {
public:
    explicit RecordingNotifier(int senderId) : Notifier(senderId) {}
    void Post(Word kind, Word code, Word value) override {
        posts.push_back({kind, code, value});
        // An add request hands over its path list; the Library would give it back.
        if (SenderId() == 5 && kind == kRequestAddPaths) {
            auto* list = WordToPointer<PathList>(code);
            addedPaths.push_back(list->paths);
            list->Release();
        }
    }
    bool Received(Word kind, Word code, Word value) const {
        for (const Posted& post : posts)
            if (post == Posted{kind, code, value}) return true;
        return false;
    }
    std::vector<Posted> posts;
    std::vector<std::vector<std::string>> addedPaths;
};

class AnsweringDialogs final : public FrameDialogs {
public:
    void ShowMessage(QWidget*, const QString& text, bool) override { messages.push_back(text); }
    void ShowFatal(QWidget*, const QString& text) override { fatal.push_back(text); }
    bool AskYesNo(QWidget*, const QString& text) override {
        questions.push_back(text);
        return answerYes;
    }
    QStringList ChooseFiles(QWidget*) override { return files; }
    QString ChooseFolder(QWidget*) override { return folder; }
    void ShowAbout(QWidget*) override { ++abouts; }
    bool OpenUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }

    bool answerYes = false;
    QStringList files;
    QString folder;
    QStringList messages, fatal, questions;
    std::vector<QUrl> opened;
    int abouts = 0;
};

class FrameFixture : public ::testing::Test {
protected:
    FrameFixture() {
        EnsureGuiApp();
        FrameComponents components;
        components.engine = &engine;
        components.deckA = &deckA;
        components.deckB = &deckB;
        components.library = &library;
        components.anyDeckPlaying = [this] { return playing; };
        frame = std::make_unique<MainFrame>(components, profile, port, dialogs);
    }

    void Pump() {
        while (port.Pump() > 0) {}
    }

    RecordingNotifier engine{0}, deckA{1}, deckB{2}, library{5};
    bool playing = false;
    MemoryProfile profile;
    QueuedMessagePort port;
    AnsweringDialogs dialogs;
    std::unique_ptr<MainFrame> frame;
};

}  // namespace tavu::gui::test
