// The deck's transport as a state machine: each row takes a loaded deck to a state, applies one
// control and checks the state it ends in and the events it broadcast, in order. Then CUE's three
// cases with stored cues.
#include <gtest/gtest.h>

#include "DeckTestSupport.h"

namespace tavu::test {
namespace {

// These are the states a row can start from. Enter builds each one on a freshly loaded, stopped
// deck.
enum class From { kStopped, kPlaying, kPaused, kScratching, kPlayingWithCueHeld };

// Each action is one message, posted with the rig's Send as kind, code and value.
struct Action {
    Word kind, code, value;
};
constexpr Action kPressPlay{deck::kPress, deck::kPlay, 127};
constexpr Action kReleasePlay{deck::kRelease, deck::kPlay, 0};
constexpr Action kPressCue{deck::kPress, deck::kCue, 127};
constexpr Action kBackToStart{deck::kPress, deck::kBackToStart, 127};
constexpr Action kJogForward{deck::kValue, deck::kJog, 1};
constexpr Action kSearch3{deck::kValue, deck::kSearchForward, 3};
constexpr Action kVinylOn{deck::kPress, deck::kVinylOn, 127};
constexpr Action kUnload{deck::kPress, deck::kUnload, 127};

// `gateRuns` is checked against Gate().IsRequestedPlaying() and `playing` against
// Deck::IsPlaying(). A deck can run its gate without playing, as in scratching, slow motion or
// vinyl-on. `events` is the ordered list of codes that remains after TransportCodes drops the
// timing, meter, grid and loop events.
struct Row {
    const char* name;
    From from;
    Action action;
    bool gateRuns;
    int playing;
    std::vector<Word> events;
};

// gtest prints a row by its name and not by its bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

// Paused is reached by play, 8192 frames of rendering, then play again. Scratching is a single
// forward jog detent from stop. Cue held means CUE is pressed and PLAY pressed without releasing
// CUE.
void Enter(DeckRig& rig, From from) {
    Deck& a = rig.A();
    switch (from) {
        case From::kStopped: break;
        case From::kPlaying: rig.Press(a, deck::kPlay); break;
        case From::kPaused:
            rig.Press(a, deck::kPlay);
            rig.Render(8192);
            rig.Press(a, deck::kPlay);
            break;
        case From::kScratching: rig.Value(a, deck::kJog, 1); break;
        case From::kPlayingWithCueHeld:
            rig.Press(a, deck::kCue);
            rig.Press(a, deck::kPlay);
            break;
    }
    // This render lets each state run for 8192 frames, so that the action meets a deck already in
    // that state rather than one still changing.
    rig.Render(8192);
}

class DeckTransport : public ::testing::TestWithParam<Row> {};

// Each row builds its own rig and 4 s track, so no state is carried from one row to the next. The
// log is cleared after Enter so that only the action's events are compared. The 4096 frames
// rendered after the action let any stop finish its fade.
TEST_P(DeckTransport, MovesToTheStateWithTheEvents) {
    const Row& row = GetParam();
    DeckRig rig;
    WriteCodedTrack(rig.Path("song.wav"), 44100 * 4);
    auto record = rig.Record(rig.Path("song.wav"));
    rig.Load(rig.A(), record.get());
    Enter(rig, row.from);
    rig.EventsA().Take();

    rig.Send(rig.A(), row.action.kind, row.action.code, row.action.value);
    rig.Render(4096);
    EXPECT_EQ(TransportCodes(rig.EventsA()), row.events);
    EXPECT_EQ(rig.A().Chain().Gate().IsRequestedPlaying(), row.gateRuns);
    EXPECT_EQ(rig.A().IsPlaying(), row.playing);
}

using namespace deck;
// The rows show cases that are not obvious at a glance. A jog from stop reports kStarted and then
// kPaused while keeping the gate running. Slow motion and vinyl-on run the gate with playing at 0.
// Releasing PLAY with CUE held goes back to the start because no cue is stored, and releasing PLAY
// alone changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, DeckTransport,
    ::testing::Values(
        Row{"StoppedPlayStarts", From::kStopped, kPressPlay, true, 1, {kStarted, kPosition}},
        Row{"PlayingPlayPauses", From::kPlaying, kPressPlay, false, 0, {kPaused, kPosition}},
        Row{"PausedPlayResumes", From::kPaused, kPressPlay, true, 1, {kStarted, kPosition}},
        Row{"ScratchingPlayResumes", From::kScratching, kPressPlay, true, 1, {kStarted, kPosition}},
        Row{"StoppedJogScratches", From::kStopped, kJogForward, true, 0, {kStarted, kPaused}},
        Row{"PlayingJogKeepsPlaying", From::kPlaying, kJogForward, true, 1, {}},
        Row{"PlayingBackToStartStops", From::kPlaying, kBackToStart, false, 0, {kAtStart, kPosition}},
        Row{"PausedBackToStartStops", From::kPaused, kBackToStart, false, 0, {kAtStart, kPosition}},
        Row{"PlayingCueWithoutCueStopsAtStart", From::kPlaying, kPressCue, false, 0, {kAtStart, kPosition}},
        Row{"StoppedAtStartCueStaysAtStart", From::kStopped, kPressCue, false, 0, {kAtStart, kPosition}},
        Row{"ScratchingCueStoresTheCue", From::kScratching, kPressCue, false, 0,
            {kAtCue, kPosition, kCacheFilledEvent, kCacheChangedEvent}},
        Row{"PlayingSearchKeepsPlaying", From::kPlaying, kSearch3, true, 1, {}},
        Row{"PausedSearchStartsSlowMotion", From::kPaused, kSearch3, true, 0, {}},
        Row{"PlayingVinylOnStandsStill", From::kPlaying, kVinylOn, true, 0, {kVinylOnEvent}},
        Row{"StoppedVinylOnEditsTheCue", From::kStopped, kVinylOn, true, 0, {kVinylOnEvent}},
        Row{"PlayReleaseWithCueHeldReturnsToCue", From::kPlayingWithCueHeld, kReleasePlay, false, 0,
            {kAtStart, kPosition}},
        Row{"PlayingPlayReleaseAloneChangesNothing", From::kPlaying, kReleasePlay, true, 1, {}},
        Row{"PlayingUnloadEmpties", From::kPlaying, kUnload, false, 0, {kLength, kPosition, kUnloaded}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// ---- CUE's three cases -----------------------------------------------------------------------------

class DeckCue : public ::testing::Test {
protected:
    // These tests use an 8 s track so that positions of 4 s and 5 s lie well inside it.
    void SetUp() override {
        WriteCodedTrack(rig.Path("song.wav"), 44100 * 8);
        record = rig.Record(rig.Path("song.wav"));
        rig.Load(rig.A(), record.get());
        rig.EventsA().Take();
    }
    std::int64_t Position() { return rig.A().Chain().GetPosition(); }
    // Cue slot 0 lives in the source's cache. Its frame is read through the chain's ratio.
    std::int64_t CueFrame() { return rig.A().Chain().Source().CachePosition(0, rig.A().Chain().Ratio()); }
    // IsEmpty returns 0 for a slot that holds a cue.
    bool CueStored() { return rig.A().Chain().Source().IsEmpty(0) == 0; }
    // Pauses at about `seconds` by playing there, then pausing, then jogging (the scratch state).
    void PauseOnTheAudioAt(double seconds) {
        // The seek takes whole milliseconds, so the seconds are scaled by 1000 and truncated.
        // Callers jog after this call returns.
        rig.Send(rig.A(), deck::kSeekMs, Word(seconds * 1000), 0);
        rig.Press(rig.A(), deck::kPlay);
        rig.Render(4096);
        rig.Press(rig.A(), deck::kPlay);
        rig.EventsA().Take();
    }

    DeckRig rig;
    Ref<library::TrackRecord> record;
};

// Six forward detents, each followed by 2048 frames of rendering, move the paused audio forward.
// CUE then stores the cue at the reached position.
TEST_F(DeckCue, PausedTheJogMovesTheAudioAndCueStoresTheCueThere) {
    PauseOnTheAudioAt(2.0);
    const std::int64_t paused = Position();
    for (int i = 0; i < 6; ++i) {
        rig.Value(rig.A(), deck::kJog, 1);
        rig.Render(2048);
    }
    EXPECT_TRUE(rig.A().Chain().Gate().IsRequestedPlaying()) << "the jog runs the gate while paused";
    const std::int64_t jogged = Position();
    EXPECT_GT(jogged, paused) << "forward detents move the audio forward";

    rig.Press(rig.A(), deck::kCue);
    ASSERT_TRUE(CueStored());
    // The stored cue may differ from the jogged position by up to 2 frames.
    EXPECT_NEAR(double(CueFrame()), double(jogged), 2.0);
    EXPECT_EQ(Position(), CueFrame()) << "the deck stands on its new cue";
    EXPECT_FALSE(rig.A().Chain().Gate().IsRequestedPlaying());
    const auto events = WithoutLoopEvents(rig.EventsA().Take());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().code, deck::kAtCue);
    // kAtCue reports the cue in milliseconds, which is frame * 1000 / 44100, within 1 ms.
    EXPECT_NEAR(double(events.front().value), double(CueFrame()) * 1000.0 / 44100, 1.0);
}

// The cue is stored near 2 s and the deck is moved to 5 s. The first CUE press returns to the cue,
// and a second press made while standing on the cue goes on to frame 0.
TEST_F(DeckCue, StoppedTheFirstPressGoesToTheCueAndTheSecondToTheStart) {
    PauseOnTheAudioAt(2.0);
    rig.Value(rig.A(), deck::kJog, 1);
    rig.Press(rig.A(), deck::kCue);  // stores the cue near 2 s
    ASSERT_TRUE(CueStored());
    const std::int64_t cue = CueFrame();
    rig.Send(rig.A(), deck::kSeekMs, 5000, 0);
    rig.EventsA().Take();

    rig.Press(rig.A(), deck::kCue);
    EXPECT_EQ(Position(), cue);
    EXPECT_EQ(TransportCodes(rig.EventsA()), (std::vector<Word>{deck::kAtCue, deck::kPosition}));
    rig.Release(rig.A(), deck::kCue);

    rig.Press(rig.A(), deck::kCue);
    EXPECT_EQ(Position(), 0) << "at the cue, CUE goes on to the start point";
    EXPECT_EQ(TransportCodes(rig.EventsA()), (std::vector<Word>{deck::kAtStart, deck::kPosition}));
    EXPECT_TRUE(CueStored()) << "going to the start keeps the cue";
}

// The cue is stored near 1 s, then the deck plays from 4 s. Pressing CUE stops playback and stands
// on the stored cue.
TEST_F(DeckCue, PlayingCueStopsAtTheStoredCue) {
    PauseOnTheAudioAt(1.0);
    rig.Value(rig.A(), deck::kJog, 1);
    rig.Press(rig.A(), deck::kCue);
    rig.Release(rig.A(), deck::kCue);
    const std::int64_t cue = CueFrame();
    rig.Send(rig.A(), deck::kSeekMs, 4000, 0);
    rig.Press(rig.A(), deck::kPlay);
    rig.Render(8192);
    rig.EventsA().Take();

    rig.Press(rig.A(), deck::kCue);
    EXPECT_FALSE(rig.A().Chain().Gate().IsRequestedPlaying());
    EXPECT_EQ(Position(), cue);
    EXPECT_EQ(TransportCodes(rig.EventsA()), (std::vector<Word>{deck::kAtCue, deck::kPosition}));

    // The cue's audio sounds at once on the next start: the cache serves it.
    rig.Release(rig.A(), deck::kCue);
    rig.Press(rig.A(), deck::kPlay);
    rig.RenderBlock();
    rig.RenderBlock();
    // Reads two values per frame from the driver's block 1 after two rendered blocks. Any value
    // above 1e-3 counts as sound.
    const double* out = rig.Driver()->Block(1);
    bool sounding = false;
    for (std::uint32_t i = 0; i < rig.Frames() * 2; ++i) sounding |= std::fabs(out[i]) > 1e-3;
    EXPECT_TRUE(sounding);
}

TEST_F(DeckCue, CueIndicesFromMessagesAreChecked) {
    for (Word bad : {Word(-1), Word(3), Word(1) << 40}) {
        rig.Send(rig.A(), deck::kSelectCue, bad, 0);
        rig.Send(rig.A(), deck::kPlayFromCache, bad, 0);
        rig.Send(rig.A(), deck::kGoToCache, bad, 0);
    }
    // Before any cache index has been used, this press has nothing to go back to and reports
    // nothing.
    rig.Press(rig.A(), deck::kLastCacheIndex);  // no index used yet
    EXPECT_TRUE(TransportCodes(rig.EventsA()).empty());
    EXPECT_FALSE(rig.A().Chain().Gate().IsRequestedPlaying());

    rig.Send(rig.A(), deck::kSelectCue, 2, 0);
    // Only the index change is reported. An Event compares as code, value, extra and the remaining
    // field.
    EXPECT_EQ(WithoutLoopEvents(rig.EventsA().Take()), (std::vector<Event>{{deck::kCueIndexChanged, 2, 0, {}}}));
    rig.Send(rig.A(), deck::kPlayFromCache, 0, 0);  // empty cache: from frame 0
    EXPECT_TRUE(rig.A().Chain().Gate().IsRequestedPlaying());
    rig.Press(rig.A(), deck::kLastCacheIndex);
    // After index 0 has been used, the last-index press reports an index change, following the
    // kStarted event from the start of playback.
    EXPECT_EQ(TransportCodes(rig.EventsA()), (std::vector<Word>{deck::kStarted, deck::kCueIndexChanged}));
}

}  // namespace
}  // namespace tavu::test
