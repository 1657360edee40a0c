#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "controller/ControlTables.h"
#include "controller/ControllerLogicFixture.h"
#include "controller/GoldenPng.h"
#include "controller/UnitGlyphs.h"
#include "library/TrackRecord.h"

namespace tavu {
namespace {

using controller::DisplayArea;
using test::Code;
using test::ControllerLogicTest;
using test::Posted;
using Screen = ControllerLogic::Screen;

class ControllerScreensTest : public ControllerLogicTest {
protected:
    std::string TextRow(DisplayArea layer, int row) const {
        const auto text = unit.Screen().TextLayer(layer);
        return std::string(text.begin() + row * 46, text.begin() + row * 46 + 46);
    }
    // Pixel lines whose bytes 1-44 are all set: the selection bars and the screen's rules.
    std::vector<int> FullLines(int from, int to) const {
        const auto graphics = unit.Screen().Graphics();
        std::vector<int> lines;
        for (int y = from; y <= to; ++y) {
            bool full = true;
            for (int b = 1; b < 45 && full; ++b) full = graphics[y * 46 + b] == 0xFE;
            if (full) lines.push_back(y);
        }
        return lines;
    }
    void Touch(int region) {
        std::vector<std::uint8_t> report(hid::kMinInputReportBytes, 0);
        report[1] = 2;
        report[2] = static_cast<std::uint8_t>(region);
        logic->Translate(report.data(), report.size());
        Pump();
    }
    // Whether the big digit stands at byte column column of the time line.
    bool ShowsDigit(int column, int digit) const {
        const auto graphics = unit.Screen().Graphics();
        const controller::GlyphBitmap& glyph = controller::BigDigit(digit);
        for (int c = 0; c < 2; ++c)
            for (int y = 0; y < glyph.lines; ++y)
                if (graphics[(11 + y) * 46 + column + c] != glyph.bytes[c * glyph.lines + y]) return false;
        return true;
    }
    void ExpectNoRejectedReports() { EXPECT_EQ(unit.Screen().Counts().rejected, 0); }
    // A track on the deck as the deck announces it, at a known length and position (ms).
    struct Loaded {
        const char *title, *artist, *genre;
        int sampleRate, channels;
        const char* format;
        std::int64_t length, position;
        float bpm, pitch;
    };
    void Load(int deck, const Loaded& track) {
        auto record = Ref<library::TrackRecord>::Adopt(new library::MpegTrackRecord);
        record->SetName(track.title);
        record->EditFields([&](library::TrackFields& f) {
            f.artist = track.artist;
            f.genre = track.genre;
            f.sampleRate = track.sampleRate;
            f.channels = track.channels;
            f.format = track.format;
        });
        DeckNotice(deck, 1003, PointerToWord(record.get()));
        window->Outlet().Broadcast(controller::kDeckLength, track.length, deck);
        window->Outlet().Broadcast(controller::kDeckPosition, track.position, deck);
        DeckNotice(deck, 1037, FloatToWord(track.bpm));
        DeckNotice(deck, 1016, FloatToWord(track.pitch));
    }
    // Deck A plays with 01:05.25 remaining at 128 BPM; deck B plays at 01:23.42 elapsed, its pitch
    // (+2.50 %) shown.
    void TwoPlayingDecks() {
        Load(0, {"Night Drive", "Vexa Lune", "house", 44100, 2, "MPEG-1, Layer 3", 200000, 134750, 128.0f, 1.0f});
        Load(1, {"Slow Tide", "Orro", "dub", 48000, 1, "PCM", 180000, 83420, 94.5f, 1.025f});
        DeckNotice(0, 1007);
        DeckNotice(1, 1007);
        Touch(2);
        Touch(4);
        Tick(30);
    }
    // The unit's picture against the golden screen-NAME.png (the actual one is left beside it on a difference).
    void ExpectScreenMatchesGolden(const std::string& name) {
        const std::string path = folder_.File(name + ".png");
        std::string error;
        ASSERT_TRUE(unit.SavePng(path, &error)) << error;
        test::ExpectPngMatchesGolden(path, std::string(TAVU_CONTROLLER_TEST_DATA) + "/screen-" + name + ".png");
    }
};

std::vector<int> Range(int first, int last) {
    std::vector<int> lines;
    for (int y = first; y <= last; ++y) lines.push_back(y);
    return lines;
}

TEST_F(ControllerScreensTest, MainScreenShowsTheListPageOfTheSelection) {
    Start();
    Tick();  // the panels' first draw
    const auto screen = unit.Screen();
    EXPECT_EQ(screen.Mode(), 5);
    EXPECT_EQ(screen.ModeBytes()[0], 1);
    EXPECT_EQ(screen.ModeBytes()[1], 240);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 8).substr(1, 44), "Bpm  Title              Artist       Comment");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 29).substr(1, 20), "Find:               ");
    for (int region = 1; region <= 10; ++region) EXPECT_TRUE(screen.Region(region).enabled) << region;

    // (selection, first row of its page): 19 rows a page; rows past the end stay blank.
    const struct Case {
        int selection, pageStart;
    } cases[] = {{0, 0}, {18, 0}, {19, 19}, {37, 19}, {38, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        while (logic->Selection() < c.selection) Jog(0, 4);
        Tick(2);
        ASSERT_EQ(logic->Selection(), c.selection);
        char title[16];
        std::snprintf(title, sizeof title, "Track %02d", c.pageStart);
        EXPECT_EQ(TextRow(DisplayArea::kTextB, 9).substr(6, 8), title);
        const int k = c.selection - c.pageStart;
        EXPECT_EQ(FullLines(64, 225), Range(71 + 8 * k, 79 + 8 * k)) << "one bar, on the selected row";
    }
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9 + 2), std::string(46, ' '));
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 27), std::string(46, ' '));
    EXPECT_EQ(FullLines(226, 227), Range(226, 227));
    ExpectNoRejectedReports();
}

