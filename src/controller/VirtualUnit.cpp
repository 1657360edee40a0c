/*
 * Simulates the unit in process behind the HID transport and device event interfaces. All state
 * lives in one State shared by the VirtualUnit, each Link and each Events, so links and event
 * sources may outlive the unit. Control methods queue input reports that a Link's Read hands out
 * one at a time. A Link's Write decodes output reports into the UnitScreen and the observer.
 * Unplug and the destructor bump the generation, which makes every earlier Link fail, and Plug and
 * Unplug announce themselves to the registered listeners.
 */
#include "controller/VirtualUnit.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

#include "controller/PngWriter.h"
#include "controller/UnitScreenImage.h"
#include "hid/UnitIds.h"

namespace tavu::controller {

struct VirtualUnit::State {
    // One mutex guards the screen, controls, queue, flags, counters and observer; it is mutable so
    // the const getters can lock it.
    mutable std::mutex mutex;
    std::condition_variable inputArrived;
    UnitScreen screen;
    UnitControls controls;
    std::deque<std::vector<std::uint8_t>> input;
    bool plugged = true;
    unsigned generation = 0;  // changes on every unplug: links opened before it are dead
    // Reports dropped by Unplug count as queued but are never read.
    long long inputQueued = 0;
    long long inputRead = 0;
    OutputObserver observer;

    // Event sources; delivery holds this mutex so that Stop waits for a callback under way.
    std::mutex eventsMutex;
    std::list<std::pair<const void*, hid::DeviceEventSource::Callback>> listeners;

    void Queue(const std::uint8_t* report, std::size_t length) {
        std::lock_guard lock(mutex);
        if (!plugged) return;  // nobody is there to send it
        input.emplace_back(report, report + length);
        ++inputQueued;
        inputArrived.notify_all();
    }
    template <std::size_t N>
    void Queue(const std::array<std::uint8_t, N>& report) {
        Queue(report.data(), report.size());
    }
    // The control model changes under the same lock as the queue, so each report carries the
    // controls as they were right after its own change, in the order of the changes.
    template <typename Change>
    void QueueControls(Change change) {
        std::lock_guard lock(mutex);
        if (!plugged) return;  // the controls of an unplugged unit move nothing
        const UnitInputReport report = change(controls);
        input.emplace_back(report.begin(), report.end());
        ++inputQueued;
        inputArrived.notify_all();
    }
    void Deliver(const hid::DeviceEvent& event) {
        std::lock_guard lock(eventsMutex);
        // Callbacks run with eventsMutex held, so a callback must not call Start or Stop on this
        // unit's sources, since std::mutex is not recursive.
        for (auto& [owner, callback] : listeners) callback(event);
    }
};

class VirtualUnit::Link final : public hid::HidTransport {
public:
    Link(std::shared_ptr<State> state, unsigned generation) : state_(std::move(state)), generation_(generation) {}

    const std::string& Path() const override { return path_; }
    hid::ReportLengths Lengths() const override { return {kUnitInputReportBytes, hid::kOutputReportBytes, 0, false}; }

    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        std::unique_lock lock(state_->mutex);
        // Wakes on new input or a generation change; after a timeout with neither, the checks
        // below return 0.
        state_->inputArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return state_->generation != generation_ || !state_->input.empty(); });
        // A dead link returns -1 even while reports are still queued.
        if (state_->generation != generation_) return -1;
        if (state_->input.empty()) return 0;
        const std::vector<std::uint8_t> report = std::move(state_->input.front());
        state_->input.pop_front();
        ++state_->inputRead;
        // The unit's reports are unnumbered: the link delivers them without the id byte.
        const std::size_t count = std::min(report.size() - 1, capacity);
        std::copy_n(report.begin() + 1, count, buffer);
        return static_cast<int>(count);
    }
    std::string ReadError() const override { return "unit unplugged"; }

    int Write(const std::uint8_t* report, std::size_t length) override {
        std::lock_guard lock(state_->mutex);
        if (state_->generation != generation_) {
            writeError_ = "unit unplugged";
            return -1;
        }
        // Every write is decoded and applied, rejected ones included, so Counts records them. The
        // observer runs under the state mutex and must not call the unit's locking methods.
        const OutputReport decoded = DecodeOutputReport(report, length);
        state_->screen.Apply(decoded);
        if (state_->observer) state_->observer(decoded);
        // Only a length rejection fails the write; other rejections still return the full length.
        if (decoded.rejection == Rejection::kLength) {
            writeError_ = decoded.detail;
            return -1;
        }
        return static_cast<int>(length);
    }
    std::string WriteError() const override {
        std::lock_guard lock(state_->mutex);
        return writeError_;
    }

