// The deck's start and end points, beat grid and end marks after a load, snapping to the grid and
// grid shifts, on hand-made cue lists and grids.
#include <gtest/gtest.h>

#include "DeckGridTestSupport.h"

namespace tavu::test {
namespace {

constexpr int kSrc = 44100;
constexpr std::int64_t S(double seconds, int rate = kSrc) { return std::int64_t(seconds * rate); }

enum class Grid { kNone, kGood, kDamaged, kZeroRate, kEndsEarly };

struct LoadCase {
    const char* name;
    double seconds;
    std::vector<double> cues;  // seconds
    bool autocue;
    Grid grid;
    std::uint32_t deviceRate;
    // Expected, in device frames.
    std::int64_t start, end, section, gridStep, aligned;
};

std::ostream& operator<<(std::ostream& os, const LoadCase& c) { return os << c.name; }

class DeckGridLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(DeckGridLoad, SetsPointsGridAndEndMarks) {
    const LoadCase& c = GetParam();
    DeckRig rig(c.deviceRate);
    WriteCodedTrack(rig.Path("song.wav"), S(c.seconds), 1);
    auto record = rig.Record(rig.Path("song.wav"));
    std::vector<std::int64_t> cues;
    for (double s : c.cues) cues.push_back(S(s));
    SetCues(*record, cues);
    record->SetBpm(120.0);
    const auto entries = HalfBeatEntries(120.0, kSrc, S(0.1), c.grid == Grid::kEndsEarly ? 40 : 200);
    switch (c.grid) {
        case Grid::kNone: break;
        case Grid::kGood:
        case Grid::kEndsEarly: record->SetBeatGrid(GridItems(entries, 120.0, kSrc, int(entries.size()))); break;
        case Grid::kDamaged: record->SetBeatGrid(GridItems(entries, 120.0, kSrc, int(entries.size()) + 5)); break;
        case Grid::kZeroRate: record->SetBeatGrid(GridItems(entries, 120.0, 0, int(entries.size()))); break;
    }
    if (!c.autocue) rig.Release(rig.A(), deck::kAutocue);
    rig.Load(rig.A(), record.get());

