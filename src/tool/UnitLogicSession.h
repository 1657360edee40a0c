// UnitLogicSession: the Engine, both decks, the Library, the controller window and the controller
// logic running together against one unit, as the program runs them, with the tool's main thread
// standing in for the GUI thread: it pumps the window's message port and posts the 25 ms ticks.
//
// Every message the window hands to the Engine or to a deck goes through a relay that prints it
// ("engine press 1:2 127", "deck A load key 17") before passing it on, so a run shows what the
// unit made the application do.
//
// Threads: everything on the tool's main thread, except the print callback, which the read thread
// and the unit's writer may also call (it must serialise its output). Owner: the unit commands.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "controller/ControllerLogic.h"
#include "controller/ControllerWindow.h"
#include "controller/MessagePort.h"
#include "devices/DriverFamily.h"
#include "engine/Engine.h"
#include "hid/DeviceEvent.h"
#include "hid/HidTransport.h"

namespace tavu::tool {

// A queued port that also counts the input reports the read thread posted through it.
class CountingPort final : public MessagePort {
public:
    void Attach(MessageSink* sink) override { queue_.Attach(sink); }
    bool Post(unsigned number, Word wParam, Word lParam) override;
    void Detach() override { queue_.Detach(); }
    std::size_t Pump() { return queue_.Pump(); }
    bool WaitForMessage(std::chrono::steady_clock::time_point deadline) { return queue_.WaitForMessage(deadline); }
    // True once count input reports have been posted; false after five seconds.
    bool WaitForInput(long long count);

private:
    QueuedMessagePort queue_;
    std::mutex mutex_;
    std::condition_variable posted_;
    long long inputReports_ = 0;
};

class UnitLogicSession {
public:
    using Print = std::function<void(const std::string& line)>;

    static constexpr int kTickMs = 25;

    UnitLogicSession(hid::HidTransportProvider& provider, Print print);
    ~UnitLogicSession();

    // Opens the Engine on the library file with the device (No Sound when empty), then the window
    // and the logic; an empty text on success, else what failed. events may be null.
    std::string Open(const std::string& libraryPath, const std::string& deviceSpec,
                     std::unique_ptr<hid::DeviceEventSource> events);
    // One tick of the main frame's timer: the logic's, then the Engine's, then the port is pumped.
    void Tick();
    // Hands every queued message to the window until the queue stays empty.
    void Pump();
    // Hands messages on as they come until the deadline (the next tick): input reaches the decks
    // at once rather than at the next tick.
    void PumpUntil(std::chrono::steady_clock::time_point deadline);
    bool WaitForInput(long long count) { return port_.WaitForInput(count); }
    void Close();

    // True once the window and the logic run (the unit itself may still be away).
    bool Running() const { return logic_ != nullptr; }
    ControllerLogic& Logic() { return *logic_; }
    Engine& GetEngine() { return *engine_; }

private:
    class Relay;

    hid::HidTransportProvider& provider_;
    Print print_;
    CountingPort port_;
    std::unique_ptr<DriverFamilyRegistry> families_;  // the Engine keeps a reference
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Relay> engineRelay_, deckARelay_, deckBRelay_;
    std::unique_ptr<ControllerWindow> window_;
    std::unique_ptr<ControllerLogic> logic_;
};

}  // namespace tavu::tool
