// Engine: the hub of the audio system. It owns Deck A, Deck B, the Mixer, the Library, its
// SourceList and the active AudioDriver; keeps the device configuration (device, sample rate, frame
// size, external-mixer mode, the two output routes); routes control messages to the components;
// fans the GUI's 25 ms tick out to the decks and the Mixer; and builds, starts, stops and replaces
// the driver and the outputs it pulls.
//
// Audio does not pass through the Engine: the driver's clock pulls the output stages the Engine
// attached. Every change of device, rate, frame size, route or mode stops the driver first, which
// is what keeps the Engine's thread and the audio thread apart.
//
// Threads: Open, Close, Post (handled at once) and the Engine's broadcasts on one controlling
// thread (the GUI thread). The listener part runs on the decks' command threads and the error sink
// on the driver's clock thread as well; both only touch atomics, post requests, or (for a counted
// play) update the deck's track record and ask the Library to save it. Made once by the application.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Notifier.h"
#include "devices/AudioDriver.h"
#include "devices/DriverFamily.h"
#include "devices/ErrorSink.h"
#include "engine/Autopilot.h"
#include "engine/DeckCoordination.h"
#include "engine/DeckPort.h"
#include "engine/DeviceSlot.h"
#include "engine/DriverList.h"
#include "engine/OutputRoute.h"

namespace tavu {

class Deck;
class Mixer;
class Profile;
class Library;
class AnalysisScan;
class SourceList;

class Engine : public Notifier {
public:
    // Component numbers, which are also their sender ids.
    static constexpr int kDeckA = 1, kDeckB = 2, kMixer = 3, kSourceList = 4, kLibrary = 5;

    // Engine requests (first word of Post) beyond the tick (0) and control kinds (1, 2, 4-7).
    enum Command : int {
        kTick = 0,
        kReportDevices = 999,
        kSelectDevice = 1000,
        kSetFrameSize = 1001,
        kSetSampleRate = 1002,
        kShowControlPanel = 1003,
        kReportOutputs = 1004,
        kSetOutput1 = 1005,
        kSetOutput2 = 1006,
        kSetExternalMixer = 1007,
        kDeviceLost = 1008,
        kRetryDevice = 1009,
        kAdvanceAutopilot = 1010,
    };

    // Events the Engine broadcasts (code word).
    enum Event : int {
        kEventDeviceError = 1,
        kEventDeviceReportStart = 999,
        kEventDevice = 1000,
        kEventCurrentDevice = 1001,
        kEventIsAsio = 1002,
        kEventMinFrames = 1003,
        kEventMaxFrames = 1004,
        kEventFrameGranularity = 1005,
        kEventFrameSize = 1006,
        kEventRateListStart = 1007,
        kEventSupportedRate = 1008,
        kEventSampleRate = 1009,
        kEventExternalMixer = 1010,
        kEventOutputListStart = 1011,
        kEventOutputChoice = 1012,
        kEventOutput1 = 1013,
        kEventOutput2 = 1014,
        kEventAutopilotRunning = Autopilot::kEventRunning,              // 1 started, 0 stopped
        kEventTempoMatched = DeckCoordination::kEventTempoMatched,      // 1 B follows A, 0 A follows B
        kEventAutopilotChanged = Autopilot::kEventStateChanged,         // answer with kAdvanceAutopilot
        kEventAutopilotNextTrack = Autopilot::kEventNextTrack,          // the next track, or 0
    };

    // Controls the Engine handles itself (on channel 0 or a deck channel) rather than passing on.
    static constexpr Word kControlLoadTrack = 100;
    static constexpr Word kControlAutopilot = 101;  // press: start; release: stop
    static constexpr Word kControlAutopilotPrevious = 102;
    static constexpr Word kControlAutopilotNext = 103;

    // While the device is lost, every this many ticks the Engine tries to recover (about 1 s).
    static constexpr int kRecoveryTickInterval = 41;

    // The families the device list holds: No Sound (always), DirectSound Normal and MultiChannel,
    // and MME. ASIO, 3D Mode and Record are left out of the program's list.
    static constexpr int kListedFamilies = kDeviceDirectSoundNormal | kDeviceDirectSoundMultiChannel | kDeviceMme;

    Engine();
    // An Engine whose devices come from `families` (the built-in families by default); its device
    // list holds the families of the mask `listedFamilies` (tools widen it to reach any family).
    explicit Engine(const DriverFamilyRegistry& families, int listedFamilies = kListedFamilies);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The settings store the audio configuration is loaded from at Open and saved to at Close. Without
    // one the Engine starts from the defaults and saves nothing. The profile must outlive Close.
    void SetProfile(Profile* profile) { profile_ = profile; }

    // Enumerates the devices, loads the audio settings, opens the library at `libraryPath`, starts the audio device and the
    // decks. Returns 1 whether or not the device started; device failures arrive as event 1.
    int Open(WindowHandle window, const std::string& libraryPath);
    // Stops and destroys the driver, stops the decks, closes the lists and the library.
    void Close();

