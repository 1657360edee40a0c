// DiscChangeMonitor: notices a disc put into or taken out of an optical drive (a media change
// uevent on the drive, through libudev) and calls a callback, which the program turns into a
// RefreshDiscs request to the Library. Without a udev daemon (or netlink) nothing is noticed; the
// refresh at start-up and `tavu-tool cd refresh` still work.
//
// Threads: Start and Stop on the owner's thread; the callback runs on the monitor's own thread.
// Ownership: owned by the program; Stop (or the destructor) joins the thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

struct udev_monitor;

namespace tavu::cd {

// Whether a uevent with these properties is a media change on an optical drive.
bool IsDiscChangeEvent(const std::string& action, const std::map<std::string, std::string>& properties);

class DiscChangeMonitor {
public:
    DiscChangeMonitor() = default;
    ~DiscChangeMonitor() { Stop(); }
    DiscChangeMonitor(const DiscChangeMonitor&) = delete;
    DiscChangeMonitor& operator=(const DiscChangeMonitor&) = delete;

    // Starts watching; false (and nothing runs) when udev's monitor cannot be made.
    bool Start(std::function<void()> onChange);
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

private:
    void Run(::udev_monitor* monitor);

    std::function<void()> onChange_;
    std::thread thread_;
    int wakeFd_ = -1;  // an eventfd that ends the wait
};

}  // namespace tavu::cd
