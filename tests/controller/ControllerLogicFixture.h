// The controller logic's test fixture: a small library, the controller window with recorders in
// place of the Engine and the decks, the virtual unit, and the logic connected to all of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/ControllerLogic.h"
#include "controller/ControllerMessages.h"
#include "controller/ControllerWindow.h"
#include "controller/VirtualUnit.h"
#include "hid/UnitIds.h"
#include "library/TrackListTestSupport.h"

namespace tavu::test {

using controller::DeckControls;
using controller::LedReport;
using controller::VirtualUnit;

struct Posted {
    Word kind, code, value;
    bool operator==(const Posted&) const = default;
};

// What reaches the Engine or a deck.
class PostLog final : public Notifier {
public:
    explicit PostLog(int senderId) : Notifier(senderId) {}
    ~PostLog() override { Clear(); }
    std::vector<Posted> Take() {
        std::lock_guard lock(mutex_);
        std::vector<Posted> taken;
        taken.swap(posts_);
        return taken;
    }
    // Gives back the tracks handed over with load requests.
    void Clear() {
        for (const Posted& post : Take())
            if (post.kind == controller::kOutletLoadTrack)
                if (auto* track = WordToPointer<RefObject>(post.code)) track->Release();
    }

protected:
    void Handle(Word kind, Word code, Word value) override {
        std::lock_guard lock(mutex_);
        posts_.push_back({kind, code, value});
    }

private:
    std::mutex mutex_;
    std::vector<Posted> posts_;
};

inline Word Code(int channel, int control) { return static_cast<Word>(channel) * 65536 + control; }
inline Posted Press(int channel, int control) { return {1, Code(channel, control), 127}; }
inline Posted Release(int channel, int control) { return {2, Code(channel, control), 0}; }
inline Posted Value(int channel, int control, int value) { return {4, Code(channel, control), value}; }

inline std::vector<std::uint8_t> ControlsReport(const DeckControls (&decks)[2]) {
    std::vector<std::uint8_t> report(hid::kMinInputReportBytes, 0);
    report[1] = 1;
    for (int deck = 0; deck < 2; ++deck) {
        const DeckControls& d = decks[deck];
        report[2 + 2 * deck] = d.buttons & 0xFF;
        report[3 + 2 * deck] = d.buttons >> 8;
        report[6 + deck] = d.jog;
        report[8 + deck] = d.encoder;
        report[10 + 2 * deck] = d.value & 0xFF;
        report[11 + 2 * deck] = d.value >> 8;
        report[14 + deck] = d.selector;
    }
    return report;
}

inline std::vector<std::uint8_t> TextReport(const std::string& text, bool append) {
    std::vector<std::uint8_t> report(hid::kMinInputReportBytes, 0);
    report[1] = 3;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 22), report.begin() + 2);
    report[24] = append ? 1 : 0;
    return report;
}

constexpr int kTracks = 40;

// A library of kTracks tracks, the window with recorders in place of the Engine and the decks,
// the virtual unit, and the logic connected to all of them. Input reports are handed to the logic
// on the test's thread, as the window does on the GUI thread.
class ControllerLogicTest : public library::test::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        for (int i = 0; i < kTracks; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Track %02d", i);
            keys.push_back(AddTrack(name));
        }
        window = std::make_unique<ControllerWindow>(engine, deckA, deckB, libraryEvents, port,
                                                    arrivalEvents ? unit.EventSource() : nullptr,
                                                    hid::kUnitVendorId, hid::kUnitProductId);
        logic = ControllerLogic::Create(unit, window.get(), port);
        ASSERT_TRUE(logic->Connect(window->Outlet(), library_, path_));
        port.Pump();
        decks[0].selector = decks[1].selector = 15;  // the ring at rest
    }
    void TearDown() override {
        logic.reset();
        window.reset();
        deckA.Clear();
        deckB.Clear();
        ListFixture::TearDown();
    }

    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            window->Outlet().Post(controller::kOutletTick, 0, 0);
            Pump();
        }
    }
    void Pump() {
        while (port.Pump() > 0) {}
    }
    // Ends the start-up countdown: the main screen shows and the lists are loaded.
    void Start() {
        Tick(49);
        ASSERT_EQ(logic->CurrentScreen(), ControllerLogic::Screen::kMain);
        ASSERT_EQ(logic->TickCounter(), -1);
        Tick();
        Send();  // the report that the connect commands make the logic skip
    }
    void Send() {
        const auto report = ControlsReport(decks);
        logic->Translate(report.data(), report.size());
        Pump();
    }
    void Buttons(int deck, std::uint16_t word) {
        decks[deck].buttons = word;
        Send();
    }
    void Jog(int deck, int delta) {
        decks[deck].jog = static_cast<std::uint8_t>(decks[deck].jog + delta);
        Send();
    }
    void DeckNotice(int deck, Word code, Word value = 0, Word extra = 0) {
        (deck == 0 ? deckA : deckB).Broadcast(code, value, extra);
        Pump();
    }
    std::array<std::uint8_t, 8> UnitLamps() const { return unit.Screen().Lamps(); }
    std::int64_t SelectedKey() {
        RefObject* track = nullptr;
        // The SourceList the unit browses is the logic's own; its pick is what LOAD loads.
        Buttons(0, 0x0002);
        Buttons(0, 0);
        const auto loads = deckA.Take();
        if (loads.empty()) return -1;
        track = WordToPointer<RefObject>(loads.front().code);
        const std::int64_t key = static_cast<library::TrackRecord*>(track)->GetKey();
        track->Release();
        return key;
    }

    std::vector<std::int64_t> keys;
    PostLog engine{0}, deckA{1}, deckB{2}, libraryEvents{5};
    QueuedMessagePort port;
    VirtualUnit unit;
    std::unique_ptr<ControllerWindow> window;
    std::unique_ptr<ControllerLogic> logic;
    DeckControls decks[2];
    bool arrivalEvents = true;
};

}  // namespace tavu::test
