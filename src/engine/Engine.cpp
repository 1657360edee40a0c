/*
 * Builds the engine's components: two decks, a mixer, a library, a source list, the deck
 * coordination and the autopilot. It also owns one device slot through which the audio driver
 * runs. Open wires the listeners, enumerates devices, loads settings, opens the library, starts
 * the device and finally the deck command threads, and Close undoes this in roughly reverse order.
 * Handle runs each message on the Engine's thread, dispatching ticks, routed controls and device
 * requests. Driver errors arrive through DeviceErrorSink, and a loss only sets atomic flags that
 * OnTick later turns into fall-back and retry messages. Every device change follows the same
 * order: StopAndDetach, change the setting, then RestartDevice.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <bitset>
#include <ctime>

#include "analysis/AnalysisScan.h"
#include "analysis/TempoAnalyzer.h"
#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"
#include "devices/DeviceType.h"
#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/AudioSettings.h"
#include "engine/Mixer.h"
#include "library/Library.h"
#include "library/TrackRecord.h"
#include "library/SourceList.h"

namespace tavu {

namespace {

// SetSampleRate and StartDevice replace any rate outside this range with kDefaultSampleRate.
constexpr std::uint32_t kMinSampleRate = 8000;
constexpr std::uint32_t kMaxSampleRate = 192000;
constexpr std::uint32_t kDefaultSampleRate = 48000;
// These two rates are tried after a failed start, and they are the only rates ReportDeviceState
// lists as supported.
constexpr std::uint32_t kFallbackRates[] = {44100, 48000};
// This is 1048576 frames. SetFrameSize ignores larger or negative requests but still broadcasts
// the current size.
constexpr Word kMaxFrameSize = 1 << 20;
// A component sends this code to acknowledge a tick, which clears its pending flag.
constexpr int kTickAcknowledged = 2;
// The spec of the enumerated device bearing this name becomes unitDevice_, which LoadAudioSettings
// makes the current device.
constexpr const char* kUnitDisplayName = "DX TAVU USB Controller [MultiChannel]";

}  // namespace

// The Engine's listener part, registered with every component: tick acknowledgements, play counting
// and the decks' coordination. Runs on the components' threads.
class Engine::ComponentListener final : public Listener {
public:
    explicit ComponentListener(Engine& engine) : engine_(engine) {}
    void OnNotify(int senderId, Word code, Word value, Word) override {
        // Only the sender, code and value are passed on; the fourth word is dropped.
        engine_.OnComponentEvent(senderId, code, value);
    }

private:
    Engine& engine_;
};

// The error sink every driver and the device slot report to. Runs on the Engine's thread and on
// the clock thread.
class Engine::DeviceErrorSink final : public ErrorSink {
public:
    explicit DeviceErrorSink(Engine& engine) : engine_(engine) {}
    void ReportError(int code) override { engine_.OnDeviceError(code); }

private:
    Engine& engine_;
};

// What the coordination and the autopilot reach of the Engine: its decks and its broadcasts.
class Engine::Port final : public DeckPort {
public:
    explicit Port(Engine& engine) : engine_(engine) {}
    void PostToDeck(int deck, Word kind, Word code, Word value) override {
        // Pick returns null for any id other than kDeckA or kDeckB, so posts to other ids are
        // dropped and such decks report not playing.
        if (Deck* target = Pick(deck)) target->Post(kind, code, value);
    }
    bool IsDeckPlaying(int deck) const override {
        const Deck* target = Pick(deck);
        return target != nullptr && target->IsPlaying() != 0;
    }
    void BroadcastEngineEvent(Word code, Word value) override { engine_.Broadcast(code, value, 0); }

private:
    Deck* Pick(int deck) const {
        return deck == kDeckA ? engine_.deckA_.get() : deck == kDeckB ? engine_.deckB_.get() : nullptr;
    }
    Engine& engine_;
};

Engine::Engine() : Engine(DriverFamilyRegistry::BuiltIn()) {}

Engine::Engine(const DriverFamilyRegistry& families, int listedFamilies)
    : Notifier(0),
      families_(families),
      listedFamilies_(listedFamilies),
      listener_(std::make_unique<ComponentListener>(*this)),
      errorSink_(std::make_unique<DeviceErrorSink>(*this)),
      deckA_(std::make_unique<Deck>(kDeckA, 3)),
      deckB_(std::make_unique<Deck>(kDeckB, 3)),
      mixer_(std::make_unique<Mixer>(kMixer)),
      port_(std::make_unique<Port>(*this)),
      coordination_(*port_),
      autopilot_(*port_, coordination_),
      deviceSlot_(driverList_, *errorSink_, families),
      currentDevice_(kNoSoundDeviceSpec) {
    // The library and the source list come from factory functions as raw reference-counted
    // pointers, which the destructor releases. The components_ table is indexed by component id.
    CreateLibrary(kLibrary, &library_);
    CreateSourceList(kSourceList, &sourceList_);
    components_[kDeckA] = deckA_.get();
    components_[kDeckB] = deckB_.get();
    components_[kMixer] = mixer_.get();
    components_[kSourceList] = sourceList_;
    components_[kLibrary] = library_;
    // The mixer's channels 1 and 2 read the two decks' output stages, so the mixer is reset in the
    // destructor before the decks.
    mixer_->SetChannelInput(1, &deckA_->GetOutputStage());
    mixer_->SetChannelInput(2, &deckB_->GetOutputStage());
}

Engine::~Engine() {
    if (opened_) Close();
    if (deviceSlot_.HasDriver()) deviceSlot_.Destroy();
    if (sourceList_) sourceList_->Release();
    if (library_) library_->Release();
    mixer_.reset();
    deckA_.reset();
    deckB_.reset();
}

int Engine::Open(WindowHandle window, const std::string& libraryPath) {
    // A second Open returns 1 at once. A first Open also returns 1 whether or not StartDevice
    // succeeds; device failures reach the error sink instead.
    if (opened_) return 1;
    TempoAnalyzer::CreateInstance();
    analyzerCreated_ = true;
    window_ = window;
    // This assumes the ids from kDeckA to kLibrary are contiguous, and ids without a component are
    // skipped.
    for (int id = kDeckA; id <= kLibrary; ++id)
        if (components_[id]) components_[id]->AddListener(listener_.get());

    // Enumeration comes before LoadAudioSettings because it sets unitDevice_, which that method
    // reads.
    EnumerateAllDevices();
    LoadAudioSettings();
    deckA_->AddListener(&autopilot_.DeckListener());
    deckB_->AddListener(&autopilot_.DeckListener());

    if (library_) {
        // The scan is plugged in before Open, whose first idle worker may already start it.
        scan_ = std::make_unique<AnalysisScan>(TempoAnalyzer::Instance());
        library_->SetScanProvider(scan_.get());
        library_->Open(libraryPath);
    }
    if (sourceList_ && library_) sourceList_->Open(library_);

    StartDevice();

    // The device runs before opened_ is set and before the deck command threads start.
    opened_ = true;
    deckA_->StartCommandThread(2);
    deckB_->StartCommandThread(2);
    return 1;
}

void Engine::Close() {
    // Close also runs after a partly finished Open that created the analyzer, but settings are
    // saved only when Open completed.
    if (!opened_ && !analyzerCreated_) return;
    if (opened_) SaveAudioSettings();
    deckA_->StopCommandThread();
    deckB_->StopCommandThread();
    // The deck command threads stop before the device is torn down.
    TearDownDevice();
    opened_ = false;
    deviceSpecs_.clear();
    deviceNames_.clear();
    deckA_->RemoveListener(&autopilot_.DeckListener());
    deckB_->RemoveListener(&autopilot_.DeckListener());
    // A run still going gives back its list and clears its next track's mark before the library
    // writes its last saves.
    autopilot_.Stop();
    if (sourceList_) sourceList_->Close();
    if (library_) {
        library_->Close();
        library_->SetScanProvider(nullptr);
    }
    scan_.reset();
    for (int id : {kMixer, kDeckA, kDeckB, kSourceList, kLibrary})
        if (components_[id]) components_[id]->RemoveListener(listener_.get());
    if (analyzerCreated_) {
        TempoAnalyzer::DestroyInstance();
        analyzerCreated_ = false;
    }
}

void Engine::LoadAudioSettings() {
    // The device is not stored: every start picks the unit's own device, or No Sound without it.
    // Without a unit the No Sound spec itself is kept rather than an empty text, so that the device
    // report names the device that actually runs.
    currentDevice_ = unitDevice_.empty() ? std::string(kNoSoundDeviceSpec) : unitDevice_;
    // Without a profile the stored rate, frame size and routes stay as they are, but
    // currentDevice_ is still chosen.
    if (profile_ == nullptr) return;
    const AudioSettings settings =
        tavu::LoadAudioSettings(*profile_, library_ != nullptr && library_->GetAutoScan() ? 1 : 0);
    sampleRate_ = static_cast<std::uint32_t>(settings.sampleRate);
    frameSize_ = static_cast<std::uint32_t>(settings.frameSize);
    externalMixer_ = settings.externalMixer != 0;
    output1_ = OutputRoute::Unpack(settings.output1);
    output2_ = OutputRoute::Unpack(settings.output2);
    if (library_) library_->SetAutoScan(settings.autoScan != 0);
}

void Engine::SaveAudioSettings() {
    if (profile_ == nullptr) return;
    AudioSettings settings;
    settings.sampleRate = static_cast<std::int32_t>(sampleRate_);
    settings.frameSize = static_cast<std::int32_t>(frameSize_);
    settings.externalMixer = externalMixer_ ? 1 : 0;
    // Routes are kept normalised (any "no connection" is NoConnection()), so they pack as stored.
    settings.output1 = output1_.Pack();
    settings.output2 = output2_.Pack();
    settings.autoScan = library_ != nullptr && library_->GetAutoScan() ? 1 : 0;
    tavu::SaveAudioSettings(*profile_, settings);
}

void Engine::EnumerateAllDevices() {
    // unitDevice_ is not cleared here, so a spec found by an earlier enumeration stays until a
    // device with the matching name appears again.
    deviceSpecs_.clear();
    deviceNames_.clear();
    EnumerateDevices(
        families_,
        [this](const std::string& spec, const std::string& name) {
            deviceSpecs_.push_back(spec);
            deviceNames_.push_back(name);
            // Only the first kDeviceIdMaxLength characters of the spec are kept.
            if (name == kUnitDisplayName) unitDevice_ = spec.substr(0, kDeviceIdMaxLength);
            return 1;
        },
        listedFamilies_);
}

bool Engine::IsTickPending(int component) const {
    // Ids outside kDeckA..kMixer report false.
    return component >= kDeckA && component <= kMixer && tickPending_[component].load(std::memory_order_acquire);
}

// ---- listener and error sink ---------------------------------------------------------------

void Engine::OnComponentEvent(int sender, Word code, Word value) {
    // A second acknowledgement without a tick in between finds the flag clear and changes nothing.
    if (code == kTickAcknowledged && sender >= kDeckA && sender <= kMixer)
        tickPending_[sender].store(false, std::memory_order_release);
    // Only the two decks go on to coordination and play counting; for the other components,
    // handling ends after the acknowledgement.
    if (sender != kDeckA && sender != kDeckB) return;
    coordination_.OnDeckEvent(sender, code, value);
    if (code == deck::kPlayCounted) {
        // Runs on the deck's thread while the deck still holds the track.
        auto* track = dynamic_cast<library::TrackRecord*>(WordToPointer<RefObject>(value));
        if (track == nullptr) return;
        track->SetPlayCount(track->GetPlayCount() + 1);
        // The last play is stored as std::time seconds.
        track->SetLastPlay(static_cast<std::int64_t>(std::time(nullptr)));
        track->Save(library::kUpdatePlayStatistics);
    }
}

void Engine::OnDeviceError(int code) {
    // Every report is counted, losses included, so AttachRoute and RetrySavedDevice can tell
    // whether a report arrived during their own call.
    errorReports_.fetch_add(1, std::memory_order_acq_rel);
    // A loss only sets flags, and OnTick turns them into messages on a later tick.
    if (code == kErrorDeviceLost) {
        lossReports_.fetch_add(1, std::memory_order_acq_rel);
        lostPending_.store(true, std::memory_order_release);
        deviceLost_.store(true, std::memory_order_release);
        return;
    }
    // While the device counts as lost, other errors are counted but not broadcast.
    if (!deviceLost_.load(std::memory_order_acquire)) Broadcast(kEventDeviceError, code, 0);
}

// ---- messages --------------------------------------------------------------------------------

void Engine::Handle(Word kind, Word code, Word value) {
    switch (kind) {
        case kTick:
            OnTick();
            break;
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
            RouteControl(kind, code, value);
            break;
        case kReportDevices:
            ReportDevices();
            break;
        case kSelectDevice:
            // Out-of-range indices are ignored. A valid choice clears deviceLost_, ending
            // automatic recovery.
            if (code >= 0 && static_cast<std::uint64_t>(code) < deviceSpecs_.size()) {
                deviceLost_.store(false, std::memory_order_release);
                SwitchDevice(static_cast<std::size_t>(code));
            }
            break;
        case kSetFrameSize:
            SetFrameSize(code);
            break;
        case kSetSampleRate:
            SetSampleRate(code);
            break;
        case kShowControlPanel:
            deviceSlot_.ShowControlPanel();
            break;
        case kReportOutputs:
            ReportOutputs();
            break;
        case kSetOutput1:
            SetOutput(1, code);
            break;
        case kSetOutput2:
            SetOutput(2, code);
            break;
        case kSetExternalMixer:
            SetExternalMixer(code);
            break;
        case kDeviceLost:
            FallBackAfterLoss();
            break;
        case kRetryDevice:
            RetrySavedDevice();
            break;
        case kAdvanceAutopilot:
            autopilot_.Advance();
            break;
        default:
            break;
    }
}

void Engine::OnTick() {
    if (deviceLost_.load(std::memory_order_acquire)) {
        // While the device is lost, one message goes out every kRecoveryTickInterval ticks. With
        // an interval of 10, tick 10 after the loss posts kDeviceLost (the fall-back), and ticks
        // 20, 30 and so on post kRetryDevice until a retry succeeds.
        if (++lostTicks_ >= kRecoveryTickInterval) {
            lostTicks_ = 0;
            if (lostPending_.load(std::memory_order_acquire)) {
                Post(kDeviceLost, 0, 0);
                lostPending_.store(false, std::memory_order_release);
            } else {
                Post(kRetryDevice, 0, 0);
            }
        }
    } else {
        // The counter restarts when not lost, so a later loss waits a full interval.
        lostTicks_ = 0;
    }
    // The constructor sets all three entries from kDeckA to kMixer, so none is null here.
    for (int id = kDeckA; id <= kMixer; ++id) {
        // The flag is set before the tick goes out: the Mixer acknowledges inside Post, and a flag
        // set afterwards would stay set for good.
        if (!tickPending_[id].exchange(true, std::memory_order_acq_rel)) components_[id]->Post(kTick, 0, 0);
    }
}

void Engine::RouteControl(Word kind, Word code, Word value) {
    // Negative codes are dropped before unpacking.
    if (code < 0) return;
    // The code packs the target id above bit 16 and the control in the low 16 bits, so 0x20005
    // gives target 2 and control 5.
    const Word target = code >> 16;
    const Word control = code & 0xFFFF;
    // The autopilot's controls come on channel 0 (the frame's Next and Previous, the unit's
    // configuration screen) as well as on the decks' channels; channel 0 has no component.
    if ((kind == 1 || kind == 2) && target <= kLibrary &&
        (control == kControlAutopilot || control == kControlAutopilotPrevious || control == kControlAutopilotNext)) {
        RouteAutopilotControl(kind, control);
        return;
    }
    // After the autopilot check, only ids kDeckA..kLibrary with a component receive anything.
    if (target < kDeckA || target > kLibrary || components_[target] == nullptr) return;
    Notifier* component = components_[target];
    if (kind == 1) {
        // A load-track press on a deck posts the source list's current track pointer instead of
        // the control. When there is no current track, nothing is posted.
        if (control == kControlLoadTrack && (target == kDeckA || target == kDeckB)) {
            RefObject* track = nullptr;
            if (sourceList_ && sourceList_->GetCurrentTrack(&track) == kStatusOk && track)
                component->Post(Deck::kLoadTrack, PointerToWord(track), target);
            return;
        }
    }
    // Everything else is forwarded with the original packed code.
    component->Post(kind, code, value);
}

void Engine::RouteAutopilotControl(Word kind, Word control) {
    if (kind == 2) {
        // Releases of previous and next do nothing.
        if (control == kControlAutopilot) autopilot_.Stop();
        return;
    }
    if (control == kControlAutopilot) {
        // A start needs a source list; without one the press does nothing.
        if (sourceList_ != nullptr) autopilot_.Start(*sourceList_);
    } else if (control == kControlAutopilotPrevious) {
        autopilot_.Previous();
    } else {
        autopilot_.Next();
    }
}

std::size_t Engine::CurrentDeviceIndex() const {
    // When the current spec is not listed, the result equals deviceSpecs_.size().
    const auto found = std::find(deviceSpecs_.begin(), deviceSpecs_.end(), currentDevice_);
    return static_cast<std::size_t>(found - deviceSpecs_.begin());
}

void Engine::ReportDevices() {
    Broadcast(kEventDeviceReportStart, 0, 0);
    for (std::size_t i = 0; i < deviceNames_.size(); ++i)
        Broadcast(kEventDevice, PointerToWord(deviceNames_[i].c_str()), static_cast<Word>(i));
    ReportDeviceState();
}

void Engine::ReportDeviceState() {
    Broadcast(kEventCurrentDevice, static_cast<Word>(CurrentDeviceIndex()), 0);
    Broadcast(kEventIsAsio, ParseDeviceSpec(currentDevice_).type == kDeviceAsio ? 1 : 0, 0);
    Broadcast(kEventMinFrames, frameLimits_.minimum, 0);
    Broadcast(kEventMaxFrames, frameLimits_.maximum, 0);
    Broadcast(kEventFrameGranularity, frameLimits_.granularity, 0);
    Broadcast(kEventFrameSize, frameSize_, 0);
    Broadcast(kEventRateListStart, 0, 0);
    if (deviceSlot_.HasDriver()) {
        // Only the two fallback rates are probed, so other rates the device supports are not
        // reported.
        for (std::uint32_t rate : kFallbackRates)
            if (deviceSlot_.IsSampleRateSupported(rate)) Broadcast(kEventSupportedRate, rate, 0);
    }
    Broadcast(kEventSampleRate, sampleRate_, 0);
}

int Engine::CountOutputChannels() {
    if (!deviceSlot_.HasDriver()) return 0;
    // The driver lists every pair and then every single channel, so each channel appears more than
    // once; count each channel once.
    std::bitset<AudioDriver::kMaxChannels + 1> seen;
    deviceSlot_.EnumerateOutputs([&](const std::string&, int first, int count) {
        for (int channel = first; channel < first + count && channel <= AudioDriver::kMaxChannels; ++channel)
            if (channel >= 1) seen.set(static_cast<std::size_t>(channel));
        return 1;
    });
    return static_cast<int>(seen.count());
}

void Engine::ReportOutputs() {
    Broadcast(kEventExternalMixer, externalMixer_ ? 1 : 0, 0);
    Broadcast(kEventOutputListStart, 0, 0);
    const std::string noConnection = "No Connection";
    // The string is local, so its pointer is valid only during the Broadcast call.
    Broadcast(kEventOutputChoice, PointerToWord(noConnection.c_str()), OutputRoute::NoConnection().ToWord());
    const int channels = CountOutputChannels();
    // This rounds the channel count up to pairs: 4 channels give ((4-1)>>1)+1 = 2 pairs, offering
    // 1 and 2 and then 3 and 4.
    const int pairs = channels > 0 ? ((channels - 1) >> 1) + 1 : 0;
    for (int k = 0; k < pairs; ++k) {
        const int c = 2 * k + 1;
        const std::string stereo = "Master Channels " + std::to_string(c) + " and " + std::to_string(c + 1) + " (Stereo)";
        Broadcast(kEventOutputChoice, PointerToWord(stereo.c_str()), OutputRoute::Make(0, c, 2).ToWord());
        for (int channel : {c, c + 1}) {
            const std::string mono = "Master Channel " + std::to_string(channel) + " (Mono)";
            Broadcast(kEventOutputChoice, PointerToWord(mono.c_str()), OutputRoute::Make(0, channel, 1).ToWord());
        }
    }
    // The current routes are posted back to the Engine, so SetOutput broadcasts them after the
    // list. An unchanged route causes no restart.
    Post(kSetOutput1, output1_.ToWord(), 0);
    Post(kSetOutput2, output2_.ToWord(), 0);
}

void Engine::SetFrameSize(Word value) {
    // A change stops the device, detaches the outputs and restarts. RestartDevice may then clamp
    // the size or take the driver's block size, and the broadcast reports that final value.
    if (value >= 0 && value <= kMaxFrameSize && static_cast<std::uint32_t>(value) != frameSize_) {
        StopAndDetach();
        frameSize_ = static_cast<std::uint32_t>(value);
        RestartDevice();
    }
    Broadcast(kEventFrameSize, frameSize_, 0);
}

void Engine::SetSampleRate(Word value) {
    // A request of 4000, for example, becomes 48000 rather than being ignored.
    const std::uint32_t rate = value >= kMinSampleRate && value <= kMaxSampleRate ? static_cast<std::uint32_t>(value)
                                                                                  : kDefaultSampleRate;
    if (rate != sampleRate_) {
        StopAndDetach();
        sampleRate_ = rate;
        RestartDevice();
    }
    Broadcast(kEventSampleRate, sampleRate_, 0);
}

void Engine::SetOutput(int output, Word value) {
    const std::optional<OutputRoute> route = OutputRoute::FromWord(value);
    // An invalid word or an unchanged route leaves the device running; both routes are broadcast
    // either way.
    if (route && *route != (output == 1 ? output1_ : output2_)) SetRoute(output, *route);
    Broadcast(kEventOutput1, output1_.ToWord(), 0);
    Broadcast(kEventOutput2, output2_.ToWord(), 0);
}

void Engine::SetExternalMixer(Word value) {
    // The device restarts even when the value is unchanged.
    StopAndDetach();
    externalMixer_ = value != 0;
    RestartDevice();
    Broadcast(kEventExternalMixer, externalMixer_ ? 1 : 0, 0);
}

void Engine::FallBackAfterLoss() {
    // The lost device and its frame size are kept for RetrySavedDevice before the engine falls
    // back to the first listed device.
    savedDevice_ = currentDevice_;
    savedFrameSize_ = frameSize_;
    if (!deviceSpecs_.empty()) SwitchDevice(0);
}

void Engine::RetrySavedDevice() {
    if (!deviceLost_.load(std::memory_order_acquire)) return;
    const auto found = std::find(deviceSpecs_.begin(), deviceSpecs_.end(), savedDevice_);
    // A saved device that no longer appears in the list is not retried.
    if (found == deviceSpecs_.end()) return;
    const auto index = static_cast<std::size_t>(found - deviceSpecs_.begin());
    frameSize_ = savedFrameSize_;
    // A loss reported during the restart raises this count and keeps the device marked as lost.
    const std::uint64_t lossesBefore = lossReports_.load(std::memory_order_acquire);
    bool started = false;
    if (*found == currentDevice_) {
        // The lost device is still the current one (the fall-back could not move away from it):
        // build it anew.
        TearDownDevice();
        started = StartDevice() == 1;
        if (started) ReportDeviceState();
    } else {
        started = SwitchDevice(index) == 1;
    }
    // Recovered only when the saved device really started and has not been lost again since.
    if (started && lossReports_.load(std::memory_order_acquire) == lossesBefore) {
        deviceLost_.store(false, std::memory_order_release);
        lostTicks_ = 0;
    }
}

// ---- device life -----------------------------------------------------------------------------

int Engine::StartDevice() {
    // A failed Create has already been reported, so 0 is returned without a further report.
    if (!deviceSlot_.Create(currentDevice_, window_)) return 0;
    if (sampleRate_ < kMinSampleRate || sampleRate_ > kMaxSampleRate) sampleRate_ = kDefaultSampleRate;
    // Unsupported rates fall back first to 44100 and then to 48000, and kErrorSampleRate is
    // reported only when neither is accepted.
    if (!deviceSlot_.IsSampleRateSupported(sampleRate_)) {
        sampleRate_ = 44100;
        if (!deviceSlot_.IsSampleRateSupported(sampleRate_)) {
            sampleRate_ = 48000;
            if (!deviceSlot_.IsSampleRateSupported(sampleRate_)) {
                OnDeviceError(kErrorSampleRate);
                return 0;
            }
        }
    }
    return RestartDevice();
}

int Engine::RestartDevice() {
    BufferSizes sizes;
    // The limits are stored for ReportDeviceState. With a minimum of 64, a maximum of 2048 and a
    // preferred size of 256, a frame size of 0 becomes 256 and 4096 becomes 2048. An ASIO device
    // always gets the preferred size.
    if (!deviceSlot_.GetBufferSizes(sizes)) return 0;
    frameLimits_ = sizes;
    if (frameSize_ == 0) frameSize_ = sizes.preferred;
    frameSize_ = std::max(frameSize_, sizes.minimum);
    frameSize_ = std::min(frameSize_, sizes.maximum);
    if (ParseDeviceSpec(currentDevice_).type == kDeviceAsio) frameSize_ = sizes.preferred;

    // Outputs are assigned before the start and removed again only when every start attempt fails;
    // the driver stays created.
    if (!AttachOutputs()) return 0;
    if (TryStart(sampleRate_)) return 1;
    // Every family accepts every rate up front, so a rate the device cannot run only shows when it
    // fails to start: try the two common rates before giving up.
    for (std::uint32_t rate : kFallbackRates) {
        if (rate == sampleRate_) continue;
        if (TryStart(rate)) {
            sampleRate_ = rate;
            return 1;
        }
    }
    DetachOutputs();
    return 0;
}

int Engine::TryStart(std::uint32_t sampleRate) {
    if (deviceSlot_.Start(frameSize_, sampleRate)) {
        // The frame size is replaced by the block size the driver actually runs.
        frameSize_ = deviceSlot_.GetBlockFrames();
        return 1;
    }
    // The slot is stopped after a failed start, so the next attempt begins from a stopped driver.
    deviceSlot_.Stop();
    return 0;
}

int Engine::AttachOutputs() {
    if (!deviceSlot_.HasDriver()) {
        OnDeviceError(kErrorNoDriver);
        return 0;
    }
    // With the external mixer, each deck feeds an output directly; otherwise outputs 1 and 2 carry
    // the mixer's master and monitor.
    ChannelProcessor& first = externalMixer_ ? deckA_->GetOutputStage() : mixer_->GetMasterOutput();
    ChannelProcessor& second = externalMixer_ ? deckB_->GetOutputStage() : mixer_->GetMonitorOutput();
    AttachRoute(output1_, first, attached1_);
    AttachRoute(output2_, second, attached2_);
    return 1;
}

void Engine::AttachRoute(const OutputRoute& route, ChannelProcessor& stage, bool& attached) {
    // attached records only a real assignment, so DetachOutputs removes just what was assigned.
    attached = false;
    if (!route.IsConnected()) return;
    const std::uint64_t reportsBefore = errorReports_.load(std::memory_order_acquire);
    if (deviceSlot_.AssignOutput(route.firstChannel, route.channelCount, &stage)) {
        attached = true;
        return;
    }
    // A route the device cannot take stays stored (it fits again when a device with those channels
    // returns) but is left unconnected, and the user hears of it once.
    if (errorReports_.load(std::memory_order_acquire) == reportsBefore) OnDeviceError(kErrorChannelRange);
}

void Engine::DetachOutputs() {
    // Outputs are removed by their first channel.
    if (attached1_) deviceSlot_.RemoveOutput(output1_.firstChannel);
    if (attached2_) deviceSlot_.RemoveOutput(output2_.firstChannel);
    attached1_ = attached2_ = false;
}

void Engine::StopAndDetach() {
    if (!deviceSlot_.HasDriver()) return;
    deviceSlot_.Stop();
    DetachOutputs();
}

void Engine::TearDownDevice() {
    if (!deviceSlot_.HasDriver()) return;
    deviceSlot_.Stop();
    DetachOutputs();
    deviceSlot_.Destroy();
}

int Engine::SwitchDevice(std::size_t index) {
    // This returns 0 for an out-of-range index, -1 when the device is already current (with no
    // restart), and 1 once the new device starts.
    if (index >= deviceSpecs_.size()) return 0;
    if (deviceSpecs_[index] == currentDevice_) return -1;
    TearDownDevice();
    const std::string previous = currentDevice_;
    currentDevice_ = deviceSpecs_[index];
    if (StartDevice()) {
        ReportDeviceState();
        return 1;
    }
    // On failure the previous device is rebuilt, its restart result is not checked, and 0 is
    // returned.
    TearDownDevice();
    currentDevice_ = previous;
    StartDevice();
    return 0;
}

void Engine::SetRoute(int output, const OutputRoute& route) {
    StopAndDetach();
    // Any route overlapping the new one is cleared, so the two outputs never share channels. The
    // chosen output is then overwritten anyway.
    if (RoutesCollide(output1_, route)) output1_ = OutputRoute::NoConnection();
    if (RoutesCollide(output2_, route)) output2_ = OutputRoute::NoConnection();
    (output == 1 ? output1_ : output2_) = route;
    RestartDevice();
}

}  // namespace tavu
