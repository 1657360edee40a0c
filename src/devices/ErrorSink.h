// ErrorSink: where a driver and the Engine's device slot report failures, as numbers
// (devices/DeviceErrors.h).
//
// Threads: any. Drivers report from the thread that calls them and from their clock thread, so an
// implementation must be safe to call on the audio thread: no allocation, no blocking lock.
#pragma once

namespace tavu {

class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    virtual void ReportError(int code) = 0;
};

}  // namespace tavu
