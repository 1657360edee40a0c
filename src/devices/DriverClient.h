// DriverClient: what a driver drives. Prepare runs once when the driver starts (the client opens
// the drivers it lists, which sizes every buffer); Tick runs once per block on the clock thread
// and makes the drivers render; Stopped runs once after the clock has stopped.
//
// Threads: Prepare and Stopped on the thread that calls Start/Stop; Tick on the clock thread.
#pragma once

#include <span>

#include "devices/DriverInfo.h"

namespace tavu {

class DriverClient {
public:
    virtual ~DriverClient() = default;
    // Nonzero on success; zero makes the driver's Start fail.
    virtual int Prepare(DriverInfo& info) = 0;
    virtual void Stopped() = 0;
    virtual void Tick(DriverInfo& info, std::span<DriverClient* const> slaves) = 0;
};

}  // namespace tavu
