/*
 * Checks that audio settings load with first-run defaults from an empty profile, survive a save
 * and reload through an INI file, and fall back key by key when a stored value is out of range or
 * unreadable. Each test builds a profile, in memory or on disk, calls LoadAudioSettings and
 * compares every field, so a change to a default or a range check shows up here.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/AudioSettings.h"
#include "platform/IniProfile.h"
#include "platform/MemoryProfile.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

TEST(AudioSettings, EmptyProfileGivesTheFirstRunDefaults) {
    // A profile with no keys stands for a first run, so each field takes its default.
    MemoryProfile profile;
    const AudioSettings settings = LoadAudioSettings(profile);
    EXPECT_EQ(settings.sampleRate, 48000);
    EXPECT_EQ(settings.frameSize, 2048);
    EXPECT_EQ(settings.externalMixer, 0);
    EXPECT_EQ(settings.output1, 0x02010000u);
    EXPECT_EQ(settings.output2, 0x02030000u);
    EXPECT_EQ(settings.autoScan, 1);
}

TEST(AudioSettings, RoundTripThroughAnIniFile) {
    test::TempDir dir;
    const std::string path = dir.File("TAVU.conf");
    // Every field is set away from its default, so a value that silently fell back to its default
    // on reload would fail the comparison.
    AudioSettings written;
    written.sampleRate = 44100;
    written.frameSize = 448;
    written.externalMixer = 1;
    written.output1 = 0x01020000;  // mono channel 2
    written.output2 = AudioSettings::kNoConnection;
    written.autoScan = 0;
    {
        // The writing profile ends with this scope before a second profile rereads the same file.
        IniProfile profile(path);
        SaveAudioSettings(profile, written);
    }
    IniProfile reread(path);
    const AudioSettings read = LoadAudioSettings(reread);
    EXPECT_EQ(read.sampleRate, 44100);
    EXPECT_EQ(read.frameSize, 448);
    EXPECT_EQ(read.externalMixer, 1);
    EXPECT_EQ(read.output1, 0x01020000u);
    // Written as kNoConnection, it is read back as 0x0000FFFF, the stored form the last test also
    // expects.
    EXPECT_EQ(read.output2, 0x0000FFFFu);
    EXPECT_EQ(read.autoScan, 0);
}

// A hand-edited or damaged file: each bad value falls back to its own default, the rest is kept.
TEST(AudioSettings, OutOfRangeValuesFallBackToTheirDefaults) {
    struct Case {
        const char* section;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"Audio", "SampleRate", "0"},          {"Audio", "SampleRate", "9999999"},
        {"Audio", "SampleRate", "fast"},       {"Audio", "FrameSize", "-5"},
        {"Audio", "FrameSize", "100000000"},   {"Audio", "Output1", "33685504"},  // stereo from channel 2
        {"Audio", "Output1", "50397184"},      // three channels
        {"Audio", "Output2", "33751047"},      // device 7
        {"Audio", "Output2", "99999999999"},   {"General", "AutoScan", "7"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        // Every case reuses one file name, and truncation leaves only this case's keys in it.
        const std::string path = dir.File("damaged.conf");
        {
            std::ofstream file(path, std::ios::trunc);
            // One valid key, ExternalMixer=1, sits beside the single bad key, so the test can tell
            // a per-key fallback from a reset of the whole file.
            file << "[Audio]\nExternalMixer=1\n[" << c.section << "]\n" << c.key << "=" << c.text << "\n";
        }
        IniProfile profile(path);
        const AudioSettings settings = LoadAudioSettings(profile);
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        EXPECT_EQ(settings.sampleRate, 48000);
        EXPECT_EQ(settings.frameSize, 2048);
        EXPECT_EQ(settings.output1, AudioSettings::kMainDefault);
        EXPECT_EQ(settings.output2, AudioSettings::kMonitorDefault);
        EXPECT_EQ(settings.autoScan, 1);
        EXPECT_EQ(settings.externalMixer, 1) << "a good value beside a bad one is kept";
    }
}

TEST(AudioSettings, NoConnectionInAnySpellingReadsAsTheStoredForm) {
    MemoryProfile profile;
    // Both 65535 and -1 must come back as kNoConnection on load.
    profile.WriteInt("Audio", "Output2", 65535);
    profile.WriteInt("Audio", "Output1", -1);  // 0xFFFFFFFF: device -1 with junk channel bits
    const AudioSettings settings = LoadAudioSettings(profile);
    EXPECT_EQ(settings.output2, AudioSettings::kNoConnection);
    EXPECT_EQ(settings.output1, AudioSettings::kNoConnection);
}

}  // namespace
}  // namespace tavu
