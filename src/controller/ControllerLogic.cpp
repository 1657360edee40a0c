/*
 * Connects the unit to the decks and the track library. The read thread's reports are copied and
 * posted through port_. They come back to OnOutletNotice on the owner's thread, which passes them
 * to Translate. Decoded buttons, dials and jog go through PressFilter and ValueFilter first. These
 * either take the input for list navigation and screen messages or let it through to outlet_ as
 * deck controls. Deck notices update DeckState and the lamps, and source list notices rebuild
 * lists_ and the selection. Tick drives open retries, the find delay, the startup countdown and
 * the lamp blinking.
 */
#include "controller/ControllerLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controller/ControlTables.h"
#include "controller/ControllerMessages.h"
#include "controller/InputReportCopy.h"
#include "controller/OutputReport.h"
#include "controller/UnitText.h"
#include "hid/UnitIds.h"
#include "library/SourceList.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"

namespace tavu {
namespace {

using namespace controller;
using Report = std::array<std::uint8_t, hid::kOutputReportBytes>;

// Given to CreateSourceList and compared in OnNotify, which is how source list notices are told
// apart from outlet ones.
constexpr int kSourceListSenderId = 7;
constexpr int kDeckChannels = 2;
constexpr std::int64_t kNearEndMs = 20000;
// While an open retry is pending, Tick tries to open the unit only on every 10th tick.
constexpr int kOpenRetryEvery = 10;
// Four jog steps toward the list move the selection by one row.
constexpr int kRowsPerJogTurn = 4;
constexpr int kPageRows = 18;
constexpr int kBrowsePageRows = 6;
// Only a search at this speed pages the list; other search speeds are swallowed without moving it.
constexpr int kSearchPageSpeed = 7;
constexpr int kAutopilotFlashSteps = 300;
constexpr const char* kMpegLayer3 = "MPEG-1, Layer 3";

// The channel goes in the upper 16 bits and the control in the lower. Channel 2 with control 3
// gives 131075.
Word Code(int channel, int control) { return static_cast<Word>(channel) * 65536 + control; }

// Deck channels are 1 and 2, one above the deck's index into decks_.
bool IsDeckChannel(int channel) { return channel >= 1 && channel <= kDeckChannels; }

// Deck notices carry the deck index 0 or 1 in extra; other values are dropped.
bool IsDeckIndex(Word deck) { return deck == 0 || deck == 1; }

}  // namespace

std::unique_ptr<ControllerLogic> ControllerLogic::Create(hid::HidTransportProvider& provider,
                                                         UnitLinkWatcher* watcher, MessagePort& port) {
    return std::unique_ptr<ControllerLogic>(new ControllerLogic(provider, watcher, port));
}

ControllerLogic::ControllerLogic(hid::HidTransportProvider& provider, UnitLinkWatcher* watcher, MessagePort& port)
    : provider_(provider), watcher_(watcher), port_(port) {}

ControllerLogic::~ControllerLogic() { Shutdown(); }

bool ControllerLogic::Connect(Notifier& outlet, Library* library, const std::string& libraryPath) {
    // Any ticks already counted are restarted, so the startup sequence in Tick runs again after
    // every Connect.
    tickCounter_ = kStartCountdown;
    outlet_ = &outlet;
    outlet_->AddListener(this);
    bool listsOpen = false;
    // Only the first Connect creates the source list. When sources_ already exists, listsOpen
    // stays false and Connect returns false even if the unit opens.
    if (sources_ == nullptr && CreateSourceList(kSourceListSenderId, &sources_) == kStatusOk) {
        listsOpen = (libraryPath.empty() ? sources_->Open(library) : sources_->Open(library, libraryPath)) == 0;
        // The listener is added even when opening the list failed, so later reload notices still
        // arrive.
        sources_->AddListener(this);
    }
    // The unit is opened whether or not the lists opened; true needs both.
    const bool opened = Open();
    return listsOpen && opened;
}

bool ControllerLogic::Open() {
    if (DeviceOpen()) return true;
    // Any closed device left over is destroyed first, so Create starts from an empty pointer.
    device_.reset();
    std::string reason;
    // Interface index 0 is always used, and this object is the callback's context for OnReport.
    if (ControllerDevice::Create(provider_, watcher_, &ControllerLogic::OnReport, this, hid::kUnitVendorId,
                                 hid::kUnitProductId, 0, &device_, &reason) != kStatusOk) {
        device_.reset();
        return false;
    }
    // The unit is initialised only on a fresh open; an already open device returns above
    // untouched.
    InitialiseUnit();
    return true;
}

void ControllerLogic::InitialiseUnit() {
    // The time displays are redrawn whole by the display half once the screens appear.
    lamps_.SetMicrophone(microphone_);
    SendLamps();
    // The connect reports can make the jog counter jump, so the next jog change is not sent.
    // Translate clears the flag after the following report.
    skipJogOnce_ = true;
    SendConnect(1);
    skipJogOnce_ = true;
    SendConnect(0);
    SendMode(0);
    BlankDisplay();
    // The caches of what the unit shows are cleared, and -1 marks page start and bar line as never
    // drawn, forcing full redraws.
    shown_ = {};
    // Whatever the unit's text layers held before is unknown: every list row is written again.
    for (auto& row : shownMainRows_) row.fill('\0');
    for (auto& row : shownBrowseRows_) row.fill('\0');
    shownListName_.clear();
    shownPageStart_ = -1;
    shownBarLine_ = -1;
    heldScreenButton_ = 0;
}

void ControllerLogic::Close() {
    if (device_) {
        // Mode 0 and the all-off lamps are written before the device closes, since Write needs
        // device_ to be present.
        SendMode(0);
        const Report off = lamps_.AllOff();
        Write(off.data());
        device_->Close();
        device_.reset();
    }
    // The screen and mode are reset even when no device was open.
    screen_ = Screen::kNone;
    displayMode_ = kDisconnectedMode;
    heldScreenButton_ = 0;
}

void ControllerLogic::Shutdown() {
    // The device closes first, and the list references are dropped before the source list that
    // handed them out is closed and released.
    Close();
    ReleaseLists();
    if (sources_ != nullptr) {
        sources_->RemoveListener(this);
        sources_->Close();
        sources_->Release();
        sources_ = nullptr;
    }
    if (outlet_ != nullptr) {
        outlet_->RemoveListener(this);
        outlet_ = nullptr;
    }
}

bool ControllerLogic::Write(const std::uint8_t* report) {
    // Every output report is sent at the fixed output length; false when no device is open.
    return device_ != nullptr && device_->Write(report, hid::kOutputReportBytes);
}

void ControllerLogic::SendLamps() { Write(lamps_.Bytes().data()); }

void ControllerLogic::SendMode(int mode) {
    Report report{};
    // Byte 1 carries the command and byte 5 the mode; displayMode_ records the mode even if the
    // write fails.
    report[1] = static_cast<std::uint8_t>(OutputReport::Command::kMode);
    report[5] = static_cast<std::uint8_t>(mode);
    Write(report.data());
    displayMode_ = mode;
}

void ControllerLogic::SendConnect(int state) {
    Report report{};
    report[1] = static_cast<std::uint8_t>(OutputReport::Command::kConnect);
    report[2] = static_cast<std::uint8_t>(state);
    Write(report.data());
}

void ControllerLogic::BlankDisplay() {
    // A write report has the address low byte in 2, the high byte in 3, the count in 4, and the
    // fill from byte 5 on.
    auto write = [this](std::uint16_t address, int count, std::uint8_t fill) {
        Report report{};
        report[1] = static_cast<std::uint8_t>(OutputReport::Command::kWrite);
        report[2] = static_cast<std::uint8_t>(address & 0xFF);
        report[3] = static_cast<std::uint8_t>(address >> 8);
        report[4] = static_cast<std::uint8_t>(count);
        std::memset(report.data() + 5, fill, static_cast<std::size_t>(count));
        Write(report.data());
    };
    const AreaSpan& textA = kDisplayAreas[0];
    const AreaSpan& graphics = kDisplayAreas[1];
    const AreaSpan& textB = kDisplayAreas[2];
    // Every row of the second text area becomes spaces, then 42 cells of row 8 in the first area
    // from column 2. Finally every graphics line is zeroed.
    for (int row = 0; row < kTextRows; ++row)
        write(static_cast<std::uint16_t>(textB.base + row * kTextColumns), kTextColumns, ' ');
    write(static_cast<std::uint16_t>(textA.base + 8 * kTextColumns + 2), 42, ' ');
    for (int line = 0; line < kDisplayHeight; ++line)
        write(static_cast<std::uint16_t>(graphics.base + line * kRowBytes), kRowBytes, 0);
}

void ControllerLogic::SetScreen(Screen screen, int settingsDeck) {
    screen_ = screen;
    settingsDeck_ = settingsDeck;
}

// ---- input ----

void ControllerLogic::OnReport(const std::uint8_t* report, std::size_t length, void* context) {
    // This runs on the read thread. The report is copied because the device reuses its buffer on
    // the next read. The copy travels to the owner's thread as kInputReport, and if posting fails
    // it is released here.
    auto* logic = static_cast<ControllerLogic*>(context);
    if (logic == nullptr || report == nullptr) return;
    auto* copy = new InputReportCopy(report, length);
    if (!logic->port_.Post(kMessageInputReport, PointerToWord(copy), 0)) copy->Release();
}

void ControllerLogic::Translate(const std::uint8_t* report, std::size_t length) {
    // The check sits before decoding, so reports arriving before Connect change no deck state.
    if (outlet_ == nullptr) return;  // not connected: nowhere to send anything
    const InputReport decoded = DecodeInputReport(report, length);
    switch (decoded.type) {
    case InputReport::Type::kControls: TranslateControls(decoded); break;
    case InputReport::Type::kTouch:
        // Touch releases are ignored; a touch press is always consumed by ValueFilter, which
        // forwards it to the GUI.
        if (!decoded.touchReleased) ValueFilter(kChannelTouch, kControlTouch, decoded.region);
        break;
    case InputReport::Type::kText: TranslateText(decoded); break;
    // Ignored reports return before the jog skip flag is cleared, so the skip waits for a real
    // report.
    case InputReport::Type::kIgnored: return;
    }
    skipJogOnce_ = false;
}

void ControllerLogic::TranslateControls(const InputReport& report) {
    for (int deck = 0; deck < kDeckChannels; ++deck) TranslateDeck(deck, report.deck[deck]);
}

void ControllerLogic::TranslateDeck(int deck, const DeckControls& controls) {
    DeckState& state = decks_[deck];
    const int channel = deck + 1;

    // A change is detected against the stored word, and the stored word is updated before
    // translating, so each change is translated once.
    if (controls.buttons != state.buttons) {
        const std::uint16_t old = state.buttons;
        state.buttons = controls.buttons;
        state.hold = (controls.buttons & kHoldBit) != 0;
        if (const auto event = TranslateButtons(old, controls.buttons, state.vinyl)) {
            if (event->control == kControlCue) {
                // CUE skips the vinyl step: it is dropped outright while vinyl mode is on.
                if (!PressFilter(channel, kControlCue, event->press))
                    outlet_->Post(event->press ? kOutletPress : kOutletRelease, Code(channel, kControlCue),
                                  event->press ? 127 : 0);
            } else {
                SendPress(channel, event->control, event->press);
            }
        }
    }

    if (controls.value != state.value) {
        state.value = controls.value;
        const ValueEvent event = TranslateValueWord(controls.value);
        // Value turns taken by no filter switch vinyl off first, then post the value.
        if (!ValueFilter(channel, event.control, event.value)) {
            if (state.vinyl) SwitchVinylOff(channel);
            PostValue(channel, event.control, event.value);
        }
    }

    if (controls.encoder != state.encoder) {
        // The direction is taken from the signed byte difference, so wrap-around from 255 to 0
        // still counts as forward.
        const bool forward = SignedDelta(state.encoder, controls.encoder) > 0;
        state.encoder = controls.encoder;
        // Only every second encoder change acts. For example, 10 to 11 sets the phase to 1 and
        // sends nothing, then 11 to 12 returns it to 0 and sends one step.
        state.encoderPhase ^= 1;
        if (state.encoderPhase == 0) {
            if ((controls.buttons & kModifierBit) != 0) {
                // With the modifier held the encoder fine-tunes the pitch.
                const int control = forward ? kControlFineForward : kControlFineBack;
                // Fine tuning is a press followed at once by a release, so the deck sees a
                // complete button click.
                SendPress(channel, control, true);
                SendPress(channel, control, false);
            } else {
                // Holding grab screen sends the encoder as kControlEncoderGrab instead.
                const int control = (controls.buttons & kGrabScreenBit) != 0 ? kControlEncoderGrab : kControlEncoder;
                const int value = forward ? kStepForward : kStepBack;
                if (!ValueFilter(channel, control, value)) {
                    if (state.vinyl) SwitchVinylOff(channel);
                    PostValue(channel, control, value);
                }
            }
        }
    }

    if (controls.jog != state.jog) {
        const int delta = JogDelta(state.jog, controls.jog);
        state.jog = controls.jog;
        // Every step is sent when hold is on, when the deck is not active, or in vinyl mode;
        // otherwise a change sends at most one step. A delta of -3 on an active deck thus gives
        // one kStepBack.
        const bool allSteps = state.hold || !state.active || state.vinyl;
        const int steps = JogStepCount(delta, allSteps, skipJogOnce_);
        const int value = delta > 0 ? kStepForward : kStepBack;
        for (int step = 0; step < steps; ++step)
            if (!ValueFilter(channel, kControlJog, value)) PostValue(channel, kControlJog, value);
    }

    if (controls.selector != state.selector) {
        state.selector = controls.selector;
        const ValueEvent event = TranslateSelector(controls.selector);
        // The selector goes through SendValue, which drops search controls while the deck is in
        // vinyl mode.
        SendValue(channel, event.control, event.value);
    }
}

void ControllerLogic::TranslateText(const InputReport& report) {
    const std::string before = findText_;
    if (report.append) {
        findText_ += report.text;
        // Only appended text restarts the find delay; Tick counts findCountdown_ up and applies
        // the filter when it reaches -1.
        findCountdown_ = kFindDelay;
    } else {
        findText_ = report.text;
    }
    // A carriage return ends the text.
    if (const auto end = findText_.find('\r'); end != std::string::npos) findText_.resize(end);
    if (findText_.size() > kFindTextMax) findText_.resize(kFindTextMax);
    // The unit's find text is redrawn only when the result actually differs.
    if (findText_ != before) ShowFindText();
}

// ---- senders and filters ----

void ControllerLogic::PostValue(int channel, int control, int value) {
    outlet_->Post(kOutletValue, Code(channel, control), value);
}

void ControllerLogic::SwitchVinylOff(int channel) {
    DeckState& state = decks_[channel - 1];
    // One 48 per vinyl period: the deck's own notice clears the flag.
    if (state.vinylOffSent) return;
    state.vinylOffSent = true;
    outlet_->Post(kOutletPress, Code(channel, kControlVinylOff), 127);
}

void ControllerLogic::SendPress(int channel, int control, bool press) {
    // kControlNever is never sent, and nothing is sent before Connect sets outlet_.
    if (control == kControlNever || outlet_ == nullptr) return;
    const bool deck = IsDeckChannel(channel);
    // Cue is dropped outright in vinyl mode, before any filter sees it.
    if (deck && decks_[channel - 1].vinyl && control == kControlCue) return;
    if (PressFilter(channel, control, press)) return;
    // In vinyl mode any other control first posts vinyl off, once per vinyl period. A vinyl-off
    // press itself marks the off as sent, so no duplicate follows it.
    if (deck && decks_[channel - 1].vinyl && control != kControlVinylOn) {
        if (control == kControlVinylOff) {
            if (press) decks_[channel - 1].vinylOffSent = true;
        } else {
            SwitchVinylOff(channel);
        }
    }
    outlet_->Post(press ? kOutletPress : kOutletRelease, Code(channel, control), press ? 127 : 0);
}

void ControllerLogic::SendValue(int channel, int control, int value) {
    if (control == kControlNever || outlet_ == nullptr) return;
    if (ValueFilter(channel, control, value)) return;
    if (IsDeckChannel(channel) && decks_[channel - 1].vinyl) {
        // Search values are dropped in vinyl mode; other values switch vinyl off first.
        if (control == kControlSearchForward || control == kControlSearchBack) return;
        SwitchVinylOff(channel);
    }
    PostValue(channel, control, value);
}

bool ControllerLogic::PressFilter(int channel, int control, bool press) {
    // True means the press was consumed. Until the startup countdown ends, nothing is filtered.
    if (tickCounter_ < 0) return false;
    const bool deck = IsDeckChannel(channel);
    if (deck && press && (control == kControlBendUp || control == kControlBendDown)) {
        const DeckState& state = decks_[channel - 1];
        // Bend reaches the deck only while the deck is active, hold is off and the browse screen
        // is not shown; otherwise it moves the list by one row.
        if (state.active && !state.hold && screen_ != Screen::kBrowse) return false;
        MoveSelection(control == kControlBendUp ? 1 : -1);
        return true;
    }
    if (control >= kControlGrabScreen && control <= kControlBrowseScreen) {
        // The settings deck is the one whose button opened the screen; presses while a screen
        // button is held open nothing and change no deck.
        if (press && deck && heldScreenButton_ == 0) settingsDeck_ = channel - 1;
        // Screen buttons never reach the deck; the GUI gets 1 for press and 2 for release.
        outlet_->Post(kOutletToGui, Code(channel, control), press ? 1 : 2);
        return true;
    }
    if (!deck) return false;
    if (control == kControlGrab) {
        // The grab press sends the initial grab length as a value; the release is swallowed.
        if (press) outlet_->Post(kOutletValue, Code(channel, kControlGrabLength), initialGrabLength_);
        return true;
    }
    if (control == kControlLoad) {
        // A load is acted on only when pressed and when a source list exists, but every load press
        // is consumed.
        if (!press || sources_ == nullptr) return true;
        // Rows may have moved since the last reload notice: point the list at the kept track again.
        Reselect({selection_, selectionKey_});
        RefObject* track = nullptr;
        if (sources_->GetCurrentTrack(&track) == kStatusOk && track != nullptr)
            outlet_->Post(kOutletLoadTrack, PointerToWord(track), channel - 1);
        return true;
    }
    return false;
}

bool ControllerLogic::ValueFilter(int channel, int control, int value) {
    if (channel == kChannelTouch) {
        // The touch channel is always consumed. Regions 1 to 10 always reach the GUI, and 11 to 14
        // only on the grab, cue and configuration screens.
        if (control != kControlTouch) return true;
        const bool settings = screen_ == Screen::kGrab || screen_ == Screen::kCue || screen_ == Screen::kConfiguration;
        if ((value >= 1 && value <= 10) || (settings && value >= 11 && value <= 14))
            outlet_->Post(kOutletToGui, Code(kChannelTouch, value), 15);
        return true;
    }
    if (!IsDeckChannel(channel)) return false;
    const int deck = channel - 1;
    DeckState& state = decks_[deck];
    const bool browse = screen_ == Screen::kBrowse;
    if (control == kControlSearchForward || control == kControlSearchBack) {
        // Search reaches the deck only while it is playing, off the browse screen and without
        // hold; otherwise it navigates the list. For example, a back search at speed 7 in browse
        // moves -6 rows.
        if (state.active && !browse && !state.hold) return false;
        if (value == kSearchPageSpeed) {
            const int rows = browse ? kBrowsePageRows : kPageRows;
            MoveSelection(control == kControlSearchBack ? -rows : rows);
        }
        return true;
    }
    if (control == kControlJog) {
        if (state.active && !browse && !state.hold) return false;
        // On the cue screen, the jog of the deck being set passes through to that deck instead of
        // moving the list.
        if (screen_ == Screen::kCue && settingsDeck_ == deck) return false;
        // The phase counts 1, 2, 3, 0, so the list moves on every fourth step only.
        state.jogListPhase = (state.jogListPhase + 1) % kRowsPerJogTurn;
        if (state.jogListPhase == 0) {
            if (value == kStepForward) MoveSelection(1);
            else if (value == kStepBack) MoveSelection(-1);
        }
        return true;
    }
    return false;
}

// ---- selection ----

library::TrackList* ControllerLogic::List() const {
    // currentList_ may point past a cleared or shorter lists_, and then there is no list.
    if (currentList_ < 0 || currentList_ >= static_cast<int>(lists_.size())) return nullptr;
    return lists_[static_cast<std::size_t>(currentList_)];
}

std::int64_t ControllerLogic::RowCount() const {
    const library::TrackList* list = List();
    // A negative count from the list is treated as empty.
    return list == nullptr ? 0 : std::max<std::int64_t>(list->CountTracks(0), 0);
}

std::int64_t ControllerLogic::KeyAt(std::int64_t index) const {
    const library::TrackList* list = List();
    if (list == nullptr) return -1;
    auto row = std::make_unique<library::ListRow>();
    int read = 0;
    // -1 stands for no key, both when there is no list and when the single-row read fails.
    if (list->ReadPage(row.get(), index, 1, &read) != 0 || read != 1) return -1;
    return row->key;
}

void ControllerLogic::MoveSelection(std::int64_t rows) { Select(selection_ + rows); }

void ControllerLogic::Select(std::int64_t index) {
    const std::int64_t count = RowCount();
    // With an empty list, the selection and its key stay as they were.
    if (count <= 0) return;
    // The index is clamped into the list. With 10 rows, 14 becomes 9 and -3 becomes 0.
    selection_ = std::clamp<std::int64_t>(index, 0, count - 1);
    selectionKey_ = KeyAt(selection_);
    // The per-list selection is saved only when unfiltered, so a filtered pick does not overwrite
    // it.
    if (findText_.empty()) saved_[static_cast<std::size_t>(currentList_)] = {selection_, selectionKey_};
    // The source list's current track is kept in step with the selection, so a load press picks
    // this row.
    if (sources_ != nullptr) sources_->Post(SourceList::kSetCurrentTrackRequest, selection_, 0);
}

void ControllerLogic::Reselect(const SavedSelection& kept) {
    ListChanged();
    const library::TrackList* list = List();
    if (list == nullptr || RowCount() <= 0) {
        selection_ = 0;
        selectionKey_ = -1;
        return;
    }
    // The row is found again by its key first, so a moved track stays selected. The kept index is
    // the fallback, and Select clamps it.
    std::int64_t index = kept.key >= 0 ? list->IndexOfKey(kept.key) : -1;
    if (index < 0) index = kept.index;
    Select(index);
}

void ControllerLogic::ReleaseLists() {
    // The page reader lets go of the list before the references are released.
    pageReader_.SetList(nullptr);
    ListChanged();
    for (library::TrackList* list : lists_) list->Release();
    lists_.clear();
    // The index resets to 0; List() returns null until a list is added.
    currentList_ = 0;
}

void ControllerLogic::ApplyFindText() {
    library::TrackList* list = List();
    if (list == nullptr) return;
    // The filter is set only when it differs; with a filter active there is no saved selection to
    // restore.
    if (list->GetFilter() != findText_) list->SetFilter(findText_);
    Reselect(findText_.empty() ? saved_[static_cast<std::size_t>(currentList_)] : SavedSelection{});
}

// ---- notices ----

void ControllerLogic::OnNotify(int senderId, Word code, Word value, Word extra) {
    // The sender id separates the source list's notices from everything else that arrives.
    if (senderId == kSourceListSenderId)
        OnSourceListNotice(code, value, extra);
    else
        OnOutletNotice(code, value, extra);
}

void ControllerLogic::OnSourceListNotice(Word code, Word value, Word) {
    switch (code) {
    case SourceList::kReloadStarted: ReleaseLists(); break;
    case SourceList::kListAdded:
        // Lists beyond saved_'s size are not kept, so every index into lists_ is also valid in
        // saved_. Each kept list holds a reference until ReleaseLists.
        if (auto* list = WordToPointer<library::TrackList>(value); list != nullptr && lists_.size() < saved_.size()) {
            list->AddRef();
            lists_.push_back(list);
        }
        break;
    case SourceList::kCurrentListChanged: {
        const auto* list = WordToPointer<library::TrackList>(value);
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            // Lists are matched with Equals, not by pointer.
            if (list != nullptr && lists_[i]->Equals(list)) {
                currentList_ = static_cast<int>(i);
                // A reloaded list starts unfiltered; the unit still shows its find text.
                if (!findText_.empty()) {
                    ApplyFindText();
                    return;
                }
                Reselect(saved_[i]);
                return;
            }
        }
        break;
    }
    // After a sort the old row means nothing, so the selection restarts from an empty
    // SavedSelection.
    case SourceList::kSortChanged: Reselect({}); break;
    case SourceList::kFilterChanged:
        if (const auto* list = WordToPointer<library::TrackList>(value); list != nullptr && List() != nullptr &&
                                                                           List()->Equals(list))
            Reselect(findText_.empty() ? saved_[static_cast<std::size_t>(currentList_)] : SavedSelection{});
        break;
    default: break;  // 1004 echoes the logic's own pick
    }
}

