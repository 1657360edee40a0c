// FrameVolumeWatch: tells the frame when an optical drive's medium comes or goes, so the Library
// looks at the audio CD drives again.
//
// It runs its own udev monitor on block devices and keeps the events of optical drives
// (/dev/srN): their arrival and removal, and the change event a drive sends when a disc is put in
// or taken out. Each becomes the frame's message 1044 through the frame's port. Without a udev
// daemon no event comes, and the frame simply never hears of a disc change.
//
// Threads: Start and the destructor on the GUI thread; the filter on the monitor thread.
// Owner: the program's start-up object; the port outlives it.
#pragma once

#include <memory>
#include <string>

#include "controller/MessagePort.h"
#include "hid/DeviceEvent.h"

namespace tavu::gui {

// True for an event of an optical drive's block device (arrival, removal, medium change).
bool IsOpticalVolumeEvent(const hid::DeviceEvent& event);

class FrameVolumeWatch {
public:
    FrameVolumeWatch(MessagePort& framePort, std::unique_ptr<hid::DeviceEventSource> source);
    ~FrameVolumeWatch();

    // False with a reason when the system gives no device events (the program runs on).
    bool Start(std::string* error);

private:
    MessagePort& port_;
    std::unique_ptr<hid::DeviceEventSource> source_;
};

}  // namespace tavu::gui
