// Deck: one player (Deck A, sender id 1; Deck B, sender id 2). It loads one track record at a time,
// plays, pauses and cues it, changes its speed (pitch, bend, search, jog), counts its plays and
// reports everything to its listeners. The audio itself runs through the deck's DeckChain, whose
// output stage the Mixer's channel strip (or, with an external mixer, the driver) pulls; the deck
// only sets the chain's parameters.
//
// Requests are served one at a time, in posting order, on the deck's own command thread, and every
// event is broadcast there. Controls arrive as (kind 1 press / 2 release / 4 value, control code,
// value), commands as (command, argument, extra); the numbers are in DeckMessages.h.
//
// Threads: Post from any thread, the audio thread included (it never blocks or allocates); all
// deck state lives on the command thread; IsPlaying from any thread. StartCommandThread and
// StopCommandThread on the Engine's thread. The output stage on the audio thread (its Configure
// while the driver is stopped). Owned by the Engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/ChannelProcessor.h"
#include "core/CommandQueue.h"
#include "core/Notifier.h"
#include "core/WorkerThread.h"
#include "engine/DeckChain.h"
#include "engine/DeckMessages.h"

namespace tavu {

namespace library {
class TrackRecord;
}

class Deck : public Notifier {
public:
    static constexpr Word kTick = deck::kTick;
    static constexpr Word kTickAcknowledged = deck::kTickAcknowledged;
    static constexpr Word kLoadTrack = deck::kLoad;

    static constexpr std::int64_t kUnity = 100000000;  // normal speed, rates x 10^8
    static constexpr std::int32_t kPlayCountMs = 60000;
    static constexpr int kPitchDivisor = 8;

    // The millisecond clock used for play counting and jog timing.
    using MsClock = std::int64_t (*)(void* context);

    Deck(int senderId, int cacheCount);
    ~Deck() override;

    // Queues the request and wakes the command thread. A tick, and a request that hands over a
    // reference, are never dropped by the queue's overload rule.
    void Post(Word kind, Word code, Word value) override;

    // Adds the self-listener and starts the command thread at a WorkerThread priority level.
    bool StartCommandThread(int priorityLevel);
    // Stops the command thread and removes the self-listener. Requests still queued stay queued
    // (the destructor releases what they carry).
    void StopCommandThread();
    std::size_t PendingRequests() const { return queue_.Size(); }
    // Requests dropped by the queue's overload rule since the deck was made.
    std::uint64_t DroppedMessages() const { return queue_.DroppedCount(); }
    // Waits until every queued request has been served (for tools and tests that must know the deck
    // has caught up); false when that took longer than timeoutMs.
    bool WaitUntilIdle(int timeoutMs = 5000) const;
    // Nothing queued and no request being served, at this instant. For offline renderers that
    // drain the decks between blocks without WaitUntilIdle's sleeps.
    bool IsIdle() const { return queue_.Empty() && !commandThread_.IsBusy(); }
    int CueSlots() const { return cacheCount_; }

    // The last stage of the deck's chain. Its Configure configures the chain and makes the deck
    // rescale its stored positions after a change of device rate.
    ChannelProcessor& GetOutputStage() { return output_; }

    // 1 while the deck is audibly playing: not paused, the play gate runs, a track with a length
    // is open and neither the rate nor the speed is 0. Any thread.
    int IsPlaying() const;

    // Replaces the millisecond clock (steady clock by default). Only before the command thread
    // starts; the clock is then called on the command thread.
    void SetClock(MsClock clock, void* context);

    // Runs read-ahead refill steps on the calling thread until the ring holds its margin ahead of
    // the reader, and decodes the target of a seek that waits for the next block. For offline
    // rendering, which pulls blocks faster than the refill thread's pace, between periods on the
    // thread that drives them; never on the audio thread.
    void RefillReadAhead();

    // The chain, for inspection by tools and tests (parameters belong to the command thread).
    DeckChain& Chain() { return chain_; }
    const DeckChain& Chain() const { return chain_; }

protected:
    void Handle(Word kind, Word code, Word value) override;

private:
    // The stage the strip pulls: the chain's output, with the chain's Configure in front.
    class OutputStage final : public ChannelProcessor {
    public:
        explicit OutputStage(Deck& deck) : deck_(deck) {}
        void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override;
        int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;

    private:
        Deck& deck_;
    };

    // Listens to the deck's own events (on the deck's thread): a load reads the track's grid and
    // cue points here, a known length places the last mark, an unload clears the grid and marks.
    class SelfListener final : public Listener {
    public:
        explicit SelfListener(Deck& deck) : deck_(deck) {}
        void OnNotify(int, Word code, Word value, Word extra) override;

    private:
        Deck& deck_;
    };

    // --- message machinery (Deck.cpp) ---
    void ServeOne();
    static void ReleaseCarried(const Command& command);
    void ApplyConfigureChanges();
    void HandlePress(int control, Word value);
    void HandleRelease(int control);
    void HandleValue(int control, Word value);
    void HandleCommand(Word command, Word code, Word value);
    std::int64_t NowMs();

