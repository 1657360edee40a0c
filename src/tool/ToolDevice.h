// What the real-time commands (tone, play) share about the device they play on: how the --device
// text is read, the families through which any device of that text can be opened, and the tally of
// the times the device was lost during a run.
//
// Threads: the tool's main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "devices/DriverFamily.h"

namespace tavu::tool {

// The device text in the form enumeration writes it ("[dev]:<family>;[id]:<id>;"), read with the
// same rules as a device is opened by; nullopt when it names no family this program has.
std::optional<std::string> CanonicalDeviceSpec(const std::string& text);

// The built-in families, where the family of `spec` also lists `spec`'s own id when its listing
// lacks it: any id the family opens (an ALSA PCM name for MME, or no id for its default device)
// can then be selected in an Engine.
DriverFamilyRegistry FamiliesListing(const std::string& spec);

// Counts the device's losses and the time it was away. Observe is called at every look at the
// device; a loss runs from the first look that finds the device lost to the first that finds it
// back (or the end of the run).
class DeviceLossTally {
public:
    using Clock = std::chrono::steady_clock;

    void Observe(bool lost, Clock::time_point now);
    // Ends an open loss at `now`.
    void Finish(Clock::time_point now) { Observe(false, now); }
    bool LostNow() const { return lostSince_.has_value(); }
    // "device-losses: N" and "device-lost-ms: T", one line each.
    void Print(std::ostream& out) const;

private:
    std::uint64_t losses_ = 0;
    Clock::duration lost_{};
    std::optional<Clock::time_point> lostSince_;
};

// The help text's paragraph on a lost device, the same for both commands.
inline constexpr const char* kDeviceLossHelp =
    "  device-losses: <times the device went away; one that starts again and fails again counts again>\n"
    "  device-lost-ms: <milliseconds without the device>\n"
    "A device that goes away while playing does not end the run: it is tried again about once a\n"
    "second until the run ends. Exits 1 when the device was still away at the end.\n";

}  // namespace tavu::tool
