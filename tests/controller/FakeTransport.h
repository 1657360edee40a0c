// A scripted HID link for the controller tests: reports are queued by the test (or flooded), a
// failure can be injected as an unplug, and writes are recorded. FakeProvider lists fake
// interfaces and opens them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hid/HidTransport.h"

namespace tavu::test {

using Bytes = std::vector<std::uint8_t>;

// State shared by a fake link and the test, which keeps it after the device dropped the link.
struct FakeLinkState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Bytes> reports;
    Bytes flood;                    // when not empty, every Read returns it at once
    bool unplugged = false;
    std::vector<Bytes> writes;
    std::atomic<int> readsInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<bool> overlappingWrites{false};
    std::atomic<bool> destroyed{false};
    std::atomic<int> readsAfterDestroy{0};

    void Queue(Bytes report) {
        std::lock_guard lock(mutex);
        reports.push_back(std::move(report));
        changed.notify_all();
    }
    void Unplug() {
        std::lock_guard lock(mutex);
        unplugged = true;
        changed.notify_all();
    }
};

class FakeTransport final : public hid::HidTransport {
public:
    FakeTransport(std::string path, hid::ReportLengths lengths, std::shared_ptr<FakeLinkState> state)
        : path_(std::move(path)), lengths_(lengths), state_(std::move(state)) {}
    ~FakeTransport() override { state_->destroyed = true; }

    const std::string& Path() const override { return path_; }
    hid::ReportLengths Lengths() const override { return lengths_; }

    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        ++state_->readsInside;
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return state_->unplugged || !state_->reports.empty() || !state_->flood.empty();
        });
        int result = 0;
        if (state_->unplugged) {
            result = -1;
        } else if (!state_->flood.empty() || !state_->reports.empty()) {
            Bytes report = state_->flood.empty() ? state_->reports.front() : state_->flood;
            if (state_->flood.empty()) state_->reports.pop_front();
            const std::size_t count = report.size() < capacity ? report.size() : capacity;
            std::copy(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(count), buffer);
            result = static_cast<int>(count);
        }
        --state_->readsInside;
        return result;
    }
    std::string ReadError() const override { return "device disconnected"; }

    int Write(const std::uint8_t* report, std::size_t length) override {
        if (state_->writersInside.fetch_add(1) != 0) state_->overlappingWrites = true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // a write takes a while
        int result = -1;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->unplugged) {
                state_->writes.emplace_back(report, report + length);
                result = static_cast<int>(length);
            }
        }
        state_->writersInside.fetch_sub(1);
        return result;
    }
    std::string WriteError() const override { return "device disconnected"; }

private:
    const std::string path_;
    const hid::ReportLengths lengths_;
    std::shared_ptr<FakeLinkState> state_;
};

// Lists the interfaces given to it and opens the ones with a state; an interface without one has
// vanished since it was listed.
class FakeProvider final : public hid::HidTransportProvider {
public:
    struct Entry {
        hid::UnitInterface unit;
        std::shared_ptr<FakeLinkState> state;  // null: gone when opened
    };
    std::vector<Entry> entries;

    std::shared_ptr<FakeLinkState> Add(std::string path, hid::ReportLengths lengths, std::string problem = {}) {
        auto state = std::make_shared<FakeLinkState>();
        hid::UnitInterface unit;
        unit.path = std::move(path);
        unit.lengths = lengths;
        unit.problem = std::move(problem);
        entries.push_back({unit, state});
        return state;
    }

    std::vector<hid::UnitInterface> ListInterfaces(std::uint16_t, std::uint16_t) override {
        std::vector<hid::UnitInterface> units;
        for (const Entry& entry : entries) units.push_back(entry.unit);
        return units;
    }
    std::unique_ptr<hid::HidTransport> OpenInterface(const hid::UnitInterface& unit, std::string* error) override {
        for (const Entry& entry : entries) {
            if (entry.unit.path != unit.path) continue;
            if (!entry.state) break;
            return std::make_unique<FakeTransport>(unit.path, unit.lengths, entry.state);
        }
        *error = "cannot open " + unit.path + ": No such file or directory";
        return nullptr;
    }
};

// The unit's usual lengths: 25-byte input reports (id byte included), 65-byte output reports.
inline hid::ReportLengths UnitLengths(bool numbered = false, std::size_t input = 25) {
    hid::ReportLengths lengths;
    lengths.input = input;
    lengths.output = 65;
    lengths.numbered = numbered;
    return lengths;
}

}  // namespace tavu::test
