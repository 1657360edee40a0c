#include "engine/Mixer.h"

#include <algorithm>
#include <cmath>

namespace tavu {

namespace {
constexpr Word kTick = 0;
constexpr Word kPress = 1;
constexpr Word kRelease = 2;
constexpr Word kValue = 4;

// One channel of the Main meter as reported: -9.2 ... +3.5 dB in tenths, towards zero.
std::int32_t MeterTenths(double db) {
    const double limited = std::clamp(db, -9.2, 3.5);
    return static_cast<std::int32_t>(std::trunc(limited * 10.0));
}
}  // namespace

Mixer::Mixer(int senderId) : Notifier(senderId) {
    for (int i = 0; i < kStripCount; ++i) {
        cueBus_.SetBusInput(i, &strips_[i].CuePath());
        masterBus_.SetBusInput(i, &strips_[i].MasterPath());
    }
    // Strips 3 and 4 never get a source (SetChannelInput refuses them), so all they could add to
    // a bus is silence: the buses skip them rather than pull silence through their stages every
    // period. They stay wired, so their controls keep their numbers.
    for (int i = 2; i < kStripCount; ++i) {
        cueBus_.SetInputDisabled(i, 1);
        masterBus_.SetInputDisabled(i, 1);
    }
    masterOut_.SetInput(&masterBus_);
    monitorOut_.SetInput(&cueBus_);
    for (GainStage* out : {&masterOut_, &monitorOut_}) {
        out->SetClip(1);
        out->SetMeters(1);
    }
}

ChannelStrip* Mixer::GetStrip(int index) {
    return index >= 0 && index < kStripCount ? &strips_[index] : nullptr;
}

int Mixer::SetChannelInput(int strip, ChannelProcessor* input) {
    if (strip < 1 || strip > 2) return 0;
    strips_[strip - 1].SetSource(input);
    return 1;
}

void Mixer::Handle(Word kind, Word code, Word value) {
    if (kind == kTick) {
        Tick();
        return;
    }
    HandleControl(kind, static_cast<int>(code & 0xFFFF), value);
}

void Mixer::HandleControl(Word kind, int control, Word value) {
    const auto v = static_cast<std::int32_t>(value);
    if (kind == kPress || kind == kRelease) {
        const bool press = kind == kPress;
        if (control >= 1 && control <= 4) strips_[control - 1].CuePath().SetMute(press ? 0 : 1);
        else if (control >= 5 && control <= 8) strips_[control - 5].MasterPath().SetMute(press ? 1 : 0);
        return;
    }
    if (kind != kValue) return;
    if (control >= 1 && control <= 4) strips_[control - 1].MasterPath().SetGain(FaderGain(v));
    else if (control == 5) masterOut_.SetGain(FaderGain(v));
    else if (control == 6) monitorOut_.SetGain(FaderGain(v));
    else if (control >= 7 && control <= 10) strips_[control - 7].High().SetGain(KnobGain(v));
    else if (control >= 11 && control <= 14) strips_[control - 11].Mid().SetGain(KnobGain(v));
    else if (control >= 15 && control <= 18) strips_[control - 15].Low().SetGain(KnobGain(v));
}

void Mixer::Tick() {
    double left = 0.0, right = 0.0;
    masterOut_.GetLevelsDb(&left, &right, 1);
    const std::int32_t packed = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(MeterTenths(left)) << 16) | (static_cast<std::uint32_t>(MeterTenths(right)) & 0xFFFF));
    if (packed != lastMeter_) Broadcast(kEventMainLevel, packed, 0);
    lastMeter_ = packed;
    Broadcast(kEventTickAcknowledged, 0, 0);
}

}  // namespace tavu