void ControllerLogic::OnOutletNotice(Word code, Word value, Word extra) {
    // Position and length come on the decks' threads: stored, nothing more.
    if (code == kDeckPosition || code == kDeckLength) {
        // extra must be 0 or 1, or the slot index would run out of range.
        if (!IsDeckIndex(extra)) return;
        auto& slot = code == kDeckPosition ? position_[static_cast<std::size_t>(extra)]
                                           : length_[static_cast<std::size_t>(extra)];
        slot.store(static_cast<std::int64_t>(value), std::memory_order_relaxed);
        return;
    }
    switch (code) {
    case kTick: Tick(); return;
    case kInputReport:
        if (const auto* copy = WordToPointer<InputReportCopy>(value))
            Translate(copy->bytes.data(), copy->bytes.size());
        return;
    case 1014:
    // These codes carry the loop length in extra: 1014 and 1016 for deck 0, 1015 and 1017 for deck
    // 1.
    case 1016: GrabLengthFromLoop(0, extra); return;
    case 1015:
    case 1017: GrabLengthFromLoop(1, extra); return;
    case 1020:
    case 1021:
    case 1023:
    // The list is reselected on the current row and key, following the track if rows moved.
    case 1029: Reselect({selection_, selectionKey_}); return;
    case 1022:
        // 1022 asks for a reload only after startup, while 1024 asks at any time.
        if (tickCounter_ >= 0 && sources_ != nullptr) sources_->Post(SourceList::kReloadRequest, 0, 0);
        return;
    case 1024:
        if (sources_ != nullptr) sources_->Post(SourceList::kReloadRequest, 0, 0);
        return;
    case 1025:
        autopilot_ = value != 0;
        // Turning autopilot off stops both decks' flashing at once and resends the lamps.
        if (!autopilot_) {
            lamps_.StopFlash(0);
            lamps_.StopFlash(1);
            SendLamps();
        }
        return;
    case 1026:
        // The flash is started only while autopilot is on.
        if (autopilot_ && IsDeckIndex(extra)) {
            lamps_.Flash(static_cast<int>(extra), kAutopilotFlashSteps);
            SendLamps();
        }
        return;
    case kUnitArrived:
        if (DeviceOpen()) return;  // a second unit leaves the working one alone
        // A successful open restarts the startup countdown; a failed one starts the retry
        // countdown that Tick works down.
        if (Open()) {
            tickCounter_ = kStartCountdown;
            openRetry_ = 0;
        } else {
            openRetry_ = kOpenRetryTicks;
        }
        return;
    case kUnitRemoved: Close(); return;
    // value packs two halves: the upper 16 bits become the first argument and the lower 16 bits
    // the second.
    case kScreenAction: OnScreenAction(static_cast<int>(value / 65536), static_cast<int>(value % 65536), static_cast<int>(extra)); return;
    default: break;
    }
    // Codes 1001 to 1018 with a valid deck index in extra go to OnDeckNotice.
    if (code >= 1001 && code <= 1018 && IsDeckIndex(extra)) OnDeckNotice(static_cast<int>(extra), code, value, extra);
    else if ((code == kDeckVinylOn || code == kDeckVinylOff) && IsDeckIndex(extra)) {
        DeckState& state = decks_[static_cast<std::size_t>(extra)];
        state.vinyl = code == kDeckVinylOn;
        // A vinyl change from the deck clears the sent flag, so the next turn in vinyl mode sends
        // one vinyl off again.
        state.vinylOffSent = false;
        if (screen_ == Screen::kCue && settingsDeck_ == static_cast<int>(extra)) DrawSettingsValues();
    }
}

