/*
 * Checks ClassifyUnitEvent, which reads a DeviceEvent's action, subsystem, device node and HID id
 * text (bus:vendor:product in hex). From these it reports the unit's arrival, a hidraw removal or
 * nothing. The file also checks the udev rule file against the same id constants, and checks that
 * UdevMonitor can be started and stopped repeatedly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "hid/DeviceEvent.h"
#include "hid/UdevMonitor.h"
#include "hid/UnitIds.h"

namespace tavu::hid {
namespace {

using Action = DeviceEvent::Action;

// An arrival needs an add on hidraw with a node and an id whose vendor and product fields parse as
// hex. The digits may be in either case, with or without leading zeros, must fit 32 bits and have
// nothing after them; the bus field may differ. A removal needs only remove, hidraw and a node,
// because the id is empty by then.
TEST(UnitEventFilter, ArrivalsAreTheUnitsByNumericIdsAndRemovalsByNode) {
    const struct Case {
        const char* name;
        DeviceEvent event;
        UnitEventKind kind;
    } cases[] = {
        {"the unit", {Action::kAdd, "hidraw", "/dev/hidraw3", "0003:00002B7D:000061A4"}, UnitEventKind::kArrival},
        {"lower-case digits", {Action::kAdd, "hidraw", "/dev/hidraw3", "0003:00002b7d:000061a4"}, UnitEventKind::kArrival},
        {"short fields", {Action::kAdd, "hidraw", "/dev/hidraw3", "3:2B7D:61A4"}, UnitEventKind::kArrival},
        {"over Bluetooth", {Action::kAdd, "hidraw", "/dev/hidraw3", "0005:00002B7D:000061A4"}, UnitEventKind::kArrival},
        {"another vendor", {Action::kAdd, "hidraw", "/dev/hidraw4", "0003:0000046D:000061A4"}, UnitEventKind::kNone},
        {"another product", {Action::kAdd, "hidraw", "/dev/hidraw4", "0003:00002B7D:000061A5"}, UnitEventKind::kNone},
        {"the ids as a name, not numbers", {Action::kAdd, "hidraw", "/dev/hidraw4", "VID_2B7D&PID_61A4"}, UnitEventKind::kNone},
        {"no HID parent", {Action::kAdd, "hidraw", "/dev/hidraw4", ""}, UnitEventKind::kNone},
        {"digits past 32 bits", {Action::kAdd, "hidraw", "/dev/hidraw4", "0003:100002B7D:000061A4"}, UnitEventKind::kNone},
        {"trailing junk", {Action::kAdd, "hidraw", "/dev/hidraw4", "0003:00002B7D:000061A4x"}, UnitEventKind::kNone},
        {"no node", {Action::kAdd, "hidraw", "", "0003:00002B7D:000061A4"}, UnitEventKind::kNone},
        {"another subsystem", {Action::kAdd, "input", "/dev/input/event3", "0003:00002B7D:000061A4"}, UnitEventKind::kNone},
        {"a change", {Action::kOther, "hidraw", "/dev/hidraw3", "0003:00002B7D:000061A4"}, UnitEventKind::kNone},
        {"a removal, parent gone", {Action::kRemove, "hidraw", "/dev/hidraw3", ""}, UnitEventKind::kRemoval},
        {"a removal of a block device", {Action::kRemove, "block", "/dev/sr0", ""}, UnitEventKind::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyUnitEvent(c.event, kUnitVendorId, kUnitProductId), c.kind);
    }
}

TEST(UnitEventFilter, TheUdevRuleNamesTheUnitsIdsAndGrantsOnlySeatAccess) {
    std::ifstream in(TAVU_UDEV_RULE_FILE);
    ASSERT_TRUE(in) << TAVU_UDEV_RULE_FILE;
    std::stringstream text;
    text << in.rdbuf();
    std::string rule;
    // Lines starting with '#' are dropped, so that commented-out text cannot satisfy the searches
    // below.
    for (std::string line; std::getline(text, line);)
        if (!line.empty() && line[0] != '#') rule += line + "\n";

    char vendor[8], product[8];
    // The ids are written as four lower-case, zero-padded hex digits, the form the quoted idVendor
    // and idProduct values must equal exactly.
    std::snprintf(vendor, sizeof vendor, "%04x", kUnitVendorId);
    std::snprintf(product, sizeof product, "%04x", kUnitProductId);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(rule, match, std::regex(R"re(ATTRS\{idVendor\}=="([^"]*)")re")));
    EXPECT_EQ(match[1].str(), vendor);
    ASSERT_TRUE(std::regex_search(rule, match, std::regex(R"re(ATTRS\{idProduct\}=="([^"]*)")re")));
    EXPECT_EQ(match[1].str(), product);
    EXPECT_NE(rule.find(R"(SUBSYSTEM=="hidraw")"), std::string::npos);
    EXPECT_NE(rule.find(R"(TAG+="uaccess")"), std::string::npos);
    EXPECT_EQ(rule.find("MODE"), std::string::npos) << "a mode would open the node to every account";
}

// In a container no udev daemon sends events; the monitor must still start (or say why not) and
// stop at once, woken out of its wait, as often as it is asked to.
TEST(UdevMonitor, StartsAndStopsWhetherOrNotADaemonSendsEvents) {
    // Three rounds show that a fresh monitor can start and stop again after an earlier one is
    // gone.
    for (int round = 0; round < 3; ++round) {
        UdevMonitor monitor({"hidraw"});
        std::string error;
        const bool started = monitor.Start([](const DeviceEvent&) {}, &error);
        EXPECT_TRUE(started || !error.empty());
        // If the first Start succeeded, a second one must also report success. The two Stop calls
        // that follow check that stopping twice is harmless.
        EXPECT_TRUE(monitor.Start([](const DeviceEvent&) {}, &error) || !started) << "a second Start keeps the first";
        monitor.Stop();
        monitor.Stop();
    }
}

}  // namespace
}  // namespace tavu::hid