    Deck* GetDeckA() const { return deckA_.get(); }
    Deck* GetDeckB() const { return deckB_.get(); }
    Mixer* GetMixer() const { return mixer_.get(); }
    Library* GetLibrary() const { return library_; }
    SourceList* GetSourceList() const { return sourceList_; }
    // The autopilot and the decks' coordination flags, for inspection (the Engine's thread).
    const Autopilot& GetAutopilot() const { return autopilot_; }
    const DeckCoordination& GetCoordination() const { return coordination_; }

    // Read-only views of the configuration, for the preferences and the command-line tool.
    bool IsOpened() const { return opened_; }
    const std::string& GetCurrentDevice() const { return currentDevice_; }
    const std::string& GetUnitDevice() const { return unitDevice_; }
    const std::vector<std::string>& GetDeviceSpecs() const { return deviceSpecs_; }
    const std::vector<std::string>& GetDeviceNames() const { return deviceNames_; }
    std::uint32_t GetSampleRate() const { return sampleRate_; }
    std::uint32_t GetFrameSize() const { return frameSize_; }
    bool GetExternalMixer() const { return externalMixer_; }
    OutputRoute GetOutput1() const { return output1_; }
    OutputRoute GetOutput2() const { return output2_; }
    bool IsOutputAttached(int output) const { return output == 1 ? attached1_ : output == 2 && attached2_; }
    bool IsTickPending(int component) const;
    bool IsDeviceLost() const { return deviceLost_.load(std::memory_order_acquire); }
    // The driver running now, or null.
    AudioDriver* GetDriver() const { return deviceSlot_.GetDriver(); }

protected:
    void Handle(Word kind, Word code, Word value) override;

private:
    class ComponentListener;
    class DeviceErrorSink;
    class Port;

    void OnComponentEvent(int sender, Word code, Word value);
    void OnDeviceError(int code);

    void OnTick();
    void RouteControl(Word kind, Word code, Word value);
    void RouteAutopilotControl(Word kind, Word control);
    void ReportDevices();
    void ReportDeviceState();
    void ReportOutputs();
    void SetFrameSize(Word value);
    void SetSampleRate(Word value);
    void SetOutput(int output, Word value);
    void SetExternalMixer(Word value);
    void FallBackAfterLoss();
    void RetrySavedDevice();

    int StartDevice();
    int RestartDevice();
    int TryStart(std::uint32_t sampleRate);
    int AttachOutputs();
    void AttachRoute(const OutputRoute& route, ChannelProcessor& stage, bool& attached);
    void DetachOutputs();
    void StopAndDetach();
    void TearDownDevice();
    // Replaces the device with deviceSpecs[index]: 1 when the new device started, 0 when it failed
    // (the previous device is then started again), -1 when it is the current device already.
    int SwitchDevice(std::size_t index);
    void SetRoute(int output, const OutputRoute& route);
    std::size_t CurrentDeviceIndex() const;
    int CountOutputChannels();
    void EnumerateAllDevices();
    void LoadAudioSettings();
    void SaveAudioSettings();

    const DriverFamilyRegistry& families_;
    const int listedFamilies_;
    Profile* profile_ = nullptr;
    std::unique_ptr<ComponentListener> listener_;
    std::unique_ptr<DeviceErrorSink> errorSink_;
    std::unique_ptr<Deck> deckA_;
    std::unique_ptr<Deck> deckB_;
    std::unique_ptr<Mixer> mixer_;
    Library* library_ = nullptr;        // one reference
    std::unique_ptr<AnalysisScan> scan_;  // the Library's scan provider while it is open
    SourceList* sourceList_ = nullptr;  // one reference
    std::array<Notifier*, 6> components_{};  // routing table by component number; entry 0 empty
    std::unique_ptr<Port> port_;
    DeckCoordination coordination_;
    Autopilot autopilot_;

    WindowHandle window_ = nullptr;
    DriverList driverList_;
    DeviceSlot deviceSlot_;
    BufferSizes frameLimits_{};
    std::uint32_t sampleRate_ = 44100;
    std::uint32_t frameSize_ = 2048;
    bool externalMixer_ = false;
    bool opened_ = false;
    bool analyzerCreated_ = false;
    std::string currentDevice_;
    std::string unitDevice_;
    std::string savedDevice_;
    std::uint32_t savedFrameSize_ = 0;
    std::vector<std::string> deviceSpecs_;
    std::vector<std::string> deviceNames_;
    OutputRoute output1_ = OutputRoute::Make(0, 1, 2);
    OutputRoute output2_ = OutputRoute::NoConnection();
    bool attached1_ = false;
    bool attached2_ = false;

    std::array<std::atomic<bool>, 4> tickPending_{};  // by component number 1-3
    std::atomic<bool> deviceLost_{false};
    std::atomic<bool> lostPending_{false};
    std::atomic<std::uint64_t> lossReports_{0};   // 121 reports so far
    std::atomic<std::uint64_t> errorReports_{0};  // every report so far
    int lostTicks_ = 0;
};

}  // namespace tavu