TEST_F(ControllerScreensTest, AnEmptyListShowsBlankRowsAndNoBar) {
    Start();
    Sql("DELETE FROM libtracks;");
    libraryEvents.Broadcast(1000, 0, 0);
    Pump();
    Tick(2);
    for (int row = 9; row < 28; ++row) EXPECT_EQ(TextRow(DisplayArea::kTextB, row), std::string(46, ' ')) << row;
    EXPECT_TRUE(FullLines(64, 225).empty());
    Jog(0, 8);
    Tick(2);
    EXPECT_TRUE(FullLines(64, 225).empty());
    ExpectNoRejectedReports();
    ExpectScreenMatchesGolden("empty-list");
}

TEST_F(ControllerScreensTest, ALongListShowsTheSecondPageOfItsSelection) {
    for (int i = test::kTracks; i < 200; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Track %03d", i);
        AddTrack(name);
    }
    Start();
    while (logic->Selection() < 25) Jog(0, 4);
    Tick(2);
    ASSERT_EQ(logic->Selection(), 25);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9).substr(6, 8), "Track 19");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 27).substr(6, 8), "Track 37");
    EXPECT_EQ(FullLines(64, 225), Range(71 + 8 * 6, 79 + 8 * 6));
    ExpectNoRejectedReports();
    ExpectScreenMatchesGolden("list-page2");
}

TEST_F(ControllerScreensTest, BrowseShowsTheFindTextAndTheFilteredList) {
    Start();
    Buttons(0, 0x2000);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kBrowse);
    for (const auto& report : {test::TextReport("Track 3", false), test::TextReport("", true)})
        logic->Translate(report.data(), report.size());
    Tick(26);
    ASSERT_EQ(logic->FindText(), "Track 3");
    // The keyboard takes the find text when the browse screen opens.
    Buttons(0, 0);
    Buttons(0, 0x2000);
    Tick(2);
    ExpectNoRejectedReports();
    ExpectScreenMatchesGolden("browse-find");
}

TEST_F(ControllerScreensTest, TicksDrawOnlyWhatChanged) {
    Start();
    window->Outlet().Broadcast(controller::kDeckLength, 200000, 0);
    window->Outlet().Broadcast(controller::kDeckPosition, 134750, 0);  // 65.25 s remaining
    Tick(30);
    // The minutes, seconds and hundredths of 01:05.25 at deck A's byte columns 1-4, 6-9, 11-14.
    const int digits[6][2] = {{1, 0}, {3, 1}, {6, 0}, {8, 5}, {11, 2}, {13, 5}};
    for (const auto& [column, digit] : digits) EXPECT_TRUE(ShowsDigit(column, digit)) << column;
    const long long settled = logic->DrawReports();
    Tick(15);
    EXPECT_EQ(logic->DrawReports(), settled) << "nothing changed, nothing drawn";

    window->Outlet().Broadcast(controller::kDeckPosition, 134760, 0);  // one hundredth later
    Tick(3);
    EXPECT_EQ(logic->DrawReports() - settled, 4) << "one digit pair: two glyphs of two columns";

    const long long before = logic->DrawReports();
    window->Outlet().Broadcast(controller::kDeckPosition, 136760, 0);  // 68.38 %: next whole percent
    Tick(3);
    EXPECT_EQ(logic->DrawReports() - before, 2 * 2 + 4) << "seconds and hundredths, and the bar's four lines";
    ExpectNoRejectedReports();
}

