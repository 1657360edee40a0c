// Fixtures for the Engine tests: a recorder of the Engine's events, a stand-in sound card family
// whose presence the test switches (to lose and regain the device), and a wait helper.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Notifier.h"
#include "devices/DeviceErrors.h"
#include "devices/DriverFamily.h"
#include "devices/NoSoundDriver.h"
#include "support/WaitUntil.h"

namespace tavu::test {


struct Event {
    Word code, value, extra;
    std::string text;  // copied for events whose value is a name
    bool operator==(const Event&) const = default;
};

class EventLog : public Listener {
public:
    // Events 1000 and 1012 carry a name in their value word; every other value is kept as is.
    void OnNotify(int, Word code, Word value, Word extra) override {
        std::lock_guard lock(mutex_);
        if (code == 1000 || code == 1012)
            events_.push_back({code, 0, extra, WordToPointer<const char>(value)});
        else
            events_.push_back({code, value, extra, {}});
    }
    std::vector<Event> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    std::vector<Word> Codes() {
        std::vector<Word> codes;
        for (const auto& e : Take()) codes.push_back(e.code);
        return codes;
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

// What a stand-in card does; the test changes it while the Engine runs.
struct CardState {
    std::atomic<bool> present{true};
    std::atomic<std::uint32_t> onlyRate{0};  // when nonzero, Open fails at every other rate
    int channels = 6;
};

// A sound card on its own timer clock. Open fails while the card is absent (103) or at a rate it
// cannot run (110); every block rendered while it is absent reports the lost cursor (121).
class CardDriver : public NoSoundDriver {
public:
    CardDriver(ErrorSink* sink, CardState& state) : NoSoundDriver(sink), state_(state) {}
    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override {
        if (!state_.present.load()) {
            ReportError(kErrorDeviceLost);
            return;
        }
        NoSoundDriver::Process(info, slaves);
    }
    BufferSizes GetBufferSizes() const override { return {128, 8192, 2048, 64}; }
    int OutputChannelCount() const override { return state_.channels; }

protected:
    int OpenDevice() override {
        if (!state_.present.load()) {
            ReportError(kErrorDeviceOpen);
            return 0;
        }
        const std::uint32_t rate = state_.onlyRate.load();
        if (rate != 0 && rate != GetSampleRate()) {
            ReportError(kErrorFormat);
            return 0;
        }
        return 1;
    }

private:
    CardState& state_;
};

inline DriverFamily CardFamily(DeviceType type, const std::string& id, const std::string& name, CardState& state) {
    DriverFamily family;
    family.type = type;
    family.listDevices = [id, name](const DeviceVisitor& visit) { visit(id, name); };
    family.create = [&state](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        return std::make_unique<CardDriver>(sink, state);
    };
    return family;
}

}  // namespace tavu::test
