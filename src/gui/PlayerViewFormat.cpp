/*
 * Pure formatting helpers for a player view: each turns one reported value (a time in ms, a sample
 * rate, a deck rate, a slider value or packed meter levels) into the text or number a control
 * shows, with no shared state.
 */
#include "gui/PlayerViewFormat.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>

namespace tavu::gui {

namespace {

QString TwoDigits(std::int64_t value) { return QString::asprintf("%02d", static_cast<int>(value)); }

}  // namespace

TimeTexts FormatTime(std::int64_t ms) {
    TimeTexts texts;
    texts.negative = ms < 0;
    // Taken from the magnitude: "%02d" of a negative remainder would give "-5" or "-50".
    const std::int64_t magnitude = ms < 0 ? -ms : ms;
    texts.hundredths = TwoDigits((magnitude % 1000) / 10);
    texts.seconds = TwoDigits((magnitude / 1000) % 60);
    // Example: -65430 ms gives magnitude 65430, hundredths 43, seconds 05 and minutes 1, shown as
    // "-1".
    const std::int64_t minutes = (magnitude / 60000) % 99;
    texts.minutes = texts.negative ? QString::asprintf("-%01d", static_cast<int>(minutes % 9)) : TwoDigits(minutes);
    return texts;
}

QString AudioFormatText(std::int32_t sampleRate, std::int32_t channels) {
    return QString::asprintf(channels == 2 ? "%3.1fK Stereo  " : "%3.1fK Mono  ", sampleRate / 1000.0);
}

QString FileTypeText(const std::string& extension, std::int32_t bitRate) {
    QString type = QString::fromUtf8(extension.data(), static_cast<int>(extension.size())).toUpper();
    type.remove(QLatin1Char('.'));
    type.truncate(3);
    return type + QString::asprintf(" %3.0fK", bitRate / 1000.0);
}

QString BpmText(float bpm) { return QString::asprintf("BPM:%3.2f", static_cast<double>(bpm)); }

double PitchFraction(float rate) {
    // Rate 1.0 gives 0.5 (centre), 0.875 gives 1 and 1.125 gives 0.
    const double fraction = 1.0 - (static_cast<double>(rate) - 0.875) * 4.0;
    if (!(fraction >= 0.0)) return 0.0;  // also NaN
    return std::min(fraction, 1.0);
}


PitchMessage PitchSliderMessage(int g) {
    g = std::clamp(g, 0, 255);
    // Example: g 100 gives {2, 27}, g 127 gives {2, 0} and g 200 gives {3, 73}.
    if (g <= 127) return {2, 127 - g};
    return {3, g - 127};
}

int DeckMeterDarkRows(int level) {
    const double f = std::clamp(level / 128.0, 0.0, 1.0);
    // Level 70: f is 0.546875, int(17.5) is 17, dark is 15, rounded down to 12.
    const int dark = 32 - static_cast<int>(32 * f);
    return dark / 4 * 4;
}

int MasterMeterDarkRows(int level) {
    const double f = std::clamp((level + 92) / 128.0, 0.0, 1.0);
    // Level -30: f is 62/128, int(46.02) is 46, dark is 49, rounded down to 38, two dark segments.
    const int dark = 95 - static_cast<int>(95 * f);
    return dark / 19 * 19;
}

MeterPair UnpackLevels(std::intptr_t value) {
    const auto packed = static_cast<std::uint32_t>(value);
    // The casts to int16_t keep each half's sign: 0xFFFF0040 unpacks to left -1 and right 64.
    return {static_cast<std::int16_t>(packed >> 16), static_cast<std::int16_t>(packed & 0xFFFF)};
}

}  // namespace tavu::gui
