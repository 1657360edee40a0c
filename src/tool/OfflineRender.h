// OfflineRender: drives an Engine built on the offline device (DeckOfflineRegistry) the way a
// clock and the GUI timer would, but as fast as the machine allows: one block at a time, written
// to a 16-bit WAV file (and, in external-mixer mode, one file per deck), with the decks' clock and
// their 25 ms ticks following the rendered audio, and the decks drained between blocks so that
// what they do depends on the audio alone. The same inputs give the same files.
//
// Shared by tavu-tool render and tavu-tool automix. Threads: everything on the calling thread,
// which plays the Engine's (GUI) thread; the decks serve their requests on their own threads and
// are waited for. Owns nothing of the Engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "tool/RenderedTime.h"
#include "tool/WavWriter.h"

namespace tavu::tool {

class OfflineRender {
public:
    static constexpr std::uint32_t kDefaultBlockFrames = 448;
    static constexpr std::int64_t kTickMs = 25;  // the GUI timer's period, in rendered time

    // The Engine is opened by the caller; its decks' clock is set here (before Open, as Deck asks).
    OfflineRender(Engine& engine);
    ~OfflineRender();

    // Device rate and block size, and with stems each deck on its own output (A on channels 1-2,
    // B on 3-4; no Mixer). After the Engine's Open. Empty on success, else the reason.
    std::string Configure(std::uint32_t sampleRate, std::uint32_t blockFrames, bool stems);
    // Opens OUT (and DIR/deck-a.wav, DIR/deck-b.wav with a stems folder). Empty or the reason.
    std::string OpenOutputs(const std::string& out, const std::string& stemsDir);

    // Called for each 25 ms of rendered audio (default: a tick straight to both decks and the
    // Mixer).
    std::function<void()> onTick;
    // Called while draining whenever both decks are idle; returns true when it gave them more to do.
    std::function<bool()> onIdle;
    // Called once the decks are drained, with the frames rendered so far.
    std::function<void(std::uint64_t)> onDrained;

    // Renders and writes one block (only the frames up to `total` reach the files), then moves the
    // time on. False on failure (Error says why).
    bool RenderBlock(std::uint64_t total);
    // Waits until both decks have served what was posted (rendering while a stop waits for its
    // fade-out, as the clock would). False on failure.
    bool Drain(std::uint64_t total);
    // Completes the files. False on failure.
    bool Finish();

    // OUT was opened and not yet finished.
    bool IsOutputOpen() const { return opened_; }
    std::uint64_t Rendered() const { return rendered_; }
    std::uint64_t Blocks() const { return blocks_; }
    std::uint64_t WrittenFrames() const { return wav_.Frames(); }
    std::uint32_t Rate() const { return engine_.GetSampleRate(); }
    std::uint32_t Frames() const { return engine_.GetFrameSize(); }
    const std::string& Error() const { return error_; }
    const std::string& StemAPath() const { return stemAPath_; }
    const std::string& StemBPath() const { return stemBPath_; }
    RenderedTime& Time() { return time_; }

private:
    Engine& engine_;
    DeckOfflineDriver* driver_ = nullptr;
    RenderedTime time_;
    WavWriter wav_, stemA_, stemB_;
    bool stems_ = false;
    bool opened_ = false;  // OUT is open and not yet finished
    std::string out_, stemsDir_, stemAPath_, stemBPath_;
    std::uint64_t rendered_ = 0;
    std::uint64_t blocks_ = 0;
    std::int64_t nextTickMs_ = kTickMs;
    std::string error_;
};

}  // namespace tavu::tool