TEST_F(ControllerScreensTest, SettingsScreensShowOnlyWhileTheirButtonIsHeld) {
    Start();
    for (int row = 0; row < 20; ++row) Jog(0, 4);  // the list's second page
    Tick(2);
    Buttons(0, controller::kModifierBit);  // the cue settings button
    EXPECT_EQ(logic->CurrentScreen(), Screen::kCue);
    EXPECT_EQ(logic->SettingsDeck(), 0);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 10).substr(16, 12), "Cue settings");
    EXPECT_FALSE(unit.Screen().Region(5).enabled);
    EXPECT_TRUE(unit.Screen().Region(11).enabled);
    EXPECT_FALSE(unit.Screen().Region(12).enabled) << "Vinylmode only while the deck is active";

    // A second screen button meanwhile changes nothing, and its release closes nothing.
    Buttons(1, 0x2000);
    Buttons(1, 0);
    EXPECT_EQ(logic->CurrentScreen(), Screen::kCue);
    EXPECT_EQ(unit.Screen().Region(11).left, 150);

    Touch(14);  // Forward
    EXPECT_EQ(logic->CueMoved(), 1);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 17).substr(11, 8), "Moved :+");
    Touch(13);  // Back, twice
    Touch(13);
    EXPECT_EQ(logic->CueMoved(), -1);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 17).substr(11, 10), "Moved :-1 ");
    Buttons(0, 0);
    EXPECT_EQ(logic->CurrentScreen(), Screen::kMain);
    EXPECT_EQ(logic->SettingsDeck(), -1);
    EXPECT_TRUE(unit.Screen().Region(5).enabled);
    EXPECT_FALSE(unit.Screen().Region(11).enabled);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9).substr(6, 8), "Track 19") << "back at the same page";
    const auto sent = engine.Take();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Posted{4, Code(1, 10), 4}), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Posted{4, Code(1, 10), -4}), 2);
    ExpectNoRejectedReports();
}

TEST_F(ControllerScreensTest, TouchesOnTheSettingsAndMainScreens) {
    Start();
    // Grab settings: the initial length halves and doubles within 4 ... 32.
    Buttons(0, controller::kGrabScreenBit);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kGrab);
    const struct Step {
        int region, length;
    } steps[] = {{11, 4}, {13, 8}, {13, 16}, {13, 32}, {13, 32}, {11, 16}};
    for (const Step& step : steps) {
        Touch(step.region);
        EXPECT_EQ(logic->InitialGrabLength(), step.length);
    }
    Touch(12);  // Cut
    Touch(14);  // Expand
    Buttons(0, 0);
    auto sent = engine.Take();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Posted{4, Code(1, 9), 127}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), Posted{4, Code(1, 9), 1}), sent.end());

    // Configuration: microphone lamp byte, quantize to the settings deck, autocue to both.
    Buttons(1, controller::kConfigBit);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kConfiguration);
    Touch(12);
    EXPECT_TRUE(logic->Microphone());
    EXPECT_EQ(UnitLamps()[7], 0);
    Touch(13);
    EXPECT_FALSE(logic->Deck(1).quantize);
    Touch(14);
    EXPECT_EQ(FullLines(134, 144).size(), 0u) << "only bytes 16-31 are inverted";
    Buttons(1, 0);
    sent = engine.Take();
    EXPECT_NE(std::find(sent.begin(), sent.end(), Posted{2, Code(2, 79), 0}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), Posted{2, Code(2, 80), 0}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), Posted{2, Code(1, 80), 0}), sent.end());

    // Main screen: a second tap on a column reverses the sort.
    Touch(6);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9).substr(6, 8), "Track 00");
    Touch(6);
    Tick(2);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9).substr(6, 8), "Track 39");
    ExpectNoRejectedReports();
}

