// RealtimeGuard: marks the audio thread so that debug builds catch work it must never do.
//
// A driver's clock thread enters a ScopedAudioThread around each render step. Code that allocates,
// takes a blocking lock, does I/O or logs calls TAVU_ASSERT_NOT_AUDIO_THREAD() first; in builds with
// TAVU_REALTIME_GUARD set, that aborts with a message when it runs on the audio thread. The test
// programs also replace operator new with a version that checks the flag, so any allocation on the
// audio thread fails the test run.
#pragma once

namespace tavu {

bool IsAudioThread();

class ScopedAudioThread {
public:
    ScopedAudioThread();
    ~ScopedAudioThread();
    ScopedAudioThread(const ScopedAudioThread&) = delete;
    ScopedAudioThread& operator=(const ScopedAudioThread&) = delete;

private:
    bool previous_;
};

// Lets one scope of the audio thread do what it normally must not (for example a test that reads
// the render output). Nothing in the program uses it.
class ScopedAudioThreadExemption {
public:
    ScopedAudioThreadExemption();
    ~ScopedAudioThreadExemption();
    ScopedAudioThreadExemption(const ScopedAudioThreadExemption&) = delete;
    ScopedAudioThreadExemption& operator=(const ScopedAudioThreadExemption&) = delete;

private:
    bool previous_;
};

[[noreturn]] void RealtimeViolation(const char* what);

}  // namespace tavu

#if defined(TAVU_REALTIME_GUARD)
#define TAVU_ASSERT_NOT_AUDIO_THREAD(what) \
    do {                                   \
        if (::tavu::IsAudioThread()) ::tavu::RealtimeViolation(what); \
    } while (0)
#else
#define TAVU_ASSERT_NOT_AUDIO_THREAD(what) \
    do {                                   \
    } while (0)
#endif
