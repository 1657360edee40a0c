/*
 * Runs the controller logic against an Engine and a library without a desktop. CountingPort queues
 * posted messages and counts input reports. Relay objects sit between the controller window and
 * the Engine and decks, so each message the window sends them is printed before being passed on.
 * UnitLogicSession builds this chain in Open and tears it down in reverse order in Close. Tick
 * uses the window and Engine that Open creates, and the caller's thread drives everything by
 * alternating Tick and PumpUntil.
 */
#include "tool/UnitLogicSession.h"

#include <algorithm>
#include <chrono>

#include "controller/ControllerMessages.h"
#include "devices/DeviceSpec.h"
#include "engine/Deck.h"
#include "hid/UnitIds.h"
#include "library/Library.h"
#include "library/TrackRecord.h"
#include "tool/ToolDevice.h"

namespace tavu::tool {

bool CountingPort::Post(unsigned number, Word wParam, Word lParam) {
    const bool posted = queue_.Post(number, wParam, lParam);
    // Only input reports are counted, and only when the queue accepted them; each one wakes
    // WaitForInput.
    if (posted && number == controller::kMessageInputReport) {
        std::lock_guard lock(mutex_);
        ++inputReports_;
        posted_.notify_all();
    }
    return posted;
}

bool CountingPort::WaitForInput(long long count) {
    std::unique_lock lock(mutex_);
    // Compares against the running total of input reports, not against those since the call.
    // Returns false if the total has not reached count within 5 seconds.
    return posted_.wait_for(lock, std::chrono::seconds(5), [&] { return inputReports_ >= count; });
}

// Stands in for a component as the window sees it: listeners go to the component itself, posts
// are printed and passed on.
class UnitLogicSession::Relay final : public Notifier {
public:
    Relay(Notifier& target, std::string name, const Print& print)
        : Notifier(target.SenderId()), target_(target), name_(std::move(name)), print_(print) {}

    int AddListener(Listener* listener) override { return target_.AddListener(listener); }
    int RemoveListener(Listener* listener) override { return target_.RemoveListener(listener); }
    void Post(Word kind, Word code, Word value) override {
        print_(name_ + " " + Describe(kind, code, value));
        target_.Post(kind, code, value);
    }

private:
    static std::string Describe(Word kind, Word code, Word value) {
        if (kind == controller::kOutletLoadTrack) {
            const auto* track = WordToPointer<library::TrackRecord>(code);
            return track ? "load key " + std::to_string(track->GetKey()) : std::string("load none");
        }
        // Kinds 1, 2 and 4 are named press, release and value, and any other kind is printed by
        // number. code packs two numbers, the high 16 bits first, so 0x00010002 prints as 1:2.
        const char* name = kind == 1 ? "press" : kind == 2 ? "release" : kind == 4 ? "value" : nullptr;
        const std::string control = std::to_string(code >> 16) + ":" + std::to_string(code & 0xFFFF);
        if (name == nullptr) return "kind " + std::to_string(kind) + " " + control + " " + std::to_string(value);
        return std::string(name) + " " + control + " " + std::to_string(value);
    }

    Notifier& target_;
    const std::string name_;
    const Print& print_;
};

UnitLogicSession::UnitLogicSession(hid::HidTransportProvider& provider, Print print)
    : provider_(provider), print_(std::move(print)) {}

UnitLogicSession::~UnitLogicSession() { Close(); }

std::string UnitLogicSession::Open(const std::string& libraryPath, const std::string& deviceSpec,
                                   std::unique_ptr<hid::DeviceEventSource> events) {
    // An empty spec means No Sound. Text that names no family fails here, before anything is
    // built.
    const std::string wanted = deviceSpec.empty() ? std::string(kNoSoundDeviceSpec) : deviceSpec;
    const std::optional<std::string> spec = CanonicalDeviceSpec(wanted);
    if (!spec) return "no device '" + wanted + "' (see tavu-tool devices)";
    // The Engine is built on this registry, and Close resets the registry last.
    families_ = std::make_unique<DriverFamilyRegistry>(FamiliesListing(*spec));
    engine_ = std::make_unique<Engine>(*families_);
    engine_->Open(nullptr, libraryPath);
    if (engine_->GetLibrary() == nullptr || !engine_->GetLibrary()->IsOpen()) return "cannot open the library";
    const auto& specs = engine_->GetDeviceSpecs();
    const auto found = std::find(specs.begin(), specs.end(), *spec);
    if (found == specs.end()) return "no device '" + wanted + "' (see tavu-tool devices)";
    // The device is selected by its index in the Engine's list of specs, then checked by reading
    // back the current device.
    engine_->Post(Engine::kSelectDevice, static_cast<Word>(found - specs.begin()), 0);
    if (engine_->GetCurrentDevice() != *spec) return "the device did not start";

    // The window gets these relays in place of the Engine and decks, so every message it posts to
    // them is printed first.
    engineRelay_ = std::make_unique<Relay>(*engine_, "engine", print_);
    deckARelay_ = std::make_unique<Relay>(*engine_->GetDeckA(), "deck A", print_);
    deckBRelay_ = std::make_unique<Relay>(*engine_->GetDeckB(), "deck B", print_);
    window_ = std::make_unique<ControllerWindow>(*engineRelay_, *deckARelay_, *deckBRelay_, *engine_->GetLibrary(),
                                                 port_, std::move(events), hid::kUnitVendorId, hid::kUnitProductId);
    logic_ = ControllerLogic::Create(provider_, window_.get(), port_);
    const bool connected = logic_->Connect(window_->Outlet(), engine_->GetLibrary());
    // Drains whatever Connect queued before returning. If the unit did not open, the objects stay
    // built and only the text reports it.
    Pump();
    return connected ? std::string() : "the unit did not open";
}

void UnitLogicSession::Tick() {
    window_->Outlet().Post(controller::kOutletTick, 0, 0);
    engine_->Post(Engine::kTick, 0, 0);
    Pump();
}

void UnitLogicSession::Pump() {
    // Pumps until a pass handles nothing, because handling one message may post more.
    while (port_.Pump() > 0) {}
}

void UnitLogicSession::PumpUntil(std::chrono::steady_clock::time_point deadline) {
    // Waits for messages until the deadline and drains each batch as it arrives, so the caller's
    // loop keeps its tick rate.
    Pump();
    while (port_.WaitForMessage(deadline)) Pump();
}

void UnitLogicSession::Close() {
    // The logic is shut down and destroyed before the window and relays it uses. Those go before
    // the Engine they refer to, and the registry goes after the Engine built on it.
    if (logic_) logic_->Shutdown();
    logic_.reset();
    window_.reset();
    deckBRelay_.reset();
    deckARelay_.reset();
    engineRelay_.reset();
    if (engine_) engine_->Close();
    engine_.reset();
    families_.reset();
}

}  // namespace tavu::tool
