/*
 * Marks the current thread as the audio thread through a thread-local flag; scoped guards set or
 * clear the flag and restore its previous value, and a reported violation aborts.
 */
#include "core/RealtimeGuard.h"

#include <cstdio>
#include <cstdlib>

namespace tavu {

namespace {
thread_local bool tAudioThread = false;
}

bool IsAudioThread() { return tAudioThread; }

// Restoring previous_ lets the guards nest.
ScopedAudioThread::ScopedAudioThread() : previous_(tAudioThread) { tAudioThread = true; }
ScopedAudioThread::~ScopedAudioThread() { tAudioThread = previous_; }

ScopedAudioThreadExemption::ScopedAudioThreadExemption() : previous_(tAudioThread) { tAudioThread = false; }
ScopedAudioThreadExemption::~ScopedAudioThreadExemption() { tAudioThread = previous_; }

void RealtimeViolation(const char* what) {
    // No allocation here: the message goes straight to stderr before the abort.
    std::fputs("audio thread must not ", stderr);
    std::fputs(what, stderr);
    std::fputs("\n", stderr);
    std::abort();
}

}  // namespace tavu
