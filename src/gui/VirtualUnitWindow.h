// VirtualUnitWindow: the virtual unit made visible and playable. It shows the unit's display at
// twice its size and its lamps, and offers both decks' controls: the buttons (held while the mouse
// holds them), the jog wheel and the encoder (mouse wheel or vertical drag), the pitch fader and
// the search selector. A click on the display touches the region there; typing while the unit
// shows its keyboard (display mode 1) sends the text, Backspace takes the last character back and
// Enter ends the find text.
//
// Everything it sends goes through the VirtualUnit's input reports, so the controller logic sees
// exactly what a real unit would send. The picture is redrawn from the unit's display memory on
// each Refresh when something changed.
//
// Threads: GUI thread. Owner: the program's start-up object; the unit outlives the window.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "controller/VirtualUnit.h"

class QLabel;
class QSlider;
class QComboBox;

namespace tavu::gui {

class VirtualUnitWindow final : public QWidget {
    Q_OBJECT
public:
    explicit VirtualUnitWindow(controller::VirtualUnit& unit, QWidget* parent = nullptr);

    // Reads the unit's display and lamps and redraws what changed.
    void Refresh();

    // The shown display, 640 x 480 (tests look at it).
    const QImage& DisplayImage() const { return display_; }
    // The lamps as shown: deck 0 or 1, lamp 0 play, 1 cue, 2 flash.
    bool LampShown(int deck, int lamp) const;
    // Sends what typing sends, as if the keys were pressed in keyboard mode.
    void TypeText(const QString& text);

    // The button bits of the unit's button word and their captions, in panel order.
    struct UnitButton {
        std::uint16_t mask;
        const char* caption;
    };
    static const std::array<UnitButton, 10>& Buttons();
    // The value word the unit sends for a pitch fader position of -128 ... 127.
    static std::uint16_t FaderWord(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class DisplayView;
    class TurnArea;

    QWidget* MakeDeckPanel(int deck);

    controller::VirtualUnit& unit_;
    DisplayView* displayView_ = nullptr;
    QImage display_;
    std::array<QLabel*, 6> lamps_{};
    QLabel* microphone_ = nullptr;
    std::array<std::uint8_t, 8> lampBytes_{};
    long long shownReports_ = -1;
    std::string typed_;
};

}  // namespace tavu::gui
