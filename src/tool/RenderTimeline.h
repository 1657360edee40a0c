// RenderTimeline: the actions of a scripted offline render, each "SECONDS:ACTION[:a|b]" (deck a
// unless named), parsed and checked before anything renders. Pure parsing; any thread.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tavu::tool {

// One parsed action: when it lands, what it does, its checked argument and the deck it names.
struct TimelineAction {
    // Order matters: MixerAction treats every kind from kVolume on as a mixer action, except
    // kGain.
    enum Kind {
        kPlay, kCue, kSeek, kPitch, kGridShift, kQuantize, kSync, kAlignStart, kMatch,
        kBeatLoop, kLoopIn, kLoopOut, kReloop, kAutoLoop, kCut, kExpand, kMoveLoop, kCueMove,
        kVolume, kGain, kLow, kMid, kHigh, kCueSwitch, kCrossfader, kMaster,
    };
    double seconds = 0;
    Kind kind = kPlay;
    double value = 0;  // seconds, ratio, units, beats, steps, 0/1 or 0 ... 127
    // The render command uses this number directly as the Engine deck id and as the mixer strip.
    int deck = 1;      // 1 (a) or 2 (b); unused by the crossfader and the master level
    bool MixerAction() const { return kind >= kVolume && kind != kGain; }
};

namespace timeline_detail {
// Accepts only text that is wholly one finite number: "1e3" gives 1000, while "", " 5", "5s",
// "+5", "inf" and "nan" give nothing.
inline std::optional<double> Number(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}
}  // namespace timeline_detail

// Parses one action, or returns false with the reason.
inline bool ParseTimelineAction(const std::string& text, TimelineAction* action, std::string* error) {
    using timeline_detail::Number;
    // Splits on every colon, so "12:play:b" gives three parts and "1:2:3:4" gives four, which is
    // rejected.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
        parts.push_back(text.substr(from, colon - from));
    parts.push_back(text.substr(from));
    if (parts.size() < 2 || parts.size() > 3) {
        *error = "an action is SECONDS:ACTION[:a|b]";
        return false;
    }
    const auto seconds = Number(parts[0]);
    if (!seconds || *seconds < 0 || *seconds > 86400) {
        *error = "the time of '" + parts[1] + "' is not seconds from 0";
        return false;
    }
    // Fields are written as they pass their checks, so an action that fails later may already hold
    // this time and deck.
    action->seconds = *seconds;
    action->deck = 1;
    if (parts.size() == 3) {
        if (parts[2] != "a" && parts[2] != "b") {
            *error = "the deck of '" + parts[1] + "' is a or b";
            return false;
        }
        action->deck = parts[2] == "a" ? 1 : 2;
    }
    // "seek=" counts as having an argument, an empty one, which then fails the number check.
    const std::size_t eq = parts[1].find('=');
    const std::string name = parts[1].substr(0, eq);
    const std::string arg = eq == std::string::npos ? "" : parts[1].substr(eq + 1);
    const bool hasArg = eq != std::string::npos;

    struct Syntax {
        const char* name;
        TimelineAction::Kind kind;
        enum { kNone, kFlag, kRange } arg;
        double low, high;
    };
    // "cue" appears twice. Without an argument it is the deck's CUE button; with on or off it is
    // the mixer's monitor cue switch. The lookup tells them apart by whether "=" was given.
    static const Syntax kSyntax[] = {
        {"play", TimelineAction::kPlay, Syntax::kNone, 0, 0},
        {"cue", TimelineAction::kCue, Syntax::kNone, 0, 0},
        {"match", TimelineAction::kMatch, Syntax::kNone, 0, 0},
        {"seek", TimelineAction::kSeek, Syntax::kRange, 0, 86400},
        {"pitch", TimelineAction::kPitch, Syntax::kRange, 0.5, 2},
        {"gridshift", TimelineAction::kGridShift, Syntax::kRange, -119, 119},
        {"quantize", TimelineAction::kQuantize, Syntax::kFlag, 0, 1},
        {"sync", TimelineAction::kSync, Syntax::kFlag, 0, 1},
        {"alignstart", TimelineAction::kAlignStart, Syntax::kFlag, 0, 1},
        {"beatloop", TimelineAction::kBeatLoop, Syntax::kRange, 1, 64},
        {"loopin", TimelineAction::kLoopIn, Syntax::kNone, 0, 0},
        {"loopout", TimelineAction::kLoopOut, Syntax::kNone, 0, 0},
        {"reloop", TimelineAction::kReloop, Syntax::kNone, 0, 0},
        {"autoloop", TimelineAction::kAutoLoop, Syntax::kFlag, 0, 1},
        {"cut", TimelineAction::kCut, Syntax::kNone, 0, 0},
        {"expand", TimelineAction::kExpand, Syntax::kNone, 0, 0},
        {"moveloop", TimelineAction::kMoveLoop, Syntax::kRange, -1000, 1000},
        {"cuemove", TimelineAction::kCueMove, Syntax::kRange, -1000, 1000},
        {"volume", TimelineAction::kVolume, Syntax::kRange, 0, 127},
        {"gain", TimelineAction::kGain, Syntax::kRange, 0, 127},
        {"low", TimelineAction::kLow, Syntax::kRange, 0, 127},
        {"mid", TimelineAction::kMid, Syntax::kRange, 0, 127},
        {"high", TimelineAction::kHigh, Syntax::kRange, 0, 127},
        {"cue", TimelineAction::kCueSwitch, Syntax::kFlag, 0, 1},
        {"crossfader", TimelineAction::kCrossfader, Syntax::kRange, 0, 127},
        {"master", TimelineAction::kMaster, Syntax::kRange, 0, 127},
    };
    for (const Syntax& entry : kSyntax) {
        // A name with the wrong argument shape, such as "play=1" or a bare "seek", skips its entry
        // and ends as an unknown action.
        if (name != entry.name || hasArg != (entry.arg != Syntax::kNone)) continue;
        action->kind = entry.kind;
        if (entry.arg == Syntax::kFlag) {
            if (arg != "on" && arg != "off") {
                *error = "'" + parts[1] + "' takes on or off";
                return false;
            }
            // Flags are stored as 1 for on and 0 for off.
            action->value = arg == "on" ? 1 : 0;
        } else if (entry.arg == Syntax::kRange) {
            const auto value = Number(arg);
            // Every ranged argument except seek and pitch must be whole: "beatloop=2.5" fails and
            // "pitch=1.05" passes. Both bounds are inclusive.
            const bool whole = entry.kind != TimelineAction::kSeek && entry.kind != TimelineAction::kPitch;
            if (!value || *value < entry.low || *value > entry.high || (whole && std::trunc(*value) != *value)) {
                *error = "'" + parts[1] + "' is out of range";
                return false;
            }
            action->value = *value;
        }
        return true;
    }
    *error = "unknown action '" + parts[1] + "'";
    return false;
}

}  // namespace tavu::tool