void ControllerLogic::OnDeckNotice(int deck, Word code, Word value, Word) {
    DeckState& state = decks_[static_cast<std::size_t>(deck)];
    switch (code) {
    case 1001: {
        // The pitch factor becomes a percentage; 1.025 becomes 2.5 before formatting.
        std::string text = FormatUnitNumber((static_cast<double>(WordToFloat(value)) - 1.0) * 100.0);
        if (text != state.pitchText) {
            state.pitchText = std::move(text);
            // numberChanged is raised only when the changed number is the one the deck is showing,
            // pitch or BPM.
            if (state.showPitch) state.numberChanged = true;
        }
        break;
    }
    case 1002: {
        std::string text = FormatUnitNumber(static_cast<double>(WordToFloat(value)));
        if (text != state.bpmText) {
            state.bpmText = std::move(text);
            if (!state.showPitch) state.numberChanged = true;
        }
        break;
    }
    // The clamp keeps out negatives and values above 2^30 before they are stored as int.
    case 1003: state.msPerBeat = static_cast<int>(std::clamp<Word>(value, 0, 1 << 30)); break;
    case 1004:
        state.active = true;
        state.blinking = false;
        lamps_.SetLamp(deck, LedReport::kPlayLamp, true);
        lamps_.SetLamp(deck, LedReport::kCueLamp, false);
        SendLamps();
        break;
    case 1005:
        state.active = false;
        state.blinking = false;
        lamps_.SetLamp(deck, LedReport::kPlayLamp, false);
        lamps_.SetLamp(deck, LedReport::kCueLamp, false);
        SendLamps();
        break;
    case 1006:
        state.active = true;
        // Blinking lamps are toggled by Tick every 15 ticks, so no lamp report is sent here.
        state.blinking = true;
        break;
    case 1007:
        state.active = false;
        state.blinking = false;
        lamps_.SetLamp(deck, LedReport::kPlayLamp, false);
        lamps_.SetLamp(deck, LedReport::kCueLamp, true);
        SendLamps();
        break;
    case 1008:
        lamps_.Flash(deck, 2);
        SendLamps();
        // The first 1008 only sets the mark; every later one also resets cueMoved_.
        if (cueMovedMark_) cueMoved_ = 0;
        cueMovedMark_ = true;
        break;
    case 1009:
        lamps_.Flash(deck, 1);
        SendLamps();
        break;
    // Grab lengths are held in hundredths of a beat, hence the factor of 100.
    case 1010: state.grabLength = initialGrabLength_ * 100; break;
    case 1011: state.grabLength = 0; break;
    case 1012: TrackLoaded(deck, value); break;
    // Each notice is clamped to ±1000000 before it is added.
    case 1013: grabMoved_ += static_cast<int>(std::clamp<Word>(value, -1000000, 1000000)); break;
    case 1018: {
        const float fraction = WordToFloat(value);
        // A non-finite fraction becomes 0, and any other is clamped to 0-1.
        state.positionFraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
        break;
    }
    default: break;
    }
}