TEST_F(ControllerScreensTest, ATimeTouchOnTheBrowseScreenLeavesTheListAlone) {
    Start();
    Buttons(0, 0x2000);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kBrowse);
    EXPECT_EQ(unit.Screen().Mode(), 1);
    const auto before = unit.Screen().Graphics();
    Touch(1);
    EXPECT_TRUE(logic->Deck(0).elapsedTime);
    EXPECT_EQ(unit.Screen().Graphics(), before) << "no panel drawn over the browse list";
    Buttons(0, 0);
    EXPECT_EQ(logic->CurrentScreen(), Screen::kMain);
    EXPECT_EQ(unit.Screen().Mode(), 5);
    ExpectNoRejectedReports();
}

// Odd numbers from the decks: no write leaves its place, and the panels keep their fields.
TEST_F(ControllerScreensTest, OddDeckNumbersStayInsideThePanels) {
    Start();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        std::int64_t length, position;
        float bpm;
    } cases[] = {
        {0, 5000, nan},                 // a length of 0 and a position past it
        {1000, 90000, 1e30f},           // far past the length: a negative remaining time
        {-5, -7, -1e30f},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 0.0f},
    };
    for (const Case& c : cases) {
        window->Outlet().Broadcast(controller::kDeckLength, c.length, 1);
        window->Outlet().Broadcast(controller::kDeckPosition, c.position, 1);
        window->Outlet().Broadcast(1002, FloatToWord(c.bpm), 1);
        window->Outlet().Broadcast(1001, FloatToWord(c.bpm), 1);
        Tick(15);
        Touch(2);  // elapsed mode and back, drawn in full each time
        Touch(4);  // pitch and back
        Tick(15);
        Touch(2);
        Touch(4);
        Tick(15);
        const std::string number = TextRow(DisplayArea::kTextB, 3).substr(38, 7);
        EXPECT_EQ(number.size(), 7u);
        for (char ch : number) EXPECT_TRUE(ch == ' ' || ch == '.' || ch == '-' || (ch >= '0' && ch <= '9')) << number;
        EXPECT_EQ(TextRow(DisplayArea::kTextB, 3)[45], ' ') << "nothing past the number";
    }
    ExpectNoRejectedReports();
}

// In the last 20 seconds of a playing track the digits blink: blank, then back.
TEST_F(ControllerScreensTest, EndBlinkBlanksTheDigitsAndBringsThemBack) {
    Start();
    window->Outlet().Broadcast(controller::kDeckLength, 30000, 0);
    window->Outlet().Broadcast(controller::kDeckPosition, 15000, 0);  // 00:15.00 remaining
    DeckNotice(0, 1007);                                               // deck A plays
    auto digitsBlank = [this] {
        const auto graphics = unit.Screen().Graphics();
        for (int y = 11; y < 34; ++y)
            for (int column : {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14})
                if (graphics[y * 46 + column] != 0) return false;
        return true;
    };
    bool sawBlank = false, sawDigits = false;
    for (int tick = 0; tick < 90; ++tick) {
        Tick();
        if (logic->TickCounter() % 3 != 0) continue;
        const bool blank = digitsBlank();
        EXPECT_EQ(blank, logic->Deck(0).endBlink) << "tick " << logic->TickCounter();
        sawBlank |= blank;
        sawDigits |= !blank && ShowsDigit(6, 1) && ShowsDigit(8, 5);
    }
    EXPECT_TRUE(sawBlank);
    EXPECT_TRUE(sawDigits);
    ExpectNoRejectedReports();
}

