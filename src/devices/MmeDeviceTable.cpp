/*
 * Keeps the PCM list from the latest ListMmeDevices call in one process-wide Listing, so that
 * ResolveMmeDevice maps a number to the PCM it named in that listing; a lookup made before any
 * listing lists first.
 */
#include "devices/MmeDeviceTable.h"

#include <mutex>

namespace tavu {

namespace {

struct Listing {
    std::mutex mutex;
    bool made = false;
    std::vector<AlsaPcmDevice> devices;  // guarded by mutex
};

// A function-local static, so the table exists on first use whatever the order of static
// initialization.
Listing& LatestListing() {
    static Listing listing;
    return listing;
}

}  // namespace

std::vector<MmeDevice> ListMmeDevices() {
    std::vector<AlsaPcmDevice> devices = ListAlsaPlaybackDevices();
    std::vector<MmeDevice> numbered;
    numbered.reserve(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) numbered.push_back({static_cast<int>(i) + 1, devices[i]});
    Listing& latest = LatestListing();
    std::lock_guard lock(latest.mutex);
    latest.devices = std::move(devices);
    latest.made = true;
    return numbered;
}

std::string ResolveMmeDevice(int number) {
    Listing& latest = LatestListing();
    {
        std::lock_guard lock(latest.mutex);
        if (latest.made) {
            // Once a listing exists, a number outside it gives an empty name; with two devices
            // listed, 0 and 3 both do.
            if (number < 1 || static_cast<std::size_t>(number) > latest.devices.size()) return {};
            return latest.devices[static_cast<std::size_t>(number) - 1].name;
        }
    }
    // ListMmeDevices also records this listing, so later lookups use the table.
    const std::vector<MmeDevice> devices = ListMmeDevices();
    if (number < 1 || static_cast<std::size_t>(number) > devices.size()) return {};
    return devices[static_cast<std::size_t>(number) - 1].pcm.name;
}

}  // namespace tavu
