// VirtualUnit: the unit emulated in-process. It is a HidTransportProvider (one interface with the
// unit's ids, 25-byte unnumbered input reports and 65-byte output reports), so ControllerDevice
// opens, reads and closes it with the same read thread and Close as a real unit. Output reports
// written to it are decoded into its UnitScreen; input reports come from its control model
// (UnitControls), from touches and typed text, or raw.
//
// Unplug fails every open link's reads and writes (the read thread ends as on a lost unit), drops
// input not yet read, and sends a removal event for its path through every event source made by
// EventSource(); Plug powers the unit on afresh (UnitScreen::PowerOn, counters at 0) and sends the
// arrival event with the unit's HID id, as the udev monitor would.
//
// Threads: every call from any thread; one mutex guards the state and is held only briefly (never
// while an event source's callback runs). The output observer is called on the writing thread,
// under that mutex, in write order: it must not call back into the unit. Event callbacks run on
// the thread that calls Plug or Unplug. Owner: the test, the tool or the program; it must outlive
// the devices and event sources opened on it (links hold only a share of its state, so a late
// read sees the unit unplugged rather than freed memory).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/OutputReport.h"
#include "controller/UnitControls.h"
#include "controller/UnitScreen.h"
#include "hid/DeviceEvent.h"
#include "hid/HidTransport.h"

namespace tavu::controller {

class VirtualUnit final : public hid::HidTransportProvider {
public:
    using OutputObserver = std::function<void(const OutputReport& report)>;

    static constexpr const char* kPath = "virtual-unit";

    VirtualUnit();
    ~VirtualUnit() override;
    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    std::vector<hid::UnitInterface> ListInterfaces(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<hid::HidTransport> OpenInterface(const hid::UnitInterface& unit, std::string* error) override;

    // A source of this unit's arrival and removal events, for the controller window.
    std::unique_ptr<hid::DeviceEventSource> EventSource();

    void SetOutputObserver(OutputObserver observer);

    // Input: each queues the report(s) the unit sends for it. deck is 0 (A) or 1 (B).
    void Press(int deck, std::uint16_t mask);
    void Release(int deck, std::uint16_t mask);
    void Jog(int deck, int delta);
    void Encoder(int deck, int delta);
    void Fader(int deck, std::uint16_t word);
    void Selector(int deck, std::uint8_t code);
    void Touch(std::int8_t region);
    // Touches whatever region answers at the point; the region touched, or none (nothing sent).
    std::optional<int> TouchAt(int x, int y);
    void Type(std::string_view text, bool append);
    // A report as the unit sends it, byte 0 the report id (0); the link drops that byte.
    void SendRaw(const std::uint8_t* report, std::size_t length);

    void Unplug();
    void Plug();
    bool Plugged() const;

    // Input reports queued so far, and those a link has read.
    long long InputQueued() const;
    long long InputRead() const;

    // A consistent copy of the display state and counts.
    UnitScreen Screen() const;
    UnitReportCounts Counts() const;
    DeckControls Controls(int deck) const;

    // Renders the shown display and writes it as a 320 x 240 PNG; false with a reason.
    bool SavePng(const std::string& path, std::string* error) const;

private:
    struct State;
    class Link;
    class Events;
    std::shared_ptr<State> state_;
};

}  // namespace tavu::controller
