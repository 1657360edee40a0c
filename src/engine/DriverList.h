// DriverList: the Engine's DriverClient. It lists the open drivers (four slots; only one driver is
// ever open) and forwards the driver protocol to each: Prepare opens them, Tick makes them render,
// Stopped closes them.
//
// Threads: Add and Remove on the Engine's thread while the driver is stopped; Prepare and Stopped
// on the thread that starts and stops the driver; Tick on the clock thread. Slots are atomics so a
// tick never sees a torn slot. Owned by the Engine.
#pragma once

#include <array>
#include <atomic>

#include "devices/AudioDriver.h"
#include "devices/DriverClient.h"

namespace tavu {

class DriverList final : public DriverClient {
public:
    static constexpr int kSlots = 4;

    // Lists the driver in the first empty slot; nothing when it is listed already or all are taken.
    void Add(AudioDriver* driver);
    // Empties every slot holding the driver.
    void Remove(AudioDriver* driver);

    // 1 when every listed driver's Open returned 1 (and for an empty list).
    int Prepare(DriverInfo& info) override;
    void Stopped() override;
    void Tick(DriverInfo& info, std::span<DriverClient* const> slaves) override;

private:
    std::array<std::atomic<AudioDriver*>, kSlots> slots_{};
};

}  // namespace tavu
