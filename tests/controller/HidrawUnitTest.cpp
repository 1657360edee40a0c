// The hidapi link against a real hidraw node: a HID device with the unit's ids and descriptor is
// made through the kernel's uhid interface, then opened, read, written and unplugged. Needs
// /dev/uhid (the uhid module, and root); skipped without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "controller/ControllerDevice.h"
#include "controller/UnitLinkWatcher.h"
#include "core/Message.h"
#include "hid/HidapiTransport.h"
#include "hid/UnitIds.h"
#include "support/WaitUntil.h"

namespace tavu {
namespace {

// 24 bytes in, 64 bytes out, unnumbered: the unit's report shape.
const std::uint8_t kDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                    0x75, 0x08, 0x95, 0x18, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x02,
                                    0x91, 0x02, 0xC0};

// Opens /dev/uhid when constructed. Create makes the kernel add a HID device with the unit's ids,
// Input feeds it reports, and NextOutput reads what was written to it. Destroy sends only after a
// successful create, and the destructor destroys before closing.
class UhidDevice {
public:
    UhidDevice() : fd_(open("/dev/uhid", O_RDWR | O_CLOEXEC)) {}
    ~UhidDevice() {
        Destroy();
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }

    bool Create() {
        uhid_event event{};
        event.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(event.u.create2.name), "TAVU unit test device");
        event.u.create2.rd_size = sizeof kDescriptor;
        event.u.create2.bus = 0x05;  // hidapi lists USB-bus devices only with a USB parent
        event.u.create2.vendor = hid::kUnitVendorId;
        event.u.create2.product = hid::kUnitProductId;
        std::memcpy(event.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
        return Send(event);
    }
    // Sends the bytes as one UHID_INPUT2 input report for readers of the hidraw node.
    bool Input(const std::vector<std::uint8_t>& report) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = static_cast<std::uint16_t>(report.size());
        std::memcpy(event.u.input2.data, report.data(), report.size());
        return Send(event);
    }
    void Destroy() {
        if (!created_) return;
        uhid_event event{};
        event.type = UHID_DESTROY;
        Send(event);
        created_ = false;
    }
    // The next output report the device was sent, within about five seconds.
    std::vector<std::uint8_t> NextOutput() {
        // Makes up to 50 polls of 100 ms each, skipping other uhid events until an UHID_OUTPUT
        // arrives. It returns empty on a timeout or a failed read.
        for (int waited = 0; waited < 50; ++waited) {
            pollfd fds{fd_, POLLIN, 0};
            if (poll(&fds, 1, 100) <= 0) continue;
            uhid_event event{};
            if (read(fd_, &event, sizeof event) <= 0) break;
            if (event.type == UHID_OUTPUT)
                return {event.u.output.data, event.u.output.data + event.u.output.size};
        }
        return {};
    }

private:
    bool Send(const uhid_event& event) {
        const bool sent = write(fd_, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
        // created_ is set only after a create event is fully written, so Destroy never sends for a
        // device that was not made.
        if (sent && event.type == UHID_CREATE2) created_ = true;
        return sent;
    }
    int fd_;
    bool created_ = false;
};

// Records only link loss; the mutex guards the flag, which another thread may set while the test
// polls Seen.
struct Lost final : UnitLinkWatcher {
    std::mutex mutex;
    bool lost = false;
    void LinkOpened(const std::string&) override {}
    void LinkClosed(const std::string&) override {}
    void LinkLost(const std::string&, const std::string&) override {
        std::lock_guard lock(mutex);
        lost = true;
    }
    bool Seen() {
        std::lock_guard lock(mutex);
        return lost;
    }
};

struct Reports {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> received;
    // Static, so it can be passed as a plain function pointer, with the Reports object coming back
    // as context.
    static void Callback(const std::uint8_t* report, std::size_t length, void* context) {
        auto* self = static_cast<Reports*>(context);
        std::lock_guard lock(self->mutex);
        self->received.emplace_back(report, report + length);
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return received.size();
    }
};

TEST(HidrawUnit, OpenReadWriteAndUnplugThroughHidapi) {
    if (access("/dev/uhid", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/uhid (needs the uhid kernel module and root); the hidapi link is not exercised";
    UhidDevice uhid;
    ASSERT_TRUE(uhid.Ok());
    hid::HidapiProvider provider;
    const std::size_t before = provider.ListInterfaces(hid::kUnitVendorId, hid::kUnitProductId).size();
    // Skips rather than opening and unplugging a real device that is already attached.
    if (before != 0) GTEST_SKIP() << "a device with the unit's ids is already attached; not touching it";
    ASSERT_TRUE(uhid.Create());
    // Waits until exactly one interface is listed and it reports no problem.
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto units = provider.ListInterfaces(hid::kUnitVendorId, hid::kUnitProductId);
        return units.size() == 1 && units[0].problem.empty();
    })) << "the hidraw node did not appear with usable lengths";

    const auto units = provider.ListInterfaces(hid::kUnitVendorId, hid::kUnitProductId);
    // The expected lengths are one byte longer than the descriptor's 24 and 64, for the report id
    // byte.
    EXPECT_EQ(units[0].lengths.input, 25u);
    EXPECT_EQ(units[0].lengths.output, 65u);

    Lost watcher;
    Reports reports;
    std::unique_ptr<ControllerDevice> device;
    std::string reason;
    ASSERT_EQ(ControllerDevice::Create(provider, &watcher, &Reports::Callback, &reports, hid::kUnitVendorId,
                                       hid::kUnitProductId, 0, &device, &reason),
              kStatusOk)
        << reason;

    std::vector<std::uint8_t> input(24);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(uhid.Input(input));
    ASSERT_TRUE(test::WaitUntil([&] { return reports.Count() == 1; }));
    // The report is expected with a 0 id byte before the 24 input bytes.
    std::vector<std::uint8_t> expected{0};
    expected.insert(expected.end(), input.begin(), input.end());
    EXPECT_EQ(reports.received[0], expected);

    std::vector<std::uint8_t> lamps(65, 0);
    lamps[1] = 7;
    lamps[4] = 6;
    ASSERT_TRUE(device->Write(lamps.data(), lamps.size()));
    const std::vector<std::uint8_t> written = uhid.NextOutput();
    ASSERT_GE(written.size(), 64u);
    // Only the last 64 bytes are compared, whatever precedes them in the output.
    EXPECT_TRUE(std::equal(lamps.end() - 64, lamps.end(), written.end() - 64)) << "the payload arrives as written";

    uhid.Destroy();
    // Destroying the uhid device must make the read fail and reach the watcher; a write after that
    // must fail.
    ASSERT_TRUE(test::WaitUntil([&] { return watcher.Seen(); })) << "a pulled unit ends the read thread";
    EXPECT_FALSE(device->Write(lamps.data(), lamps.size()));
    device->Close();
}

}  // namespace
}  // namespace tavu
