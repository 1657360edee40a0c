/*
 * Watches udev's block-disk uevents on a background thread and calls the callback when one is a
 * media change on an optical drive. Start builds the udev context, the monitor and an eventfd,
 * then hands the monitor to the thread, which frees it and its context on exit. Stop writes to the
 * eventfd to end the thread's poll, joins the thread and only then closes the eventfd.
 */
#include "cd/DiscChangeMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavu::cd {

bool IsDiscChangeEvent(const std::string& action, const std::map<std::string, std::string>& properties) {
    auto value = [&](const char* key) {
        const auto found = properties.find(key);
        return found == properties.end() ? std::string() : found->second;
    };
    // Only change events on devices udev tags as CD-ROM drives count; adding or removing the drive
    // itself does not.
    if (action != "change" || value("ID_CDROM") != "1") return false;
    // The kernel marks media changes; udev's cdrom rules add the eject request.
    return value("DISK_MEDIA_CHANGE") == "1" || value("DISK_EJECT_REQUEST") == "1";
}

bool DiscChangeMonitor::Start(std::function<void()> onChange) {
    if (IsRunning()) return true;
    udev* context = udev_new();
    if (!context) return false;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    // On any failure here nothing is started and what was made is released, so IsRunning stays
    // false.
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor) udev_monitor_unref(monitor);
        udev_unref(context);
        return false;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return false;
    }
    onChange_ = std::move(onChange);
    thread_ = std::thread([this, monitor] { Run(monitor); });
    return true;
}

void DiscChangeMonitor::Stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
    }
    thread_.join();
    close(wakeFd_);
    wakeFd_ = -1;
}

void DiscChangeMonitor::Run(udev_monitor* monitor) {
    const int monitorFd = udev_monitor_get_fd(monitor);
    for (;;) {
        pollfd waits[2] = {{monitorFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is retried.
        if (poll(waits, 2, -1) < 0) continue;
        // The wake descriptor is checked first, so Stop ends the loop even while uevents keep
        // arriving.
        if (waits[1].revents != 0) break;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) continue;
        std::map<std::string, std::string> properties;
        for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry;
             entry = udev_list_entry_get_next(entry))
            properties[udev_list_entry_get_name(entry)] = udev_list_entry_get_value(entry) ? udev_list_entry_get_value(entry) : "";
        const char* action = udev_device_get_action(device);
        const bool change = IsDiscChangeEvent(action ? action : "", properties);
        udev_device_unref(device);
        // The device is released before the callback runs, and the callback runs on this thread.
        if (change && onChange_) onChange_();
    }
    udev* context = udev_monitor_get_udev(monitor);
    udev_monitor_unref(monitor);
    udev_unref(context);
}

}  // namespace tavu::cd
