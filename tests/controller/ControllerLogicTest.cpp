#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "controller/ControllerLogicFixture.h"
#include "controller/ControllerLogic.h"
#include "controller/ControllerMessages.h"
#include "controller/ControllerWindow.h"
#include "controller/VirtualUnit.h"
#include "hid/UnitIds.h"
#include "library/TrackListTestSupport.h"
#include "support/WaitUntil.h"

namespace tavu {
namespace {

using controller::DeckControls;
using controller::LedReport;
using controller::VirtualUnit;
using test::Code;
using test::ControllerLogicTest;
using test::Posted;
using test::PostLog;
using test::Press;
using test::Release;
using test::TextReport;
using test::Value;

// Without the unit's own arrival events: only the logic's retries can open it.
class ControllerLogicRetryTest : public ControllerLogicTest {
protected:
    ControllerLogicRetryTest() { arrivalEvents = false; }
};

TEST_F(ControllerLogicTest, OpenInitialisesTheUnitAndCloseTurnsEverythingOff) {
    EXPECT_TRUE(logic->DeviceOpen());
    const auto screen = unit.Screen();
    EXPECT_EQ(screen.Counts().connects, 2);
    EXPECT_EQ(screen.Counts().rejected, 0);
    EXPECT_EQ(screen.Mode(), 0);
    EXPECT_EQ(logic->DisplayMode(), 0);
    EXPECT_EQ(UnitLamps(), (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 0, 1}));

    // The first report after the connect commands moves no jog; the next one does.
    decks[0].jog = 5;
    Send();
    EXPECT_TRUE(engine.Take().empty());

    Start();
    DeckNotice(0, 1007, 0);  // deck A plays
    EXPECT_EQ(UnitLamps()[0], 1);
    logic->Close();
    EXPECT_FALSE(logic->DeviceOpen());
    EXPECT_EQ(logic->DisplayMode(), ControllerLogic::kDisconnectedMode);
    EXPECT_EQ(logic->CurrentScreen(), ControllerLogic::Screen::kNone);
    EXPECT_EQ(UnitLamps(), (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(ControllerLogicTest, PressesPassUnfilteredDuringTheCountdown) {
    Buttons(0, 0x0002);  // LOAD goes to the Engine, which loads the desktop's pick
    Buttons(0, 0);
    Buttons(0, 0x0800);  // GRAB too
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Press(1, 100), Release(1, 100), Press(1, 86)}));
    EXPECT_TRUE(deckA.Take().empty());
}

TEST_F(ControllerLogicTest, FiltersFollowDeckStateScreenAndHold) {
    Start();
    ASSERT_EQ(logic->ListCount(), 1);
    ASSERT_EQ(logic->Selection(), 0);

    // Stopped deck: bend buttons step the list, the jog scrolls a row per four steps, the ring
    // pages by 18 rows.
    Buttons(0, 0x1000);
    EXPECT_EQ(logic->Selection(), 1);
    Buttons(0, 0);
    Buttons(0, 0x0100);
    EXPECT_EQ(logic->Selection(), 0);
    Buttons(0, 0);
    Jog(0, 9);
    EXPECT_EQ(logic->Selection(), 2);
    decks[0].selector = 7;
    Send();
    EXPECT_EQ(logic->Selection(), 20);
    decks[0].selector = 6;
    Send();
    EXPECT_EQ(logic->Selection(), 2);
    decks[0].selector = 15;
    Send();
    Jog(0, -16);
    EXPECT_EQ(logic->Selection(), 0);  // clamped at the top
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Release(1, 28), Release(1, 32)}));

    // Playing deck: the same controls reach the deck, the jog one step per report.
    DeckNotice(0, 1007);
    Buttons(0, 0x1000);
    Buttons(0, 0);
    Jog(0, 5);
    decks[0].selector = 7;
    Send();
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Press(1, 28), Release(1, 28), Value(1, 7, 1), Value(1, 5, 7)}));
    EXPECT_EQ(logic->Selection(), 0);

    // Holding the hold button, every jog step counts, and the list moves.
    Buttons(0, 0x0002);
    engine.Take();
    deckA.Clear();
    Jog(0, 8);
    EXPECT_EQ(logic->Selection(), 2);
    Buttons(0, 0);
    deckA.Clear();

    // The browse screen: the ring pages by six rows even for a playing deck.
    logic->SetScreen(ControllerLogic::Screen::kBrowse);
    decks[0].selector = 15;
    Send();
    decks[0].selector = 6;
    Send();
    EXPECT_EQ(logic->Selection(), 0);
    decks[0].selector = 7;
    Send();
    EXPECT_EQ(logic->Selection(), 6);

    // On this deck's cue settings screen the jog reaches the stopped deck.
    DeckNotice(0, 1009);
    logic->SetScreen(ControllerLogic::Screen::kCue, 0);
    engine.Take();
    Jog(0, 3);
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Value(1, 7, 1), Value(1, 7, 1), Value(1, 7, 1)}));

    // Screen buttons, grab and load never reach the Engine.
    Buttons(1, 0x2000);
    Buttons(1, 0);
    Buttons(1, 0x0800);
    Buttons(1, 0);
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Value(2, 12, 4)}));
    EXPECT_EQ(logic->SettingsDeck(), 1);
}

