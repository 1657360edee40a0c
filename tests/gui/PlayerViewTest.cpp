// The player view: mouse gestures to the Engine's control messages, and deck notices to what the
// view shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "SkinViewTestSupport.h"
#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "gui/PlayerView.h"
#include "library/TrackRecord.h"

namespace tavu::gui {
namespace {

using test::Centre;
using test::Click;
using test::Drag;
using test::Posted;
using test::SendMouse;

// The Posted kinds the view uses for its buttons and knobs; each expected Posted below reads
// {kind, channel, control, value}.
constexpr Word kPress = deck::kPress, kRelease = deck::kRelease, kValue = deck::kValue;

// Parameterised by deck index, 0 for deck A and 1 for deck B, so every TEST_P runs once per deck
// with a view built for that deck.
class PlayerViewTest : public ::testing::TestWithParam<int> {
protected:
    PlayerViewTest() : view_(test::TestSkin(), engine_, GetParam(), nullptr) {}

    // The channel of the deck's own messages: 1 for deck A, 2 for deck B. Mixer-side messages (EQ,
    // mixer cue) go on channel 3 instead.
    int Ch() const { return GetParam() + 1; }
    const PlayerView::Controls& C() const { return view_.GetControls(); }
    // Empties the record and returns what it held, so each check sees only the messages since the
    // previous call.
    std::vector<Posted> TakePosted() { return std::exchange(engine_.posted, {}); }
    // Broadcasts a notice from the deck this view watches, as the engine would; the tests call
    // view_.Refresh() after their notices and before reading the controls.
    void Notify(Word code, Word value) {
        Deck* deck = GetParam() == 0 ? engine_.GetDeckA() : engine_.GetDeckB();
        deck->Broadcast(code, value, 0);
    }
    // Joins the three labels as "mm:ss.hh", e.g. 61230 ms reads "01:01.23".
    QString Time(const std::array<SkinControl*, 3>& labels) const {
        return labels[0]->ShownText() + ":" + labels[1]->ShownText() + "." + labels[2]->ShownText();
    }

