// ControllerLogic: the application's side of the unit. It owns the unit's ControllerDevice, turns
// the unit's input reports into control messages for the Engine and the decks, keeps the ones that
// are its own (list scrolling, screen buttons, track loading), drives the lamps through its
// LedReport, and follows the Engine, the decks and the library through the controller window's
// outlet and through its own SourceList (sender 7), with which the unit browses the library.
//
// Threads: all of its state has one owner, the GUI thread. The read thread only copies each input
// report and posts the copy through the MessagePort (OnReport); the window broadcasts it back on
// the GUI thread, where it is translated. Messages for the Engine cross the GUI thread in any case
// (the outlet posts them to the port), so the decks see no extra delay, and the SourceList's
// connection is used on the GUI thread alone. Deck position and length arrive on the decks'
// threads and are only stored, atomically. Everything else (Create, Connect, Open, OnNotify, Close,
// Shutdown, the accessors) runs on the GUI thread.
//
// Owner: the program, created at start-up and kept until exit; it must be Shutdown before the
// window, the port and the Library go away.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/ControllerDevice.h"
#include "controller/InputReport.h"
#include "controller/LedReport.h"
#include "controller/MessagePort.h"
#include "controller/UnitDrawing.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "library/ListPageCache.h"

namespace tavu {

class Library;
class SourceList;
class UnitLinkWatcher;
namespace library {
class TrackList;
}

namespace hid {
class HidTransportProvider;
}

class ControllerLogic final : private Listener {
public:
    enum class Screen { kNone = 0, kMain = 1, kBrowse = 2, kGrab = 3, kCue = 4, kConfiguration = 5 };

    static constexpr int kStartCountdown = -50;
    static constexpr int kTickPeriod = 105;
    static constexpr int kFindDelay = -25;
    static constexpr std::size_t kFindTextMax = 45;
    static constexpr int kDisconnectedMode = 255;
    static constexpr int kChannelTouch = 6;
    // Unit arrivals that failed to open are retried on this many later ticks (about three seconds).
    static constexpr int kOpenRetryTicks = 120;

    // The per-deck state the lamps and the display follow.
    struct DeckState {
        bool active = false;
        bool blinking = false;
        bool hold = false;
        bool vinyl = false;         // as the deck last reported it
        bool vinylOffSent = false;  // a 48 went out and the deck has not answered yet
        bool nearEnd = false;
        bool endBlink = false;
        std::string bpmText, pitchText;
        int msPerBeat = 0;
        std::string artist, title, genre;
        int sampleRate = 0, channels = 0, formatFlag = 0;
        float positionFraction = 0;
        int grabLength = 0;  // hundredths of a beat
        bool quantize = true;
        int encoderPhase = 0;
        int jogListPhase = 0;
        bool panelDirty = false;
        bool elapsedTime = false;  // the time display shows the elapsed time, not the remaining
        bool showPitch = false;    // the number display shows the pitch, not the BPM
        bool numberChanged = true;
        bool vinylShown = false;
        // Input history.
        std::uint16_t buttons = 0;
        std::uint16_t value = 0;
        std::uint8_t jog = 0, encoder = 0, selector = 15;
    };

    // The report callback's context and the device's provider are fixed at creation.
    static std::unique_ptr<ControllerLogic> Create(hid::HidTransportProvider& provider, UnitLinkWatcher* watcher,
                                                   MessagePort& port);
    ~ControllerLogic() override;
    ControllerLogic(const ControllerLogic&) = delete;
    ControllerLogic& operator=(const ControllerLogic&) = delete;

    // Listens to the outlet, opens its own SourceList on the library (on the file at libraryPath
    // when given), then opens the unit. False when the lists or the unit cannot be opened; the
    // logic stays connected and tries the unit again on its next arrival.
    bool Connect(Notifier& outlet, Library* library, const std::string& libraryPath = {});
    // Opens the unit unless one is open and initialises it; true when a unit is open afterwards.
    bool Open();
    // Sends the display mode 0 and the all-off lamps, then closes the unit.
    void Close();
    // Close, then lets go of the lists, the SourceList and the outlet.
    void Shutdown();