TEST_F(ControllerLogicTest, EncoderStepsEveryOtherChangeAndFineTunesWithTheModifier) {
    Start();
    DeckNotice(0, 1007);
    for (int change = 0; change < 4; ++change) {
        ++decks[0].encoder;
        Send();
    }
    decks[0].buttons = 0x0004;
    Send();
    engine.Take();
    for (int change = 0; change < 2; ++change) {
        --decks[0].encoder;
        Send();
    }
    decks[0].buttons = 0;
    Send();
    decks[0].buttons = 0x4000;
    Send();
    engine.Take();
    for (int change = 0; change < 4; ++change) {
        decks[0].encoder = static_cast<std::uint8_t>(decks[0].encoder + (change < 2 ? 1 : -1));
        Send();
    }
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Press(1, 38), Release(1, 38), Press(1, 39), Release(1, 39)}));
}

TEST_F(ControllerLogicTest, VinylModeFollowsTheDeck) {
    Start();
    DeckNotice(0, 1007);
    // The deck refused vinyl mode (no notice): CUE still works.
    Buttons(0, 0x0400);
    Buttons(0, 0);
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Press(1, 3), Release(1, 3)}));

    DeckNotice(0, 1017);
    EXPECT_TRUE(logic->Deck(0).vinyl);
    Buttons(0, 0x0400);  // dropped
    Buttons(0, 0);
    EXPECT_TRUE(engine.Take().empty());
    // Any other control leaves vinyl mode first, once, however many follow before the deck answers.
    Buttons(0, 0x0008);
    Buttons(0, 0);
    decks[0].value = 0x40;
    Send();
    EXPECT_EQ(engine.Take(),
              (std::vector<Posted>{Press(1, 48), Press(1, 2), Release(1, 2), Value(1, 2, 0x40)}));
    DeckNotice(0, 1018);
    EXPECT_FALSE(logic->Deck(0).vinyl);
    Buttons(0, 0x0400);
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{Press(1, 3)}));

    // The ring's search is dropped in vinyl mode.
    DeckNotice(1, 1007);
    DeckNotice(1, 1017);
    decks[1].selector = 3;
    Send();
    EXPECT_TRUE(engine.Take().empty());
}

TEST_F(ControllerLogicTest, LampsFollowDeckNotices) {
    Start();
    auto lampsAfter = [&](int ticks) {
        Tick(ticks);
        return UnitLamps();
    };
    DeckNotice(0, 1007);
    EXPECT_EQ(UnitLamps()[0], 1);
    DeckNotice(0, 1006);  // paused: the play lamp blinks every 15 ticks
    const int counter = logic->TickCounter();
    const int toFlip = 15 - counter % 15;
    EXPECT_EQ(lampsAfter(toFlip - 1)[0], 1);
    EXPECT_EQ(lampsAfter(1)[0], 0);
    EXPECT_EQ(lampsAfter(15)[0], 1);
    DeckNotice(0, 1009);  // at the cue
    EXPECT_EQ(UnitLamps()[0], 0);
    EXPECT_EQ(UnitLamps()[1], 1);
    EXPECT_EQ(lampsAfter(30)[0], 0);

    // Flash lamps: two steps for a cache, one for 1049, stepped every second tick.
    if (logic->TickCounter() % 2 == 1) Tick();
    DeckNotice(1, 1011);
    EXPECT_EQ(UnitLamps()[3], 1);
    EXPECT_EQ(lampsAfter(3)[3], 1);
    EXPECT_EQ(lampsAfter(1)[3], 0);
    DeckNotice(0, 1049);
    EXPECT_EQ(UnitLamps()[2], 1);
    EXPECT_EQ(lampsAfter(2)[2], 0);

    // The autopilot's tempo match flashes for 300 steps; switching it off puts the lamps out.
    libraryEvents.Take();
    engine.Broadcast(1015, 1, 0);
    engine.Broadcast(1016, 1, 0);
    Pump();
    EXPECT_EQ(UnitLamps()[3], 1);
    EXPECT_EQ(lampsAfter(500)[3], 1);
    engine.Broadcast(1015, 0, 0);
    Pump();
    EXPECT_EQ(UnitLamps()[3], 0);
}

