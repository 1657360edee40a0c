// UnitLinkWatcher: told when a ControllerDevice's link to a unit opens, closes or breaks.
//
// The controller window implements it so that it knows which interface is the open one (a removal
// of any other interface must not close it) and learns of a read thread that ended on an error.
//
// Threads: LinkOpened and LinkClosed on the thread that opens or closes the device (the GUI thread
// in the program); LinkLost on the device's read thread. The watcher outlives the devices it
// watches.
#pragma once

#include <string>

namespace tavu {

class UnitLinkWatcher {
public:
    virtual ~UnitLinkWatcher() = default;
    virtual void LinkOpened(const std::string& path) = 0;
    virtual void LinkClosed(const std::string& path) = 0;
    // The read thread ended on an error; the device stays open until someone closes it.
    virtual void LinkLost(const std::string& path, const std::string& reason) = 0;
};

}  // namespace tavu
