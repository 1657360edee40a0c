// The display half of ControllerLogic: the main, browse and settings screens, the deck panels,
// the touch actions and the screen buttons. Everything is drawn incrementally: each piece keeps
// what it last showed and writes only what changed.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "controller/ControlTables.h"
#include "controller/ControllerLogic.h"
#include "controller/ControllerMessages.h"
#include "controller/DeckPanelFigures.h"
#include "controller/UnitGlyphs.h"
#include "controller/UnitText.h"
#include "hid/UnitIds.h"
#include "library/ColumnIds.h"
#include "library/SourceList.h"
#include "library/TrackList.h"

namespace tavu {
namespace {

using namespace controller;

constexpr int kMainRows = 19;
constexpr int kMainFirstRow = 9;
constexpr int kBrowseRows = 7;
// Row width in characters; it must equal controller::kTextColumns, since DrawListRow's definition
// spells its row array with it and the header declares it with kTextColumns. A row holds Bpm in
// columns 0-4, Title in 6-23, Artist in 25-36 and Comment in 38-45, which is 38 + 8 = 46.
constexpr int kRowChars = 46;
constexpr int kBlankGlyphColumns = 5;
constexpr int kControlClear = 37;
constexpr int kControlQuantize = 79;
constexpr int kControlAutocue = 80;
constexpr int kControlAutopilot = 101;
constexpr int kControlCutExpand = 9;
constexpr int kControlCueMove = 10;
// Indexed by touch region minus 5, so regions 5 to 8 sort by the columns named in the main
// screen's header row. These are the same cell indices DrawListRow reads.
constexpr int kSortColumns[4] = {3, 18, 2, 5};  // Bpm, Title, Artist, Comment

// Packs the channel into the upper 16 bits and the control into the lower ones. For example,
// channel 2 and control 10 give 2 * 65536 + 10 = 131082. A control of 65536 or more would spill
// into the channel.
Word Code(int channel, int control) { return static_cast<Word>(channel) * 65536 + control; }

// First byte column of a deck's glyph marks: deck 0 at byte 1 and deck 1 at byte 24. That is one
// byte inside each panel's area, which starts at 23 * deck.
int ByteBase(int deck) { return deck == 0 ? 1 : 24; }

// Formats into a 128-byte buffer, so longer output is cut short by vsnprintf. The format attribute
// lets the compiler check each call's arguments.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A field of width characters of unit text from a library or typed text.
std::string Field(std::string_view text, std::size_t width) { return FitUnitText(text, width); }

const char* PlayerText(int deck) { return deck == 1 ? "Player B->" : "Player A->"; }

}  // namespace

// Returns the current list, and rebinds the page reader and reloads the page cache only while the
// pages are marked stale. Ticks therefore do not reload on every redraw. Any change to the list's
// sort, filter or identity must go through ListChanged first, or the cache keeps serving old rows.
library::TrackList* ControllerLogic::PageList() {
    library::TrackList* list = List();
    if (pagesStale_) {
        pageReader_.SetList(list);
        pages_->Reload();
        pagesStale_ = false;
    }
    return list;
}

// Besides marking the cache stale, forgetting the shown page start makes the next list draw
// rewrite its rows. DrawListRow still skips rows whose text is unchanged.
void ControllerLogic::ListChanged() {
    pagesStale_ = true;
    shownPageStart_ = -1;
}

// Builds a zeroed report holding the mode and two bytes. The find text, at most 41 bytes, is
// copied from byte 7 on, so a non-empty text's first character takes byte7's place and the rest
// stays NUL-padded. The mode is recorded for DisplayMode().
void ControllerLogic::SendDisplayMode(int mode, std::uint8_t byte6, std::uint8_t byte7, const std::string& findText) {
    std::array<std::uint8_t, hid::kOutputReportBytes> report{};
    report[1] = static_cast<std::uint8_t>(OutputReport::Command::kMode);
    report[5] = static_cast<std::uint8_t>(mode);
    report[6] = byte6;
    report[7] = byte7;
    const std::size_t n = std::min<std::size_t>(findText.size(), 41);
    std::memcpy(report.data() + 7, findText.data(), n);
    Write(report.data());
    displayMode_ = mode;
}

// ---- main screen ----

void ControllerLogic::ShowMainScreen() {
    SendDisplayMode(5, 1, 240);
    const std::string blank(kRowChars, ' ');
    for (int row = 8; row < kTextRows; ++row) drawing_.Text(DisplayArea::kTextB, 0, row, blank);
    for (auto& row : shownMainRows_) row.fill(' ');
    shownListName_.clear();
    drawing_.Text(DisplayArea::kTextB, 1, 8, "Bpm  Title              Artist       Comment");
    DrawFindLine();
    drawing_.Line(0, 226, kDisplayWidth, false);
    drawing_.Line(0, 227, kDisplayWidth, false);
    // The bar is forgotten rather than erased, so DrawMainList draws it fresh at the selection.
    shownBarLine_ = -1;
    DrawMainList(true);
    SetMainRegions(true);
}

// Occupies 5 + 15 = 20 columns from column 1 on row 29, which ends before the list name's field at
// column 22.
void ControllerLogic::DrawFindLine() {
    drawing_.Text(DisplayArea::kTextB, 1, 29, "Find:" + Field(findText_, 15));
}

void ControllerLogic::DrawListRow(DisplayArea layer, int row, std::int64_t index, std::array<char, kRowChars>& shown) {
    std::array<char, kRowChars> text;
    text.fill(' ');
    // A negative index, or one the cache has no row for, leaves the row all spaces. Rows past the
    // list's end are blanked this way.
    if (const library::ListRow* cells = index >= 0 ? pages_->Row(index) : nullptr) {
        FitUnitText(cells->cells[3], text.data(), 5);
        FitUnitText(cells->cells[18], text.data() + 6, 18);
        FitUnitText(cells->cells[2], text.data() + 25, 12);
        FitUnitText(cells->cells[5], text.data() + 38, 8);
    }
    if (text == shown) return;
    drawing_.Text(layer, 0, row, std::string_view(text.data(), text.size()));
    shown = text;
}

// The name field is 20 columns from column 22 of row 29, written only when its text differs from
// the cached copy.
void ControllerLogic::DrawListName(const std::string& name) {
    std::string text = "List:" + Field(name, 15);
    if (text == shownListName_) return;
    drawing_.Text(DisplayArea::kTextB, 22, 29, text);
    shownListName_ = std::move(text);
}

// A main-list bar is 9 pixel lines deep, firstLine through firstLine + 8. clear true erases it and
// false draws it.
void ControllerLogic::DrawListBar(int firstLine, bool clear) {
    for (int line = firstLine; line <= firstLine + 8; ++line) drawing_.Line(0, line, kDisplayWidth, clear);
}

void ControllerLogic::DrawMainList(bool force) {
    library::TrackList* list = PageList();
    const std::int64_t count = pages_->Count();
    // The selection is clamped to the list for drawing only; selection_ itself is untouched. An
    // empty list draws page 0 blank and no bar.
    const std::int64_t selection = count > 0 ? std::clamp<std::int64_t>(selection_, 0, count - 1) : 0;
    const std::int64_t start = selection / kMainRows * kMainRows;
    if (force || start != shownPageStart_) {
        for (int k = 0; k < kMainRows; ++k)
            DrawListRow(DisplayArea::kTextB, kMainFirstRow + k, start + k, shownMainRows_[static_cast<std::size_t>(k)]);
        shownPageStart_ = start;
        DrawListName(list != nullptr ? list->GetName() : std::string());
    }
    const int barLine = count > 0 ? 71 + 8 * static_cast<int>(selection - start) : -1;
    // Moving the bar erases the old 9 lines before drawing the new ones. When the list is empty,
    // barLine is -1 and only the erase happens.
    if (barLine != shownBarLine_) {
        if (shownBarLine_ >= 0) DrawListBar(shownBarLine_, true);
        if (barLine >= 0) DrawListBar(barLine, false);
        shownBarLine_ = barLine;
    }
}

void ControllerLogic::SetMainRegions(bool enabled) {
    // Touch regions 5 to 10 as x, y, width, height. OnTouch maps 5 to 8 to the sort columns, 9 to
    // clearing the find text and 10 to the next list.
    static constexpr int kRegions[6][4] = {{0, 65, 38, 80},   {40, 65, 130, 80}, {175, 65, 85, 80},
                                           {265, 65, 50, 80}, {0, 175, 90, 64},  {155, 185, 160, 54}};
    for (int i = 0; i < 6; ++i)
        drawing_.Region(5 + i, kRegions[i][0], kRegions[i][1], kRegions[i][2], kRegions[i][3], enabled, 5);
}

// ---- browse screen ----

void ControllerLogic::DrawBrowseScreen() {
    // Clearing the panels also resets shown_, so each panel is fully redrawn when the main screen
    // returns. The browse list covers their area meanwhile.
    ClearPanels();
    const std::string blank(kRowChars, ' ');
    for (int row = 0; row < kBrowseRows; ++row) drawing_.Text(DisplayArea::kTextA, 0, row, blank);
    for (auto& row : shownBrowseRows_) row.fill(' ');
    drawing_.Line(0, 226, kDisplayWidth, true);
    drawing_.Line(0, 227, kDisplayWidth, true);
    // The main screen's bar is erased with its 9-line size before the browse page, whose bar is 8
    // lines deep, takes over shownBarLine_.
    if (shownBarLine_ >= 0) DrawListBar(shownBarLine_, true);
    shownBarLine_ = -1;
    // Browse pages have 7 rows, so a start remembered from the 19-row main page would be wrong
    // here.
    shownPageStart_ = -1;
    ShowFindText();
    DrawBrowseList(true);
}

void ControllerLogic::ShowFindText() {
    if (!DeviceOpen()) return;
    if (screen_ == Screen::kMain) {
        DrawFindLine();
    } else if (screen_ == Screen::kBrowse) {
        // Mode 1 shows the unit's keyboard with the find text, at most 41 characters, NUL-padded;
        // sent again on every change so the keyboard's line follows the typing. The text is
        // converted without padding: a letter of two UTF-8 bytes is one character on the unit.
        char keyboard[41];
        // FitUnitText returns how many unit characters it wrote, and only those are sent. The rest
        // of the report's text stays NUL.
        const std::size_t shown = FitUnitText(findText_, keyboard, sizeof keyboard);
        SendDisplayMode(1, 1, 0, std::string(keyboard, shown));
        // When the text has just been emptied, 42 columns of layer A row 8 are overwritten with
        // spaces.
        if (findText_.empty()) drawing_.Text(DisplayArea::kTextA, 2, 8, std::string(42, ' '));
    }
}

void ControllerLogic::DrawBrowseList(bool force) {
    PageList();
    const std::int64_t count = pages_->Count();
    const std::int64_t selection = count > 0 ? std::clamp<std::int64_t>(selection_, 0, count - 1) : 0;
    const std::int64_t start = selection / kBrowseRows * kBrowseRows;
    if (force || start != shownPageStart_) {
        for (int k = 0; k < kBrowseRows; ++k)
            DrawListRow(DisplayArea::kTextA, k, start + k, shownBrowseRows_[static_cast<std::size_t>(k)]);
        shownPageStart_ = start;
    }
    // The browse bar covers one text row: lines 8k ... 8k + 7.
    const int barLine = count > 0 ? 8 * static_cast<int>(selection - start) : -1;
    if (barLine != shownBarLine_) {
        if (shownBarLine_ >= 0)
            for (int y = shownBarLine_; y < shownBarLine_ + 8; ++y) drawing_.Line(0, y, kDisplayWidth, true);
        if (barLine >= 0)
            for (int y = barLine; y < barLine + 8; ++y) drawing_.Line(0, y, kDisplayWidth, false);
        shownBarLine_ = barLine;
    }
}

// ---- deck panels ----

void ControllerLogic::ClearPanels() {
    for (int deck = 0; deck < 2; ++deck) {
        drawing_.FillBytes(23 * deck, 0, 23, 63, 0);
        // drawn becomes false here, so ScreenTick redraws the whole panel on the next tick that is
        // not on the browse screen.
        shown_[deck] = PanelShown{};
    }
}

void ControllerLogic::SetPanelRegions(int deck) {
    // Regions 1 and 2 are the time displays and 3 and 4 the number displays. OnTouch toggles
    // elapsed or remaining time for the first pair and BPM or pitch for the second.
    drawing_.Region(1 + deck, deck == 0 ? 5 : 165, 10, 100, 25, true, 6);
    drawing_.Region(3 + deck, deck == 0 ? 110 : 271, 10, 45, 25, true, 6);
}

void ControllerLogic::DrawPanelMarks(int deck) {
    const DeckState& state = decks_[deck];
    const int b = ByteBase(deck);
    // A null glyph is written as a blank of the given width, so a mark that no longer applies is
    // erased in place. That covers an unrecognised rate, a channel count other than 1 or 2, a
    // format other than 2, autopilot off and quantize off.
    auto glyphAt = [this](int column, int line, const GlyphBitmap* glyph, int blankColumns) {
        const std::uint16_t address = UnitDrawing::PixelAddress(column, line);
        if (glyph != nullptr)
            drawing_.Glyph(address, *glyph);
        else
            drawing_.Glyph(address, BlankGlyph(blankColumns, kMarkLines));
    };
    glyphAt(b, 2, &UnitGlyph(state.elapsedTime ? GlyphId::kElapsed : GlyphId::kRemain), 5);
    glyphAt(b + 5, 2, RateGlyph(state.sampleRate), 4);
    const GlyphBitmap* channels = state.channels == 1   ? &UnitGlyph(GlyphId::kMono)
                                  : state.channels == 2 ? &UnitGlyph(GlyphId::kStereo)
                                                        : nullptr;
    glyphAt(b + 9, 2, channels, 4);
    glyphAt(b + 14, 2, state.formatFlag == 2 ? &UnitGlyph(GlyphId::kMp3) : nullptr, 3);
    glyphAt(b + 18, 2, autopilot_ ? &UnitGlyph(GlyphId::kPilot) : nullptr, 3);
    glyphAt(b + 15, 13, &UnitGlyph(state.showPitch ? GlyphId::kPitch : GlyphId::kBpm), 3);
    glyphAt(b + 19, 13, state.quantize ? &UnitGlyph(GlyphId::kQ) : nullptr, 2);
}

void ControllerLogic::DrawPanel(int deck) {
    DeckState& state = decks_[deck];
    PanelShown& shown = shown_[deck];
    const int x = 161 * deck;
    drawing_.Frame(x, 0, 159, 62, false);
    drawing_.Line(x, 57, 159, false);
    DrawPanelMarks(deck);
    // An empty number text is replaced by the formatted zero, so DrawNumber always has something
    // to show.
    if (state.bpmText.empty()) state.bpmText = FormatUnitNumber(0);
    if (state.pitchText.empty()) state.pitchText = FormatUnitNumber(0);
    state.numberChanged = true;
    DrawNumber(deck);
    const int column = 23 * deck;
    drawing_.Text(DisplayArea::kTextB, column + 16, 4, Field(state.genre, 6));
    drawing_.Text(DisplayArea::kTextB, column + 1, 5, Field(state.artist, 21));
    drawing_.Text(DisplayArea::kTextB, column + 1, 6, Field(state.title, 21));
    shown.pairs = {-1, -1, -1};
    shown.blanked = false;
    shown.drawn = true;
    DrawTime(deck);
    DrawBar(deck, true);
    SetPanelRegions(deck);
    state.panelDirty = false;
}

void ControllerLogic::DrawTime(int deck) {
    const DeckState& state = decks_[deck];
    PanelShown& shown = shown_[deck];
    const int b = ByteBase(deck);
    const int line = 11;
    // While the end blink is on, the three digit pairs are blanked once and the cache is set to
    // unknown. The first draw after the blink therefore rewrites every pair.
    if (state.endBlink) {
        if (!shown.blanked) {
            for (int column : {b, b + 5, b + 10})
                drawing_.Glyph(UnitDrawing::PixelAddress(column, line), BlankGlyph(4, kBigGlyphLines));
            shown.blanked = true;
            shown.pairs = {-1, -1, -1};
        }
        return;
    }
    if (shown.blanked) {
        drawing_.Glyph(UnitDrawing::PixelAddress(b + 4, line), UnitGlyph(GlyphId::kColon));
        drawing_.Glyph(UnitDrawing::PixelAddress(b + 9, line), UnitGlyph(GlyphId::kPoint));
        shown.blanked = false;
    }
    // An unknown minutes pair means the time was just reset or unblanked, so the colon and point
    // are put back.
    if (shown.pairs[0] < 0) {
        drawing_.Glyph(UnitDrawing::PixelAddress(b + 4, line), UnitGlyph(GlyphId::kColon));
        drawing_.Glyph(UnitDrawing::PixelAddress(b + 9, line), UnitGlyph(GlyphId::kPoint));
    }
    const std::int64_t position = Position(deck);
    // Remaining time is length minus position. When position has passed length, the figures come
    // out negative and the minus glyph takes the minutes' tens place.
    const std::int64_t t = state.elapsedTime ? position : Length(deck) - position;
    const TimeFigures figures = TimeFiguresOf(t);
    const int values[3] = {figures.MinutesKey(), figures.seconds, figures.hundredths};
    for (int pair = 0; pair < 3; ++pair) {
        if (values[pair] == shown.pairs[pair]) continue;
        shown.pairs[pair] = values[pair];
        const int column = b + 5 * pair;
        const bool minus = pair == 0 && figures.negative;
        // Each pair shows only its last two decimal digits: tens at the pair's column and units
        // two columns right. For example, seconds 7 shows 0 and 7.
        const int tens = values[pair] / 10 % 10;
        const int units = values[pair] % 10;
        drawing_.Glyph(UnitDrawing::PixelAddress(column, line), minus ? UnitGlyph(GlyphId::kMinus) : BigDigit(tens));
        drawing_.Glyph(UnitDrawing::PixelAddress(column + 2, line), BigDigit(units));
    }
}

// Runs only when numberChanged is set, which happens on a touch, on a full panel draw or when the
// deck's values change. ScreenTick checks it every fifth tick.
void ControllerLogic::DrawNumber(int deck) {
    DeckState& state = decks_[deck];
    if (!state.numberChanged) return;
    state.numberChanged = false;
    const std::string& text = state.showPitch ? state.pitchText : state.bpmText;
    drawing_.Text(DisplayArea::kTextB, 23 * deck + 15, 3, Field(text, kUnitNumberWidth));
    drawing_.Glyph(UnitDrawing::PixelAddress(ByteBase(deck) + 15, 13),
                   UnitGlyph(state.showPitch ? GlyphId::kPitch : GlyphId::kBpm));
}

void ControllerLogic::DrawBar(int deck, bool force) {
    const DeckState& state = decks_[deck];
    PanelShown& shown = shown_[deck];
    // Without a grab, the bar follows the stored position over the length. During a grab it uses
    // the deck's own fraction.
    const float fraction =
        state.grabLength == 0 ? PositionFraction(Position(deck), Length(deck)) : state.positionFraction;
    // For example, a fraction of 0.456 rounds to 46, and a grab length of 450 hundredths gives 4
    // beats of marks.
    const int percent = static_cast<int>(std::lround(fraction * 100.0f));
    const int beats = state.grabLength / 100;
    // A grab that starts, ends or changes its length moves the marks even where the percent stays.
    if (!force && percent == shown.barPercent && beats == shown.barBeats) return;
    shown.barPercent = percent;
    shown.barBeats = beats;
    const auto row = PositionBarRow(fraction, beats);
    for (int line = 58; line <= 61; ++line)
        drawing_.Bytes(UnitDrawing::PixelAddress(23 * deck, line), row.data(), kPositionBarBytes, false);
}

// ---- the tick ----

void ControllerLogic::ScreenTick() {
    // The list redraws on even ticks, time and bar every third tick and the number every fifth.
    // The counter starts negative, and C++ remainders still give zero on multiples, so the
    // schedule holds before zero too. The grab, cue and configuration screens still update the
    // panels but not the list.
    if (!DeviceOpen() || screen_ == Screen::kNone) return;
    if (screen_ == Screen::kBrowse) {
        if (tickCounter_ % 2 == 0) DrawBrowseList(false);
        return;
    }
    if (screen_ == Screen::kMain && tickCounter_ % 2 == 0) DrawMainList(false);
    for (int deck = 0; deck < 2; ++deck) {
        if (decks_[deck].panelDirty || !shown_[deck].drawn) DrawPanel(deck);
        if (tickCounter_ % 3 == 0) {
            DrawTime(deck);
            DrawBar(deck, false);
        }
        if (tickCounter_ % 5 == 0) DrawNumber(deck);
    }
}

// ---- screen actions ----

void ControllerLogic::OnScreenAction(int channel, int control, int value) {
    if (!DeviceOpen() || screen_ == Screen::kNone) return;
    // On the touch channel, the control number is the touched region.
    if (channel == kChannelTouch) {
        OnTouch(control);
        return;
    }
    // Only values 1 and 2 of the screen-button controls reach OnScreenButton: 1 as a press and 2
    // as a release. Other values are dropped.
    if (control >= kControlGrabScreen && control <= kControlBrowseScreen && (value == 1 || value == 2))
        OnScreenButton(control, value == 1);
}

void ControllerLogic::OnScreenButton(int control, bool press) {
    if (press) {
        // One screen at a time: a second button held meanwhile is ignored.
        if (heldScreenButton_ != 0 || screen_ != Screen::kMain) return;
        // The grab and cue screens need a deck chosen in settingsDeck_; the configuration screen
        // opens without one.
        if ((control == kControlGrabScreen || control == kControlCueScreen) && settingsDeck_ < 0) return;
        heldScreenButton_ = control;
        SetMainRegions(false);
        if (control == kControlBrowseScreen) {
            screen_ = Screen::kBrowse;
            DrawBrowseScreen();
            return;
        }
        // Any other control in the screen-button range opens the configuration screen.
        OpenSettingsScreen(control == kControlGrabScreen  ? Screen::kGrab
                           : control == kControlCueScreen ? Screen::kCue
                                                          : Screen::kConfiguration);
        return;
    }
    // A release counts only for the button that opened the current screen, so a second button's
    // release leaves it open.
    if (control != heldScreenButton_) return;
    heldScreenButton_ = 0;
    if (control == kControlBrowseScreen) {
        if (shownBarLine_ >= 0)
            for (int y = shownBarLine_; y < shownBarLine_ + 8; ++y) drawing_.Line(0, y, kDisplayWidth, true);
        shownBarLine_ = -1;
        const std::string blank(kRowChars, ' ');
        for (int row = 0; row < kBrowseRows; ++row) drawing_.Text(DisplayArea::kTextA, 0, row, blank);
        for (auto& row : shownBrowseRows_) row.fill(' ');
        screen_ = Screen::kMain;
        settingsDeck_ = -1;
        // The browse screen wiped the panels through ClearPanels, so both are redrawn before the
        // main screen's list and regions.
        for (int d = 0; d < 2; ++d) DrawPanel(d);
        ShowMainScreen();
        return;
    }
    const Screen closing = screen_;
    // The screen's inversions and regions are removed before the main screen is drawn over it.
    // Leaving the grab screen also resets the moved count it showed.
    if (closing == Screen::kConfiguration) DrawOptionInversions(true);
    if (closing == Screen::kCue)
        for (int y = 110; y <= 120; ++y) drawing_.Line(237, y, 72, true);
    SetSettingsRegions(closing, false);
    if (closing == Screen::kGrab) grabMoved_ = 0;
    screen_ = Screen::kMain;
    settingsDeck_ = -1;
    ShowMainScreen();
}

void ControllerLogic::SetSettingsRegions(Screen screen, bool enabled) {
    struct Box {
        int id, x, y;
    };
    static constexpr Box kGrab[] = {{11, 150, 104}, {12, 150, 154}, {13, 235, 104}, {14, 235, 154}};
    static constexpr Box kCue[] = {{11, 150, 104}, {12, 235, 104}, {13, 150, 129}, {14, 235, 129}};
    static constexpr Box kConfiguration[] = {{11, 107, 104}, {12, 107, 129}, {14, 107, 154}, {13, 107, 179}};
    // Each screen has regions 11 to 14, 20 lines high. On the configuration screen, 14 is the
    // third box (Autocue) and 13 the fourth (Quantize), matching OnTouch and the order the boxes
    // are drawn.
    const Box* boxes = screen == Screen::kGrab ? kGrab : screen == Screen::kCue ? kCue : kConfiguration;
    const int width = screen == Screen::kConfiguration ? 120 : 77;
    for (int i = 0; i < 4; ++i) {
        bool on = enabled;
        // The cue screen's region 12 is its Vinylmode box, which OpenSettingsScreen draws only for
        // an active deck. The region follows the same rule.
        if (screen == Screen::kCue && boxes[i].id == 12 && enabled)
            on = settingsDeck_ >= 0 && decks_[static_cast<std::size_t>(settingsDeck_)].active;
        drawing_.Region(boxes[i].id, boxes[i].x, boxes[i].y, width, 20, on, 5);
    }
}

// Draws a three-row box: top border, then side characters in the first and last column with the
// label between, then the bottom border. A box of width 12 at column 21 ends at 32, so the next
// one can start at 33.
void ControllerLogic::DrawBox(int row, int column, int width, std::string_view label, int labelColumn) {
    std::string top(static_cast<std::size_t>(width), '\x8A');
    std::string bottom(static_cast<std::size_t>(width), '\x90');
    top.front() = '\x89';
    top.back() = '\x8B';
    bottom.front() = '\x8F';
    bottom.back() = '\x91';
    drawing_.Text(DisplayArea::kTextB, column, row, top);
    drawing_.Text(DisplayArea::kTextB, column, row + 1, "\x8C");
    drawing_.Text(DisplayArea::kTextB, column + width - 1, row + 1, "\x8E");
    drawing_.Text(DisplayArea::kTextB, labelColumn, row + 1, label);
    drawing_.Text(DisplayArea::kTextB, column, row + 2, bottom);
}

void ControllerLogic::OpenSettingsScreen(Screen screen) {
    // screen_ is set first because DrawSettingsValues picks its branch from it.
    screen_ = screen;
    if (shownBarLine_ >= 0) DrawListBar(shownBarLine_, true);
    shownBarLine_ = -1;
    shownPageStart_ = -1;
    SendDisplayMode(5, 0, 0);
    const std::string blank(kRowChars, ' ');
    for (int row = 8; row < kTextRows; ++row) drawing_.Text(DisplayArea::kTextB, 0, row, blank);
    drawing_.Line(0, 226, kDisplayWidth, true);
    drawing_.Line(0, 227, kDisplayWidth, true);
    // Without a chosen deck, which is possible only on the configuration screen, deck 0's values
    // and quantize are shown.
    const int deck = std::max(settingsDeck_, 0);
    if (screen == Screen::kGrab) {
        drawing_.Text(DisplayArea::kTextB, 16, 10, "Grab settings");
        drawing_.Text(DisplayArea::kTextB, 16, 11, std::string(13, '\xFE'));
        DrawBox(13, 21, 12, "Decrease", 23);
        DrawBox(13, 33, 12, "Increase", 35);
        drawing_.Text(DisplayArea::kTextB, 21, 17, "(Use rotary to move grab)");
        DrawBox(19, 21, 12, "  Cut   ", 23);
        DrawBox(19, 33, 12, " Expand ", 35);
        drawing_.Text(DisplayArea::kTextB, 0, 17, PlayerText(deck));
        drawing_.Text(DisplayArea::kTextB, 0, 20, PlayerText(deck));
    } else if (screen == Screen::kCue) {
        drawing_.Text(DisplayArea::kTextB, 16, 10, "Cue settings");
        drawing_.Text(DisplayArea::kTextB, 16, 11, std::string(12, '\xFE'));
        DrawBox(13, 21, 12, " Clear  ", 24);
        if (decks_[static_cast<std::size_t>(deck)].active) DrawBox(13, 33, 12, "Vinylmode", 35);
        DrawBox(16, 21, 12, "  Back  ", 23);
        DrawBox(16, 33, 12, "Forward ", 35);
        drawing_.Text(DisplayArea::kTextB, 10, 14, PlayerText(deck));
        drawing_.Text(DisplayArea::kTextB, 1, 17, PlayerText(deck));
        drawing_.Text(DisplayArea::kTextB, 4, 19, "CUE,PLAY,ROTARY & JOG combo commands");
        drawing_.Text(DisplayArea::kTextB, 4, 20, "====================================");
        drawing_.Text(DisplayArea::kTextB, 1, 21, "Hit CUE to store at current playing position");
        drawing_.Text(DisplayArea::kTextB, 1, 23, "Hit PLAY for instant jump to cue position");
        drawing_.Text(DisplayArea::kTextB, 1, 25, "Move jogwheel to edit stored cue position");
        drawing_.Text(DisplayArea::kTextB, 1, 27, "Rotate rotary to fine tune pitch");
    } else {
        drawing_.Text(DisplayArea::kTextB, 16, 10, "Configuration");
        drawing_.Text(DisplayArea::kTextB, 16, 11, std::string(13, '\xFE'));
        DrawBox(13, 15, 18, "   Autopilot   ", 16);
        DrawBox(16, 15, 18, "   Microphone  ", 16);
        DrawBox(19, 15, 18, "    Autocue    ", 16);
        DrawBox(22, 15, 18, "    Quantize   ", 16);
        drawing_.Text(DisplayArea::kTextB, 5, 23, PlayerText(deck));
    }
    // Values are drawn before the regions are enabled, so a touch never arrives before its screen
    // shows its state.
    DrawSettingsValues();
    SetSettingsRegions(screen, true);
}

void ControllerLogic::DrawSettingsValues() {
    const int deck = std::max(settingsDeck_, 0);
    if (screen_ == Screen::kGrab) {
        drawing_.Text(DisplayArea::kTextB, 2, 14, Format("Initial length:%2d", initialGrabLength_));
        // grabMoved_ counts half steps, so 3 shows as +1.5.
        drawing_.Text(DisplayArea::kTextB, 10, 17, Field(Format("Moved :%+-1.1f", grabMoved_ * 0.5), 11));
        const int length = decks_[static_cast<std::size_t>(deck)].grabLength;
        // Grab length is in hundredths of a beat. 450 shows as 4.5 with one decimal, and 75 shows
        // as 0.75 with two decimals below one beat.
        const std::string text = length > 99 ? Format("Length:%-2.1f", length * 0.01) : Format("Length:%-1.2f", length * 0.01);
        drawing_.Text(DisplayArea::kTextB, 10, 20, Field(text, 11));
    } else if (screen_ == Screen::kCue) {
        drawing_.Text(DisplayArea::kTextB, 11, 17, Field(Format("Moved :%+-1d", cueMoved_), 10));
        const bool on = decks_[static_cast<std::size_t>(deck)].active && decks_[static_cast<std::size_t>(deck)].vinyl;
        // The inverted band over the Vinylmode box is set while the deck is active and in vinyl
        // mode, and cleared otherwise.
        for (int y = 110; y <= 120; ++y) drawing_.Line(237, y, 72, !on);
    } else if (screen_ == Screen::kConfiguration) {
        DrawOptionInversions(false);
    }
}

void ControllerLogic::DrawOptionInversions(bool clear) {
    const int deck = std::max(settingsDeck_, 0);
    // The options follow the boxes top to bottom. Quantize is per deck, taken from the settings
    // deck or deck 0.
    const bool options[4] = {autopilot_, microphone_, autocue_, decks_[static_cast<std::size_t>(deck)].quantize};
    const int firstLines[4] = {110, 134, 158, 182};
    for (int i = 0; i < 4; ++i)
        for (int y = firstLines[i]; y <= firstLines[i] + 10; ++y) drawing_.Line(111, y, 114, clear || !options[i]);
}

void ControllerLogic::OnTouch(int region) {
    // The time and number touches work on every open screen, not only the main one.
    if (region == 1 || region == 2) {
        const int deck = region - 1;
        decks_[deck].elapsedTime = !decks_[deck].elapsedTime;
        // On the browse screen the list covers the panels: they are drawn when the main screen returns.
        if (screen_ != Screen::kBrowse) DrawPanel(deck);
        return;
    }
    if (region == 3 || region == 4) {
        DeckState& state = decks_[region - 3];
        state.showPitch = !state.showPitch;
        state.numberChanged = true;
        return;
    }
    if (screen_ == Screen::kMain) {
        library::TrackList* list = List();
        if (list == nullptr) return;
        if (region >= 5 && region <= 8) {
            const int column = kSortColumns[region - 5];
            // Touching the current sort column flips its order between 0 and 1; another column
            // starts at order 0. For example, touching Bpm twice gives (3, 0) and then (3, 1).
            const int order = list->GetSort() == column ? (list->GetSortOrder() == 0 ? 1 : 0) : 0;
            list->SetSort(column, order);
            ListChanged();
            // After a re-sort the same track is looked up by its key, so the selection follows it
            // to its new row.
            Reselect({selection_, selectionKey_});
            DrawMainList(true);
        } else if (region == 9 && !findText_.empty()) {
            findText_.clear();
            // Zeroing the countdown drops any find that was still waiting to be applied.
            findCountdown_ = 0;
            ApplyFindText();
            ListChanged();
            DrawFindLine();
            DrawMainList(true);
        } else if (region == 10 && lists_.size() >= 2 && sources_ != nullptr) {
            // Wraps to the first list. For example, with 3 lists and the current one at 2, the
            // request names list 0. The switch is requested from the SourceList, not made here.
            const std::size_t next = (static_cast<std::size_t>(currentList_) + 1) % lists_.size();
            sources_->Post(SourceList::kSetCurrentListRequest, PointerToWord(lists_[next]), 0);
        }
        return;
    }
    const int deck = settingsDeck_;
    if (deck < 0) return;
    const int channel = deck + 1;
    DeckState& state = decks_[static_cast<std::size_t>(deck)];
    if (screen_ == Screen::kGrab) {
        // The initial grab length halves or doubles within 4 to 32, so it steps 4, 8, 16, 32.
        if (region == 11) initialGrabLength_ = std::max(initialGrabLength_ / 2, 4);
        if (region == 13) initialGrabLength_ = std::min(initialGrabLength_ * 2, 32);
        if (region == 12 || region == 14) outlet_->Post(kOutletValue, Code(channel, kControlCutExpand), region == 12 ? 127 : 1);
        DrawSettingsValues();
    } else if (screen_ == Screen::kCue) {
        if (region == 11) {
            SendPress(channel, kControlClear, true);
            // The flash and SendLamps give the unit a visible answer to a touch that changes
            // nothing on the display.
            lamps_.Flash(deck, 2);
            SendLamps();
        } else if (region == 12) {
            if (!state.active) return;
            // The deck answers with its vinyl notice, which redraws the inversion.
            SendPress(channel, state.vinyl ? kControlVinylOff : kControlVinylOn, true);
        } else if (region == 13 || region == 14) {
            outlet_->Post(kOutletValue, Code(channel, kControlCueMove), region == 13 ? -4 : 4);
            // The outlet moves the cue by 4 per touch, while cueMoved_ counts touches.
            // cueMovedMark_ is reset with it.
            cueMoved_ += region == 13 ? -1 : 1;
            cueMovedMark_ = false;
            lamps_.Flash(deck, 2);
            SendLamps();
        }
        DrawSettingsValues();
    } else if (screen_ == Screen::kConfiguration) {
        if (region == 11) {
            autopilot_ = !autopilot_;
            // The pilot mark is on both panels, so both are redrawn.
            for (int d = 0; d < 2; ++d) DrawPanelMarks(d);
            // When PressFilter returns false, the new autopilot state goes to the outlet as a
            // press with 127 or a release with 0.
            if (!PressFilter(0, kControlAutopilot, autopilot_))
                outlet_->Post(autopilot_ ? kOutletPress : kOutletRelease, Code(0, kControlAutopilot), autopilot_ ? 127 : 0);
        } else if (region == 12) {
            microphone_ = !microphone_;
            lamps_.SetMicrophone(microphone_);
            SendLamps();
        } else if (region == 13) {
            state.quantize = !state.quantize;
            SendPress(channel, kControlQuantize, state.quantize);
            DrawPanelMarks(deck);
        } else if (region == 14) {
            autocue_ = !autocue_;
            // Autocue is one setting shared by both decks, so the same press goes to channels 1
            // and 2.
            SendPress(1, kControlAutocue, autocue_);
            SendPress(2, kControlAutocue, autocue_);
        }
        DrawOptionInversions(false);
    }
}

}  // namespace tavu
