#include "tool/OfflineRender.h"

#include <algorithm>
#include <thread>

#include "core/LineText.h"
#include "engine/Deck.h"
#include "engine/Mixer.h"
#include "engine/OutputRoute.h"

namespace tavu::tool {

OfflineRender::OfflineRender(Engine& engine) : engine_(engine) {
    engine_.GetDeckA()->SetClock(&RenderedTime::Read, &time_);
    engine_.GetDeckB()->SetClock(&RenderedTime::Read, &time_);
    // Through the Engine's queue the ticks would land whenever its thread runs; straight to the
    // components they land between the blocks they belong to.
    onTick = [this] {
        engine_.GetDeckA()->Post(Deck::kTick, 0, 0);
        engine_.GetDeckB()->Post(Deck::kTick, 0, 0);
        engine_.GetMixer()->Post(Deck::kTick, 0, 0);
    };
}

OfflineRender::~OfflineRender() = default;

std::string OfflineRender::Configure(std::uint32_t sampleRate, std::uint32_t blockFrames, bool stems) {
    engine_.Post(Engine::kSetFrameSize, blockFrames, 0);
    engine_.Post(Engine::kSetSampleRate, sampleRate, 0);
    stems_ = stems;
    if (stems) {
        engine_.Post(Engine::kSetExternalMixer, 1, 0);
        engine_.Post(Engine::kSetOutput2, OutputRoute::Make(0, 3, 2).ToWord(), 0);
    }
    driver_ = dynamic_cast<DeckOfflineDriver*>(engine_.GetDriver());
    if (driver_ == nullptr || !engine_.IsOutputAttached(1) || (stems && !engine_.IsOutputAttached(2)))
        return "the offline device did not start";
    return {};
}

std::string OfflineRender::OpenOutputs(const std::string& out, const std::string& stemsDir) {
    out_ = out;
    stemsDir_ = stemsDir;
    if (!wav_.Open(out, Rate())) return "cannot write '" + EscapeLineText(out) + "'";
    opened_ = true;
    if (!stemsDir.empty()) {
        stemAPath_ = stemsDir + "/deck-a.wav";
        stemBPath_ = stemsDir + "/deck-b.wav";
        if (!stemA_.Open(stemAPath_, Rate()) || !stemB_.Open(stemBPath_, Rate())) {
            stemAPath_.clear();  // the stems are not finished: a writer may never have opened
            return "cannot write stems into '" + EscapeLineText(stemsDir) + "'";
        }
    }
    return {};
}

bool OfflineRender::RenderBlock(std::uint64_t total) {
    engine_.GetDeckA()->RefillReadAhead();
    engine_.GetDeckB()->RefillReadAhead();
    if (driver_ == nullptr || !driver_->Pump()) {
        error_ = "the offline device stopped";
        return false;
    }
    ++blocks_;
    const std::uint64_t frames = Frames();
    const std::uint64_t take = rendered_ < total ? std::min<std::uint64_t>(frames, total - rendered_) : 0;
    const std::int16_t* pcm = driver_->Pcm();
    constexpr std::size_t kStride = DeckOfflineDriver::kChannels;
    if (!wav_.Write(pcm, take, kStride)) {
        error_ = "cannot write '" + EscapeLineText(out_) + "'";
        return false;
    }
    if (!stemAPath_.empty() && (!stemA_.Write(pcm, take, kStride, 0) || !stemB_.Write(pcm, take, kStride, 2))) {
        error_ = "cannot write stems into '" + EscapeLineText(stemsDir_) + "'";
        return false;
    }
    rendered_ += frames;
    time_.ms = static_cast<std::int64_t>(rendered_ * 1000 / Rate());
    while (time_.ms >= nextTickMs_) {
        if (onTick) onTick();
        nextTickMs_ += kTickMs;
    }
    return true;
}

bool OfflineRender::Drain(std::uint64_t total) {
    Deck& a = *engine_.GetDeckA();
    Deck& b = *engine_.GetDeckB();
    // A deck that stops waits for the audio thread to render its fade-out.
    const auto stopWaits = [](Deck& player) {
        return player.Chain().Gate().IsPlaying() && !player.Chain().Gate().IsRequestedPlaying();
    };
    // Both decks idle at two looks in a row (the second closes the gap between a pop and the start
    // of its handling); yielding rather than sleeping keeps rendering far faster than real time.
    // While a stop waits for its fade, the next block is rendered (and written) here, as the clock
    // would. A deck that stays busy is left to WaitUntilIdle.
    for (int looks = 0, quiet = 0; quiet < 2; ++looks) {
        if (looks > 100000) {
            a.WaitUntilIdle(20000);
            b.WaitUntilIdle(20000);
            break;
        }
        if (a.IsIdle() && b.IsIdle()) {
            if (++quiet == 2 && onIdle && onIdle()) quiet = 0;
        } else {
            quiet = 0;
            if (stopWaits(a) || stopWaits(b)) {
                if (!RenderBlock(total)) return false;
                looks = 0;
                continue;
            }
        }
        std::this_thread::yield();
    }
    if (onDrained) onDrained(rendered_);
    return true;
}

bool OfflineRender::Finish() {
    if (!opened_) return true;
    opened_ = false;
    if (!wav_.Finish()) {
        error_ = "cannot write '" + EscapeLineText(out_) + "'";
        return false;
    }
    if (!stemAPath_.empty() && (!stemA_.Finish() || !stemB_.Finish())) {
        error_ = "cannot write stems into '" + EscapeLineText(stemsDir_) + "'";
        return false;
    }
    return true;
}

}  // namespace tavu::tool