    test::RecordingEngine engine_;
    PlayerView view_;
};

// The gestures run in order on one view, so each case starts from whatever state the cases before
// it left.
TEST_P(PlayerViewTest, ButtonsSendTheUnitsControlMessages) {
    const int ch = Ch();
    // The EQ knobs post on channel 3, one control per band and deck: hi 7/8, mid 11/12, low 15/16
    // for deck A/B.
    const int eq = GetParam();  // deck B's EQ controls are one higher
    struct Case {
        const char* what;
        std::function<void()> gesture;
        std::vector<Posted> posted;
    };
    // Pitch fader values follow PitchSliderMessage: the top of the track is slider value 255,
    // giving control 3, value 128; the middle is 127, giving control 2, value 0.
    const Case cases[] = {
        {"load", [&] { Click(view_, Centre(C().load)); }, {{kPress, ch, 100, 127}}},
        {"cue", [&] { Click(view_, Centre(C().cue)); }, {{kPress, ch, 3, 127}, {kRelease, ch, 3, 0}}},
        {"play", [&] { Click(view_, Centre(C().play)); }, {{kPress, ch, 2, 127}}},
        {"forward search", [&] { Click(view_, Centre(C().forward)); }, {{kPress, ch, 13, 127}, {kPress, ch, 9, 127}}},
        {"forward with Shift is a jog step",
         [&] { Click(view_, Centre(C().forward), Qt::LeftButton, Qt::ShiftModifier); },
         {{kPress, ch, 7, 127}, {kPress, ch, 9, 127}}},
        {"back search", [&] { Click(view_, Centre(C().back)); }, {{kPress, ch, 21, 127}, {kPress, ch, 9, 127}}},
        {"back with Shift", [&] { Click(view_, Centre(C().back), Qt::LeftButton, Qt::ShiftModifier); },
         {{kPress, ch, 8, 127}, {kPress, ch, 9, 127}}},
        {"right click on an EQ knob returns it to flat", [&] { Click(view_, Centre(C().hi), Qt::RightButton); },
         {{kValue, 3, 7 + eq, 64}}},
        {"mid knob 200 px up", [&] { Drag(view_, Centre(C().mid), {Centre(C().mid) - QPointF(0, 200)}); },
         {{kValue, 3, 11 + eq, 127}}},
        {"low knob 100 px down", [&] { Drag(view_, Centre(C().low), {Centre(C().low) + QPointF(0, 100)}); },
         {{kValue, 3, 15 + eq, 0}}},
        {"pitch fader: a press at the top of the track", [&] { Click(view_, C().pitch->Rect().topLeft() + QPointF(5, 0)); },
         {{kValue, ch, 3, 128}}},
        {"pitch fader: right click back to the middle", [&] { Click(view_, Centre(C().pitch), Qt::RightButton); },
         {{kValue, ch, 2, 0}}},
    };
    for (const Case& c : cases) {
        // Tags any failure inside this iteration with the case's name, since all cases share one
        // loop.
        SCOPED_TRACE(c.what);
        c.gesture();
        // Only cases expecting a single message are trimmed; multi-message cases such as cue or
        // search must match in full.
        std::vector<Posted> posted = TakePosted();
        // A drag reports every step; the last message carries where it ended.
        if (posted.size() > c.posted.size() && c.posted.size() == 1) posted.erase(posted.begin(), posted.end() - 1);
        EXPECT_EQ(posted, c.posted);
    }
}

// The mixer cue is a toggle: the first click sends kPress and the second sends kRelease, both on
// channel 3 with this deck's channel as the control and value 127, leaving the button unpressed.
TEST_P(PlayerViewTest, MixerCueTogglesOnEveryClickOfADoubleClick) {
    const QPointF at = Centre(C().mixerCue);
    // SendMouse takes the button that changed, then the buttons still held after the event.
    SendMouse(view_, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(view_, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // The second press of a quick pair arrives only as a double click.
    SendMouse(view_, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(view_, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{kPress, 3, Ch(), 127}, {kRelease, 3, Ch(), 127}}));
    EXPECT_FALSE(C().mixerCue->IsPressed());
}

// With a length of 200000 ms, a press at a quarter of the bar shows 50000 ms elapsed ("00:50.00")
// and 150000 ms remaining ("02:30.00"), before anything is sent.
TEST_P(PlayerViewTest, SeekDragShowsTheDraggedTimeAndSeeksOnRelease) {
    Notify(deck::kLength, 200000);
    Notify(deck::kPosition, 10000);
    view_.Refresh();
    const QRectF bar = C().seek->Rect();
    const QPointF quarter(bar.left() + bar.width() * 0.25, bar.center().y());
    const QPointF half(bar.left() + bar.width() * 0.5, bar.center().y());
    SendMouse(view_, QEvent::MouseButtonPress, quarter, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Time(C().elapsed).toStdString(), "00:50.00");
    EXPECT_EQ(Time(C().remaining).toStdString(), "02:30.00");
    // The move ends 60 px below the bar; only the horizontal position counts, so the handle lands
    // at half (100000 ms, "01:40.00").
    SendMouse(view_, QEvent::MouseMove, half + QPointF(0, 60), Qt::NoButton, Qt::LeftButton);
    // The deck keeps reporting its position meanwhile; the drag wins.
    Notify(deck::kPosition, 11000);
    view_.Refresh();
    EXPECT_EQ(Time(C().elapsed).toStdString(), "01:40.00");
    EXPECT_DOUBLE_EQ(C().seek->Fraction(), 0.5);
    EXPECT_TRUE(TakePosted().empty());
    SendMouse(view_, QEvent::MouseButtonRelease, half + QPointF(0, 60), Qt::LeftButton, Qt::NoButton);
    // The seek goes out as whole percent of the track: half the bar is 50.
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{kValue, Ch(), 1, 50}}));
    // After the release, the deck's own report of the new position (100000 ms) is shown again.
    Notify(deck::kPosition, 100000);
    view_.Refresh();
    EXPECT_EQ(Time(C().elapsed).toStdString(), "01:40.00");
}