TEST_F(ControllerScreensTest, TheFindTouchClearsTheFindTextAndRestoresTheList) {
    Start();
    Jog(0, 12);  // "Track 03", kept for the unfiltered list
    ASSERT_EQ(logic->Selection(), 3);
    // Typed on the unit's keyboard, which the browse screen shows.
    Buttons(0, 0x2000);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kBrowse);
    for (const auto& report : {test::TextReport("Track 2", false), test::TextReport("", true)})
        logic->Translate(report.data(), report.size());
    Tick(24);
    Buttons(0, 0);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kMain);
    Tick(2);
    ASSERT_EQ(logic->FindText(), "Track 2");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 29).substr(1, 20), "Find:Track 2        ");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9).substr(6, 8), "Track 20");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 19), std::string(46, ' ')) << "ten rows match";

    Touch(9);
    EXPECT_EQ(logic->FindText(), "");
    EXPECT_EQ(logic->FindCountdown(), 0);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 29).substr(1, 20), "Find:               ");
    EXPECT_EQ(logic->Selection(), 3) << "the unfiltered list's selection returns";
    EXPECT_EQ(SelectedKey(), keys[3]);
    Tick(2);
    for (int row = 0; row < 19; ++row) {
        char title[16];
        std::snprintf(title, sizeof title, "Track %02d", row);
        EXPECT_EQ(TextRow(DisplayArea::kTextB, 9 + row).substr(6, 8), title) << row;
    }
    EXPECT_EQ(FullLines(64, 225), Range(71 + 8 * 3, 79 + 8 * 3));

    // Without a find text the touch draws nothing.
    Tick(6);
    const long long settled = logic->DrawReports();
    Touch(9);
    EXPECT_EQ(logic->DrawReports(), settled);
    ExpectNoRejectedReports();
}

// The next-list touch with one to four lists loaded, and a fifth source beyond the unit's four.
TEST_F(ControllerScreensTest, TheListTouchStepsThroughTheLoadedLists) {
    Start();
    const struct Case {
        int discs, lists;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 4}};
    int discs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.discs);
        for (; discs < c.discs; ++discs) {
            const std::string key = std::to_string(100 + discs);
            Sql("INSERT INTO adsplaylists VALUES (" + key +
                ", 'Album', 20, 0, '', 'Artist', 0, 'Composer', 'Genre', '', '', 1, '1', 'TOC', 1999)");
            Sql("INSERT INTO adstracks (Name, Path, TrackNumber, SampleRate, Time, Status, Position) VALUES ('Disc " +
                key + "', 'file:///1.cda', 1, 44100, 441000, 0, 0)");
            Sql("INSERT INTO adscontainer VALUES (NULL, " + key + ", last_insert_rowid())");
            Sql("INSERT INTO sources VALUES (NULL, '" + key + "', 3, '/media/disc" + key + "')");
        }
        libraryEvents.Broadcast(1011, 0, 0);  // the sources changed: the lists reload
        Pump();
        ASSERT_EQ(logic->ListCount(), c.lists);
        ASSERT_EQ(logic->CurrentListIndex(), 0);
        std::vector<int> visited;
        for (int touch = 0; touch < c.lists; ++touch) {
            Touch(10);
            visited.push_back(logic->CurrentListIndex());
            Tick(2);
            const std::string first = TextRow(DisplayArea::kTextB, 9).substr(6, 8);
            EXPECT_EQ(first, logic->CurrentListIndex() == 0 ? "Track 00" : "Disc 10" + std::to_string(visited.back() - 1))
                << "the list shown is the current one";
        }
        std::vector<int> expected;
        for (int i = 1; i <= c.lists; ++i) expected.push_back(i % c.lists);
        EXPECT_EQ(visited, expected) << "each list once, then back to the first";
    }
    ExpectNoRejectedReports();
}

// Clear on the cue screen sends control 37 to the screen's deck and flashes that deck's lamp.
TEST_F(ControllerScreensTest, ClearSendsItsControlAndFlashesTheLamp) {
    Start();
    const struct Case {
        int deck, lampByte;
    } cases[] = {{0, 2}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deck);
        Buttons(c.deck, controller::kModifierBit);
        ASSERT_EQ(logic->CurrentScreen(), Screen::kCue);
        engine.Take();
        ASSERT_EQ(UnitLamps()[c.lampByte], 0);
        Touch(11);
        EXPECT_EQ(engine.Take(), (std::vector<Posted>{test::Press(c.deck + 1, 37)}));
        EXPECT_EQ(UnitLamps()[c.lampByte], 1);
        EXPECT_EQ(UnitLamps()[5 - c.lampByte], 0) << "the other deck's lamp stays out";
        Buttons(c.deck, 0);
        Tick(6);
        EXPECT_EQ(UnitLamps()[c.lampByte], 0) << "the flash runs out";
    }
    ExpectNoRejectedReports();
}