void ControllerLogic::TrackLoaded(int deck, Word value) {
    DeckState& state = decks_[static_cast<std::size_t>(deck)];
    state.active = false;
    state.blinking = false;
    lamps_.SetLamp(deck, LedReport::kPlayLamp, false);
    lamps_.SetLamp(deck, LedReport::kCueLamp, false);
    SendLamps();
    const auto* track = WordToPointer<library::TrackRecord>(value);
    // Kept whole: the panel converts them to the unit's characters before cutting to its fields.
    state.artist = track ? track->GetArtist() : std::string();
    state.title = track ? track->GetName() : std::string();
    state.genre = track ? track->GetGenre() : std::string();
    state.sampleRate = track ? track->GetSampleRate() : 0;
    state.channels = track ? track->GetChannels() : 0;
    // formatFlag is 2 only for that exact format text, otherwise 0.
    state.formatFlag = track && track->GetFormat() == kMpegLayer3 ? 2 : 0;
    state.panelDirty = true;
}

void ControllerLogic::GrabLengthFromLoop(int deck, Word loopMs) {
    // The loop's length in beats, in hundredths.
    DeckState& state = decks_[static_cast<std::size_t>(deck)];
    // Without a known beat length, or without a loop, the grab length is 0.
    if (state.msPerBeat <= 0 || loopMs <= 0) {
        state.grabLength = 0;
        return;
    }
    const double beats = static_cast<double>(loopMs) / state.msPerBeat;
    // 0.005 rounds to the nearest hundredth. A 1000 ms loop at 500 ms per beat is 2 beats, giving
    // trunc(200.5) = 200. The result is capped at 1e9 so the int conversion cannot overflow.
    state.grabLength = static_cast<int>(std::min(std::trunc((beats + 0.005) * 100.0), 1e9));
}

