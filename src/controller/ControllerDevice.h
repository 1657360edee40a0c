// ControllerDevice: the unit's HID interface, opened, read on its own thread and written.
//
// Open picks the index-th candidate interface of the given ids from a HidTransportProvider (hidapi
// or the virtual unit), sizes the read buffer from the interface's input report length and starts
// the read thread. The read thread waits up to 33 ms per read, checks the stop flag after every
// return, and hands every nonempty report to the callback in the unit's own layout (byte 0 the
// report id: when the link drops the id of unnumbered reports, a 0 is put back in front). It ends
// on a read error and tells the UnitLinkWatcher, whose owner then closes the device as a removal
// would.
//
// Write serialises output reports under one lock: the read thread (from the callback) and the GUI
// thread both write, and the reports of one drawing must not interleave.
//
// Close stops and joins the read thread before anything is closed, and is safe to call twice. When
// called from inside the callback it cannot join its own thread: it then stops the thread, closes
// for writing, and the thread lets go of the interface as it returns, so the owner may destroy the
// device even there. Destroying an open device closes it.
//
// Threads: Create, Open, Close and destruction on the owner's thread (the GUI thread); Write on any
// thread; the callback on the read thread. Owner: ControllerLogic (the factory's unique_ptr).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hid/HidTransport.h"

namespace tavu {

class ControllerWindow;
class UnitLinkWatcher;

class ControllerDevice {
public:
    using ReportCallback = void (*)(const std::uint8_t* report, std::size_t length, void* context);

    static constexpr int kReadWaitMs = 33;

    // watcher may be null.
    ControllerDevice(hid::HidTransportProvider& provider, UnitLinkWatcher* watcher);
    ~ControllerDevice();
    ControllerDevice(const ControllerDevice&) = delete;
    ControllerDevice& operator=(const ControllerDevice&) = delete;

    // Constructs and opens; kStatusOk with the device, else a status with the reason and no device.
    static int Create(hid::HidTransportProvider& provider, UnitLinkWatcher* watcher, ReportCallback callback,
                      void* context, std::uint16_t vendorId, std::uint16_t productId, int index,
                      std::unique_ptr<ControllerDevice>* device, std::string* reason);

    // Opens the index-th candidate; true on success. Does nothing (true) when already open. A
    // failure leaves nothing open; LastError says why.
    bool Open(ReportCallback callback, void* context, std::uint16_t vendorId, std::uint16_t productId, int index);
    // Writes one output report; false when closed, when the output length is 0, when length exceeds
    // it, or when the link fails the write.
    bool Write(const std::uint8_t* report, std::size_t length);
    // Stops the read thread, then closes the interface. Safe twice.
    void Close();
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }

    // The open interface's path (empty when none) and lengths.
    std::string Path() const;
    hid::ReportLengths Lengths() const;
    std::string LastError() const;

    // Starts the window's arrival and removal notices (once; later calls do nothing).
    static void RegisterArrivalNotice(ControllerWindow& window);

private:
    struct Link;  // shared by the object and its read thread
    static void ReadLoop(std::shared_ptr<Link> link);

    hid::HidTransportProvider& provider_;
    UnitLinkWatcher* const watcher_;
    std::shared_ptr<Link> link_;
    std::thread reader_;
    std::atomic<bool> open_{false};
    mutable std::mutex stateMutex_;  // guards link_ pointer changes against Path/Lengths/Write
    std::string lastError_;
};

}  // namespace tavu
