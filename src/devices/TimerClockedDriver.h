// TimerClockedDriver: the base of the drivers that keep time with a timer thread of their own
// (MmeTimer) ticking every half block, as the ALSA and OpenAL families do: each tick looks at the
// room in the device's buffer and renders what fits. After StartSelf the timer stays off and the
// caller runs Process itself (a master ticking its slave, the tools, the tests).
//
// Threads: as AudioDriver; StopClock returns only when no tick runs. Owned as its family's driver.
#pragma once

#include <cstdint>

#include "devices/AudioDriver.h"
#include "devices/MmeTimer.h"

namespace tavu {

class TimerClockedDriver : public AudioDriver {
public:
    using AudioDriver::AudioDriver;

    // Starts without the timer: the caller runs Process itself, once per block it wants.
    int StartSelf(std::uint32_t blockFrames, std::uint32_t sampleRate) override;
    int Stop() override;

    // The timer's period: half a block in whole milliseconds (at least 1).
    static std::uint32_t TimerPeriodMs(std::uint32_t blockFrames, std::uint32_t sampleRate);

protected:
    int StartClock() override;
    void StopClock() override;

private:
    MmeTimer timer_;
    bool selfClocked_ = false;  // started by StartSelf: no timer, the caller ticks
};

}  // namespace tavu
