/*
 * Reads --device text into the canonical spec and builds a family registry whose listing also
 * offers the requested id. It also tallies how often the device was lost during a run and for how
 * long. Both spec helpers parse the text with ParseDeviceSpec, so they agree on the family and id.
 */
#include "tool/ToolDevice.h"

#include "devices/DeviceSpec.h"

namespace tavu::tool {

std::optional<std::string> CanonicalDeviceSpec(const std::string& text) {
    const DeviceSpecParts parts = ParseDeviceSpec(text);
    const DriverFamily* family = DriverFamilyRegistry::BuiltIn().Find(parts.type);
    // A family that cannot create devices counts as absent, so text naming it yields nullopt.
    if (family == nullptr || !family->create) return std::nullopt;
    return MakeDeviceSpec(static_cast<int>(parts.type), parts.id);
}

DriverFamilyRegistry FamiliesListing(const std::string& spec) {
    DriverFamilyRegistry families = DriverFamilyRegistry::BuiltIn();
    const DeviceSpecParts parts = ParseDeviceSpec(spec);
    const DriverFamily* found = families.Find(parts.type);
    if (found == nullptr || !found->listDevices) return families;
    DriverFamily family = *found;
    // The wrapper forwards every listed device and notes whether the spec's id was among them. If
    // the id was missing and the visitor never asked to stop, it adds that id once at the end.
    family.listDevices = [list = found->listDevices, id = parts.id](const DeviceVisitor& visit) {
        bool listed = false;
        bool going = true;
        list([&](const std::string& deviceId, const std::string& name) {
            listed = listed || deviceId == id;
            going = visit(deviceId, name);
            return going;
        });
        // An empty id is the family's default device (for MME, ALSA's "default" PCM).
        if (!listed && going) visit(id, id.empty() ? "default" : id);
    };
    families.Register(std::move(family));
    return families;
}

void DeviceLossTally::Observe(bool lost, Clock::time_point now) {
    // Only the change from present to lost counts a loss, and further lost looks just extend it.
    // For example, looks that find the device lost at 0 s and 1 s and back at 3 s give losses_ 1
    // and lost_ 3 s.
    if (lost && !lostSince_) {
        ++losses_;
        lostSince_ = now;
    } else if (!lost && lostSince_) {
        lost_ += now - *lostSince_;
        lostSince_.reset();
    }
}

void DeviceLossTally::Print(std::ostream& out) const {
    out << "device-losses: " << losses_ << "\n";
    out << "device-lost-ms: " << std::chrono::duration_cast<std::chrono::milliseconds>(lost_).count() << "\n";
}

}  // namespace tavu::tool
