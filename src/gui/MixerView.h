// MixerView: the rack's mixer panel between the players: master and monitor level knobs, the two
// player level knobs, the crossfader and the master meters. Knob and crossfader gestures become
// value messages on the mixer's channel (3), posted to the Engine; the crossfader and the player
// knobs together set both channel faders. The meters show the main output's level the mixer
// reports.
//
// Threads: the GUI thread; the mixer's listener stores the levels under a small lock (the mixer
// broadcasts on the GUI thread today, but nothing here depends on it). Listens to the mixer from
// the constructor to the destructor. Owned by the main frame.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/Notifier.h"
#include "gui/SkinView.h"

namespace tavu {
class Engine;
class Mixer;
}  // namespace tavu

namespace tavu::gui {

class MixerView : public SkinView, private Listener {
    Q_OBJECT
public:
    enum Command : int {
        kPlayerALevel = 2000,
        kPlayerBLevel = 2001,
        kCrossfade = 2002,
        kMasterLevel = 2003,
        kMonitorLevel = 2004,
    };
    static constexpr int kChannel = 3;

    struct Controls {
        SkinControl *master, *monitor, *playerA, *playerB, *crossfader, *meter1, *meter2;
    };

    MixerView(Skin& skin, Engine& engine, QWidget* parent);
    ~MixerView() override;

    void Refresh() override;
    const Controls& GetControls() const { return controls_; }
    void ApplyNotices();

private:
    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    void OnCommand(int id);
    void SendLevel(int control, int value);

    Engine& engine_;
    Mixer* mixer_;
    Controls controls_{};

    std::mutex mutex_;
    bool levelsPending_ = false;
    std::intptr_t levels_ = 0;
};

}  // namespace tavu::gui