// Vinylmode toggles through the deck: the touch asks, the deck's answer inverts the box.
TEST_F(ControllerScreensTest, VinylmodeTouchAsksTheActiveDeckAndShowsItsAnswer) {
    Start();
    // A byte inside the Vinylmode box's inversion (pixels 237-308, lines 110-120).
    auto inverted = [this] { return unit.Screen().Graphics()[115 * 46 + 38] == 0xFE; };
    DeckNotice(0, 1007);  // deck A plays
    Buttons(0, controller::kModifierBit);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kCue);
    EXPECT_TRUE(unit.Screen().Region(12).enabled);
    EXPECT_FALSE(inverted());
    engine.Take();

    const struct Step {
        Word notice;  // the deck's answer, 0 for none
        std::vector<Posted> sent;
        bool inverted;
    } steps[] = {
        {1017, {test::Press(1, 47)}, true},
        {1018, {test::Press(1, 48)}, false},
        {1017, {test::Press(1, 47)}, true},
    };
    for (const Step& step : steps) {
        Touch(12);
        EXPECT_EQ(engine.Take(), step.sent);
        DeckNotice(0, step.notice);
        EXPECT_EQ(logic->Deck(0).vinyl, step.inverted);
        EXPECT_EQ(inverted(), step.inverted);
    }
    Buttons(0, 0);
    engine.Take();

    // A stopped deck: no Vinylmode box, and a touch there asks nothing.
    DeckNotice(0, 1018);
    DeckNotice(0, 1009);  // at its cue, stopped
    Buttons(0, controller::kModifierBit);
    EXPECT_FALSE(unit.Screen().Region(12).enabled);
    EXPECT_FALSE(inverted());
    engine.Take();
    Touch(12);
    EXPECT_TRUE(engine.Take().empty());
    EXPECT_FALSE(logic->Deck(0).vinyl);
    ExpectNoRejectedReports();
}

// Autopilot on the configuration screen: press and release of 101 on the Engine's channel.
TEST_F(ControllerScreensTest, AutopilotTouchTogglesControl101) {
    Start();
    // A byte inside the Autopilot option's inversion (bytes 16-31, lines 110-120).
    auto inverted = [this] { return unit.Screen().Graphics()[115 * 46 + 20] == 0xFE; };
    Buttons(1, controller::kConfigBit);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kConfiguration);
    engine.Take();
    EXPECT_FALSE(inverted());
    Touch(11);
    EXPECT_TRUE(logic->Autopilot());
    EXPECT_TRUE(inverted());
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{test::Press(0, 101)}));
    Touch(11);
    EXPECT_FALSE(logic->Autopilot());
    EXPECT_FALSE(inverted());
    EXPECT_EQ(engine.Take(), (std::vector<Posted>{test::Release(0, 101)}));
    ExpectNoRejectedReports();
}

// Pictures of the panels as they play, each looked at when it was made.
TEST_F(ControllerScreensTest, PlayingDecksAsGoldens) {
    Start();
    TwoPlayingDecks();
    EXPECT_TRUE(ShowsDigit(3, 1) && ShowsDigit(6, 0) && ShowsDigit(8, 5) && ShowsDigit(11, 2) && ShowsDigit(13, 5));
    EXPECT_TRUE(ShowsDigit(26, 1) && ShowsDigit(29, 2) && ShowsDigit(31, 3) && ShowsDigit(34, 4) && ShowsDigit(36, 2));
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 3).substr(15, 7), " 128.00");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 3).substr(38, 7), " 002.50");
    ExpectScreenMatchesGolden("main-playing");

    // Grabs of 4 beats on deck A and 16 on deck B (500 ms a beat), shown on the grab screen.
    for (const auto& [deck, loopMs, fraction] : {std::tuple{0, 2000, 0.3f}, std::tuple{1, 8000, 0.6f}}) {
        DeckNotice(deck, 1038, 500);
        DeckNotice(deck, 1048, 0, loopMs);
        DeckNotice(deck, 1051, FloatToWord(fraction));
    }
    Buttons(0, controller::kGrabScreenBit);
    Tick(6);
    EXPECT_EQ(logic->Deck(0).grabLength, 400);
    EXPECT_EQ(logic->Deck(1).grabLength, 1600);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 20).substr(10, 11), "Length:4.0 ");
    ExpectScreenMatchesGolden("grab-marks");
    Buttons(0, 0);

    // Vinyl mode on the playing deck A inverts its box on the cue screen.
    Buttons(0, controller::kModifierBit);
    Touch(12);
    DeckNotice(0, 1017);
    ASSERT_TRUE(logic->Deck(0).vinyl);
    Tick(6);
    ExpectScreenMatchesGolden("cue-vinyl");
    Buttons(0, 0);

    // Every option on: Autopilot and Microphone touched, Autocue and deck B's Quantize as they start.
    Buttons(1, controller::kConfigBit);
    Touch(11);
    Touch(12);
    Tick(6);
    ASSERT_TRUE(logic->Autopilot() && logic->Microphone() && logic->Deck(1).quantize);
    ExpectScreenMatchesGolden("configuration-on");
    Buttons(1, 0);
    ExpectNoRejectedReports();
}