    const std::vector<Event> events = rig.EventsA().Take();
    EXPECT_EQ(rig.A().Chain().GetPosition(), c.autocue ? c.start : 0);
    EXPECT_EQ(LastExtra(events, deck::kCurrentBpm), c.gridStep);
    const TriggerSet& triggers = rig.A().Chain().Triggers();
    EXPECT_EQ(triggers.GetTrigger(5).position, c.end);
    EXPECT_EQ(triggers.GetTrigger(4).position, c.section);
    EXPECT_EQ(triggers.GetTrigger(6).position, c.end + 5 * std::int64_t(c.deviceRate));
    EXPECT_EQ(triggers.GetTrigger(7).position, S(c.seconds, int(c.deviceRate)));
    for (int i : {4, 5, 6, 7}) {
        EXPECT_TRUE(triggers.IsArmed(i)) << i;
        EXPECT_EQ(triggers.GetTrigger(i).mode, TriggerSet::kForwardOnly) << i;
    }
    rig.Send(rig.A(), deck::kToAlignedStart, 0, 0);
    EXPECT_EQ(rig.A().Chain().GetPosition(), c.aligned);
}

// Cues at 2.3 s and 25 s; the 120 BPM grid has half beats of 11025 frames from 0.1 s, with a bar
// every 88200 frames. The aligned start is the whole beat at or before 2.3 s (2.1 s, 92610); the
// last bar start before 25 s is at 1062810. At 48000 Hz the grid scales by 48000 / 44100: a start
// cue at 2.0 s lies half a beat after the beat at 76800.
INSTANTIATE_TEST_SUITE_P(
    Table, DeckGridLoad,
    ::testing::Values(
        LoadCase{"FourCues", 30, {0, 2.3, 25, 27}, true, Grid::kNone, 44100, S(2.3), S(25), S(10), 0, S(2.3)},
        LoadCase{"FiveCuesAutocueOff", 30, {0, 2.3, 25, 27, 28}, false, Grid::kNone, 44100, S(2.3), S(25), S(10),
                 0, S(2.3)},
        LoadCase{"ThreeCues", 30, {0, 2.3, 25}, true, Grid::kNone, 44100, 0, S(25), S(10), 0, 0},
        LoadCase{"GridMovesMarksToTheLastBar", 30, {0, 2.3, 25, 27}, true, Grid::kGood, 44100, S(2.3), 1062810,
                 1062810 - S(15), 11025, 92610},
        LoadCase{"DamagedGridIsNoGrid", 30, {0, 2.3, 25, 27}, true, Grid::kDamaged, 44100, S(2.3), S(25), S(10), 0,
                 S(2.3)},
        LoadCase{"GridWithoutRateIsNoGrid", 30, {0, 2.3, 25, 27}, true, Grid::kZeroRate, 44100, S(2.3), S(25),
                 S(10), 0, S(2.3)},
        // A grid that stops at 10 s leaves the marks at the end point instead of 15 s earlier.
        LoadCase{"GridEndingEarlyLeavesTheEnd", 30, {0, 2.3, 25, 27}, true, Grid::kEndsEarly, 44100, S(2.3), S(25),
                 S(10), 11025, 92610},
        LoadCase{"TrackRateBelowDeviceRate", 30, {0, 2.0, 25, 27}, true, Grid::kGood, 48000, 96000, 1156800,
                 1156800 - 15 * 48000, 12000, 76800},
        // End cues past the length, before the start or at 0 fall back to length - 5 s.
        LoadCase{"EndCuePastTheLength", 30, {0, 2.3, 40, 41}, true, Grid::kNone, 44100, S(2.3), S(25), S(10), 0,
                 S(2.3)},
        LoadCase{"EndCueBeforeTheStart", 30, {0, 2.3, 1, 27}, true, Grid::kNone, 44100, S(2.3), S(25), S(10), 0,
                 S(2.3)},
        LoadCase{"EndCueZero", 30, {0, 2.3, 0, 27}, true, Grid::kNone, 44100, S(2.3), S(25), S(10), 0, S(2.3)},
        // Shorter than 5 s: the end is the length; the end section starts with playback.
        LoadCase{"ShortTrack", 3, {}, true, Grid::kNone, 44100, 0, S(3), 0, 0, 0},
        LoadCase{"ShortTrackEndCuePastIt", 3, {0, 0.5, 10, 11}, true, Grid::kNone, 44100, S(0.5), S(3), 0, 0,
                 S(0.5)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DeckGrid, ControlsOnAnEmptyDeckDoNothing) {
    DeckRig rig;
    GridCopy copy(0);
    rig.A().AddListener(&copy);
    for (int control = deck::kSyncToggle; control <= deck::kSyncOffsetDown; ++control) rig.Press(rig.A(), control);
    for (int control = deck::kGridShiftFirst; control <= deck::kGridShiftLast; ++control)
        rig.Press(rig.A(), control);
    rig.Send(rig.A(), deck::kToAlignedStart, 0, 0);
    for (const Event& e : rig.EventsA().Take()) {
        EXPECT_NE(e.code, deck::kGrid);
        if (e.code == deck::kSyncEvent) {
            EXPECT_EQ(e.value, 0) << "sync stays off";
        }
    }
    rig.Send(rig.A(), deck::kMatchTempo, FloatToWord(128.0f), 0);
    for (const Event& e : rig.EventsA().Take()) EXPECT_NE(e.code, deck::kRate) << "no tempo to match";
    EXPECT_EQ(rig.A().Chain().Triggers().IsArmed(2), false);
    rig.A().RemoveListener(&copy);
}

// ---- end marks ------------------------------------------------------------------------------------

class DeckEndMarks : public ::testing::Test {
protected:
    // Renders block by block until `untilSeconds`, noting the play position at which each grid or
    // end event arrives.
    std::vector<std::pair<Word, double>> PlayUntil(double untilSeconds) {
        std::vector<std::pair<Word, double>> seen;
        while (rig.A().Chain().GetPosition() < S(untilSeconds)) {
            rig.RenderBlock();
            // The end of the block in which a mark fired (the Engine's return to the start at the
            // end of the track comes with the events).
            const std::int64_t position = rig.A().Chain().GetPosition();
            rig.Settle();
            for (const Event& e : rig.EventsA().Take())
                if (e.code == deck::kEndSection || e.code == deck::kEndPoint || e.code == deck::kLastMark ||
                    e.code == deck::kEndOfTrack)
                    seen.emplace_back(e.code, double(position) / kSrc);
            if (!rig.A().Chain().Gate().IsRequestedPlaying()) break;
        }
        return seen;
    }
    void ExpectMarksAt(const std::vector<std::pair<Word, double>>& seen, const std::vector<double>& at) {
        const std::vector<Word> order{deck::kEndSection, deck::kEndPoint, deck::kLastMark, deck::kEndOfTrack};
        ASSERT_EQ(seen.size(), order.size());
        const double block = double(rig.Frames()) / kSrc;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, order[i]) << i;
            EXPECT_NEAR(seen[i].second, at[i], 2 * block) << i;
        }
    }
    DeckRig rig;
};

TEST_F(DeckEndMarks, FireInOrderOncePerPassAndAgainAfterCue) {
    WriteCodedTrack(rig.Path("song.wav"), S(180), 1);
    auto record = rig.Record(rig.Path("song.wav"));
    SetCues(*record, {0, 0, S(170), S(175)});
    rig.Load(rig.A(), record.get());
    rig.Send(rig.A(), deck::kSeekMs, 150000, 0);
    rig.Press(rig.A(), deck::kPlay);
    rig.EventsA().Take();
    ExpectMarksAt(PlayUntil(181), {155, 170, 175, 180});

    // The Engine sends the deck back to its start at the end; CUE there and a new pass.
    rig.Press(rig.A(), deck::kCue);
    rig.Send(rig.A(), deck::kSeekMs, 150000, 0);
    rig.Press(rig.A(), deck::kPlay);
    rig.EventsA().Take();
    ExpectMarksAt(PlayUntil(181), {155, 170, 175, 180});
}

TEST_F(DeckEndMarks, AnEndNearTheStartStillBeginsTheEndSectionFirst) {
    WriteCodedTrack(rig.Path("song.wav"), S(12), 1);
    auto record = rig.Record(rig.Path("song.wav"));
    SetCues(*record, {0, 0, S(6), S(7)});
    rig.Load(rig.A(), record.get());
    rig.Press(rig.A(), deck::kPlay);
    rig.EventsA().Take();
    ExpectMarksAt(PlayUntil(13), {0, 6, 11, 12});
}

// ---- snapping and shifting -------------------------------------------------------------------------

class DeckGridOps : public ::testing::Test {
protected:
    // 40 half beats of 11025 frames from 0.1 s; bars at entries 0, 8, 16, ...
    void LoadGrid(int count = 40, double bpm = 120.0) {
        WriteCodedTrack(rig.Path("song.wav"), S(30), 1);
        record = rig.Record(rig.Path("song.wav"));
        record->SetBpm(bpm);
        const auto entries = HalfBeatEntries(120.0, kSrc, S(0.1), count);
        record->SetBeatGrid(GridItems(entries, 120.0, kSrc, count));
        copy = std::make_unique<GridCopy>(std::size_t(count));
        rig.A().AddListener(copy.get());
        rig.Load(rig.A(), record.get());
    }
    void TearDown() override {
        if (copy) rig.A().RemoveListener(copy.get());
    }
    std::vector<int> BarIndices() {
        std::vector<int> bars;
        const auto grid = copy->Grid();
        for (std::size_t i = 0; i < grid.size(); ++i)
            if (grid[i] < 0) bars.push_back(int(i));
        return bars;
    }
    DeckRig rig;
    Ref<library::TrackRecord> record;
    std::unique_ptr<GridCopy> copy;
};

TEST_F(DeckGridOps, SnapToGrid) {
    LoadGrid();
    const std::int64_t first = S(0.1), step = 11025;
    struct Case {
        const char* name;
        std::int64_t position;
        bool quantize;
        std::int64_t expected;
        bool bar;
    };
    const Case cases[] = {
        {"OnABarStart", first + 8 * step + 100, true, first + 8 * step, true},
        // Entry 8 is in range first; entry 9 is nearer and replaces it.
        {"OnAHalfBeat", first + 9 * step - 3000, true, first + 9 * step, false},
        {"JustBeforeHalfWay", first + 10 * step + 5512, true, first + 10 * step, false},
        {"JustAfterHalfWay", first + 10 * step + 5513, true, first + 11 * step, false},
        {"QuantizeOff", first + 8 * step + 100, false, first + 8 * step + 100, false},
        {"IndexZeroCountsAsOne", 100, true, first, true},
        {"SecondToLastIndex", first + 38 * step + 50, true, first + 38 * step, false},
        {"PastTheLastIndex", first + 39 * step + 50, true, first + 39 * step + 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.quantize) rig.Release(rig.A(), deck::kQuantize);
        const Deck::Snap snap = rig.A().SnapToGrid(c.position);
        EXPECT_EQ(snap.position, c.expected);
        EXPECT_EQ(snap.isBarStart, c.bar);
        if (!c.quantize) rig.Press(rig.A(), deck::kQuantize);
    }
    // With an offset the snapped positions move with it.
    rig.Send(rig.A(), deck::kShiftGrid, 12, 0);
    const std::int64_t offset = (step / 60) * 12;
    EXPECT_EQ(copy->Offset(), offset);
    EXPECT_EQ(rig.A().SnapToGrid(first + 8 * step + offset + 7).position, first + 8 * step + offset);
}

TEST_F(DeckGridOps, SnapWithoutATempoLeavesPositions) {
    LoadGrid(40, 0.0);
    EXPECT_EQ(rig.A().SnapToGrid(S(1) + 8 * 11025 + 100).position, S(1) + 8 * 11025 + 100);
}

TEST_F(DeckGridOps, GridShift) {
    LoadGrid();
    const std::int32_t unit = 11025 / 60;
    EXPECT_EQ(BarIndices(), (std::vector<int>{0, 8, 16, 24, 32}));

    for (int i = 0; i < 5; ++i) rig.Press(rig.A(), deck::kGridShiftFirst + 2);  // +12
    EXPECT_EQ(copy->Offset(), unit * 60) << "five presses of +12: half a beat";
    for (int i = 0; i < 5; ++i) rig.Press(rig.A(), deck::kGridShiftFirst + 2);
    EXPECT_EQ(copy->Offset(), 0) << "ten presses wrap";
    EXPECT_EQ(BarIndices(), (std::vector<int>{2, 10, 18, 26, 34})) << "the bars move one beat later";

    rig.Press(rig.A(), deck::kGridShiftFirst + 1);  // -1: below 0, the bars move one beat earlier
    EXPECT_EQ(copy->Offset(), unit * 119);
    EXPECT_EQ(BarIndices(), (std::vector<int>{0, 8, 16, 24, 32}));

    // Two wraps later, a reset restores the bars as loaded, not only the offset.
    rig.Press(rig.A(), deck::kGridShiftFirst + 4);  // +30: 149 wraps to 29
    EXPECT_EQ(BarIndices(), (std::vector<int>{2, 10, 18, 26, 34}));
    rig.Send(rig.A(), deck::kShiftGrid, 0, 0);
    EXPECT_EQ(copy->Offset(), 0);
    EXPECT_EQ(BarIndices(), (std::vector<int>{0, 8, 16, 24, 32}));
}

TEST_F(DeckGridOps, ShiftWithoutBarStartsMovesNoBars) {
    // All entries positive (no bar start): a wrap must not invent bars.
    WriteCodedTrack(rig.Path("song.wav"), S(30), 1);
    record = rig.Record(rig.Path("song.wav"));
    record->SetBpm(120.0);
    auto entries = HalfBeatEntries(120.0, kSrc, S(0.1), 40);
    for (auto& e : entries) e = std::llabs(e);
    record->SetBeatGrid(GridItems(entries, 120.0, kSrc, 40));
    copy = std::make_unique<GridCopy>(40);
    rig.A().AddListener(copy.get());
    rig.Load(rig.A(), record.get());
    for (int i = 0; i < 10; ++i) rig.Press(rig.A(), deck::kGridShiftFirst + 2);
    EXPECT_EQ(copy->Offset(), 0);
    EXPECT_TRUE(BarIndices().empty());
}

TEST_F(DeckGridOps, UnloadZeroesTheGridAndShiftsThenDoNothing) {
    LoadGrid();
    rig.Press(rig.A(), deck::kUnload);
    rig.EventsA().Take();
    for (int i = 0; i < 10; ++i) rig.Press(rig.A(), deck::kGridShiftFirst + 2);
    for (const Event& e : rig.EventsA().Take()) EXPECT_NE(e.code, deck::kGrid);
}

}  // namespace
}  // namespace tavu::test
