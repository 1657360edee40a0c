// TempoAnalyzer: finds a track's tempo, first beat and beat grid. One analyser exists for the whole
// process, from Engine::Open to Engine::Close, and the background analysis scan uses it one track
// at a time.
//
// This is the analyser's lifetime and its result interface; the analysis itself arrives with the
// analysis scan. Until then it finds nothing: GetBpm stays 0.
//
// Threads: CreateInstance and DestroyInstance on the Engine's thread; the rest on the scan's thread.
#pragma once

#include <atomic>

namespace tavu {

class TempoAnalyzer {
public:
    // Makes the process-wide analyser when there is none and returns it. Calls are counted, so an
    // Engine that opens while another is open shares the one analyser.
    static TempoAnalyzer* CreateInstance();
    // Undoes one CreateInstance; the last one destroys the analyser.
    static void DestroyInstance();
    static TempoAnalyzer* Instance();

    // Asks a running analysis to end at its next check.
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The tempo found by the last analysis, or 0.
    float GetBpm() const { return bpm_; }

private:
    TempoAnalyzer() = default;

    std::atomic<bool> cancelled_{false};
    float bpm_ = 0.0f;
};

}  // namespace tavu
