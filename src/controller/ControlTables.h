// ControlTables: the fixed translation of the unit's input fields into control numbers, kept apart
// from ControllerLogic's state so that each rule can be checked on its own.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace tavu::controller {

// Button bits with a meaning of their own.
inline constexpr std::uint16_t kHoldBit = 0x0002;
inline constexpr std::uint16_t kGrabScreenBit = 0x0004;
inline constexpr std::uint16_t kPlayBit = 0x0008;
inline constexpr std::uint16_t kConfigBit = 0x0200;
inline constexpr std::uint16_t kCueBit = 0x0400;
inline constexpr std::uint16_t kGrabBit = 0x0800;
inline constexpr std::uint16_t kModifierBit = 0x4000;

// Deck control numbers the logic itself produces or acts on.
inline constexpr int kControlPlay = 2;
inline constexpr int kControlCue = 3;
inline constexpr int kControlSearchForward = 5;
inline constexpr int kControlSearchBack = 6;
inline constexpr int kControlJog = 7;
inline constexpr int kControlEncoder = 9;
inline constexpr int kControlEncoderGrab = 11;
inline constexpr int kControlGrabLength = 12;
inline constexpr int kControlTouch = 15;
inline constexpr int kControlBendUp = 28;
inline constexpr int kControlBendDown = 32;
inline constexpr int kControlFineForward = 38;
inline constexpr int kControlFineBack = 39;
inline constexpr int kControlVinylOn = 47;
inline constexpr int kControlVinylOff = 48;
inline constexpr int kControlGrabScreen = 82;
inline constexpr int kControlCueScreen = 83;
inline constexpr int kControlConfigScreen = 84;
inline constexpr int kControlBrowseScreen = 85;
inline constexpr int kControlGrab = 86;
inline constexpr int kControlLoad = 100;
inline constexpr int kControlNever = 127;

inline constexpr int kStepForward = 1;
inline constexpr int kStepBack = 127;

struct ButtonEvent {
    int control = 0;
    bool press = false;
};

// The press or release that a change of the button word makes; none when no bit, or more than one
// bit, changed, when the changed bit means nothing, or when its condition does not hold. vinyl is
// the deck's vinyl mode (the cue button then sends nothing).
std::optional<ButtonEvent> TranslateButtons(std::uint16_t oldWord, std::uint16_t newWord, bool vinyl);

struct ValueEvent {
    int control = 0;
    int value = 0;  // the signed byte as the deck reads it, 0-255
};

// A changed value word: control 2 with the low byte up to 255, control 3 with the high byte above.
ValueEvent TranslateValueWord(std::uint16_t word);

// The search ring's code: (control 5 or 6, speed); codes 14, 15 and above stop the search.
ValueEvent TranslateSelector(std::uint8_t code);

// The jog's signed movement between two readings of its counter: a forward jump above 16 is a
// misread and counts as none; backward movement is taken whole.
int JogDelta(std::uint8_t oldByte, std::uint8_t newByte);

// How many of |delta| steps are sent: all of them when allSteps, else at most one; none on skip.
int JogStepCount(int delta, bool allSteps, bool skip);

// The signed 8-bit difference new - old.
int SignedDelta(std::uint8_t oldByte, std::uint8_t newByte);

}  // namespace tavu::controller
