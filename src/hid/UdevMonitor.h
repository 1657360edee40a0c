// UdevMonitor: device arrivals and removals of chosen subsystems, from udev, on a thread of its own.
//
// It listens to the "udev" netlink source, whose events come after udev has set up the device
// node (permissions and the seat's access list are in place when a program is told). Without a
// udev daemon (most containers) no event ever comes; Start still succeeds when the socket can be
// made. For each event of a hidraw node the HID_ID of its HID parent is looked up, so filters
// compare numbers rather than names.
//
// Threads: Start and Stop on the owner's thread; the callback on the monitor thread. Stop wakes the
// thread through a pipe and joins it. Owner: the controller window, for its whole life. The CD
// drives' arrival and removal will come through the same monitor: it takes a list of subsystems
// ("block" beside "hidraw"), and each event names its subsystem.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "hid/DeviceEvent.h"

struct udev;
struct udev_monitor;

namespace tavu::hid {

class UdevMonitor final : public DeviceEventSource {
public:
    explicit UdevMonitor(std::vector<std::string> subsystems);
    ~UdevMonitor() override;
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    bool Start(Callback callback, std::string* error) override;
    void Stop() override;

private:
    void Run();

    std::vector<std::string> subsystems_;
    Callback callback_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace tavu::hid
