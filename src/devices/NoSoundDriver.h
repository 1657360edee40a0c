// NoSoundDriver: the driver of family 0, "No Sound". It has no device: two output channels whose
// blocks are pulled and thrown away, clocked by a timer thread of its own. It lets the whole chain
// run (positions move, meters work) on a machine without a sound card, and it is the fallback when
// another device is lost.
//
// Threads: as AudioDriver. The timer thread runs at time-critical priority when allowed and marks
// itself as the audio thread around each tick. Stop joins it, so no tick runs after Stop returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devices/AudioDriver.h"

namespace tavu {

class NoSoundDriver : public AudioDriver {
public:
    static constexpr const char* kName = "No Sound";

    explicit NoSoundDriver(ErrorSink* errorSink);
    ~NoSoundDriver() override;

    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override;
    int SelectDevice(const char* id, WindowHandle window) override { return 1; }
    void ResetDevice() override {}
    BufferSizes GetBufferSizes() const override { return {64, 4096, 2048, 128}; }
    int OutputChannelCount() const override { return 2; }
    int InputChannelCount() const override { return 0; }

protected:
    int StartClock() override;
    void StopClock() override;

private:
    void RunClock();

    std::thread clock_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by wakeMutex_
};

}  // namespace tavu
