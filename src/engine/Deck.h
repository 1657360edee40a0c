// Deck: one player (Deck A, sender id 1; Deck B, sender id 2). It serves its requests one at a
// time, in posting order, on its own command thread, and offers an output stage that the Mixer's
// channel strip (or, with an external mixer, the driver) pulls.
//
// This is the deck's message machinery and its place in the render chain: the tick is answered
// with event 2, a track handed over with request 999 is given back, everything else is accepted
// and ignored, and the output stage delivers silence. Transport, cueing and the signal chain
// arrive with the deck work.
//
// Threads: Post from any thread, including the audio thread (it never blocks or allocates);
// Handle and the deck's broadcasts on the command thread; StartCommandThread and
// StopCommandThread on the Engine's thread; the output stage on the audio thread. Owned by the
// Engine.
#pragma once

#include <cstdint>

#include "core/ChannelProcessor.h"
#include "core/CommandQueue.h"
#include "core/Notifier.h"
#include "core/WorkerThread.h"

namespace tavu {

class Deck : public Notifier {
public:
    static constexpr Word kTick = 0;
    static constexpr Word kTickAcknowledged = 2;  // event
    static constexpr Word kLoadTrack = 999;       // code: a RefObject track, one reference handed over

    Deck(int senderId, int cueSlots);
    ~Deck() override;

    // Queues the request and wakes the command thread. A tick, and a request that hands over a
    // reference, are never dropped by the queue's overload rule.
    void Post(Word kind, Word code, Word value) override;

    bool StartCommandThread(int priorityLevel);
    void StopCommandThread();
    // Requests waiting now.
    std::size_t PendingRequests() const { return queue_.Size(); }
    int CueSlots() const { return cueSlots_; }

    // The last stage of the deck's chain.
    ChannelProcessor& GetOutputStage() { return output_; }

protected:
    void Handle(Word kind, Word code, Word value) override;

private:
    // The chain's end while the deck has no chain: pulls nothing and delivers silence.
    class OutputStage final : public ChannelProcessor {
    public:
        void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
        int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
            FillSilence(buffer, std::uint64_t{frames} * channels);
            return 0;
        }
    };

    void ServeOne();
    static void ReleaseCarried(const Command& command);

    const int cueSlots_;
    CommandQueue queue_;
    WorkerThread commandThread_;
    OutputStage output_;
};

}  // namespace tavu
