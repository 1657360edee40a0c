// PlayerViewFormat: the texts and numbers a player view shows for what its deck reports: the time
// readouts, the track's format texts, the pitch slider's position and the level meters.
//
// Threads: any; no state.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace tavu::gui {

// One time readout (minutes, seconds, hundredths; two characters each) for a time in ms.
struct TimeTexts {
    QString minutes, seconds, hundredths;
    bool negative = false;
};

// Hundredths (t mod 1000) / 10 and seconds (t / 1000) mod 60 as "%02d"; minutes (t / 60000) mod 99
// as "%02d". A negative time is shown from its magnitude with the minus sign in place of the
// minutes' tens ("-M", minutes mod 9), so every field keeps its two characters.
TimeTexts FormatTime(std::int64_t ms);

// "44.1K Stereo  " or "22.1K Mono  ": the sample rate in kHz with one decimal.
QString AudioFormatText(std::int32_t sampleRate, std::int32_t channels);
// "MP3 320K": the extension (upper case, at most 3 characters) and the bit rate in kbit/s.
QString FileTypeText(const std::string& extension, std::int32_t bitRate);
// "BPM:120.00".
QString BpmText(float bpm);

// The pitch slider's fraction (0 at the bottom) for a deck rate: 1 - (rate - 0.875) * 4, held to
// 0...1 for rates beyond the fader's +-12.5 % (bends, tempo matching, reverse play).
double PitchFraction(float rate);

// The control message of a pitch slider value g (0-255): the upper half of the fader (g <= 127)
// is control 2 with 127 - g, the lower half control 3 with g - 127.
struct PitchMessage {
    int control;
    int value;
};
PitchMessage PitchSliderMessage(int g);

// Rows of a deck level meter (32 rows) shown dark for a level 0-127: 32 - int(32 f) with
// f = level / 128 held to 0...1, rounded down to a multiple of 4.
int DeckMeterDarkRows(int level);
// Rows of a master meter shown dark for the main output's level: f = (level + 92) / 128 held to
// 0...1, 95 - int(95 f) rounded down to a multiple of 19 (five segments).
int MasterMeterDarkRows(int level);

// The two meter levels packed in a notice value: left in the high 16 bits, right in the low 16
// bits, each signed.
struct MeterPair {
    int left;
    int right;
};
MeterPair UnpackLevels(std::intptr_t value);

}  // namespace tavu::gui
