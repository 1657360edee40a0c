/*
 * Keeps a fixed array of atomic driver slots and forwards the driver protocol to each filled slot
 * in array order. A driver is never listed twice, and one that finds no free slot is dropped
 * without notice. Prepare ANDs the results with &=, which does not short-circuit, so every listed
 * driver is opened even after an earlier Open fails.
 */
#include "engine/DriverList.h"

namespace tavu {

void DriverList::Add(AudioDriver* driver) {
    if (driver == nullptr) return;
    // The duplicate scan covers all slots before any empty one is filled, so a driver sitting in a
    // later slot is not added a second time.
    for (auto& slot : slots_)
        if (slot.load(std::memory_order_acquire) == driver) return;
    for (auto& slot : slots_) {
        if (slot.load(std::memory_order_acquire) == nullptr) {
            slot.store(driver, std::memory_order_release);
            return;
        }
    }
}

void DriverList::Remove(AudioDriver* driver) {
    for (auto& slot : slots_)
        if (slot.load(std::memory_order_acquire) == driver) slot.store(nullptr, std::memory_order_release);
}

int DriverList::Prepare(DriverInfo& info) {
    int result = 1;
    for (auto& slot : slots_)
        if (AudioDriver* driver = slot.load(std::memory_order_acquire)) result &= driver->Open(info);
    return result;
}

void DriverList::Stopped() {
    for (auto& slot : slots_)
        if (AudioDriver* driver = slot.load(std::memory_order_acquire)) driver->Close();
}

void DriverList::Tick(DriverInfo& info, std::span<DriverClient* const>) {
    for (auto& slot : slots_)
        if (AudioDriver* driver = slot.load(std::memory_order_acquire)) driver->Process(info, {});
}

}  // namespace tavu
