/*
 * Turns the unit's raw input fields into deck control numbers, keeping no state. One changed
 * button bit becomes a press or release. The value word picks control 2 or 3. The search ring's
 * code picks a direction and a speed. Two jog counter readings become a signed step count.
 * ControllerLogic calls these for every controls report and then runs its own filters on the
 * results.
 */
#include "controller/ControlTables.h"

#include <bit>
#include <cstdlib>

namespace tavu::controller {
namespace {

constexpr int kMaxForwardJog = 16;

// True when any of the given bits is set; the callers pass masks of one or more buttons.
bool Held(std::uint16_t word, std::uint16_t bits) { return (word & bits) != 0; }

}  // namespace

std::optional<ButtonEvent> TranslateButtons(std::uint16_t oldWord, std::uint16_t newWord, bool vinyl) {
    // XOR leaves exactly the bits that differ. For example, old 0x0008 and new 0x0408 give 0x0400,
    // the cue bit, pressed.
    const std::uint16_t changed = oldWord ^ newWord;
    // Two buttons changing in one report, or none changing, give no event at all, so a
    // simultaneous change is lost rather than split.
    if (std::popcount(changed) != 1) return std::nullopt;
    // The changed bit being set in the new word makes this a press; being clear makes it a
    // release.
    const bool press = (newWord & changed) != 0;
    const bool modifier = Held(newWord, kModifierBit);
    auto event = [press](int control) { return std::optional<ButtonEvent>(ButtonEvent{control, press}); };
    switch (changed) {
    case kHoldBit:
        // Both press and release of hold are swallowed while grab screen, play, config or the
        // modifier is held in the new word.
        if (Held(newWord, kGrabScreenBit | kPlayBit | kConfigBit | kModifierBit)) return std::nullopt;
        return event(kControlLoad);
    case kGrabScreenBit: return event(kControlGrabScreen);
    // With the modifier held and cue not held, play sends control 6 instead of kControlPlay.
    case kPlayBit: return event(modifier && !Held(newWord, kCueBit) ? 6 : kControlPlay);
    case 0x0100: return event(kControlBendDown);
    case kConfigBit: return event(kControlConfigScreen);
    case kCueBit:
        // Modifier plus cue, with play not held, sends control 5 even in vinyl mode; only the
        // plain cue is dropped for vinyl.
        if (modifier && !Held(newWord, kPlayBit)) return event(5);
        if (vinyl) return std::nullopt;
        return event(kControlCue);
    case kGrabBit:
        if (modifier && !Held(newWord, kPlayBit)) return std::nullopt;
        return event(kControlGrab);
    case 0x1000: return event(kControlBendUp);
    case 0x2000: return event(kControlBrowseScreen);
    case kModifierBit: return event(kControlCueScreen);
    default: return std::nullopt;
    }
}

ValueEvent TranslateValueWord(std::uint16_t word) {
    if (word <= 0xFF) return {kControlPlay, word & 0xFF};
    return {kControlCue, (word >> 8) & 0xFF};
}

ValueEvent TranslateSelector(std::uint8_t code) {
    // Odd codes go forward and even codes go back, and each pair shares a speed. Code 6 gives (6,
    // 7) and code 7 gives (5, 7).
    static constexpr int kSpeeds[14] = {5, 5, 6, 6, 4, 4, 7, 7, 2, 2, 1, 1, 3, 3};
    if (code >= 14) return {kControlSearchForward, 0};
    return {(code & 1) != 0 ? kControlSearchForward : kControlSearchBack, kSpeeds[code]};
}

int SignedDelta(std::uint8_t oldByte, std::uint8_t newByte) {
    // The subtraction wraps in 8 bits before the signed reinterpretation. Old 250 and new 4 give
    // 10; old 4 and new 250 give -10.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(newByte - oldByte));
}

int JogDelta(std::uint8_t oldByte, std::uint8_t newByte) {
    const int delta = SignedDelta(oldByte, newByte);
    // Only the forward side is capped. Old 0 and new 20 give 20, which becomes 0. Old 20 and new 0
    // give -20, which is kept.
    return delta > kMaxForwardJog ? 0 : delta;
}

int JogStepCount(int delta, bool allSteps, bool skip) {
    // A skip wins over everything else, and a zero delta sends nothing whichever mode is set.
    if (skip || delta == 0) return 0;
    return allSteps ? std::abs(delta) : 1;
}

}  // namespace tavu::controller
