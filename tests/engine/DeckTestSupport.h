// Fixture for the deck tests: an Engine on the offline driver (no clock: the test renders each
// period itself, as the driver's clock would) with both decks on a test-controlled millisecond
// clock, an event log on each deck, and tracks as WAV files written into a temporary folder.
//
// Time moves only when the test says so: Advance renders the audio of that span block by block,
// then moves the decks' clock and ticks them, so play counting sees exactly the time rendered.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ChainTestSupport.h"
#include "EngineTestSupport.h"
#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "library/TrackRecord.h"
#include "support/TempDir.h"

namespace tavu::test {

// The decks' millisecond clock.
struct ManualClock {
    std::atomic<std::int64_t> ms{1000};
    static std::int64_t Read(void* context) { return static_cast<ManualClock*>(context)->ms.load(); }
};

// The Library stand-in a record's owner names: keeps every save request (and the reference that
// comes with it) until the test looks.
class SaveRecorder : public Notifier {
public:
    SaveRecorder() : Notifier(5) {}
    ~SaveRecorder() override { Take(); }
    struct Save {
        library::TrackRecord* record;
        Word flag;
    };
    void Post(Word kind, Word code, Word value) override {
        if (kind != library::kSaveTrackRequest) return;
        std::lock_guard lock(mutex_);
        saves_.push_back({WordToPointer<library::TrackRecord>(code), value});
    }
    // The requests so far; their references are given back.
    std::vector<Save> Take() {
        std::vector<Save> saves;
        {
            std::lock_guard lock(mutex_);
            saves.swap(saves_);
        }
        for (const Save& save : saves) save.record->Release();
        return saves;
    }

private:
    std::mutex mutex_;
    std::vector<Save> saves_;
};

class RecordingOwner : public library::TrackRecordOwner {
public:
    explicit RecordingOwner(Notifier* target) : target_(target) {}
    Notifier* GetSaveTarget() override { return target_; }

private:
    Notifier* target_;
};

class DeckRig {
public:
    explicit DeckRig(std::uint32_t sampleRate = 44100, std::uint32_t frames = 1024) {
        engine_.GetDeckA()->SetClock(&ManualClock::Read, &clock_);
        engine_.GetDeckB()->SetClock(&ManualClock::Read, &clock_);
        engine_.Open(nullptr, (folder_.path() / "TAVU Music Library.vlb").string());
        engine_.Post(Engine::kSetFrameSize, frames, 0);
        engine_.Post(Engine::kSetSampleRate, sampleRate, 0);
        engine_.GetDeckA()->AddListener(&eventsA_);
        engine_.GetDeckB()->AddListener(&eventsB_);
    }
    ~DeckRig() {
        engine_.GetDeckA()->RemoveListener(&eventsA_);
        engine_.GetDeckB()->RemoveListener(&eventsB_);
        engine_.Close();
    }

    Engine& engine() { return engine_; }
    Deck& A() { return *engine_.GetDeckA(); }
    Deck& B() { return *engine_.GetDeckB(); }
    EventLog& EventsA() { return eventsA_; }
    EventLog& EventsB() { return eventsB_; }
    ManualClock& Clock() { return clock_; }
    DeckOfflineDriver* Driver() { return dynamic_cast<DeckOfflineDriver*>(engine_.GetDriver()); }
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
    std::uint32_t Rate() const { return engine_.GetSampleRate(); }
    std::uint32_t Frames() const { return engine_.GetFrameSize(); }
    std::int64_t Rendered() const { return rendered_; }

    // A record for a WAV file, owned by a list whose saves the rig records.
    Ref<library::TrackRecord> Record(const std::string& path) {
        auto record = Ref<library::TrackRecord>::Adopt(new library::WaveTrackRecord(owner_.get()));
        record->ReadFromFile(path);
        return record;
    }
    SaveRecorder& Saves() { return saves_; }

