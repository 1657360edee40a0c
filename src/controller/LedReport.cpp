/*
 * Holds the whole lamp output report in bytes_ and edits single lamp bytes in place. A per-deck
 * countdown turns the flash lamp off. AllOff builds a fresh report with the same header bytes and
 * every lamp dark, leaving bytes_ as it is.
 */
#include "controller/LedReport.h"

namespace tavu::controller {
namespace {

constexpr int kCommandByte = 1;
constexpr int kLengthByte = 4;
constexpr int kLampCommand = 7;
constexpr int kLampBytes = 6;
constexpr int kMicrophoneByte = 12;

}  // namespace

LedReport::LedReport() {
    bytes_[kCommandByte] = kLampCommand;
    bytes_[kLengthByte] = kLampBytes;
    // Starts with the microphone byte at 1, which marks the microphone off.
    bytes_[kMicrophoneByte] = 1;
}

// Deck B's lamps run backwards: its lamp 0 is byte 10 and its lamp 2 is byte 8, while deck A's
// lamp 0 is byte 5.
int LedReport::ByteOf(int deck, int lamp) { return deck == 0 ? 5 + lamp : 10 - lamp; }

void LedReport::SetLamp(int deck, int lamp, bool lit) { bytes_[ByteOf(deck, lamp)] = lit ? 1 : 0; }

bool LedReport::Lamp(int deck, int lamp) const { return bytes_[ByteOf(deck, lamp)] != 0; }

void LedReport::SetMicrophone(bool on) { bytes_[kMicrophoneByte] = on ? 0 : 1; }

void LedReport::Flash(int deck, int steps) {
    countdown_[deck] = steps;
    SetLamp(deck, kFlashLamp, steps > 0);
}

void LedReport::StopFlash(int deck) {
    countdown_[deck] = 0;
    SetLamp(deck, kFlashLamp, false);
}

bool LedReport::StepCountdowns() {
    bool changed = false;
    for (int deck = 0; deck < 2; ++deck) {
        if (countdown_[deck] == 0) continue;
        // A countdown of 3 turns the lamp off on the third step, and only that step reports a
        // change.
        if (--countdown_[deck] == 0) {
            SetLamp(deck, kFlashLamp, false);
            changed = true;
        }
    }
    return changed;
}

std::array<std::uint8_t, hid::kOutputReportBytes> LedReport::AllOff() const {
    std::array<std::uint8_t, hid::kOutputReportBytes> off{};
    off[kCommandByte] = kLampCommand;
    off[kLengthByte] = kLampBytes;
    off[kMicrophoneByte] = 1;
    return off;
}

}  // namespace tavu::controller