    // The device's report callback (read thread): copies the report and posts it to the GUI thread.
    static void OnReport(const std::uint8_t* report, std::size_t length, void* context);

    // Translates one input report as the unit sent it (GUI thread).
    void Translate(const std::uint8_t* report, std::size_t length);

    // State, for the tool and the tests.
    bool DeviceOpen() const { return device_ != nullptr && device_->IsOpen(); }
    int TickCounter() const { return tickCounter_; }
    Screen CurrentScreen() const { return screen_; }
    int DisplayMode() const { return displayMode_; }
    const std::string& FindText() const { return findText_; }
    int FindCountdown() const { return findCountdown_; }
    const controller::LedReport& Lamps() const { return lamps_; }
    const DeckState& Deck(int deck) const { return decks_[deck]; }
    std::int64_t Position(int deck) const { return position_[deck].load(std::memory_order_relaxed); }
    std::int64_t Length(int deck) const { return length_[deck].load(std::memory_order_relaxed); }
    std::int64_t Selection() const { return selection_; }
    std::int64_t SelectionKey() const { return selectionKey_; }
    int ListCount() const { return static_cast<int>(lists_.size()); }
    int CurrentListIndex() const { return currentList_; }
    int SettingsDeck() const { return settingsDeck_; }
    bool Autopilot() const { return autopilot_; }
    bool Microphone() const { return microphone_; }
    int InitialGrabLength() const { return initialGrabLength_; }
    int GrabMoved() const { return grabMoved_; }
    int CueMoved() const { return cueMoved_; }
    // Sets the screen as the display half does when a screen button or a touch changes it.
    void SetScreen(Screen screen, int settingsDeck = -1);

    // The list rows the unit reads, for the tests.
    const library::ListPageCache& Pages() const { return *pages_; }
    // Reports written to draw the display since the unit was opened.
    long long DrawReports() const { return drawing_.ReportsSent(); }

private:
    // What the display shows of a deck panel, so that each tick draws only what changed.
    struct PanelShown {
        bool drawn = false;                // frame, rule and glyphs are up; the time caches are valid
        std::array<int, 3> pairs{-1, -1, -1};  // minutes key, seconds, hundredths; -1 unknown
        bool blanked = false;              // the digits are blanked for the end blink
        int barPercent = -1;
        int barBeats = -1;                 // the grab length whose marks the bar shows
    };
    struct SavedSelection {
        std::int64_t index = 0;
        std::int64_t key = -1;
    };

    ControllerLogic(hid::HidTransportProvider& provider, UnitLinkWatcher* watcher, MessagePort& port);

    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    void OnOutletNotice(Word code, Word value, Word extra);
    void OnDeckNotice(int deck, Word code, Word value, Word extra);
    void OnSourceListNotice(Word code, Word value, Word extra);
    void Tick();

    void InitialiseUnit();
    void SendLamps();
    void SendMode(int mode);
    void SendConnect(int state);
    void BlankDisplay();
    bool Write(const std::uint8_t* report);

    void TranslateControls(const controller::InputReport& report);
    void TranslateDeck(int deck, const controller::DeckControls& controls);
    void TranslateText(const controller::InputReport& report);

    void SendPress(int channel, int control, bool press);
    void SendValue(int channel, int control, int value);
    void PostValue(int channel, int control, int value);
    bool PressFilter(int channel, int control, bool press);
    bool ValueFilter(int channel, int control, int value);
    void SwitchVinylOff(int channel);

    void MoveSelection(std::int64_t rows);
    void Select(std::int64_t index);
    std::int64_t KeyAt(std::int64_t index) const;
    std::int64_t RowCount() const;
    // Finds the kept key's row in the current list (reread after a reload), else clamps fallback.
    void Reselect(const SavedSelection& kept);
    void ReleaseLists();
    library::TrackList* List() const;
    void ApplyFindText();

