// LedReport: the unit's lamp report, kept whole so that every change resends all lamps.
//
// Bytes 5-12 of the 65-byte output report: deck A's lamps 0, 1, 2, deck B's lamps 2, 1, 0, a byte
// that stays 0, and the microphone byte (0 while the microphone is on). Lamp 0 is the play lamp,
// lamp 1 the cue lamp, lamp 2 the flash lamp, which stays lit for a number of countdown steps.
//
// Threads: the controller logic's thread only (the GUI thread). Owner: ControllerLogic.
#pragma once

#include <array>
#include <cstdint>

#include "hid/UnitIds.h"

namespace tavu::controller {

class LedReport {
public:
    static constexpr int kPlayLamp = 0;
    static constexpr int kCueLamp = 1;
    static constexpr int kFlashLamp = 2;

    LedReport();

    void SetLamp(int deck, int lamp, bool lit);
    bool Lamp(int deck, int lamp) const;
    void ToggleLamp(int deck, int lamp) { SetLamp(deck, lamp, !Lamp(deck, lamp)); }
    void SetMicrophone(bool on);

    // Lights the flash lamp for steps countdown steps.
    void Flash(int deck, int steps);
    void StopFlash(int deck);
    // One countdown step for both decks; true when a lamp went off.
    bool StepCountdowns();
    int Countdown(int deck) const { return countdown_[deck]; }

    // The report as sent; Close's all-off report keeps the microphone byte at 1 (off).
    const std::array<std::uint8_t, hid::kOutputReportBytes>& Bytes() const { return bytes_; }
    std::array<std::uint8_t, hid::kOutputReportBytes> AllOff() const;

private:
    static int ByteOf(int deck, int lamp);

    std::array<std::uint8_t, hid::kOutputReportBytes> bytes_{};
    int countdown_[2] = {0, 0};
};

}  // namespace tavu::controller