// ---- tick ----

void ControllerLogic::Tick() {
    if (openRetry_ > 0) {
        --openRetry_;
        // An open is attempted whenever the remaining count is a multiple of 10, the last time at
        // 0; success ends the retry.
        if (openRetry_ % kOpenRetryEvery == 0 && !DeviceOpen() && Open()) {
            tickCounter_ = kStartCountdown;
            openRetry_ = 0;
        }
    }

    // A negative countdown is counted up by one each tick, and the find text is applied on the
    // tick it reaches -1.
    if (findCountdown_ < 0 && ++findCountdown_ == -1) {
        ApplyFindText();
        // The keyboard already shows the text; the main screen's find line is written again.
        if (screen_ == Screen::kMain && DeviceOpen()) DrawFindLine();
    }

    if (tickCounter_ < 0) {
        ++tickCounter_;
        if (tickCounter_ == -1) {
            screen_ = Screen::kMain;
            if (sources_ != nullptr) sources_->Post(SourceList::kReloadRequest, 0, 0);
            if (DeviceOpen()) ShowMainScreen();
        }
        // While counting up to -1, no lamps blink and no screen work runs. At -1 the main screen
        // appears and a list reload is requested.
        return;
    }
    tickCounter_ = (tickCounter_ + 1) % kTickPeriod;

    bool lampsChanged = false;
    // The play lamp of each blinking deck toggles every 15 ticks.
    if (tickCounter_ % 15 == 0) {
        for (int deck = 0; deck < kDeckChannels; ++deck) {
            if (!decks_[deck].blinking) continue;
            lamps_.ToggleLamp(deck, LedReport::kPlayLamp);
            lampsChanged = true;
        }
    }
    if (tickCounter_ % 2 == 0 && lamps_.StepCountdowns()) lampsChanged = true;
    if (tickCounter_ % 21 == 0) {
        for (int deck = 0; deck < kDeckChannels; ++deck) {
            DeckState& state = decks_[deck];
            const std::int64_t length = Length(deck);
            // A deck is near its end when less than 20000 ms remain. Its endBlink toggles on every
            // check while it plays steadily, and is cleared otherwise.
            state.nearEnd = length > 0 && length - Position(deck) < kNearEndMs;
            if (state.nearEnd && state.active && !state.blinking)
                state.endBlink = !state.endBlink;
            else
                state.endBlink = false;
        }
    }
    // However many lamps changed in this tick, at most one lamp report is sent.
    if (lampsChanged) SendLamps();
    ScreenTick();
}

}  // namespace tavu
