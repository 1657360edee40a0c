// The numbers and texts behind the player and mixer views: time readouts, format texts, pitch
// fader and meter mappings, crossfader levels.
#include <gtest/gtest.h>

#include <string>

#include "gui/MixerViewLevels.h"
#include "gui/PlayerViewFormat.h"

namespace tavu::gui {
namespace {

TEST(PlayerViewFormatTest, TimeReadouts) {
    struct Case {
        std::int64_t ms;
        const char *minutes, *seconds, *hundredths;
    };
    const Case cases[] = {
        {0, "00", "00", "00"},
        {61234, "01", "01", "23"},
        {59999, "00", "59", "99"},
        {99 * 60000 + 5000, "00", "05", "00"},  // minutes wrap at 99
        {98 * 60000 + 59990, "98", "59", "99"},
        // Negative times (remaining time past a track's end): digits from the magnitude, the sign
        // in the minutes' place.
        {-5500, "-0", "05", "50"},
        {-61234, "-1", "01", "23"},
        {-10, "-0", "00", "01"},
        {-9 * 60000, "-0", "00", "00"},  // minutes mod 9
    };
    for (const Case& c : cases) {
        const TimeTexts texts = FormatTime(c.ms);
        EXPECT_EQ(texts.minutes.toStdString(), c.minutes) << c.ms;
        EXPECT_EQ(texts.seconds.toStdString(), c.seconds) << c.ms;
        EXPECT_EQ(texts.hundredths.toStdString(), c.hundredths) << c.ms;
        EXPECT_EQ(texts.negative, c.ms < 0);
    }
}

TEST(PlayerViewFormatTest, TrackTexts) {
    EXPECT_EQ(AudioFormatText(44100, 2).toStdString(), "44.1K Stereo  ");
    EXPECT_EQ(AudioFormatText(22050, 1).toStdString(), "22.1K Mono  ");
    EXPECT_EQ(AudioFormatText(8000, 6).toStdString(), "8.0K Mono  ");
    EXPECT_EQ(FileTypeText("mp3", 320000).toStdString(), "MP3 320K");
    EXPECT_EQ(FileTypeText("flac", 1411200).toStdString(), "FLA 1411K");
    EXPECT_EQ(FileTypeText("", 0).toStdString(), "   0K");
    EXPECT_EQ(BpmText(0).toStdString(), "BPM:0.00");
    EXPECT_EQ(BpmText(127.456f).toStdString(), "BPM:127.46");
}

TEST(PlayerViewFormatTest, PitchFaderFollowsTheRateWithinItsTravel) {
    struct Case {
        float rate;
        double fraction;
    };
    const Case cases[] = {
        {1.0f, 0.5}, {0.875f, 1.0}, {1.125f, 0.0}, {0.9375f, 0.75},
        // Beyond +-12.5 % (bend, tempo match, reverse play) the handle stays at its ends.
        {1.5f, 0.0}, {0.5f, 1.0}, {-1.0f, 1.0}, {0.0f, 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(PitchFraction(c.rate), c.fraction) << c.rate;
}

TEST(PlayerViewFormatTest, PitchSliderValuesToControlMessages) {
    struct Case {
        int g, control, value;
    };
    const Case cases[] = {{0, 2, 127}, {127, 2, 0}, {128, 3, 1}, {255, 3, 128}, {64, 2, 63}};
    for (const Case& c : cases) {
        const PitchMessage message = PitchSliderMessage(c.g);
        EXPECT_EQ(message.control, c.control) << c.g;
        EXPECT_EQ(message.value, c.value) << c.g;
    }
}

TEST(PlayerViewFormatTest, MeterMappings) {
    struct Case {
        int level, darkRows;
    };
    // Deck meters: 32 rows in steps of 4, level 0...127 (128 and above full).
    const Case deck[] = {{0, 32}, {3, 32}, {4, 28}, {64, 16}, {127, 0}, {200, 0}, {-20, 32}};
    for (const Case& c : deck) EXPECT_EQ(DeckMeterDarkRows(c.level), c.darkRows) << c.level;
    // Master meters: five segments of 19 rows from (level + 92) / 128.
    const Case master[] = {{-92, 95}, {-200, 95}, {36, 0}, {100, 0}, {-28, 38}, {-91, 95}, {-88, 76}};
    for (const Case& c : master) EXPECT_EQ(MasterMeterDarkRows(c.level), c.darkRows) << c.level;
    const MeterPair pair = UnpackLevels(static_cast<std::intptr_t>((0xFFF0u << 16) | 0x0042u));
    EXPECT_EQ(pair.left, -16);
    EXPECT_EQ(pair.right, 0x42);
}

TEST(MixerViewLevelsTest, CrossfaderAndPlayerKnobsSetBothFaders) {
    struct Case {
        double crossfader, knobA, knobB;
        int a, b;
    };
    const Case cases[] = {
        {100, 1.0, 1.0, 100, 100},  // middle: both at their knobs
        {100, 0.5, 0.8, 50, 80},
        {200, 1.0, 0.7, 0, 70},     // right end: A silent, B at its knob
        {0, 0.7, 1.0, 70, 0},       // left end
        {150, 1.0, 1.0, 50, 100},
        {50, 1.0, 1.0, 100, 50},
        {171, 0.29, 1.0, 8, 100},
    };
    for (const Case& c : cases) {
        const PlayerLevels levels = CrossfadeLevels(c.crossfader, c.knobA, c.knobB);
        EXPECT_EQ(levels.a, c.a) << c.crossfader << " " << c.knobA;
        EXPECT_EQ(levels.b, c.b) << c.crossfader << " " << c.knobB;
    }
}

}  // namespace
}  // namespace tavu::gui