    // ---- display (ControllerLogicScreens.cpp) ----
    void SendDisplayMode(int mode, std::uint8_t byte6, std::uint8_t byte7, const std::string& findText = {});
    void ScreenTick();
    void OnScreenAction(int channel, int control, int value);
    void OnScreenButton(int control, bool press);
    void OnTouch(int region);
    void ShowMainScreen();
    void DrawMainList(bool force);
    void DrawBrowseScreen();
    void DrawBrowseList(bool force);
    // Writes list row index (blank past the end) at text row row, unless shown already holds it.
    void DrawListRow(controller::DisplayArea layer, int row, std::int64_t index, std::array<char, controller::kTextColumns>& shown);
    void DrawListName(const std::string& name);
    void DrawListBar(int firstLine, bool clear);
    void DrawFindLine();
    // Shows the find text where the current screen has it: the keyboard's line on the browse
    // screen, the find line on the main screen.
    void ShowFindText();
    void DrawPanel(int deck);
    void ClearPanels();
    void DrawPanelMarks(int deck);
    void DrawTime(int deck);
    void DrawNumber(int deck);
    void DrawBar(int deck, bool force);
    void SetPanelRegions(int deck);
    void SetMainRegions(bool enabled);
    void SetSettingsRegions(Screen screen, bool enabled);
    void OpenSettingsScreen(Screen screen);
    void DrawSettingsValues();
    void DrawOptionInversions(bool clear);
    void DrawBox(int row, int column, int width, std::string_view label, int labelColumn);
    void ListChanged();
    library::TrackList* PageList();

    void TrackLoaded(int deck, Word track);
    void GrabLengthFromLoop(int deck, Word loopMs);

    hid::HidTransportProvider& provider_;
    UnitLinkWatcher* const watcher_;
    MessagePort& port_;
    Notifier* outlet_ = nullptr;
    SourceList* sources_ = nullptr;  // one reference while connected
    std::unique_ptr<ControllerDevice> device_;

    int tickCounter_ = kStartCountdown;
    int openRetry_ = 0;
    bool skipJogOnce_ = false;
    Screen screen_ = Screen::kNone;
    int settingsDeck_ = -1;
    int displayMode_ = kDisconnectedMode;
    std::string findText_;
    int findCountdown_ = 0;

    std::vector<library::TrackList*> lists_;  // one reference each, at most four
    std::array<SavedSelection, 4> saved_{};
    int currentList_ = 0;
    std::int64_t selection_ = 0;
    std::int64_t selectionKey_ = -1;

    int initialGrabLength_ = 4;
    int grabMoved_ = 0;
    int cueMoved_ = 0;
    bool cueMovedMark_ = false;
    bool autopilot_ = false;
    bool autocue_ = true;
    bool microphone_ = false;

    controller::UnitDrawing drawing_{[this](const std::uint8_t* report) { Write(report); }};
    library::TrackListPageReader pageReader_{nullptr};
    std::unique_ptr<library::ListPageCache> pages_ = std::make_unique<library::ListPageCache>(pageReader_);
    bool pagesStale_ = true;
    std::int64_t shownPageStart_ = -1;  // first row of the shown list page; -1 when not shown
    int shownBarLine_ = -1;             // first pixel line of the shown selection bar
    int heldScreenButton_ = 0;          // the screen button whose screen is open, 0 when none
    std::array<PanelShown, 2> shown_{};
    // The text the unit holds in the main list's rows (layer B rows 9-27), the browse list's rows
    // (layer A rows 0-6) and the list name's field, so that a redraw writes only rows that differ.
    std::array<std::array<char, controller::kTextColumns>, 19> shownMainRows_{};
    std::array<std::array<char, controller::kTextColumns>, 7> shownBrowseRows_{};
    std::string shownListName_;  // empty: not known to be on the unit

    controller::LedReport lamps_;
    std::array<DeckState, 2> decks_{};
    std::array<std::atomic<std::int64_t>, 2> position_{};
    std::array<std::atomic<std::int64_t>, 2> length_{};
};

}  // namespace tavu
