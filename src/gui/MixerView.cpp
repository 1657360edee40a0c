/*
 * Builds the mixer panel from skin controls (four level knobs, a crossfader and two master meters)
 * and connects them to the engine. Control commands arrive in OnCommand, which derives the levels
 * and posts them to the engine as value messages. The mixer's main-level notices arrive in
 * OnNotify on the mixer's thread, are kept under a mutex and reach the meters only when Refresh
 * applies them, after which changed controls are redrawn.
 */
#include "gui/MixerView.h"

#include <cmath>
#include <memory>

#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "engine/Mixer.h"
#include "gui/MixerViewLevels.h"
#include "gui/PlayerViewFormat.h"
#include "gui/Skin.h"
#include "gui/SkinGeometry.h"

namespace tavu::gui {

namespace g = geometry;

namespace {

// Knobs run 0-100 and start at full; the crossfader runs 0-200 and starts at 100, its middle.
constexpr int kKnobSweep = 260;
constexpr int kKnobMaximum = 100, kKnobDefault = 100;
constexpr int kCrossfaderMaximum = 200, kCrossfaderDefault = 100;
// Mixer value controls.
constexpr int kFaderA = 1, kFaderB = 2, kMainLevel = 5, kMonitorLevelControl = 6;

QRectF RectAt(g::Point p, g::Size size) { return QRectF(p.x, p.y, size.width, size.height); }

}  // namespace

MixerView::MixerView(Skin& skin, Engine& engine, QWidget* parent)
    : SkinView(skin, parent), engine_(engine), mixer_(engine.GetMixer()) {
    setFixedSize(g::kMixerWidth, g::kRackHeight);
    SkinControl& root = Root();
    root.SetRootRect(QRectF(0, 0, g::kMixerWidth, g::kRackHeight));
    root.SetImage(g::kRackPanel, QPointF(g::kMixerX, 0));

    // Every control shares this callback; only command events are forwarded, with the control's
    // command id.
    const auto callback = [this](SkinControl&, SkinEventKind kind, int, int id, std::intptr_t) {
        if (kind == SkinEventKind::kCommand) OnCommand(id);
    };
    const auto place = [&](SkinKind kind, const QRectF& rect) {
        SkinControl* control = root.Place(std::make_unique<SkinControl>(kind), rect);
        // The backdrop is the rack panel at the control's spot, shifted by kMixerX to match the
        // root image's offset.
        control->SetBackdrop(g::kRackPanel, control->Rect().topLeft() + QPointF(g::kMixerX, 0));
        control->SetCallback(callback, 0);
        return control;
    };
    const auto knob = [&](g::Point at, int command) {
        SkinControl* control = place(SkinKind::kKnob, RectAt(at, g::kKnobSize));
        control->SetImage(g::kKnobBody);
        control->SetSweep(kKnobSweep);
        control->SetRange(0, kKnobMaximum, kKnobDefault);
        control->SetValue(kKnobDefault);
        control->SetCommands(command, 0);
        // The cap is an overlay panel drawn with a smooth line mark over the knob body.
        SkinControl* cap = control->PlaceOverlay(std::make_unique<SkinControl>(SkinKind::kPanel),
                                                 RectAt(g::kKnobCapOffset, g::kKnobCapSize));
        cap->SetMark(kMarkLine);
        cap->SetSmooth(true);
        return control;
    };
    const auto meter = [&](g::Point at) {
        SkinControl* control = place(SkinKind::kMeter, RectAt(at, g::kMasterMeterSize));
        control->SetImage(g::kMasterMeterDark);
        control->SetActiveImage(g::kMasterMeterLit);
        control->SetDarkHeight(g::kMasterMeterSize.height);
        return control;
    };
    Controls& c = controls_;
    c.master = knob(g::kMasterKnob, kMasterLevel);
    c.monitor = knob(g::kMonitorKnob, kMonitorLevel);
    c.playerA = knob(g::kPlayerAKnob, kPlayerALevel);
    c.playerB = knob(g::kPlayerBKnob, kPlayerBLevel);
    c.crossfader = place(SkinKind::kSlider, RectAt(g::kCrossfader, g::kCrossfaderTrack));
    const auto handle = g::kImages[g::kCrossfaderHandle].size;
    // The handle sits one pixel lower than the track's top.
    c.crossfader->SetHandle(g::kCrossfaderHandle, QSizeF(handle.width, handle.height), 1);
    c.crossfader->SetRange(0, kCrossfaderMaximum, kCrossfaderDefault);
    c.crossfader->SetValue(kCrossfaderDefault);
    c.crossfader->SetCommands(kCrossfade, 0);
    c.meter1 = meter(g::kMasterMeter1);
    c.meter2 = meter(g::kMasterMeter2);

    // With a null mixer the meters never change; the destructor removes the listener again.
    if (mixer_) mixer_->AddListener(this);
}

MixerView::~MixerView() {
    if (mixer_) mixer_->RemoveListener(this);
}

void MixerView::SendLevel(int control, int value) {
    // kChannel goes in the high part and the control in the low 16 bits of one word: control 5
    // becomes kChannel*65536+5, with the level as the second word.
    engine_.Post(deck::kValue, static_cast<Word>(kChannel) * 65536 + control, value);
}

void MixerView::OnCommand(int id) {
    const Controls& c = controls_;
    // Player levels are derived from the crossfader and both player knobs on each command, so any
    // of the three changing resends levels from the current state of all three.
    const PlayerLevels levels = CrossfadeLevels(c.crossfader->GetValue(), c.playerA->Fraction(), c.playerB->Fraction());
    switch (id) {
        case kMasterLevel:
            // Master and monitor knob values are rounded to integers and sent as they are.
            SendLevel(kMainLevel, static_cast<int>(std::lround(c.master->GetValue())));
            break;
        case kMonitorLevel:
            SendLevel(kMonitorLevelControl, static_cast<int>(std::lround(c.monitor->GetValue())));
            break;
        case kPlayerALevel:
            SendLevel(kFaderA, levels.a);
            break;
        case kPlayerBLevel:
            SendLevel(kFaderB, levels.b);
            break;
        // Moving the crossfader changes both players' levels, so both are resent.
        case kCrossfade:
            SendLevel(kFaderA, levels.a);
            SendLevel(kFaderB, levels.b);
            break;
        default:
            break;
    }
}

void MixerView::OnNotify(int, Word code, Word value, Word) {
    // Other mixer events are ignored here.
    if (code != Mixer::kEventMainLevel) return;
    std::lock_guard lock(mutex_);
    levelsPending_ = true;
    // Only the latest packed levels are kept; a value not yet applied is overwritten.
    levels_ = value;
}

void MixerView::ApplyNotices() {
    std::intptr_t value = 0;
    {
        std::lock_guard lock(mutex_);
        // The value is copied and the flag cleared under the lock, so meter updates run outside
        // it; nothing pending means no change.
        if (!levelsPending_) return;
        levelsPending_ = false;
        value = levels_;
    }
    // The packed word splits into left and right levels, each turned into the dark row count of
    // its meter.
    const MeterPair levels = UnpackLevels(value);
    controls_.meter1->SetDarkHeight(MasterMeterDarkRows(levels.left));
    controls_.meter2->SetDarkHeight(MasterMeterDarkRows(levels.right));
}

void MixerView::Refresh() {
    // Meters are updated before the redraw, so new heights show in the same refresh.
    ApplyNotices();
    RedrawDirty();
}

}  // namespace tavu::gui