TEST_F(ControllerLogicTest, TypedTextIsCappedAndFiltersTheList) {
    Start();
    struct Step {
        std::string text;
        bool append;
        std::string findText;
    } steps[] = {
        {"Track 1", false, "Track 1"},
        {"abc", false, "abc"},
        {"de", true, "abcde"},
        {"f\rgh", true, "abcdef"},
        {std::string(22, 'x'), false, std::string(22, 'x')},
        {std::string(22, 'y'), true, std::string(22, 'x') + std::string(22, 'y')},
        {std::string(22, 'z'), true, std::string(22, 'x') + std::string(22, 'y') + "z"},
    };
    for (const Step& step : steps) {
        const auto report = TextReport(step.text, step.append);
        logic->Translate(report.data(), report.size());
        EXPECT_EQ(logic->FindText(), step.findText) << step.text;
    }
    // A text field without its NUL ends at byte 23; a short report is ignored.
    auto full = TextReport(std::string(22, 'q'), false);
    full.push_back('!');
    logic->Translate(full.data(), full.size());
    EXPECT_EQ(logic->FindText(), std::string(22, 'q'));
    logic->Translate(full.data(), 10);
    EXPECT_EQ(logic->FindText(), std::string(22, 'q'));

    // The search starts 24 ticks after the last text.
    auto typed = TextReport("Track 1", false);
    logic->Translate(typed.data(), typed.size());
    typed = TextReport("", true);
    logic->Translate(typed.data(), typed.size());
    Ref<library::TrackList> list = LibraryTrackList();
    Tick(23);
    EXPECT_EQ(logic->FindCountdown(), -2);
    Tick();
    EXPECT_EQ(logic->FindText(), "Track 1");
    EXPECT_EQ(logic->FindCountdown(), -1);
    // Rows of the filtered list: Track 10-19.
    Jog(0, 16);
    Jog(0, 16);
    Jog(0, 16);
    EXPECT_EQ(logic->Selection(), 9);

    // A list reload after a saved list setting keeps the filter the unit shows.
    libraryEvents.Broadcast(1014, PointerToWord(list.get()), 0);
    Pump();
    EXPECT_EQ(logic->ListCount(), 1);
    Jog(0, 16);
    Jog(0, 16);
    Jog(0, 16);
    Jog(0, 16);
    EXPECT_EQ(logic->Selection(), 9);
}

TEST_F(ControllerLogicTest, SelectionFollowsItsTrackWhenRowsMove) {
    Start();
    Jog(0, 12);  // three rows down: "Track 03"
    ASSERT_EQ(logic->Selection(), 3);
    EXPECT_EQ(SelectedKey(), keys[3]);
    // A row above it goes; the library announces the change.
    Sql("DELETE FROM libtracks WHERE Key=" + std::to_string(keys[0]) + ";");
    libraryEvents.Broadcast(1003, 0, 0);
    Pump();
    EXPECT_EQ(logic->Selection(), 2);
    EXPECT_EQ(SelectedKey(), keys[3]);
    // Even before the notice arrives, LOAD takes the highlighted track.
    Sql("DELETE FROM libtracks WHERE Key=" + std::to_string(keys[1]) + ";");
    EXPECT_EQ(SelectedKey(), keys[3]);
    EXPECT_EQ(logic->Selection(), 1);
    // A track that left the list leaves the selection at its clamped row.
    Sql("DELETE FROM libtracks WHERE Key=" + std::to_string(keys[3]) + ";");
    libraryEvents.Broadcast(1000, 0, 0);
    Pump();
    EXPECT_EQ(logic->Selection(), 1);
    EXPECT_EQ(SelectedKey(), keys[4]);
    // An emptied list: the selection rests, LOAD loads nothing and nothing reaches the Engine.
    Sql("DELETE FROM libtracks;");
    libraryEvents.Broadcast(1000, 0, 0);
    Pump();
    Jog(0, 8);
    EXPECT_EQ(SelectedKey(), -1);
    EXPECT_TRUE(engine.Take().empty());
}

