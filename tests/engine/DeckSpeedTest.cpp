// Pitch fader ends and the partner-tempo snap, the walk back to normal, bend, and search speeds.
#include <gtest/gtest.h>

#include "DeckTestSupport.h"

namespace tavu::test {
namespace {

// Each test gets a fresh deck A holding a 44100 * 4 frame coded track with a record tempo of 120
// BPM. The load's events are taken so that each test starts with an empty log.
class DeckSpeed : public ::testing::Test {
protected:
    void SetUp() override {
        WriteCodedTrack(rig.Path("song.wav"), 44100 * 4);
        record = rig.Record(rig.Path("song.wav"));
        record->SetBpm(120.0);
        rig.Load(rig.A(), record.get());
        rig.EventsA().Take();
    }
    // The rate stage counts in units of 1e-8 of normal speed, so 100000000 is normal and 112500000
    // is +12.5 %.
    std::int64_t Rate() { return rig.A().Chain().Rate().GetRate(); }
    // The rate of the last event 1016.
    float LastRateEvent() {
        // Returns -1 when no kRate event has arrived. Take empties the log, so each call sees only
        // the events since the previous one.
        float rate = -1.0f;
        for (const Event& e : rig.EventsA().Take())
            if (e.code == deck::kRate) rate = WordToFloat(e.value);
        return rate;
    }

