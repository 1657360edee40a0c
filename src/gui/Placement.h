// Placement: where the main frame opens, from the saved "Window" values and the screens there are.
//
// The saved values are the frame's left and top edges (window frame included) and its client
// height. A negative edge asks for a centred window, as does a rectangle that no screen shows
// enough of to grab (a monitor that has gone since, a damaged value): at least a strip of the
// title bar must lie on one screen. The client height is held to what keeps the whole frame
// within its 500-1200 pixels, so a damaged "height" cannot open a frame the size rules forbid.
//
// Pure functions; any thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

namespace tavu::gui {

inline constexpr int kFrameClientWidth = 1024;
inline constexpr int kFrameMinHeight = 500;
inline constexpr int kFrameMaxHeight = 1200;
inline constexpr int kDefaultClientHeight = 692;

struct SavedPlacement {
    int x = -1;
    int y = -1;
    int clientHeight = kDefaultClientHeight;
};

struct FramePlacement {
    bool centred = false;
    QPoint position;   // the frame's top-left corner (window frame included)
    int clientHeight = kDefaultClientHeight;
};

// The client height that keeps a frame of chromeHeight (menu bar) plus client within the limits.
int ClampClientHeight(int clientHeight, int chromeHeight);

// frameSize: the frame's outer size for the clamped client height. screens: the available area of
// every screen; centreOn: the screen a centred frame goes to.
FramePlacement PlaceFrame(const SavedPlacement& saved, int chromeHeight, QSize frameSize,
                          const std::vector<QRect>& screens, const QRect& centreOn);

}  // namespace tavu::gui