TEST_F(ControllerLogicTest, GrabLengthComesFromTheLoopLengthInBeats) {
    Start();
    struct Case {
        int deck;
        Word msPerBeat, cueIndex, loopMs;
        int grab;
    } cases[] = {
        {0, 500, 0, 2000, 400},  // four beats
        {1, 500, 0, 1000, 200},
        {0, 468, 0, 3744, 800},
        {0, 0, 0, 2000, 0},      // tempo unknown
        {1, 500, 2, -5, 0},
    };
    for (const Case& c : cases) {
        DeckNotice(c.deck, 1038, c.msPerBeat);
        (c.deck == 0 ? deckA : deckB).Broadcast(1048, c.cueIndex, c.loopMs);
        Pump();
        EXPECT_EQ(logic->Deck(c.deck).grabLength, c.grab) << c.loopMs;
    }
}

TEST_F(ControllerLogicTest, ArrivalsReopenOnlyWhenNoUnitIsOpen) {
    Start();
    Tick(10);
    const int counter = logic->TickCounter();
    window->Outlet().Broadcast(controller::kUnitArrived, 0, 0);  // a second unit
    EXPECT_EQ(logic->TickCounter(), counter);

    DeckNotice(0, 1007);
    const long long connects = unit.Screen().Counts().connects;
    unit.Unplug();
    EXPECT_TRUE(test::WaitUntil([&] {
        Pump();
        return !logic->DeviceOpen();
    }));
    unit.Plug();
    Pump();
    EXPECT_TRUE(logic->DeviceOpen());
    EXPECT_EQ(logic->TickCounter(), ControllerLogic::kStartCountdown);
    EXPECT_EQ(unit.Screen().Counts().connects, connects + 2);
    EXPECT_EQ(UnitLamps()[0], 1);  // the play lamp is restored
    Tick(49);
    EXPECT_EQ(logic->CurrentScreen(), ControllerLogic::Screen::kMain);
}

TEST_F(ControllerLogicRetryTest, AFailedOpenAfterAnArrivalIsRetriedForAFewSeconds) {
    Start();
    unit.Unplug();
    EXPECT_TRUE(test::WaitUntil([&] {
        Pump();
        return !logic->DeviceOpen();
    }));
    Tick(5);
    const int counter = logic->TickCounter();
    // The arrival notice comes before the node can be opened: no countdown, the lamps stay as
    // they are, and the logic tries again.
    window->Outlet().Broadcast(controller::kUnitArrived, 0, 0);
    EXPECT_FALSE(logic->DeviceOpen());
    EXPECT_EQ(logic->TickCounter(), counter);
    unit.Plug();
    Tick(10);
    EXPECT_TRUE(logic->DeviceOpen());
    EXPECT_EQ(logic->TickCounter(), ControllerLogic::kStartCountdown + 1);  // opened at this tick's start
    // Without an arrival, nothing is retried.
    unit.Unplug();
    EXPECT_TRUE(test::WaitUntil([&] {
        Pump();
        return !logic->DeviceOpen();
    }));
    unit.Plug();
    Tick(200);
    EXPECT_FALSE(logic->DeviceOpen());
}

TEST_F(ControllerLogicTest, RandomInputNeverLeavesTheControlTables) {
    Start();
    std::mt19937 random(23);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> report(static_cast<std::size_t>(byte(random) % 40));
        for (auto& b : report) b = static_cast<std::uint8_t>(byte(random));
        if (report.size() > 1) report[1] = static_cast<std::uint8_t>(1 + round % 3);
        logic->Translate(report.data(), report.size());
        if (round % 50 == 0) {
            const int deck = round % 2;
            DeckNotice(deck, 1016, FloatToWord(round % 100 == 0 ? std::nanf("") : 0.0f));
            DeckNotice(deck, 1037, FloatToWord(-1e30f));
            DeckNotice(deck, 1051, FloatToWord(std::nanf("")));
            (deck == 0 ? deckA : deckB).Broadcast(999, -5000, 0);
            (deck == 0 ? deckA : deckB).Broadcast(1002, 0, 0);
            Tick();
        }
    }
    Pump();
    const std::set<int> deckControls = {2, 3, 5, 6, 7, 9, 11, 12, 28, 32, 38, 39, 48, 86, 100, 2, 6};
    for (const Posted& post : engine.Take()) {
        const int channel = static_cast<int>(post.code >> 16);
        const int control = static_cast<int>(post.code & 0xFFFF);
        EXPECT_TRUE(channel == 1 || channel == 2) << post.code;
        EXPECT_TRUE(deckControls.count(control)) << control;
        EXPECT_TRUE(post.kind == 1 || post.kind == 2 || post.kind == 4) << post.kind;
    }
}

}  // namespace
}  // namespace tavu