    // Hands the deck a reference to the record, as the Engine does, and waits until it is served.
    void Load(Deck& deck, library::TrackRecord* record) {
        record->AddRef();
        deck.Post(deck::kLoad, PointerToWord(record), deck.SenderId());
        Settle();
    }
    void Press(Deck& deck, int control) { Send(deck, deck::kPress, control, 127); }
    void Release(Deck& deck, int control) { Send(deck, deck::kRelease, control, 0); }
    void Value(Deck& deck, int control, Word value) { Send(deck, deck::kValue, control, value); }
    void Send(Deck& deck, Word kind, Word code, Word value) {
        deck.Post(kind, code, value);
        Settle();
    }

    // One period, rendered as the clock would, with the decks' rings kept ahead as the refill
    // threads would keep them at real-time pace.
    void RenderBlock() {
        A().RefillReadAhead();
        B().RefillReadAhead();
        ASSERT_TRUE(Driver() != nullptr && Driver()->Pump());
        rendered_ += Frames();
    }
    void Render(std::int64_t frames) {
        const std::int64_t end = rendered_ + frames;
        while (rendered_ < end) RenderBlock();
    }
    // Renders `ms` of audio in steps of `tickMs`, ticking both decks after each step.
    void Advance(std::int64_t ms, std::int64_t tickMs = 100) {
        for (std::int64_t done = 0; done < ms; done += tickMs) {
            const std::int64_t step = std::min(tickMs, ms - done);
            renderedMs_ += step;
            const auto target = static_cast<std::int64_t>(renderedMs_ * Rate() / 1000);
            while (rendered_ < target) RenderBlock();
            clock_.ms += step;
            A().Post(Deck::kTick, 0, 0);
            B().Post(Deck::kTick, 0, 0);
            Settle();
        }
    }
    // Waits until both decks have served what was posted, rendering only while a stop waits for
    // the audio thread's fade-out (so no more audio passes than the test asks for).
    void Settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (A().WaitUntilIdle(0) && B().WaitUntilIdle(0)) return;
            if (StopWaits(A()) || StopWaits(B())) {
                if (Driver() != nullptr && Driver()->Pump()) rendered_ += Frames();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        ADD_FAILURE() << "the decks did not settle";
    }

private:
    static bool StopWaits(Deck& deck) {
        return deck.Chain().Gate().IsPlaying() && !deck.Chain().Gate().IsRequestedPlaying();
    }

    TempDir folder_;
    ManualClock clock_;
    Engine engine_{DeckOfflineRegistry()};
    EventLog eventsA_;
    EventLog eventsB_;
    SaveRecorder saves_;
    Ref<RecordingOwner> owner_ = Ref<RecordingOwner>::Adopt(new RecordingOwner(&saves_));
    std::int64_t rendered_ = 0;
    std::int64_t renderedMs_ = 0;
};

// The events of a log without the tick acknowledgements and meter reports, which come and go with
// timing rather than with the transport.
// The events of the beat grid, sync and the end marks, which follow every load, rate change and
// pass over the end of a short track.
inline bool IsGridEvent(Word code) {
    return (code >= deck::kManualTempoEvent && code <= deck::kMsPerBeat) ||
           (code >= deck::kGrid && code <= deck::kAlignStartEvent) || (code >= deck::kEndSection && code <= deck::kLastMark);
}

// The events of loops and the cue report, which follow every CUE, cue selection and loop change.
inline bool IsLoopEvent(Word code) {
    return code == deck::kStoredCue || (code >= deck::kCueMoved && code <= deck::kLoopProgress);
}

inline std::vector<Event> WithoutLoopEvents(std::vector<Event> events) {
    std::erase_if(events, [](const Event& e) { return IsLoopEvent(e.code); });
    return events;
}

inline std::vector<Word> TransportCodes(EventLog& log) {
    std::vector<Word> codes;
    for (const Event& e : log.Take())
        if (e.code != deck::kTickAcknowledged && e.code != deck::kLevel && e.code != deck::kPeakLevel &&
            !IsGridEvent(e.code) && !IsLoopEvent(e.code))
            codes.push_back(e.code);
    return codes;
}

}  // namespace tavu::test
