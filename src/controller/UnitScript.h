// UnitScript: a little language that drives the virtual unit, for tests and for the tool.
//
// One step a line; `#` starts a comment (outside quotes); blank lines are skipped. Words:
//   in <hex>                 an input report as the unit sends it, byte 0 the id 0, 2-25 bytes
//   out <hex>                an output report written to the unit, 0-100 bytes (any content)
//   press A 0x0008           buttons of deck A or B go down (a mask, hex or decimal)
//   release A 0x0008         buttons go up; without a mask, every button of the deck
//   jog A +5, encoder B -1   move a counter by -128 ... +127 (one report, the counter wraps)
//   fader A 0x0140           set the deck's value word
//   selector A 3             set the search ring's code (0-15)
//   touch 6                  touch region 6 (-128 ... 127), whatever is defined
//   touch-at 200 70          touch the point; the region that answers there is touched
//   type "abc" [append]      typed text (replace unless `append`); \" \\ \r \t \xHH escapes
//   tick N                   N ticks of the controller logic (1 ... 100000)
//   unplug, plug             pull the cable, put it back
// Hex may be split by spaces. A line that does not parse stops the reading with its number.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tavu::controller {

class VirtualUnit;

struct ScriptStep {
    enum class Kind { kIn, kOut, kPress, kRelease, kJog, kEncoder, kFader, kSelector, kTouch, kTouchAt, kType,
                      kTicks, kUnplug, kPlug };
    Kind kind = Kind::kIn;
    int line = 0;
    int deck = 0;                    // 0 A, 1 B
    long value = 0;                  // mask, delta, word, code, region id or tick count
    int x = 0, y = 0;                // kTouchAt
    std::vector<std::uint8_t> bytes; // kIn, kOut
    std::string text;                // kType
    bool append = false;             // kType
};

// Reads every step, or stops at the first bad line: false with "line N: why" in error.
bool ParseUnitScript(std::istream& script, std::vector<ScriptStep>* steps, std::string* error);

// The step in the script's own words, normalised ("press A 0x0008", "in 3 bytes").
std::string DescribeUnitScriptStep(const ScriptStep& step);

// Carries out an input step (kIn, kPress ... kType) or kUnplug / kPlug on the unit. Returns what
// a touch by point hit ("region 6" or "no region"), else an empty text. kOut and kTicks belong to
// the caller, which owns the write path and the logic: nothing is done for them here.
std::string ApplyUnitScriptStep(VirtualUnit& unit, const ScriptStep& step);

}  // namespace tavu::controller