// Every notice type a deck sends is delivered here; none of them may post anything back to the
// engine.
TEST_P(PlayerViewTest, DeckNoticesShowWithoutSendingAnything) {
    library::WaveTrackRecord track;
    track.SetArtist("Ünïcode Artist");
    track.SetName("A title long enough to be cut somewhere far beyond the label's width");
    track.SetUrl("file:///music/song.flac");
    track.EditFields([](library::TrackFields& f) {
        f.sampleRate = 44100;
        f.channels = 2;
        f.bitRate = 1411200;
    });
    // The notice carries the record's address, so track has to stay alive while the view may read
    // it; as a local it lives to the end of the test.
    Notify(deck::kLoaded, PointerToWord(&track));
    Notify(deck::kLength, 185000);
    Notify(deck::kPosition, 61230);
    Notify(deck::kRate, FloatToWord(1.0f));
    // Two levels packed into one word: the high half, 64, gives meter1 16 dark rows; the low half,
    // 127, gives meter2 none.
    Notify(deck::kLevel, (64 << 16) | 127);
    Notify(deck::kCurrentBpm, FloatToWord(128.5f));
    view_.Refresh();
    EXPECT_EQ(C().artist->ShownText(), QStringLiteral("Ünïcode Artist"));
    // Text() rather than ShownText(): the title is longer than the label, so only the stored text
    // can be compared whole.
    EXPECT_EQ(C().title->Text(), QString::fromStdString(track.GetName()));
    EXPECT_EQ(C().format->ShownText(), QStringLiteral("44.1K Stereo  "));
    EXPECT_EQ(C().fileType->ShownText(), QStringLiteral("FLA 1411K"));
    EXPECT_EQ(C().bpm->ShownText(), QStringLiteral("BPM:128.50"));
    EXPECT_EQ(Time(C().elapsed).toStdString(), "01:01.23");
    // Remaining is 185000 - 61230 = 123770 ms; the seek bar shows 61230 / 185000 ≈ 0.331, cut to
    // 33 %.
    EXPECT_EQ(Time(C().remaining).toStdString(), "02:03.77");
    EXPECT_DOUBLE_EQ(C().seek->Fraction(), 0.33);  // whole percent
    EXPECT_DOUBLE_EQ(C().pitch->Fraction(), 0.5);   // rate 1.0: the middle
    EXPECT_EQ(C().meter1->DarkHeight(), 16);
    EXPECT_EQ(C().meter2->DarkHeight(), 0);

    // Past the end the remaining time is negative; a bend beyond the fader's travel holds the
    // handle at its end.
    Notify(deck::kPosition, 190000);
    // Rate 1.3 lies past the 1.125 end of the fader's travel, so the handle is pinned to the top
    // (fraction 0). Position 190000 against the 185000 length leaves -5000 ms remaining.
    Notify(deck::kRate, FloatToWord(1.3f));
    view_.Refresh();
    EXPECT_EQ(Time(C().remaining).toStdString(), "-0:05.00");
    EXPECT_DOUBLE_EQ(C().pitch->Fraction(), 0.0);

    // Unloading clears every text label and resets the BPM readout to zero.
    Notify(deck::kUnloaded, 0);
    Notify(deck::kLength, 0);
    Notify(deck::kPosition, 0);
    view_.Refresh();
    for (const SkinControl* text : {C().artist, C().title, C().format, C().fileType, C().spare}) {
        EXPECT_TRUE(text->Text().isEmpty());
    }
    EXPECT_EQ(C().bpm->ShownText(), QStringLiteral("BPM:0.00"));
    EXPECT_DOUBLE_EQ(C().seek->Fraction(), 0.0);  // a length of 0 shows the bar at 0
    EXPECT_TRUE(TakePosted().empty());
}

// Between notice 1045 and notice 1046, the bar follows the fraction carried by notice 1051 (0.75)
// rather than the position (60000 / 100000 = 0.6). The elapsed time still follows the position.
// After 1046, the position drives the bar again: 30000 gives 0.3.
TEST_P(PlayerViewTest, AGrabMovesTheSeekBarByItsOwnFraction) {
    Notify(deck::kLength, 100000);
    Notify(deck::kPosition, 20000);
    view_.Refresh();
    Notify(1045, 0);
    Notify(deck::kPosition, 60000);
    Notify(1051, FloatToWord(0.75f));
    view_.Refresh();
    EXPECT_DOUBLE_EQ(C().seek->Fraction(), 0.75);
    EXPECT_EQ(Time(C().elapsed).toStdString(), "01:00.00");
    Notify(1046, 0);
    Notify(deck::kPosition, 30000);
    view_.Refresh();
    EXPECT_DOUBLE_EQ(C().seek->Fraction(), 0.3);
}

// Names each instantiation, so test names end in DeckA or DeckB rather than 0 or 1.
std::string DeckName(const ::testing::TestParamInfo<int>& deck) { return deck.param == 0 ? "DeckA" : "DeckB"; }

INSTANTIATE_TEST_SUITE_P(Decks, PlayerViewTest, ::testing::Values(0, 1), DeckName);

// Both views are built on one engine; only the deck index differs, and it picks the size and the
// places of the controls.
TEST(PlayerViewLayoutTest, BothDecksSitOnTheRackPanelAtTheirPlaces) {
    test::RecordingEngine engine;
    PlayerView a(test::TestSkin(), engine, 0, nullptr);
    PlayerView b(test::TestSkin(), engine, 1, nullptr);
    EXPECT_EQ(a.size(), QSize(447, 177));
    EXPECT_EQ(b.size(), QSize(441, 177));
    EXPECT_EQ(a.GetControls().remainingText->Rect(), QRectF(91 + 214, 16, 65, 15));
    EXPECT_EQ(b.GetControls().spare->Rect(), QRectF(26 + 206, 16 + 61, 72, 15));
    EXPECT_EQ(b.GetControls().mixerCue->Rect(), QRectF(5, 125, 39, 39));
    EXPECT_EQ(a.GetControls().hi->GetValue(), PlayerView::kEqDefault);
}

}  // namespace
}  // namespace tavu::gui
