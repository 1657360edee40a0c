/*
 * Listens to udev's netlink events for the chosen subsystems on its own thread. Start creates the
 * udev context and monitor, adds the subsystem filters, opens a wake pipe and starts Run. Run
 * polls the monitor socket and the pipe, turns each received device into a DeviceEvent with
 * ToEvent and passes it to the callback. Stop writes to the pipe to end Run, joins the thread,
 * then releases the pipe, monitor and context; it also runs after a failed Start and from the
 * destructor.
 */
#include "hid/UdevMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace tavu::hid {
namespace {

DeviceEvent ToEvent(udev_device* device) {
    DeviceEvent event;
    const char* action = udev_device_get_action(device);
    // Any other action, or none, leaves the default kOther.
    if (action && std::strcmp(action, "add") == 0) event.action = DeviceEvent::Action::kAdd;
    if (action && std::strcmp(action, "remove") == 0) event.action = DeviceEvent::Action::kRemove;
    if (const char* subsystem = udev_device_get_subsystem(device)) event.subsystem = subsystem;
    if (const char* node = udev_device_get_devnode(device)) event.devnode = node;
    // The parent is looked up through sysfs, which a removed device no longer has; removals are
    // matched by node path instead.
    if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
        if (const char* id = udev_device_get_property_value(parent, "HID_ID")) event.hidId = id;
    }
    return event;
}

}  // namespace

UdevMonitor::UdevMonitor(std::vector<std::string> subsystems) : subsystems_(std::move(subsystems)) {}

UdevMonitor::~UdevMonitor() { Stop(); }

bool UdevMonitor::Start(Callback callback, std::string* error) {
    // A second Start while running returns true and keeps the first callback.
    if (thread_.joinable()) return true;
    udev_ = udev_new();
    if (udev_ == nullptr) {
        *error = "udev is not available";
        return false;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) {
        *error = "cannot listen to udev events";
        // Stop releases the partly built state; no thread is running yet, so there is nothing to
        // join.
        Stop();
        return false;
    }
    for (const std::string& subsystem : subsystems_)
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, subsystem.c_str(), nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0 || pipe2(wakePipe_, O_CLOEXEC) != 0) {
        *error = "cannot listen to udev events";
        Stop();
        return false;
    }
    callback_ = std::move(callback);
    thread_ = std::thread(&UdevMonitor::Run, this);
    return true;
}

void UdevMonitor::Run() {
    // Both descriptors are polled with no timeout, so the thread sleeps until an event or a
    // wake-up.
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any activity on the pipe ends the loop, even if a udev event is waiting too.
        if (fds[1].revents != 0) return;
        // A broken monitor socket ends the thread without a callback.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        if (fds[0].revents & POLLIN) {
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (device == nullptr) continue;
            const DeviceEvent event = ToEvent(device);
            udev_device_unref(device);
            if (callback_) callback_(event);
        }
    }
}

void UdevMonitor::Stop() {
    if (thread_.joinable()) {
        const char wake = 1;
        // One byte is enough to wake poll; the result is not used.
        [[maybe_unused]] const ssize_t written = write(wakePipe_[1], &wake, 1);
        thread_.join();
    }
    for (int& fd : wakePipe_) {
        // Descriptors are reset to -1 so a second Stop does not close them again.
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (udev_) udev_unref(udev_);
    udev_ = nullptr;
}

}  // namespace tavu::hid
