// FrameViews: the four views inside the main frame's client area and the one function that makes
// them. Today it makes placeholders (plain panels at the layout's rectangles); the player, mixer
// and record case views take their places when they join the program.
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

namespace tavu::gui {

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

// Makes the views as children of client, at the layout's rectangles.
FrameViews BuildFrameViews(QWidget* client);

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
