#include "gui/Placement.h"

#include <algorithm>

namespace tavu::gui {
namespace {

// How much of the title bar must lie on one screen for the saved place to be kept: enough to see
// the window and drag it back.
constexpr int kGripWidth = 100;
constexpr int kGripHeight = 20;

bool GripOnScreen(const QRect& frame, const std::vector<QRect>& screens) {
    const QRect grip(frame.left(), frame.top(), frame.width(), kGripHeight);
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect shown = grip.intersected(screen);
        return shown.width() >= std::min(kGripWidth, frame.width()) && shown.height() >= kGripHeight;
    });
}

}  // namespace

int ClampClientHeight(int clientHeight, int chromeHeight) {
    const int low = kFrameMinHeight - chromeHeight;
    const int high = kFrameMaxHeight - chromeHeight;
    return std::clamp(clientHeight, low, high);
}

FramePlacement PlaceFrame(const SavedPlacement& saved, int chromeHeight, QSize frameSize,
                          const std::vector<QRect>& screens, const QRect& centreOn) {
    FramePlacement placement;
    placement.clientHeight = ClampClientHeight(saved.clientHeight, chromeHeight);
    const QRect wanted(QPoint(saved.x, saved.y), frameSize);
    if (saved.x >= 0 && saved.y >= 0 && GripOnScreen(wanted, screens)) {
        placement.position = wanted.topLeft();
        return placement;
    }
    placement.centred = true;
    QRect centred(QPoint(0, 0), frameSize);
    centred.moveCenter(centreOn.center());
    // A frame taller than the screen keeps its title bar on it.
    placement.position = QPoint(std::max(centred.left(), centreOn.left()), std::max(centred.top(), centreOn.top()));
    return placement;
}

}  // namespace tavu::gui
