// SkinGeometry: the sizes of the skin images and the places of the rack's controls, shared by the
// views that lay the controls out and by the art generator that draws the images under them, so
// the art and the controls cannot drift apart.
//
// Plain constants; any thread.
#pragma once

#include <array>

namespace tavu::gui::geometry {

struct Size {
    int width;
    int height;
};

struct Point {
    int x;
    int y;
};

// The skin images in the order the skin loads them: index = image key.
enum ImageKey : int {
    kRackPanel = 0,
    kUpperRail,
    kLowerRail,
    kLeftSide,
    kRightSide,
    kLoadButton,
    kCueButton,
    kPlayButton,
    kMixerCueButton,
    kCircularButton,
    kKnobBody,
    kPitchHandle,
    kCrossfaderHandle,
    kSeekPlayed,
    kSeekBackground,
    kIndicatorOff,
    kIndicatorOn,
    kDeckMeterLit,
    kDeckMeterDark,
    kDeckMeterLit2,
    kDeckMeterDark2,
    kBendUpButton,
    kBendDownButton,
    kMasterMeterLit,
    kMasterMeterDark,
    kImageCount
};

struct ImageSpec {
    const char* file;  // resource and file name
    Size size;
};

inline constexpr std::array<ImageSpec, kImageCount> kImages{{
    {"rack_panel.png", {1024, 177}},
    {"rail_upper.png", {1024, 41}},
    {"rail_lower.png", {1024, 41}},
    {"side_left.png", {88, 1000}},
    {"side_right.png", {88, 1000}},
    {"button_load.png", {117, 39}},
    {"button_cue.png", {192, 48}},
    {"button_play.png", {192, 48}},
    {"button_mixer_cue.png", {117, 39}},
    {"button_circular.png", {105, 35}},
    {"knob_body.png", {40, 48}},
    {"handle_pitch.png", {44, 32}},
    {"handle_crossfader.png", {32, 44}},
    {"seek_played.png", {244, 8}},
    {"seek_background.png", {244, 8}},
    {"indicator_off.png", {15, 25}},
    {"indicator_on.png", {15, 25}},
    {"meter_deck_lit.png", {9, 32}},
    {"meter_deck_dark.png", {9, 32}},
    {"meter_deck_lit2.png", {9, 32}},
    {"meter_deck_dark2.png", {9, 32}},
    {"bend_up.png", {20, 8}},
    {"bend_down.png", {20, 8}},
    {"meter_master_lit.png", {12, 93}},
    {"meter_master_dark.png", {12, 93}},
}};

// The record case's two header sort arrows (16 x 16), drawn with the rest of the art.
inline constexpr const char* kSortArrowUp = "sort_up.png";
inline constexpr const char* kSortArrowDown = "sort_down.png";
inline constexpr Size kSortArrowSize{16, 16};

// Rack panel: the top strip of the frame, holding the two players and the mixer.
inline constexpr int kRackHeight = 177;
inline constexpr int kDeckAX = 0, kDeckAWidth = 447;
inline constexpr int kMixerX = 447, kMixerWidth = 136;
inline constexpr int kDeckBX = 583, kDeckBWidth = 441;

// Player controls in view coordinates; the two values are deck A's and deck B's x.
struct DeckX {
    int a;
    int b;
    constexpr int For(int deckIndex) const { return deckIndex == 0 ? a : b; }
};

inline constexpr DeckX kLoadX{66, 57}, kCueX{109, 100}, kPlayX{173, 164};
inline constexpr int kLoadY = 125, kTransportY = 120;
inline constexpr DeckX kHiKnobX{247, 238}, kMidKnobX{297, 288}, kLowKnobX{347, 338};
inline constexpr int kEqKnobY = 125;
inline constexpr DeckX kMixerCueX{401, 5};
inline constexpr int kMixerCueY = 125;
inline constexpr DeckX kPitchX{401, 335};
inline constexpr int kPitchY = 6;
inline constexpr Size kPitchTrack{44, 119};
inline constexpr DeckX kBackX{95, 30}, kForwardX{353, 288};
inline constexpr int kBendY = 95;
inline constexpr DeckX kSeekX{107, 42};
inline constexpr int kSeekY = 95;
inline constexpr DeckX kMeter1X{219, 154}, kMeter2X{231, 166};
inline constexpr int kDeckMeterY = 24;
// Time digits: minutes, seconds, hundredths of the elapsed and of the remaining time.
inline constexpr std::array<DeckX, 3> kElapsedDigitsX{{{90, 24}, {132, 66}, {174, 108}}};
inline constexpr std::array<DeckX, 3> kRemainingDigitsX{{{246, 180}, {288, 223}, {330, 265}}};
inline constexpr int kDigitsY = 31;
inline constexpr Size kDigitsSize{42, 29};
// The texts are placed from the "Elapsed" label.
inline constexpr DeckX kElapsedTextX{91, 26};
inline constexpr int kElapsedTextY = 16;
inline constexpr Size kElapsedTextSize{49, 15};
inline constexpr Point kRemainingTextOffset{214, 0};
inline constexpr Size kRemainingTextSize{65, 15};
inline constexpr Point kFormatTextOffset{50, 0};
inline constexpr Size kFormatTextSize{76, 15};
inline constexpr Point kFileTypeTextOffset{152, 0};
inline constexpr Size kFileTypeTextSize{63, 15};
inline constexpr Point kArtistTextOffset{0, 46};
inline constexpr Point kTitleTextOffset{0, 61};
inline constexpr Size kTrackTextSize{205, 15};
inline constexpr Point kBpmTextOffset{206, 46};
inline constexpr Point kSpareTextOffset{206, 61};
inline constexpr Size kSideTextSize{72, 15};
// The time readouts' dark windows on the panel, behind the digits.
inline constexpr int kDigitsWindowY = 28;
inline constexpr int kDigitsWindowHeight = 35;

// Mixer controls in mixer view coordinates.
inline constexpr Point kMasterKnob{3, 17}, kMonitorKnob{90, 17}, kPlayerAKnob{3, 77}, kPlayerBKnob{90, 77};
inline constexpr Point kCrossfader{0, 128};
inline constexpr Size kCrossfaderTrack{136, 45};
inline constexpr Point kMasterMeter1{46, 20}, kMasterMeter2{72, 20};

// Shared control sizes.
inline constexpr Size kKnobSize{40, 48};
inline constexpr Point kKnobCapOffset{3, 7};
inline constexpr Size kKnobCapSize{27, 27};
inline constexpr Size kLoadSize{39, 39}, kTransportSize{64, 48}, kBendSize{10, 8};
inline constexpr Size kSeekSize{244, 8}, kDeckMeterSize{9, 32}, kMasterMeterSize{12, 93};

}  // namespace tavu::gui::geometry
