// ControllerWindow: carries the controller's traffic between the threads that produce it (deck
// command threads, the Library's threads, the HID read thread, the device monitor) and the GUI
// thread, and tells the controller logic of the unit's arrival and removal.
//
// It listens to the Engine, deck A, deck B and the Library, and turns their notices into port
// messages that it handles on the GUI thread by broadcasting the logic's input codes through its
// outlet (a Notifier the logic posts to and listens on). Deck notices 999 and 1002 are broadcast
// at once on the deck's thread, as 999 and 1000 with (value, deck index): listeners only store
// them. Notices that carry an object (a loaded track, a saved list) take a reference before the
// message is posted and give it back after the broadcast, or when the message is dropped.
//
// The unit's input reports reach the logic the same way: the read thread posts a copy of each
// (message 1073), which is broadcast as 1032 on the GUI thread and given back afterwards, so the
// logic's state has the GUI thread as its only owner. The decks' vinyl on and off notices (1017,
// 1018) are broadcast as 1030 and 1031 with the deck index, so the logic follows the deck's mode.
//
// The unit: the device monitor's hidraw arrivals with the unit's ids become broadcast 1027; a
// removal becomes 1028 only when the removed node is the open unit's (a second unit coming or
// going leaves the working one alone); a read thread that ended on an error counts as that unit's
// removal, so the logic closes the device and a later arrival opens it again.
//
// Threads: construction, destruction, HandleMessage and DropMessage on the GUI thread; OnNotify on
// the broadcasting threads; LinkLost on a read thread; the monitor's callback on its thread.
// Owner: the program (after the Engine is open, before the controller logic; destroyed after the
// logic and before the Engine). The port and the notifiers outlive it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "controller/MessagePort.h"
#include "controller/UnitLinkWatcher.h"
#include "core/Notifier.h"
#include "hid/DeviceEvent.h"

namespace tavu {

class ControllerWindow final : private Listener, public MessageSink, public UnitLinkWatcher {
public:
    // events may be null (no arrival notices). The ids are the unit's.
    ControllerWindow(Notifier& engine, Notifier& deckA, Notifier& deckB, Notifier& library, MessagePort& port,
                     std::unique_ptr<hid::DeviceEventSource> events, unsigned vendorId, unsigned productId);
    ~ControllerWindow() override;

    // The logic posts its kinds here and listens for the broadcasts.
    Notifier& Outlet() { return outlet_; }

    // Starts the device monitor once; later calls do nothing. False when no events can come (the
    // program runs on without them).
    bool StartArrivalNotices();
    const std::string& ArrivalNoticeProblem() const { return arrivalProblem_; }

    void HandleMessage(const PortMessage& message) override;
    void DropMessage(const PortMessage& message) override;

    void LinkOpened(const std::string& path) override;
    void LinkClosed(const std::string& path) override;
    void LinkLost(const std::string& path, const std::string& reason) override;

private:
    class OutletNotifier final : public Notifier {
    public:
        explicit OutletNotifier(ControllerWindow& window);

    protected:
        void Handle(Word kind, Word code, Word value) override;

    private:
        ControllerWindow& window_;
    };

    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    void OnDeckNotice(int deckIndex, Word code, Word value, Word extra);
    void OnLibraryNotice(Word code, Word value, Word extra);
    void OnEngineNotice(Word code, Word value, Word extra);
    void OnDeviceEvent(const hid::DeviceEvent& event);
    void PostNodeNotice(unsigned message, const std::string& path);
    bool IsOpenUnit(const std::string& path) const;
    // Posts; gives back the reference the message carries when the port refuses it.
    void PostOrDrop(unsigned number, Word wParam, Word lParam);

    Notifier& engine_;
    Notifier& deckA_;
    Notifier& deckB_;
    Notifier& library_;
    MessagePort& port_;
    std::unique_ptr<hid::DeviceEventSource> events_;
    const unsigned vendorId_;
    const unsigned productId_;
    OutletNotifier outlet_;
    bool arrivalStarted_ = false;
    std::string arrivalProblem_;
    mutable std::mutex openPathMutex_;
    std::string openPath_;  // the open unit's node, empty when none
};

}  // namespace tavu