// A length still being learned, passed by the position, gives a negative remaining time on deck A;
// deck B, in its last 20 seconds, blinks its digits.
TEST_F(ControllerScreensTest, NegativeTimeAndEndBlinkAsGolden) {
    Start();
    Load(0, {"Long Mix", "Various", "", 44100, 2, "PCM", 60000, 63500, 120.0f, 1.0f});
    Load(1, {"Outro", "Orro", "dub", 22050, 2, "PCM", 30000, 15000, 90.0f, 1.0f});
    DeckNotice(1, 1007);
    for (int tick = 0; tick < 60 && !(logic->Deck(1).endBlink && logic->TickCounter() % 3 == 0); ++tick) Tick();
    ASSERT_TRUE(logic->Deck(1).endBlink);
    EXPECT_TRUE(ShowsDigit(3, 0) && ShowsDigit(6, 0) && ShowsDigit(8, 3) && ShowsDigit(11, 5) && ShowsDigit(13, 0))
        << "-0:03.50";
    ExpectScreenMatchesGolden("negative-blink");
    ExpectNoRejectedReports();
}

// The keyboard's line follows the typing; text that arrives while the main screen shows is on its
// find line at once and stays there when it is applied.
TEST_F(ControllerScreensTest, TheFindTextIsShownAsItChanges) {
    Start();
    Buttons(0, 0x2000);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kBrowse);
    const struct Step {
        const char* text;
        bool append;
        const char* shown;
    } steps[] = {{"Tra", false, "Tra"}, {"ck 1", true, "Track 1"}, {"", false, ""}, {"Caf\xC3\xA9", false, "Cafe"}, {"Track 2", false, "Track 2"}};
    for (const Step& step : steps) {
        const auto report = test::TextReport(step.text, step.append);
        logic->Translate(report.data(), report.size());
        EXPECT_STREQ(unit.Screen().FindText(), step.shown);
        EXPECT_EQ(unit.Screen().Mode(), 1);
    }
    Buttons(0, 0);
    ASSERT_EQ(logic->CurrentScreen(), Screen::kMain);
    const auto late = test::TextReport("Track 3", false);
    logic->Translate(late.data(), late.size());
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 29).substr(1, 20), "Find:Track 3        ");
    Tick(30);
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 29).substr(1, 20), "Find:Track 3        ");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9).substr(6, 8), "Track 30") << "the filter is applied";
    ExpectNoRejectedReports();
}

// LOAD and reloads reread the list, but write only the rows whose text changed.
TEST_F(ControllerScreensTest, ReloadsWriteOnlyTheRowsThatChanged) {
    Start();
    Jog(0, 8);
    Tick(6);
    const long long settled = logic->DrawReports();
    Buttons(0, 0x0002);  // LOAD
    Buttons(0, 0);
    Tick(6);
    EXPECT_EQ(logic->DrawReports(), settled) << "LOAD changes no row";
    libraryEvents.Broadcast(1000, 0, 0);
    Pump();
    Tick(6);
    EXPECT_EQ(logic->DrawReports(), settled) << "a reload of the same rows";

    Sql("UPDATE libtracks SET Name = 'Track 05b' WHERE Key = " + std::to_string(keys[5]));
    libraryEvents.Broadcast(1000, 0, 0);
    Pump();
    Tick(6);
    EXPECT_EQ(logic->DrawReports() - settled, 1) << "one row";
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 9 + 5).substr(6, 10), "Track 05b ");
    EXPECT_EQ(logic->Selection(), 2);
    ExpectNoRejectedReports();
}