private:
    std::shared_ptr<State> state_;
    const unsigned generation_;
    const std::string path_ = VirtualUnit::kPath;
    std::string writeError_;  // guarded by the state's mutex
};

class VirtualUnit::Events final : public hid::DeviceEventSource {
public:
    explicit Events(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Because Deliver holds eventsMutex while calling back, Stop waits for a running callback, and
    // none can start after destruction.
    ~Events() override { Stop(); }
    bool Start(Callback callback, std::string*) override {
        std::lock_guard lock(state_->eventsMutex);
        // Dropping this source's earlier entry first makes a second Start replace its callback
        // rather than add a second one.
        state_->listeners.remove_if([this](const auto& entry) { return entry.first == this; });
        state_->listeners.emplace_back(this, std::move(callback));
        return true;
    }
    void Stop() override {
        std::lock_guard lock(state_->eventsMutex);
        state_->listeners.remove_if([this](const auto& entry) { return entry.first == this; });
    }

private:
    std::shared_ptr<State> state_;
};

VirtualUnit::VirtualUnit() : state_(std::make_shared<State>()) {}

VirtualUnit::~VirtualUnit() {
    // Links that outlive the unit read as unplugged.
    std::lock_guard lock(state_->mutex);
    ++state_->generation;
    state_->plugged = false;
    state_->observer = nullptr;
    state_->inputArrived.notify_all();
}

std::vector<hid::UnitInterface> VirtualUnit::ListInterfaces(std::uint16_t vendorId, std::uint16_t productId) {
    std::lock_guard lock(state_->mutex);
    // The unit lists only for its own vendor and product ids and only while plugged, as one
    // interface at kPath.
    if (!state_->plugged || vendorId != hid::kUnitVendorId || productId != hid::kUnitProductId) return {};
    hid::UnitInterface unit;
    unit.path = kPath;
    unit.interfaceNumber = 0;
    unit.serial = "virtual";
    unit.lengths = {kUnitInputReportBytes, hid::kOutputReportBytes, 0, false};
    return {unit};
}

std::unique_ptr<hid::HidTransport> VirtualUnit::OpenInterface(const hid::UnitInterface& unit, std::string* error) {
    std::lock_guard lock(state_->mutex);
    if (!state_->plugged || unit.path != kPath) {
        if (error) *error = "cannot open " + unit.path + ": no such unit";
        return nullptr;
    }
    // The link is bound to the current generation and works until the next Unplug or the unit's
    // destruction.
    return std::make_unique<Link>(state_, state_->generation);
}

std::unique_ptr<hid::DeviceEventSource> VirtualUnit::EventSource() { return std::make_unique<Events>(state_); }

void VirtualUnit::SetOutputObserver(OutputObserver observer) {
    std::lock_guard lock(state_->mutex);
    state_->observer = std::move(observer);
}

void VirtualUnit::Press(int deck, std::uint16_t mask) {
    state_->QueueControls([&](UnitControls& controls) { return controls.Press(deck, mask); });
}
void VirtualUnit::Release(int deck, std::uint16_t mask) {
    state_->QueueControls([&](UnitControls& controls) { return controls.Release(deck, mask); });
}
void VirtualUnit::Jog(int deck, int delta) {
    state_->QueueControls([&](UnitControls& controls) { return controls.Jog(deck, delta); });
}
void VirtualUnit::Encoder(int deck, int delta) {
    state_->QueueControls([&](UnitControls& controls) { return controls.Encoder(deck, delta); });
}
void VirtualUnit::Fader(int deck, std::uint16_t word) {
    state_->QueueControls([&](UnitControls& controls) { return controls.Fader(deck, word); });
}
void VirtualUnit::Selector(int deck, std::uint8_t code) {
    state_->QueueControls([&](UnitControls& controls) { return controls.Selector(deck, code); });
}

void VirtualUnit::Touch(std::int8_t region) {
    // Each touch report is queued under its own lock, so another thread's reports can fall between
    // them, and an Unplug midway drops the rest.
    for (const UnitInputReport& report : UnitControls::TouchReports(region)) state_->Queue(report);
}

std::optional<int> VirtualUnit::TouchAt(int x, int y) {
    std::optional<int> region;
    {
        std::lock_guard lock(state_->mutex);
        // The lock is released before Touch because Queue takes the same non-recursive mutex; the
        // region comes from the screen as it was at the hit test.
        region = state_->screen.HitTest(x, y);
    }
    if (region) Touch(static_cast<std::int8_t>(*region));
    return region;
}

void VirtualUnit::Type(std::string_view text, bool append) {
    for (const UnitInputReport& report : UnitControls::TextReports(text, append)) state_->Queue(report);
}

void VirtualUnit::SendRaw(const std::uint8_t* report, std::size_t length) {
    // A null pointer or a length outside 2 ... kUnitInputReportBytes is dropped silently, so every
    // raw report has at least one byte after its id.
    if (report == nullptr || length < 2 || length > kUnitInputReportBytes) return;
    state_->Queue(report, length);
}

void VirtualUnit::Unplug() {
    {
        std::lock_guard lock(state_->mutex);
        // A second Unplug does nothing and sends no event.
        if (!state_->plugged) return;
        state_->plugged = false;
        ++state_->generation;
        // Queued input is discarded. The remove event goes out after the lock is released, so
        // listeners may call into the unit.
        state_->input.clear();
        state_->inputArrived.notify_all();
    }
    hid::DeviceEvent event;
    event.action = hid::DeviceEvent::Action::kRemove;
    event.subsystem = "hidraw";
    event.devnode = kPath;
    state_->Deliver(event);
}

void VirtualUnit::Plug() {
    {
        std::lock_guard lock(state_->mutex);
        // The generation is left alone, so links opened before the last Unplug stay dead and a new
        // OpenInterface is needed.
        if (state_->plugged) return;
        state_->plugged = true;
        // Screen and controls return to power-on, while the report counts survive because
        // UnitScreen::PowerOn keeps them.
        state_->screen.PowerOn();
        state_->controls.PowerOn();
    }
    char hidId[32];
    // The hidId carries the unit's vendor and product ids as eight hex digits each.
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", hid::kUnitVendorId, hid::kUnitProductId);
    hid::DeviceEvent event;
    event.action = hid::DeviceEvent::Action::kAdd;
    event.subsystem = "hidraw";
    event.devnode = kPath;
    event.hidId = hidId;
    state_->Deliver(event);
}

bool VirtualUnit::Plugged() const {
    std::lock_guard lock(state_->mutex);
    return state_->plugged;
}

long long VirtualUnit::InputQueued() const {
    std::lock_guard lock(state_->mutex);
    return state_->inputQueued;
}

long long VirtualUnit::InputRead() const {
    std::lock_guard lock(state_->mutex);
    return state_->inputRead;
}

UnitScreen VirtualUnit::Screen() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy, so callers get a consistent snapshot without holding the lock.
    return state_->screen;
}

UnitReportCounts VirtualUnit::Counts() const {
    std::lock_guard lock(state_->mutex);
    return state_->screen.Counts();
}

DeckControls VirtualUnit::Controls(int deck) const {
    std::lock_guard lock(state_->mutex);
    return state_->controls.Deck(deck);
}

bool VirtualUnit::SavePng(const std::string& path, std::string* error) const {
    // The image is rendered and written from the snapshot outside the lock, so writes to the unit
    // are not held up by the PNG file.
    const UnitScreen screen = Screen();
    UnitScreenImage image;
    RenderUnitScreen(screen, &image);
    return WritePngFile(path, image.width, image.height, image.pixels.data(), error);
}

}  // namespace tavu::controller
