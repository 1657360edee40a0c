/*
 * Clocks a driver with its own MmeTimer, whose callback runs ClockTick every half block. StartSelf
 * raises a flag under which StartClock starts no timer, because the caller drives Process itself.
 * Stop clears that flag once the base has stopped, so the next plain start uses the timer again.
 */
#include "devices/TimerClockedDriver.h"

#include <algorithm>
#include <chrono>

#include "devices/DeviceErrors.h"

namespace tavu {

std::uint32_t TimerClockedDriver::TimerPeriodMs(std::uint32_t blockFrames, std::uint32_t sampleRate) {
    if (sampleRate == 0) return 1;
    // For example, 512 frames at 44100 Hz gives 1000 / 44100 * 512 * 0.5 = 5.80, truncated to 5
    // ms.
    const auto period = static_cast<std::uint32_t>(1000.0 / sampleRate * blockFrames * 0.5);
    return std::max<std::uint32_t>(period, 1);
}

int TimerClockedDriver::StartSelf(std::uint32_t blockFrames, std::uint32_t sampleRate) {
    // The flag is set before the base start, so any StartClock reached during it starts no timer;
    // a failed start clears it again.
    selfClocked_ = true;
    const int started = AudioDriver::StartSelf(blockFrames, sampleRate);
    if (!started) selfClocked_ = false;
    return started;
}

int TimerClockedDriver::Stop() {
    const int stopped = AudioDriver::Stop();
    selfClocked_ = false;
    return stopped;
}

int TimerClockedDriver::StartClock() {
    if (selfClocked_) return 1;
    const std::uint32_t frames = GetBlockFrames();
    const std::uint32_t rate = GetSampleRate();
    if (frames == 0 || rate == 0) {
        ReportError(kErrorTimerCaps);
        return 0;
    }
    const std::chrono::milliseconds period(TimerPeriodMs(frames, rate));
    if (!timer_.Start(period, [this] { ClockTick(); })) {
        ReportError(kErrorTimerEvent);
        return 0;
    }
    return 1;
}

void TimerClockedDriver::StopClock() { timer_.Stop(); }

}  // namespace tavu
