// Which udev events count as a disc change, and a monitor that starts and stops without a hang
// whether or not this machine runs a udev daemon.
#include <gtest/gtest.h>

#include "cd/DiscChangeMonitor.h"

namespace tavu::cd {
namespace {

TEST(DiscChangeMonitorTest, OnlyMediaChangesOfOpticalDrivesCount) {
    using Properties = std::map<std::string, std::string>;
    struct Case {
        const char* action;
        Properties properties;
        bool change;
    };
    const Case cases[] = {
        {"change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}}, true},
        {"change", {{"ID_CDROM", "1"}, {"DISK_EJECT_REQUEST", "1"}}, true},
        {"change", {{"ID_CDROM", "1"}}, false},                            // some other change
        {"change", {{"DISK_MEDIA_CHANGE", "1"}}, false},                    // a card reader, not a CD drive
        {"add", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}}, false},    // a drive plugged in
        {"change", {{"ID_CDROM", "0"}, {"DISK_MEDIA_CHANGE", "1"}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDiscChangeEvent(c.action, c.properties), c.change) << c.action;
}

TEST(DiscChangeMonitorTest, StartsAndStopsPromptly) {
    DiscChangeMonitor monitor;
    const bool started = monitor.Start([] {});
    EXPECT_EQ(monitor.IsRunning(), started);
    monitor.Stop();
    EXPECT_FALSE(monitor.IsRunning());
    monitor.Stop();  // twice is harmless
}

}  // namespace
}  // namespace tavu::cd