// The bar's grab marks follow the grab length even where its percent stays the same.
TEST_F(ControllerScreensTest, GrabMarksFollowTheGrabLength) {
    Start();
    auto lit = [this](int x) { return (unit.Screen().Graphics()[58 * 46 + x / 7] & (0x80 >> (x % 7))) != 0; };
    DeckNotice(0, 1038, 500);  // 500 ms a beat
    DeckNotice(0, 1051, FloatToWord(0.3f));
    // (loop length in ms, pixels 49 and 79: beyond the dotted fill, each one of a mark's two pixels)
    const struct Case {
        Word loopMs;
        bool at49, at79;
    } cases[] = {{2000, false, true}, {8000, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopMs);
        DeckNotice(0, 1048, 0, c.loopMs);
        Tick(3);
        EXPECT_EQ(lit(49), c.at49);
        EXPECT_EQ(lit(79), c.at79);
    }
    ExpectNoRejectedReports();
}

// A 500-character title of accented letters and control characters, on the list and on a deck:
// every field keeps its width and only printable ASCII reaches the unit.
TEST_F(ControllerScreensTest, LongForeignTextsKeepTheirFields) {
    std::string text = "A";
    for (int i = 0; i < 250; ++i) text += "\xC3\xA9\x01";  // e-acute and a control character
    AddTrack(text, [&](library::TrackFields& f) {
        f.artist = text;
        f.comment = "\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5";
        f.bpm = 1e9;
    });
    Start();
    Load(0, {text.c_str(), text.c_str(), text.c_str(), 44100, 2, "PCM", 1000, 0, 1e30f, 1.0f});
    while (logic->Selection() < test::kTracks) Jog(0, 4);  // the new track is the last row
    Tick(30);
    const std::string row = TextRow(DisplayArea::kTextB, 9 + test::kTracks % 19);
    EXPECT_EQ(row.substr(6, 4), "Ae e") << row;
    for (int separator : {5, 24, 37}) EXPECT_EQ(row[static_cast<std::size_t>(separator)], ' ') << row;
    EXPECT_EQ(row.substr(38, 8), "?????   ") << row;
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 6).substr(0, 23), " Ae e e e e e e e e e  ");
    EXPECT_EQ(TextRow(DisplayArea::kTextB, 4).substr(16, 7), "Ae e e ");
    for (int r = 0; r < 30; ++r)
        for (char c : TextRow(DisplayArea::kTextB, r)) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "row " << r;
    ExpectNoRejectedReports();
}

// Each screen button, held on either deck: the screen, the display mode and the touch regions
// the unit reports while it is held, and the main screen back on its release.
TEST_F(ControllerScreensTest, ScreenButtonsOpenTheirScreenWhileHeld) {
    Start();
    Tick();  // the panels' first draw defines regions 1-4
    const struct Case {
        std::uint16_t bit;
        Screen screen;
        int mode;
        bool settingsRegions;
    } cases[] = {
        {controller::kGrabScreenBit, Screen::kGrab, 5, true},
        {controller::kModifierBit, Screen::kCue, 5, true},
        {controller::kConfigBit, Screen::kConfiguration, 5, true},
        {0x2000, Screen::kBrowse, 1, false},
    };
    for (int deck = 0; deck < 2; ++deck) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "deck " << deck << " screen " << static_cast<int>(c.screen));
            Buttons(deck, c.bit);
            EXPECT_EQ(logic->CurrentScreen(), c.screen);
            EXPECT_EQ(unit.Screen().Mode(), c.mode);
            EXPECT_EQ(logic->SettingsDeck(), deck);
            for (int region = 5; region <= 10; ++region) EXPECT_FALSE(unit.Screen().Region(region).enabled) << region;
            EXPECT_EQ(unit.Screen().Region(11).enabled, c.settingsRegions);
            EXPECT_EQ(unit.Screen().Region(13).enabled, c.settingsRegions);
            for (int region = 1; region <= 4; ++region) EXPECT_TRUE(unit.Screen().Region(region).enabled) << region;
            Buttons(deck, 0);
            EXPECT_EQ(logic->CurrentScreen(), Screen::kMain);
            EXPECT_EQ(unit.Screen().Mode(), 5);
            EXPECT_EQ(logic->SettingsDeck(), -1);
            for (int region = 5; region <= 10; ++region) EXPECT_TRUE(unit.Screen().Region(region).enabled) << region;
            for (int region = 11; region <= 14; ++region) EXPECT_FALSE(unit.Screen().Region(region).enabled) << region;
            EXPECT_EQ(TextRow(DisplayArea::kTextB, 8).substr(1, 3), "Bpm");
        }
    }
    ExpectNoRejectedReports();
}

}  // namespace
}  // namespace tavu
