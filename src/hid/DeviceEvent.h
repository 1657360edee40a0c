// DeviceEvent: one device arrival or removal as the system reports it, reduced to what the
// program's filters look at. DeviceEventSource: whatever delivers such events (the udev monitor;
// a fake in tests).
//
// Threads: a source calls its callback on its own thread; Start and Stop on the owner's thread.
// Stop returns once no callback runs any more.
#pragma once

#include <functional>
#include <string>

namespace tavu::hid {

struct DeviceEvent {
    enum class Action { kAdd, kRemove, kOther };
    Action action = Action::kOther;
    std::string subsystem;  // "hidraw", "block", ...
    std::string devnode;    // "/dev/hidraw3"; may be empty
    std::string hidId;      // HID_ID of the HID parent ("0003:00002B7D:000061A4"), empty when unknown
};

class DeviceEventSource {
public:
    using Callback = std::function<void(const DeviceEvent&)>;
    virtual ~DeviceEventSource() = default;
    // Starts delivering; false with a reason when the system offers no events (no udev daemon
    // sends them in most containers, which is not an error for the caller's start-up).
    virtual bool Start(Callback callback, std::string* error) = 0;
    virtual void Stop() = 0;
};

// What an event means for the unit with these ids.
enum class UnitEventKind {
    kNone,     // another device, another kind of event, or a malformed one
    kArrival,  // an interface of a unit with these ids appeared
    kRemoval,  // a hidraw node went; whether it was the open unit is decided by its path
};

// Reads "bus:vendor:product" (hexadecimal numbers, any case, any width up to 8 digits).
bool ParseHidId(const std::string& text, unsigned* bus, unsigned* vendorId, unsigned* productId);

UnitEventKind ClassifyUnitEvent(const DeviceEvent& event, unsigned vendorId, unsigned productId);

}  // namespace tavu::hid
