// PlayerView: the rack's panel of one deck: load, cue and play buttons, the three EQ knobs and the
// mixer cue switch, the pitch fader, the search buttons and seek bar, level meters, the elapsed
// and remaining time readouts and the track's texts. Mouse gestures become the same control
// messages the unit sends (channel 1 for deck A, 2 for deck B; EQ and cue go to the mixer,
// channel 3), posted to the Engine. What the deck reports is shown on the next Refresh.
//
// Threads: built, refreshed and clicked on the GUI thread. The deck calls the listener on its
// command thread; the listener only stores what it was told under a small lock, and Refresh
// takes it over on the GUI thread. The view adds itself to its deck's listeners in the
// constructor and removes itself in the destructor. Owned by the main frame.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include <QString>

#include "core/Notifier.h"
#include "gui/SkinView.h"

namespace tavu {
class Engine;
class Deck;
}  // namespace tavu

namespace tavu::gui {

class PlayerView : public SkinView, private Listener {
    Q_OBJECT
public:
    // Command ids of the controls.
    enum Command : int {
        kLoadCommand = 1000,
        kCueDown = 1001,
        kCueUp = 1002,
        kPlayDown = 1003,
        kForwardDown = 1004,
        kForwardUp = 1005,
        kBackDown = 1006,
        kBackUp = 1007,
        kPitchChange = 1008,
        kSeekRelease = 1009,
        kHiChange = 1010,
        kMidChange = 1011,
        kLowChange = 1012,
        kMixerCueOn = 1013,
        kMixerCueOff = 1014,
    };
    static constexpr int kSeekControlId = 2000;
    static constexpr int kMixerChannel = 3;
    // The EQ knobs rest at 64, the gain stages' flat setting.
    static constexpr int kEqDefault = 64;
    static constexpr int kPitchDefault = 127;

    // The controls, for the frame's wiring and for tests.
    struct Controls {
        SkinControl *load, *cue, *play, *hi, *mid, *low, *mixerCue, *pitch, *back, *forward, *seek;
        SkinControl *meter1, *meter2;
        std::array<SkinControl*, 3> elapsed, remaining;  // minutes, seconds, hundredths
        SkinControl *elapsedText, *remainingText, *format, *fileType, *artist, *title, *bpm, *spare;
    };

    // deckIndex 0 is deck A (left, channel 1), 1 deck B (right, channel 2).
    PlayerView(Skin& skin, Engine& engine, int deckIndex, QWidget* parent);
    ~PlayerView() override;

    void Refresh() override;
    const Controls& GetControls() const { return controls_; }
    int Channel() const { return channel_; }
    // Takes over what the deck reported since the last call (Refresh does this before drawing).
    void ApplyNotices();

private:
    // What the deck reported, waiting for the GUI thread. Guarded by mutex_.
    struct Pending {
        bool texts = false;
        QString artist, title, format, fileType;
        bool unloaded = false;
        bool length = false;
        std::int64_t lengthMs = 0;
        bool position = false;
        std::int64_t positionMs = 0;
        bool rate = false;
        float rateValue = 1.0f;
        bool levels = false;
        std::intptr_t levelsValue = 0;
        bool bpm = false;
        float bpmValue = 0;
        bool grab = false;
        bool grabOn = false;
        bool grabFraction = false;
        float grabFractionValue = 0;
    };

    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    void OnControl(SkinControl& control, SkinEventKind kind, int type, int id);
    void OnCommand(int id);
    void Send(Word kind, int channel, int control, int value);
    void ShowTimes(std::int64_t elapsedMs, std::int64_t remainingMs);
    void ShowTime(const std::array<SkinControl*, 3>& labels, std::int64_t ms);
    void ShowSeek(double fraction);
    void Build(int deckIndex);

    Engine& engine_;
    Deck* deck_;
    const int channel_;
    Controls controls_{};

    std::mutex mutex_;
    Pending pending_;

    // Display state, GUI thread only.
    bool dragging_ = false;
    bool grabActive_ = false;
    std::int64_t lengthMs_ = 0;
};

}  // namespace tavu::gui
