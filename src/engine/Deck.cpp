/*
 * Carries a deck's requests from any thread to its command thread and dispatches them there. Post
 * pushes a Command into queue_ and signals the worker; ServeOne first applies any pending device
 * reconfiguration, then pops and handles one request, signalling itself again while more wait.
 * Handle splits controls (press, release, value) from commands, and each handler serves the
 * settings that work without a track before it returns early when none is loaded. The output
 * stage's Configure only records a rescale factor in atomics, which ApplyConfigureChanges later
 * applies on the command thread to the positions the deck keeps in device frames. RefillReadAhead
 * lets an offline renderer fill the read-ahead ring on its own thread.
 */
#include "engine/Deck.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/RefObject.h"
#include "library/TrackRecord.h"

namespace tavu {

namespace {

// A load request hands its track over in the code word, with one reference.
bool CarriesReference(Word kind, Word code) { return kind == Deck::kLoadTrack && code != 0; }

// Default clock: ignores its context and counts milliseconds on the steady clock, which never
// jumps with wall-clock changes.
std::int64_t SteadyMs(void*) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A non-positive cacheCount falls back to kDeckCaches. lastTickTime_ is read from the clock just
// set, so the first tick measures from construction.
Deck::Deck(int senderId, int cacheCount)
    : Notifier(senderId), cacheCount_(cacheCount > 0 ? cacheCount : CueCacheSource::kDeckCaches),
      clock_(&SteadyMs) {
    chain_.Source().SetNotify(&Deck::CacheNotify, this);
    chain_.Triggers().SetCallback(&Deck::OnTrigger, this);
    lastTickTime_ = NowMs();
}

// The thread is stopped first so that no ServeOne pops from the queue while the loop below drains
// it; each drained request then gives up the reference it carries.
Deck::~Deck() {
    StopCommandThread();
    Command command;
    while (queue_.Pop(command)) ReleaseCarried(command);
    // The chain closes its source itself. Stopping it here would wait for a fade-out that no audio
    // thread renders any more.
    if (track_ != nullptr) track_->Release();
    track_ = nullptr;
}

// Only a load request with a non-zero code holds a reference; every other command is left alone.
void Deck::ReleaseCarried(const Command& command) {
    if (CarriesReference(command.kind, command.code)) WordToPointer<RefObject>(command.code)->Release();
}

// The fourth field marks the request as kept by the queue's overload rule: ticks and
// reference-carrying loads.
void Deck::Post(Word kind, Word code, Word value) {
    const Command command{kind, code, value, kind == kTick || CarriesReference(kind, code)};
    if (!queue_.Push(command)) {
        ReleaseCarried(command);  // the ring is full of kept requests; the reference must not leak
        return;
    }
    commandThread_.Signal();
}

// The self-listener is added before the thread starts, so it hears the events of the very first
// request served.
bool Deck::StartCommandThread(int priorityLevel) {
    AddListener(&selfListener_);
    if (!commandThread_.Start([this] { ServeOne(); }, WorkerThread::kInfinite, priorityLevel)) return false;
    // Requests posted before the thread existed are served now.
    if (!queue_.Empty()) commandThread_.Signal();
    return true;
}

void Deck::StopCommandThread() {
    commandThread_.Stop();
    RemoveListener(&selfListener_);
}

// Polls every 200 microseconds and needs two quiet looks in a row, so at least about 400
// microseconds of quiet; any busy look resets the count. The deadline is checked only on busy
// looks, so a quiet run already under way still returns true.
bool Deck::WaitUntilIdle(int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Busy covers the request being served; the queue covers those still waiting. Two looks in a
    // row close the gap between a pop and the start of its handling.
    int quiet = 0;
    while (quiet < 2) {
        if (queue_.Empty() && !commandThread_.IsBusy()) {
            ++quiet;
        } else {
            quiet = 0;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A null clock restores SteadyMs and drops the context. lastTickTime_ is re-read from the new
// clock so the next tick never subtracts readings of two different clocks.
void Deck::SetClock(MsClock clock, void* context) {
    clock_ = clock != nullptr ? clock : &SteadyMs;
    clockContext_ = clock != nullptr ? context : nullptr;
    lastTickTime_ = NowMs();
}

std::int64_t Deck::NowMs() { return clock_(clockContext_); }

// Runs even when the queue is empty, because the output stage's Configure signals the thread
// without queueing a request.
void Deck::ServeOne() {
    ApplyConfigureChanges();
    Command command;
    if (!queue_.Pop(command)) return;
    Handle(command.kind, command.code, command.value);
    // One request per wake-up; more waiting means another turn.
    if (!queue_.Empty()) commandThread_.Signal();
}

// ---- the output stage and device changes ------------------------------------------------------

void Deck::OutputStage::Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) {
    // The compare-exchange loop multiplies the new factor into any factor still pending, so two
    // rate changes before the command thread catches up compose: factors 1.5 and 2 leave 3
    // pending.
    const double factor = deck_.chain_.Configure(frames, channels, sampleRate);
    if (factor != 1.0) {
        double pending = deck_.pendingRescale_.load();
        while (!deck_.pendingRescale_.compare_exchange_weak(pending, pending * factor)) {
        }
    }
    // Published after the factor, so a command thread that sees the flag also sees the factor.
    deck_.configured_.store(true, std::memory_order_release);
    deck_.commandThread_.Signal();
}

int Deck::OutputStage::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    return deck_.chain_.Output().ReadDouble(buffer, frames, channels);
}

void Deck::ApplyConfigureChanges() {
    // The exchange clears the flag, so each Configure is applied once; the factor is reset to 1.0
    // the same way.
    if (!configured_.exchange(false, std::memory_order_acq_rel)) return;
    // The chain keeps the track's place itself; what the deck stores in device frames follows the
    // new rate by the same factor.
    const double factor = pendingRescale_.exchange(1.0);
    if (factor != 1.0) {
        // Positions are rounded to nearest, while the grid step and entries are truncated: with a
        // factor of 2 a step of 22050 becomes 44100.
        startPoint_ = std::llround(double(startPoint_) * factor);
        endPoint_ = std::llround(double(endPoint_) * factor);
        alignedStart_ = std::llround(double(alignedStart_) * factor);
        gridStep_ = static_cast<std::int32_t>(std::trunc(double(gridStep_) * factor));
        for (std::int32_t& entry : gridList_) entry = static_cast<std::int32_t>(std::trunc(double(entry) * factor));
        for (std::int32_t& entry : loadedGrid_) entry = static_cast<std::int32_t>(std::trunc(double(entry) * factor));
        // The offset is rebuilt from the scaled step rather than scaled itself: a step of 24000
        // and a shift of 3 give (24000 / 60) x 3 = 1200.
        gridOffset_ = (gridStep_ / 60) * gridShift_;
    }
    // Without a track the frame length in milliseconds is left as it was.
    if (HasTrack()) msPerFrame_ = chain_.MsPerFrame();
}

// ---- dispatch -----------------------------------------------------------------------------------

void Deck::Handle(Word kind, Word code, Word value) {
    // Kinds at or above kFirstIgnored are dropped unseen.
    if (kind >= deck::kFirstIgnored) return;
    if (kind == deck::kPress || kind == deck::kRelease || kind == deck::kValue) {
        // The target bits of the control code are the Engine's business.
        const int control = static_cast<int>(code & 0xFFFF);
        if (kind == deck::kPress) HandlePress(control, value);
        else if (kind == deck::kRelease) HandleRelease(control);
        else HandleValue(control, value);
        return;
    }
    HandleCommand(kind, code, value);
}

void Deck::HandlePress(int control, Word value) {
    using namespace deck;
    // Settings that mean something without a track.
    switch (control) {
        case kVolumeUp:
        case kVolumeDown:
            StepVolume(control == kVolumeUp);
            return;
        case kQuantize:
            quantize_ = 1;
            Broadcast(kQuantizeEvent, 1, 0);
            return;
        // Held autocue makes StartPosition return startPoint_; on release cueToZero_ returns to 1
        // and the start is frame 0.
        case kAutocue:
            cueToZero_ = 0;
            return;
        case kSyncToggle:
        case kManualTempoToggle:
        case kAlignStartToggle:
        case kSyncOffsetUp:
        case kSyncOffsetDown:
            HandleSyncPress(control);
            return;
        case kFilterFrequencyDown:
        case kFilterFrequencyUp:
        case kFilterSweepDown:
        case kFilterSweepUp:
        case kFilterMixUp:
        case kFilterMixDown:
        case kFilterInvertSweep:
            HandleFilterCommand(control, value);
            return;
        default:
            break;
    }
    if (control >= kGridShiftFirst && control <= kGridShiftLast) {
        HandleSyncPress(control);
        return;
    }
    if (control >= kFinePitchFirst && control <= kFinePitchLast) {
        FinePitch(control);
        return;
    }
    if (control >= kBendFirst && control < kBendReleaseLast) {
        Bend(control);
        return;
    }
    // Transport controls do nothing without a track.
    if (!HasTrack()) return;
    // Covers every code from the first forward search code through the eighth backward one.
    if (control >= kSearchForwardFirst && control < kSearchBackwardFirst + 8) {
        Search(control);
        return;
    }
    if (control >= kBeatLoop4 && control <= kLoopCut) {
        HandleLoopPress(control);
        return;
    }
    switch (control) {
        case kUnload: Unload(); break;
        case kPlay: Play(); break;
        case kCue:
            cueHeld_ = 1;
            Cue();
            break;
        case kBackToStart: BackToStart(); break;
        case kStoreCueWhilePlaying: StoreCueWhilePlaying(); break;
        case kJogStepForward:
        case kJogStepBackward: JogStep(control == kJogStepForward); break;
        case kCueIndexUp:
            // Stepping reaches only the lower half of the slots: with 6 slots, indices 0 to 2.
            // kSelectCue can pick any slot below cacheCount_.
            if (cueIndex_ + 1 <= cacheCount_ / 2 - 1) SelectCueIndex(cueIndex_ + 1);
            break;
        case kCueIndexDown:
            if (cueIndex_ - 1 >= 0 && cueIndex_ - 1 <= cacheCount_ / 2 - 1) SelectCueIndex(cueIndex_ - 1);
            break;
        case kClearCue: ClearCue(); break;
        case kScratchPause: ScratchPause(); break;
        case kLastCacheIndex:
            // lastCacheIndex_ starts at -1, so this does nothing until a cache command has set it.
            if (lastCacheIndex_ >= 0 && lastCacheIndex_ < cacheCount_) SelectCueIndex(lastCacheIndex_);
            break;
        case kReverse: Reverse(); break;
        case kVinylOn: VinylOn(); break;
        case kVinylOff: VinylOff(); break;
        default: break;
    }
}

void Deck::HandleRelease(int control) {
    using namespace deck;
    if (control >= kBendFirst && control <= kBendReleaseLast) {
        EndBend();
        return;
    }
    switch (control) {
        case kPlay: PlayReleased(); break;
        case kCue: cueHeld_ = 0; break;
        case kQuantize:
            quantize_ = 0;
            Broadcast(kQuantizeEvent, 0, 0);
            break;
        case kAutocue: cueToZero_ = 1; break;
        default: break;
    }
}

void Deck::HandleValue(int control, Word value) {
    using namespace deck;
    switch (control) {
        case kPitchUpperHalf:
        case kPitchLowerHalf:
            PitchFader(control, value);
            return;
        case kVolume:
            SetVolume(value);
            return;
        default:
            break;
    }
    if (!HasTrack()) return;
    switch (control) {
        case kSeekPercent: {
            // 0 ... 100 %; the control's 0 ... 127 range reaches beyond the end otherwise.
            const double percent = std::clamp<double>(double(value & 0xFF), 0.0, 100.0);
            Seek(static_cast<std::int64_t>(double(chain_.GetLength()) * percent * 0.01));
            break;
        }
        case kSearchForward:
        case kSearchBackward:
            // Values 0 to 7 select one of the eight codes of the chosen direction; others are
            // ignored.
            if (value >= 0 && value <= 7)
                Search(static_cast<int>(value) + (control == kSearchForward ? kSearchForwardFirst : kSearchBackwardFirst));
            break;
        case kJog:
            JogDetent(value);
            break;
        case kLoopSize:
        case kCueMove:
        case kLoopMove:
        case kLoopBeats:
            HandleLoopValue(control, value);
            break;
        default:
            break;
    }
}

void Deck::HandleCommand(Word command, Word code, Word value) {
    using namespace deck;
    switch (command) {
        case kTick:
            Tick();
            return;
        case kLoad:
            // A zero code carries no object and no reference.
            if (code == 0) return;
            {
                auto* object = WordToPointer<RefObject>(code);
                // A record that is a track keeps its reference here: it passes to Load.
                auto* track = dynamic_cast<library::TrackRecord*>(object);
                if (track == nullptr) {
                    object->Release();  // not a track: nothing to play, but the reference is ours
                    return;
                }
                Load(track);
            }
            return;
        case kSetPitchRatio:
            SetPitchRatio(WordToFloat(code));
            return;
        case kSetOutputDb:
            SetOutputDb(WordToFloat(code));
            return;
        case kSetClipper:
            chain_.Output().SetClip(code != 0 ? 1 : 0);
            return;
        case kLengthScanStep:
            LengthScanStep();
            return;
        case kSelectCue:
            // An out-of-range index and the current index are ignored.
            if (code >= 0 && code < cacheCount_ && code != cueIndex_) SelectCueIndex(static_cast<int>(code));
            return;
        case kPitchTowardNormal:
            PitchTowardNormal(code);
            return;
        case kCacheFilled:
        case kCacheReleased:
        case kCacheChanged:
            OnCacheEvent(command, code, value);
            return;
        case kPartnerBpm: {
            const float bpm = WordToFloat(code);
            // A non-finite tempo is stored as 0.
            partnerBpm_ = std::isfinite(bpm) ? bpm : 0.0f;
            return;
        }
        case kScratchEnded:
            ScratchEnded();
            return;
        case kFilterFrequency:
        case kFilterSweep:
        case kFilterPreset:
        case kFilterMix:
        case kResponseCount:
        case kResponseBuffer:
        case kResponseFill:
            HandleFilterCommand(command, code);
            return;
        case kTrackEnded:
            Broadcast(kEndOfTrack, 0, 0);
            return;
        case kEndSectionReached:
            Broadcast(kEndSection, 0, 0);
            return;
        case kEndPointReached:
            Broadcast(kEndPoint, 0, 0);
            return;
        case kLastMarkReached:
            Broadcast(kLastMark, 0, 0);
            return;
        case kSyncStarted:
            OnSyncStarted();
            return;
        case kSetSyncOffset:
            SetSyncOffset(code);
            return;
        case kSetManualTempo:
            SetManualTempo(code);
            return;
        case kSetSync:
            SetSync(code, value);
            return;
        case kSetAlignStart:
            SetAlignStart(code);
            return;
        case kMatchTempo:
            MatchTempo(WordToFloat(code));
            return;
        case kShiftGrid:
            ShiftGrid(code);
            return;
        default:
            break;
    }
    // Transport commands do nothing without a track.
    if (!HasTrack()) return;
    switch (command) {
        case kVinylJog:
            VinylJog(code);
            break;
        case kSeekMs: {
            // frame = rate x ms / 1000, capped at the length: 48000 Hz and 2500 ms give frame
            // 120000. A non-positive rate or a negative time is ignored.
            const int rate = chain_.Converter().OutputRate();
            if (rate <= 0 || code < 0) break;
            const auto frame = static_cast<std::int64_t>(double(rate) * double(code) * 0.001);
            Seek(std::min(frame, chain_.GetLength()));
            break;
        }
        case kPlayFromCache:
            PlayFromCache(code);
            break;
        case kGoToCache:
            GoToCache(code);
            break;
        case kToAlignedStart:
            Seek(alignedStart_);
            break;
        case kBeatLoop:
        case kAutoLoop:
        case kMoveLoop:
        case kMoveCue:
        case kLoopWrapped:
        case kLoopExited:
        case kLoopStarted:
        case kLoopHalved:
        case kAutoLoopState:
        case kReportBegin:
        case kReportStoredLoop:
        case kReportActiveLoop:
        case kReportEnd:
            HandleLoopCommand(command, code, value);
            break;
        default:
            break;
    }
}

// ---- helpers ------------------------------------------------------------------------------------

bool Deck::GateRuns() const { return chain_.Gate().IsRequestedPlaying(); }

// Every condition must hold; a paused deck whose gate still runs reports 0.
int Deck::IsPlaying() const {
    return paused_.load() == 0 && GateRuns() && chain_.GetLength() != 0 && chain_.Rate().GetRate() != 0 &&
                   chain_.Speed().GetSpeed() != 0
               ? 1
               : 0;
}

std::int32_t Deck::ToMs(std::int64_t frames) const {
    // Truncates toward zero, so a partial millisecond is dropped.
    return static_cast<std::int32_t>(std::trunc(double(frames) * msPerFrame_));
}

void Deck::BroadcastPosition() {
    positionMs_ = ToMs(Position());
    Broadcast(deck::kPosition, positionMs_, 0);
}

// Pitch and bend are in units of 10^-8, so kUnity (100000000) with no bend broadcasts 1.0; the
// float travels as its bits in a Word.
void Deck::BroadcastRate() { Broadcast(deck::kRate, FloatToWord(float(double(pitch_ + bend_) * 1e-8)), 0); }

void Deck::ApplyPitchToRateStage() {
    // In the scratch state the jog and the search own the rate, so pitch changes wait until it
    // ends.
    if (!PausedWithGateRunning()) chain_.Rate().SetRate(pitch_ + bend_);
}

void Deck::PrimeIfStopped() {
    if (!GateRuns()) chain_.Prime();
}

// A pending seek's target is decoded into the jump buffer first; otherwise a start that is
// requested but not yet playing decodes from the gate's position. Then up to 256 refill steps run,
// returning once a step leaves the ring window unchanged. A step that fails, because the refill
// thread holds the decoder, yields and retries, unless the source has no length.
void Deck::RefillReadAhead() {
    CueCacheSource& source = chain_.Source();
    // A seek the next block applies, or a start, reads its target there: decode it now, so that
    // block does not depend on how far the refill thread has got.
    PlayGate& gate = chain_.Gate();
    std::int64_t target = 0;
    if (gate.PendingSeek(target)) {
        source.FillJumpTarget(target, chain_.Ratio());
    } else if (gate.IsRequestedPlaying() && !gate.IsPlaying()) {
        source.FillJumpTarget(gate.GetPosition(), chain_.Ratio());
    }
    for (int step = 0; step < 256; ++step) {
        const std::int64_t start = source.WindowStart(), end = source.WindowEnd();
        if (!source.RefillStep()) {
            // The refill thread holds the decoder for a moment; wait for it rather than let the
            // next block find the ring short.
            if (source.GetLength() <= 0) return;
            std::this_thread::yield();
            continue;
        }
        if (source.WindowStart() == start && source.WindowEnd() == end) return;
    }
}

}  // namespace tavu