    // --- helpers shared by the Deck*.cpp files ---
    bool HasTrack() const { return track_ != nullptr; }
    bool GateRuns() const;
    bool PausedWithGateRunning() const { return paused_.load() != 0 && GateRuns(); }
    std::int32_t ToMs(std::int64_t frames) const;
    std::int64_t Position() const { return chain_.GetPosition(); }
    void BroadcastPosition();
    void BroadcastRate();
    // The rate stage takes pitch + bend unless the deck is paused with the gate running (the
    // scratch state, whose rate the jog and the search own).
    void ApplyPitchToRateStage();
    // Decodes around the position on this thread when the gate is stopped, so the first blocks of
    // the next start are not silent.
    void PrimeIfStopped();
    std::int64_t StartPosition() const { return cueToZero_ ? 0 : startPoint_; }

    // --- load and unload (DeckLoad.cpp) ---
    void Load(library::TrackRecord* track);
    void Unload();
    void LengthScanStep();
    std::int64_t SourceMs(std::int64_t sourceFrames) const;
    void ApplyPlayCountLength(std::int64_t lengthMs);

    // --- transport and cues (DeckTransport.cpp) ---
    void Play();
    void PlayReleased();
    void Cue();
    void BackToStart();
    void Seek(std::int64_t frame);
    void SelectCueIndex(int index);
    void PlayFromCache(Word index);
    void GoToCache(Word index);
    void ClearCue();
    bool CueStored(int index) const;
    std::int64_t CuePosition(int index) const;
    void OnCacheEvent(Word command, Word index, Word sourceFrame);
    static void CacheNotify(void* arg, int index, std::int64_t position, int released);

    // --- speed: pitch, bend, search, jog, vinyl (DeckSpeed.cpp) ---
    void PitchFader(int control, Word value);
    void FinePitch(int control);
    void PitchTowardNormal(Word steps);
    void SetPitchRatio(float ratio);
    void Bend(int control);
    void EndBend();
    void Search(int control);
    void JogDetent(Word value);
    void ScratchPause();
    void JogStep(bool forward);
    void VinylJog(Word ms);
    void VinylOn();
    void VinylOff();
    void ScratchEnded();
    void Reverse();
    static void OnScratchEnd(void* context);

    // --- output, filter and the tick (DeckTick.cpp) ---
    void Tick();
    void UpdateMeters();
    void CountPlay(std::int64_t now);
    void SetVolume(Word value);
    void StepVolume(bool up);
    void SetOutputDb(float db);
    void HandleFilterCommand(Word command, Word code);
    void BroadcastFilterChanges(unsigned changes);
    static int OnTrigger(void* context, int index);

    // --- beat grid, end marks and sync (DeckGrid.cpp, DeckSync.cpp) ---
public:
    struct Snap {
        std::int64_t position;
        bool isBarStart;
    };
    // The grid entry within 10000 frames of `position` (nearest of the three around it), or the
    // position unchanged without a grid, with quantize off or beyond the grid. Command thread.
    Snap SnapToGrid(std::int64_t position) const;

private:
    void OnTrackLoaded(library::TrackRecord* track);
    void OnLengthKnown();
    void OnTrackUnloaded();
    void ReadCuePoints(library::TrackRecord* track);
    void ReadGrid(library::TrackRecord* track);
    void FindAlignedStart();
    // endPoint when it is a usable end (after startPoint, before the length), else length - 5 s.
    void SanitiseEndPoint();
    void PlaceEndMarks();
    void SetEndMarks(std::int64_t p);
    void BroadcastGrid();
    void ShiftGrid(Word k);
    void MoveBarStarts(int entriesLater);
    float CurrentBpm() const;
    std::int64_t DeviceRate() const;
    void SetSync(Word flag, Word extra);
    void SetSyncOffset(Word value);
    void SetManualTempo(Word flag);
    void SetAlignStart(Word flag);
    void MatchTempo(float bpm);
    void OnSyncStarted();
    void HandleSyncPress(int control);

    bool BeatSyncOn() const { return sync_.load() != 0; }
    // A pending sync start (trigger 2 armed) completes at once: on a seek and on CUE.
    void StartPendingSync();

