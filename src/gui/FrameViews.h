// FrameViews: the four views inside the main frame's client area and the functions that make them:
// the program's (two players and the mixer drawn from the skin; the record case) and placeholders
// (plain panels at the layout's rectangles) for the frame's own tests.
//
// FrameClient: the client area. The players and the mixer sit at fixed rectangles along the top;
// the record case fills the width below them and follows the client height.
//
// Threads: GUI thread. Owner: the frame (the widgets are children of its client area).
#pragma once

#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

namespace tavu {
class Engine;
}

namespace tavu::gui {

class Skin;

inline constexpr int kViewStripHeight = 177;
inline const QRect kPlayerARect(0, 0, 447, kViewStripHeight);
inline const QRect kMixerRect(447, 0, 583 - 447, kViewStripHeight);
inline const QRect kPlayerBRect(583, 0, 1024 - 583, kViewStripHeight);

struct FrameViews {
    QWidget* playerA = nullptr;
    QWidget* mixer = nullptr;
    QWidget* playerB = nullptr;
    QWidget* recordCase = nullptr;
    // Each view's Refresh, called by the frame's 25 ms timer.
    std::vector<std::function<void()>> refresh;
    // Shows the record case's status line (the CDDB status at start-up).
    std::function<void(const QString&)> setCaseStatus;
};

// Makes placeholder views as children of client, at the layout's rectangles.
FrameViews BuildFrameViews(QWidget* client);
// Makes the program's views as children of client: the players of Deck A and Deck B and the mixer,
// drawn from the skin and speaking to the Engine, which both outlive them.
FrameViews BuildProgramViews(QWidget* client, Skin& skin, Engine& engine);

class FrameClient final : public QWidget {
    Q_OBJECT
public:
    explicit FrameClient(QWidget* parent = nullptr);
    void SetRecordCase(QWidget* recordCase) { recordCase_ = recordCase; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* recordCase_ = nullptr;
};

}  // namespace tavu::gui