    DeckRig rig;
    Ref<library::TrackRecord> record;
};

// The expected rates follow 1 + v / 1016 on the upper half and 1 - |v| / 1016 on the lower half
// (1016 = 127 * 8). For example, 127 gives 1.125, 64 gives 1 - 0.0629921 and 128 gives 0.874015,
// truncated to 87401574. The bottom end therefore reaches slightly past -12.5 %.
TEST_F(DeckSpeed, PitchFaderEndsAreAboutTwelveAndAHalfPercent) {
    const struct {
        int control;
        Word value;
        std::int64_t pitch;
    } cases[] = {
        {deck::kPitchUpperHalf, 0, 100000000},
        {deck::kPitchUpperHalf, 127, 112500000},
        {deck::kPitchLowerHalf, 128, 87401574},   // the bottom, sent as 128
        {deck::kPitchLowerHalf, -128, 87401574},  // the same byte read as signed
        {deck::kPitchLowerHalf, 64, 93700787},
        {deck::kPitchLowerHalf, 1, 99901574},
    };
    for (const auto& c : cases) {
        rig.Value(rig.A(), c.control, c.value);
        EXPECT_EQ(Rate(), c.pitch) << "control " << c.control << " value " << c.value;
        // The broadcast rate is the same value as a float ratio, for example 112500000 becomes
        // 1.125.
        EXPECT_FLOAT_EQ(LastRateEvent(), float(double(c.pitch) * 1e-8));
    }
}

TEST_F(DeckSpeed, TheFaderSnapsToThePartnersTempoWithinAThirdOfABpm) {
    rig.Send(rig.A(), deck::kPartnerBpm, FloatToWord(128.0f), 0);
    const struct {
        Word value;
        bool snaps;
    } cases[] = {
        {65, false},  // 127.68 BPM
        {66, true},   // 127.80
        {68, true},   // 128.03
        {70, true},   // 128.27
        {71, false},  // 128.39
    };
    // With a 128 BPM partner on a 120 BPM track, the snapped rate is 1.0666… and truncates to
    // 106666666. It is computed through the same double arithmetic as the plain case so that both
    // truncate alike.
    const std::int64_t matched = std::int64_t(double(128.0f) / double(120.0f) * 1e8);
    for (const auto& c : cases) {
        rig.Value(rig.A(), deck::kPitchUpperHalf, c.value);
        const std::int64_t plain = std::int64_t((1.0 + double(c.value) / (127.0 * 8)) * 1e8);
        EXPECT_EQ(Rate(), c.snaps ? matched : plain) << "value " << c.value;
    }
    // Without a partner tempo nothing snaps.
    rig.Send(rig.A(), deck::kPartnerBpm, FloatToWord(0.0f), 0);
    rig.Value(rig.A(), deck::kPitchUpperHalf, 68);
    EXPECT_EQ(Rate(), std::int64_t((1.0 + 68.0 / 1016.0) * 1e8));
}

TEST_F(DeckSpeed, WalkingBackTowardNormalLandsExactlyOnIt) {
    // A ratio of 1.00015 puts the rate about 15000 units above normal, a gap that one step with
    // value 1 closes exactly.
    rig.Send(rig.A(), deck::kSetPitchRatio, FloatToWord(1.00015f), 0);
    const std::int64_t start = Rate();
    ASSERT_GT(start, 100010000);
    rig.EventsA().Take();
    rig.Send(rig.A(), deck::kPitchTowardNormal, 1, 0);
    EXPECT_EQ(Rate(), 100000000);
    EXPECT_EQ(TransportCodes(rig.EventsA()), (std::vector<Word>{deck::kPitchSnapped, deck::kRate}));
    rig.Send(rig.A(), deck::kPitchTowardNormal, 1, 0);
    EXPECT_TRUE(TransportCodes(rig.EventsA()).empty()) << "at exactly normal the command changes nothing";

    rig.Press(rig.A(), deck::kFinePitchFirst + 3);  // -0.1 %
    EXPECT_EQ(Rate(), 99900000);
    // From -0.1 % the gap is larger, and a step of 5 covers 50000 units without reaching normal.
    rig.Send(rig.A(), deck::kPitchTowardNormal, 5, 0);
    EXPECT_EQ(Rate(), 99950000);
}

// A held bend adds its percentage to the pitch and is removed on release. While reversed the rate
// is negative, and the same bend makes it more negative, so +1 % turns -100000000 into -101000000.
TEST_F(DeckSpeed, BendAddsToPitchWhileHeldAndAgainstTheDirectionBackwards) {
    rig.Press(rig.A(), deck::kPlay);
    rig.Press(rig.A(), deck::kBendFirst);  // +5 %
    EXPECT_EQ(Rate(), 105000000);
    EXPECT_FLOAT_EQ(LastRateEvent(), 1.05f);
    rig.Release(rig.A(), deck::kBendFirst);
    EXPECT_EQ(Rate(), 100000000);

    rig.Press(rig.A(), deck::kReverse);
    EXPECT_EQ(Rate(), -100000000);
    rig.Press(rig.A(), deck::kBendFirst + 2);  // +1 %, faster backwards
    EXPECT_EQ(Rate(), -101000000);
}

// Search values set the speed stage, in the same 1e-8 units. While playing, 3 gives 4x forward and
// 2 gives 2x backward. A value of 8 is rejected and leaves the previous speed in place. While
// paused, the same values give slow motion: 3 gives 0.16x and backward 7 gives -1x.
TEST_F(DeckSpeed, SearchSpeedsWhilePlayingAndWhilePaused) {
    rig.Press(rig.A(), deck::kPlay);
    rig.Value(rig.A(), deck::kSearchForward, 3);
    EXPECT_EQ(rig.A().Chain().Speed().GetSpeed(), 400000000);
    rig.Value(rig.A(), deck::kSearchBackward, 2);
    EXPECT_EQ(rig.A().Chain().Speed().GetSpeed(), -200000000);
    rig.Value(rig.A(), deck::kSearchForward, 8);  // out of range
    EXPECT_EQ(rig.A().Chain().Speed().GetSpeed(), -200000000);

    rig.Press(rig.A(), deck::kPlay);  // pause: PLAY puts the speed back to normal on resume only
    rig.Value(rig.A(), deck::kSearchForward, 3);
    EXPECT_EQ(rig.A().Chain().Speed().GetSpeed(), 16000000);
    EXPECT_TRUE(rig.A().Chain().Gate().IsRequestedPlaying()) << "slow motion is heard while paused";
    rig.Value(rig.A(), deck::kSearchBackward, 7);
    EXPECT_EQ(rig.A().Chain().Speed().GetSpeed(), -100000000);
}

}  // namespace
}  // namespace tavu::test