    // --- loops and cue moves (DeckLoop.cpp, DeckLoopEdit.cpp, DeckLoopWrap.cpp, DeckCueMove.cpp) ---
    // Loop points are the positions of triggers 0 (in, fires reading backwards) and 1 (out, fires
    // reading forwards); their cache indices name the cue caches that hold the audio there. A
    // position of 0 means the point is not set.
    std::int64_t LoopIn() const;
    std::int64_t LoopOut() const;
    int LoopInCache() const;
    int LoopOutCache() const;
    bool LoopArmed() const;   // triggers 0 and 1 both armed
    bool LoopActive() const;  // armed, with both points set
    bool ReadingBackwards() const { return chain_.Triggers().IsReverse() != 0; }
    std::int64_t BlockFrames() const { return chain_.Gate().BlockFrames(); }
    // The position being heard: while the gate runs, audio is read about two blocks ahead of it.
    std::int64_t AudiblePosition() const;
    // Where a loop point or cue taken now goes: the audible position snapped to the grid, at least
    // frame 1 (0 means "not set").
    std::int64_t LoopPointHere() const;
    // The cache that holds the out point of the loop stored with cue `index`; -1 when there is none.
    int StoredLoopCache(int index) const;
    void SetLoopIn(std::int64_t position, int cache, bool arm);
    void SetLoopOut(std::int64_t position, int cache, bool arm);
    void ClearLoopTriggers();
    // Snapshots the audio at a loop point or cue into `cache` (CueCacheSource::Capture).
    void Capture(int cache, std::int64_t position);
    // Decodes the frames below the loop's out point into the jump buffer, so that the first
    // blocks after a backward wrap never wait for the ring. Command thread only.
    void PrepareLoopJump();
    // A loop was made or left: a pending exit or cut belonged to the old one.
    void ForgetPendingLoopWork();
    // Frames of `hundredths` hundredths of a beat at the track's tempo (0 without one).
    double BeatFrames(double hundredths) const;
    void HandleLoopPress(int control);
    void HandleLoopValue(int control, Word value);
    void HandleLoopCommand(Word command, Word code, Word value);
    void ExitLoop();
    void BeatLoop(std::int64_t hundredths);
    void LoopInPress();
    void LoopOutPress();
    void Reloop();
    void CutLoop();
    void ExpandLoop();
    void MoveLoop(Word n);
    void MoveCue(Word index, Word steps);
    void AutoLoop(Word flag);
    void ReportCues();
    void OnLoopOwnEvent(Word code);
    void OnLoopWrapped();
    void OnLoopHalved();
    // Audio thread, from the trigger callback: the loop end was reached; returns 1 (make the jump).
    int WrapLoop(bool backwards);
    // CUE: switches auto loop off (the loop is left when playback stands outside it).
    void LeaveLoopIfOutside() { AutoLoop(0); }
    void DropCueLoop(int index);
    void MakeCueLoopCurrent(int index);
    void StoreCueWhilePlaying();
    void ReportLoopProgress();

    const int cacheCount_;
    CommandQueue queue_;
    WorkerThread commandThread_;
    SelfListener selfListener_{*this};
    DeckChain chain_;
    OutputStage output_{*this};

    MsClock clock_ = nullptr;
    void* clockContext_ = nullptr;

    // Set by the output stage's Configure (driver stopped), taken by the command thread.
    std::atomic<bool> configured_{false};
    std::atomic<double> pendingRescale_{1.0};

    // Deck state: command thread only, except paused_ (read by IsPlaying).
    library::TrackRecord* track_ = nullptr;  // one reference
    std::atomic<int> paused_{0};
    int cueHeld_ = 0;
    std::int64_t pitch_ = kUnity;
    std::int64_t bend_ = 0;
    int pitchDivisor_ = kPitchDivisor;
    int cueIndex_ = 0;
    int lastCacheIndex_ = -1;  // the index last used by commands 1008 and 1009
    int vinyl_ = 0;
    int quantize_ = 1;
    std::int64_t startPoint_ = 0;
    int cueToZero_ = 0;
    float partnerBpm_ = 0.0f;
    float trackBpm_ = 0.0f;
    double msPerFrame_ = 0.0;
    std::int32_t positionMs_ = 0;
    std::int32_t levelPacked_ = 0;
    std::int32_t peakPacked_ = 0;
    int cueEdit_ = 0;
    int playCounted_ = 0;
    std::int64_t playTimeLeft_ = kPlayCountMs;
    std::int64_t lastTickTime_ = 0;
    int lengthKnown_ = 0;
    int scanningLength_ = 0;
    std::uint32_t responseCount_ = 0;
    std::uint32_t* responseBuffer_ = nullptr;

    // Beat grid and marks, in device frames. gridList_ holds gridCount_ + 1 entries (the last 0),
    // bar starts negated; loadedGrid_ keeps the entries as loaded, for a shift reset to 0.
    std::atomic<std::int32_t> gridStep_{0};  // also read by the trigger callback at a loop wrap
    std::vector<std::int32_t> gridList_;
    std::vector<std::int32_t> loadedGrid_;
    int gridCount_ = 0;
    bool hasGrid_ = false;
    int gridShift_ = 0;
    std::int32_t gridOffset_ = 0;
    std::int64_t endPoint_ = 0;
    std::int64_t alignedStart_ = 0;
    std::atomic<int> sync_{0};  // also set by the trigger callback when a pending start fires
    int alignStart_ = 0;
    int manualTempo_ = 0;
    int syncOffset_ = 0;
    std::int64_t syncOffsetFrames_ = 0;

    // Loops. The flags the trigger callback reads or clears at a wrap are atomics; the rest belongs
    // to the command thread.
    int manualLoop_ = 0;
    std::atomic<int> autoLoopArmed_{0};
    std::atomic<int> exitPending_{0};
    std::atomic<int> halvePending_{0};
    std::atomic<int> wrapStarted_{0};
    std::atomic<std::int64_t> wrapCount_{0};
    float lastProgressMs_ = 0.0f;
};

}  // namespace tavu
