/*
 * Connects the VirtualUnit to the application's device and window layers, then tests its script
 * language. ControllerDevice opens the unit like a real one, hands input reports from its read
 * thread to a callback and writes output reports back to the unit's screen. ControllerWindow turns
 * the unit's plug events into outlet notifications. ParseUnitScript, DescribeUnitScriptStep and
 * ApplyUnitScriptStep read, print and run script steps.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "controller/ControllerDevice.h"
#include "controller/ControllerMessages.h"
#include "controller/ControllerWindow.h"
#include "controller/UnitReports.h"
#include "controller/UnitScript.h"
#include "controller/VirtualUnit.h"
#include "hid/UnitIds.h"
#include "support/WaitUntil.h"

namespace tavu {
namespace {

using controller::VirtualUnit;
using Bytes = std::vector<std::uint8_t>;

// Collects input reports from the device's read thread, and the mutex guards the vector between
// that thread and the test.
struct ReportLog {
    std::mutex mutex;
    std::vector<Bytes> reports;
    static void Callback(const std::uint8_t* report, std::size_t length, void* context) {
        auto* log = static_cast<ReportLog*>(context);
        std::lock_guard lock(log->mutex);
        log->reports.emplace_back(report, report + length);
    }
    // Waits until at least count reports have arrived, then hands over and clears everything
    // collected, which can be more than count. If the wait gives up the result is shorter, so
    // callers check its size.
    std::vector<Bytes> Take(std::size_t count) {
        test::WaitUntil([&] {
            std::lock_guard lock(mutex);
            return reports.size() >= count;
        });
        std::lock_guard lock(mutex);
        std::vector<Bytes> taken;
        taken.swap(reports);
        return taken;
    }
};

// Records the code of each notification sent to the logic. Take returns and clears them without
// waiting.
struct OutletLog final : Listener {
    std::mutex mutex;
    std::vector<Word> codes;
    void OnNotify(int, Word code, Word, Word) override {
        std::lock_guard lock(mutex);
        codes.push_back(code);
    }
    std::vector<Word> Take() {
        std::lock_guard lock(mutex);
        std::vector<Word> taken;
        taken.swap(codes);
        return taken;
    }
};

// Logs the reason on failure but still returns the possibly null device, so callers assert on it.
std::unique_ptr<ControllerDevice> Open(VirtualUnit& unit, ReportLog& log, UnitLinkWatcher* watcher) {
    std::unique_ptr<ControllerDevice> device;
    std::string reason;
    EXPECT_EQ(ControllerDevice::Create(unit, watcher, &ReportLog::Callback, &log, hid::kUnitVendorId,
                                       hid::kUnitProductId, 0, &device, &reason),
              kStatusOk)
        << reason;
    return device;
}

// The virtual unit through ControllerDevice: reports reach the callback in the unit's own layout
// (id byte 0 in front, 25 bytes), and output reports written by the device change its screen.
TEST(VirtualUnitLink, ReportsBothWaysThroughTheDevice) {
    VirtualUnit unit;
    ReportLog log;
    auto device = Open(unit, log, nullptr);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Path(), VirtualUnit::kPath);
    // Input reports are 25 bytes including the id byte, and output reports are 65.
    EXPECT_EQ(device->Lengths().input, 25u);
    EXPECT_EQ(device->Lengths().output, 65u);

    unit.Press(1, 0x0200);
    unit.Touch(6);
    unit.Type("abc", true);
    // The four reports are the press, the touch's press and release, and the text.
    const auto reports = log.Take(4);
    ASSERT_EQ(reports.size(), 4u);
    for (const Bytes& report : reports) {
        EXPECT_EQ(report.size(), 25u);
        EXPECT_EQ(report[0], 0);
    }
    EXPECT_EQ(controller::DecodeInputReport(reports[0].data(), 25).deck[1].buttons, 0x0200);
    EXPECT_EQ(controller::DecodeInputReport(reports[1].data(), 25).region, 6);
    EXPECT_TRUE(controller::DecodeInputReport(reports[2].data(), 25).touchReleased);
    EXPECT_EQ(controller::DecodeInputReport(reports[3].data(), 25).text, "abc");

    const auto text = test::TextReport(test::kTextB, 8, 1, "Bpm");
    EXPECT_TRUE(device->Write(text.data(), text.size()));
    const auto lamps = test::OutReport({0, 7, 0, 0, 6, 1, 0, 0, 0, 1, 0, 0, 1});
    EXPECT_TRUE(device->Write(lamps.data(), lamps.size()));
    const auto shortReport = test::OutReport({0, 10, 1});
    // Only 64 of the report's bytes are passed, so the length is wrong.
    EXPECT_FALSE(device->Write(shortReport.data(), 64)) << "the link refuses a report of the wrong length";
    const auto screen = unit.Screen();
    // Row 8, column 1 of text layer B is offset 8 * 46 + 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&screen.TextLayer(controller::DisplayArea::kTextB)[8 * 46 + 1]), 3),
              "Bpm");
    EXPECT_EQ(screen.Lamps()[0], 1);
    // The two full writes were taken, and the refused 64-byte write still reached the unit as its
    // one rejection.
    EXPECT_EQ(unit.Counts().taken, 2);
    EXPECT_EQ(unit.Counts().rejected, 1);
    device->Close();
}

// Unplugging ends the read thread and sends the removal the window turns into 1028; plugging in
// sends the arrival (1027), after which the device opens again on a freshly powered unit.
TEST(VirtualUnitLink, UnplugAndReplugThroughTheWindowsNotices) {
    VirtualUnit unit;
    Notifier engine(0), deckA(1), deckB(2), library(5);
    // Messages from the read thread and the unit's event source wait in port until Pump delivers
    // them to the window.
    QueuedMessagePort port;
    ControllerWindow window(engine, deckA, deckB, library, port, unit.EventSource(), hid::kUnitVendorId,
                            hid::kUnitProductId);
    OutletLog logic;
    window.Outlet().AddListener(&logic);
    ReportLog log;

    auto device = Open(unit, log, &window);
    ASSERT_TRUE(device);
    const auto mode = test::ModeReport(5, 1, 240);
    // Mode 5 is written here so a later check can show that replugging reset it to 0.
    ASSERT_TRUE(device->Write(mode.data(), mode.size()));

    unit.Unplug();
    // The lost read and the removal event both name the open unit.
    ASSERT_TRUE(test::WaitUntil([&] { return port.Pending() == 2; }));
    port.Pump();
    const auto removed = logic.Take();
    ASSERT_FALSE(removed.empty());
    for (Word code : removed) EXPECT_EQ(code, controller::kUnitRemoved);
    EXPECT_FALSE(device->Write(mode.data(), mode.size())) << "writes to an unplugged unit fail";
    unit.Press(0, 0x0008);  // nothing to send it to
    device->Close();
    // An unplugged unit lists no interface, so a new Create fails.
    EXPECT_TRUE(unit.ListInterfaces(hid::kUnitVendorId, hid::kUnitProductId).empty());
    std::string reason;
    EXPECT_EQ(ControllerDevice::Create(unit, &window, &ReportLog::Callback, &log, hid::kUnitVendorId,
                                       hid::kUnitProductId, 0, &device, &reason),
              kStatusFailed);

    unit.Plug();
    port.Pump();
    // Exactly one arrival reaches the logic.
    EXPECT_EQ(logic.Take(), std::vector<Word>{controller::kUnitArrived});
    EXPECT_EQ(unit.Screen().Mode(), 0) << "a replugged unit starts afresh";
    device = Open(unit, log, &window);
    ASSERT_TRUE(device);
    unit.Jog(0, 3);
    // Take hands over everything collected, so a single report also shows the press made while
    // unplugged was neither queued nor kept in the button state.
    const auto reports = log.Take(1);
    ASSERT_EQ(reports.size(), 1u) << "the press made while unplugged was never sent";
    EXPECT_EQ(controller::DecodeInputReport(reports[0].data(), 25).deck[0].jog, 3);
    EXPECT_EQ(controller::DecodeInputReport(reports[0].data(), 25).deck[0].buttons, 0)
        << "controls moved while unplugged change nothing";
    device->Close();
    // logic is declared after window and so is destroyed first, which is why it is detached here.
    window.Outlet().RemoveListener(&logic);
}

TEST(VirtualUnitScript, ParsesEveryWordAndNamesTheBadLine) {
    // Of these sixteen lines, the comment and the blank line make no step, leaving 14.
    std::istringstream good(
        "# a session\n"
        "\n"
        "in 00 01 0800\n"
        "out 000a01\n"
        "press A 0x0008   # play\n"
        "release b\n"
        "jog A +5\n"
        "encoder B -1\n"
        "fader A 0x0140\n"
        "selector A 3\n"
        "touch 6\n"
        "touch-at 200 70\n"
        "type \"a \\\"b\\\" #c\\r\\x41\" append\n"
        "tick 4\n"
        "unplug\n"
        "plug\n");
    std::vector<controller::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(controller::ParseUnitScript(good, &steps, &error)) << error;
    ASSERT_EQ(steps.size(), 14u);
    // Spaces between hex digits are ignored, so "00 01 0800" is four bytes.
    EXPECT_EQ(steps[0].bytes, (Bytes{0, 1, 8, 0}));
    // line is the 1-based script line, counting comment and blank lines.
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[2].value, 8);
    EXPECT_EQ(steps[3].deck, 1);
    // Deck letters are case-insensitive, and release without a mask gives 0xFFFF.
    EXPECT_EQ(steps[3].value, 0xFFFF);
    EXPECT_EQ(steps[5].value, -1);
    EXPECT_EQ(steps[9].x, 200);
    // Inside quotes a # starts no comment, and \r and \x41 are decoded.
    EXPECT_EQ(steps[10].text, "a \"b\" #c\rA");
    EXPECT_TRUE(steps[10].append);
    // Describing writes control characters as \x escapes, so \r comes back as \x0d.
    EXPECT_EQ(controller::DescribeUnitScriptStep(steps[10]), "type \"a \\\"b\\\" #c\\x0dA\" append")
        << "described as it would be written";
    EXPECT_EQ(steps[11].value, 4);

    const struct Case {
        std::string script;
        std::string error;
    } bad[] = {
        {"press A 8\nblink A\n", "line 2: unknown word blink"},
        {"in 00 0g\n", "line 1: bad hex after in"},
        {"in 000\n", "line 1: bad hex after in"},
        {"in 01 01\n", "line 1: the unit's input reports have report id 0"},
        {"in 00\n", "line 1: an input report is 2-25 bytes, id byte included"},
        {"in " + std::string(52, '0') + "\n", "line 1: an input report is 2-25 bytes, id byte included"},
        {"out " + std::string(202, '0') + "\n", "line 1: an output report of more than 100 bytes"},
        {"press C 8\n", "line 1: bad deck C (A or B)"},
        {"press A 0\n", "line 1: bad value 0 for press"},
        {"press A\n", "line 1: press takes a deck and a button mask"},
        {"jog A +128\n", "line 1: bad value +128 for jog"},
        {"encoder B -129\n", "line 1: bad value -129 for encoder"},
        {"fader A 0x10000\n", "line 1: bad value 0x10000 for fader"},
        {"selector A 16\n", "line 1: bad value 16 for selector"},
        {"touch 128\n", "line 1: bad region id 128"},
        {"touch-at 320 10\n", "line 1: the point 320,10 is off the 320 x 240 display"},
        {"touch-at 10 -1\n", "line 1: the point 10,-1 is off the 320 x 240 display"},
        {"type abc\n", "line 1: type takes a quoted text and, optionally, append"},
        {"type \"abc\n", "line 1: text without its closing quote"},
        {"type \"a\\x00\"\n", "line 1: bad \\x escape (two hex digits, not 00)"},
        {"type \"a\\q\"\n", "line 1: unknown escape \\q"},
        {"type \"a\" later\n", "line 1: bad word later after the text (append or replace)"},
        {"tick 0\n", "line 1: bad tick count 0"},
        {"unplug now\n", "line 1: unplug takes nothing"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.script);
        std::istringstream script(c.script);
        std::vector<controller::ScriptStep> parsed;
        std::string why;
        EXPECT_FALSE(controller::ParseUnitScript(script, &parsed, &why));
        EXPECT_EQ(why, c.error);
    }
}

TEST(VirtualUnitScript, StepsDriveTheUnit) {
    VirtualUnit unit;
    const auto region = test::RegionReport(6, true, 40, 65, 130, 80, 5);
    const auto mode = test::ModeReport(5, 1, 240);
    // Opens the first listed interface directly, without ControllerDevice, so reports are read by
    // hand below.
    auto link = unit.OpenInterface(unit.ListInterfaces(hid::kUnitVendorId, hid::kUnitProductId).at(0), nullptr);
    ASSERT_TRUE(link);
    link->Write(region.data(), region.size());
    // Region 6 is in group 5, so it answers touches only once mode 5 is set.
    link->Write(mode.data(), mode.size());

    std::istringstream script("touch-at 100 100\ntouch-at 200 70\npress B 0x0100\nselector B 9\nin 00 02 05\n");
    std::vector<controller::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(controller::ParseUnitScript(script, &steps, &error)) << error;
    std::vector<std::string> notes;
    for (const auto& step : steps) notes.push_back(controller::ApplyUnitScriptStep(unit, step));
    // Only touch-at steps return a note, and the other steps return empty text.
    EXPECT_EQ(notes, (std::vector<std::string>{"region 6", "no region", "", "", ""}));
    std::vector<std::string> described;
    for (const auto& step : steps) described.push_back(controller::DescribeUnitScriptStep(step));
    EXPECT_EQ(described, (std::vector<std::string>{"touch-at 100 100", "touch-at 200 70", "press B 0x0100",
                                                   "selector B 9", "in 3 bytes"}));
    // The hit at 100,100 queues two reports and the miss at 200,70 queues none.
    EXPECT_EQ(unit.InputQueued(), 5);  // touch and release, two control reports, the raw one
    EXPECT_EQ(unit.Controls(1).buttons, 0x0100);
    EXPECT_EQ(unit.Controls(1).selector, 9);

    // The link delivers the raw report without its id byte.
    std::uint8_t buffer[64];
    // A read with timeout 0 returns the report's length, then 0 once the queue is empty.
    for (int i = 0; i < 4; ++i) ASSERT_GT(link->Read(buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(link->Read(buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(link->Read(buffer, sizeof buffer, 0), 0);
}

}  // namespace
}  // namespace tavu
