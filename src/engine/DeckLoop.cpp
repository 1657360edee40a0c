// Deck: making and leaving loops (beat loops, loop in and out, reloop, auto loop), the loop
// controls and commands, the cue report and the loop progress.
//
// All of it runs on the deck's command thread. The loop's points are the positions of triggers 0
// and 1; the trigger callback reads them at a wrap (DeckLoopWrap.cpp). Every loop point is
// captured into its cue cache here, when it is set, so that a wrap never waits for the file and the
// audio thread never has to fill a cache.
#include <algorithm>
#include <cmath>

#include "engine/Deck.h"

namespace tavu {

namespace {
constexpr int kLoopInTrigger = 0;
constexpr int kLoopOutTrigger = 1;
// Single precision, as the beat length has always been computed: 4 beats at 120 BPM and 44100 Hz
// are 88199 frames, not 88200. Loop lengths stored with cues depend on it.
constexpr float kHundredth = 0.01f;
// A loop-size value of 64 is the knob's rest position.
constexpr Word kLoopSizeRest = 64;
constexpr Word kLoopSizeExpandAtOrBelow = 40;
constexpr Word kMaxBeatLoop = 64;

TriggerSet::Trigger LoopTrigger(std::int64_t position, int mode, int cache) {
    TriggerSet::Trigger trigger;
    trigger.position = position;
    trigger.mode = mode;
    trigger.cacheIndex = static_cast<std::int16_t>(cache);
    return trigger;
}
}  // namespace

// ---- loop points -------------------------------------------------------------------------------

std::int64_t Deck::LoopIn() const { return chain_.Triggers().GetTrigger(kLoopInTrigger).position; }
std::int64_t Deck::LoopOut() const { return chain_.Triggers().GetTrigger(kLoopOutTrigger).position; }
int Deck::LoopInCache() const { return chain_.Triggers().GetTrigger(kLoopInTrigger).cacheIndex; }
int Deck::LoopOutCache() const { return chain_.Triggers().GetTrigger(kLoopOutTrigger).cacheIndex; }

bool Deck::LoopArmed() const {
    return chain_.Triggers().IsArmed(kLoopInTrigger) && chain_.Triggers().IsArmed(kLoopOutTrigger);
}

bool Deck::LoopActive() const { return LoopArmed() && LoopIn() != 0 && LoopOut() != 0; }

std::int64_t Deck::AudiblePosition() const {
    // A stopped gate reads nothing ahead: what it stands on is what the next start plays.
    const std::int64_t lead = GateRuns() ? 2 * BlockFrames() : 0;
    const std::int64_t position = ReadingBackwards() ? Position() + lead : Position() - lead;
    return std::max<std::int64_t>(position, 0);
}

std::int64_t Deck::LoopPointHere() const {
    return std::max<std::int64_t>(1, SnapToGrid(AudiblePosition()).position);
}

int Deck::StoredLoopCache(int index) const {
    // Cues 0 ... N/2 - 1 each have one loop-end cache; another index has no stored loop.
    const int cues = cacheCount_ / 2;
    return index >= 0 && index < cues ? cues + index : -1;
}

void Deck::SetLoopIn(std::int64_t position, int cache, bool arm) {
    chain_.Triggers().SetTrigger(kLoopInTrigger, LoopTrigger(position, TriggerSet::kBackwardOnly, cache), arm);
}

void Deck::SetLoopOut(std::int64_t position, int cache, bool arm) {
    chain_.Triggers().SetTrigger(kLoopOutTrigger, LoopTrigger(position, TriggerSet::kForwardOnly, cache), arm);
}

void Deck::ClearLoopTriggers() {
    SetLoopIn(0, -1, false);
    SetLoopOut(0, -1, false);
    ForgetPendingLoopWork();
}

void Deck::Capture(int cache, std::int64_t position) {
    if (cache < 0 || cache >= cacheCount_ || position <= 0) return;
    chain_.Source().Capture(cache, position, chain_.Ratio());
}

void Deck::PrepareLoopJump() {
    const std::int64_t out = LoopOut();
    if (out <= 0 || !LoopArmed()) return;
    CueCacheSource& source = chain_.Source();
    source.FillJumpTarget(out, chain_.Ratio(), source.CacheLength() - CueCacheSource::kJumpLead);
}

void Deck::ForgetPendingLoopWork() {
    // Left set, a pending exit would end the next loop at its first wrap, and a pending cut would
    // halve a loop nobody cut.
    exitPending_.store(0);
    halvePending_.store(0);
}

double Deck::BeatFrames(double hundredths) const {
    if (trackBpm_ == 0.0f) return 0.0;
    return double(DeviceRate()) / double(trackBpm_) * 60.0 * double(kHundredth) * hundredths;
}

// ---- controls and commands ---------------------------------------------------------------------

void Deck::HandleLoopPress(int control) {
    using namespace deck;
    switch (control) {
        case kBeatLoop4:
        case kBeatLoop4 + 1:
        case kBeatLoop4 + 2:
        case kBeatLoop32:
            if (LoopActive()) LoopOutPress();
            else BeatLoop(std::int64_t(4 << (control - kBeatLoop4)) * 100);
            break;
        case kLoopIn: LoopInPress(); break;
        case kLoopOut: LoopOutPress(); break;
        case kReloop: Reloop(); break;
        case kAutoLoopToggle: AutoLoop(autoLoopArmed_.load() != 0 ? 0 : 1); break;
        case kLoopExpand: ExpandLoop(); break;
        case kLoopCut: CutLoop(); break;
        default: break;  // 57 and 58 address effect slots this deck does not have
    }
}

void Deck::HandleLoopValue(int control, Word value) {
    using namespace deck;
    switch (control) {
        case kLoopSize:
            if (value == kLoopSizeRest) break;
            if (value > kLoopSizeExpandAtOrBelow) CutLoop();
            else ExpandLoop();
            break;
        case kCueMove: MoveCue(cueIndex_, value); break;
        case kLoopMove: MoveLoop(value == 127 ? -1 : 1); break;
        case kLoopBeats:
            if (LoopActive()) LoopOutPress();
            else HandleLoopCommand(kBeatLoop, value, 0);
            break;
        default: break;
    }
}

void Deck::HandleLoopCommand(Word command, Word code, Word value) {
    using namespace deck;
    switch (command) {
        case kBeatLoop:
            if (code >= 1 && code <= kMaxBeatLoop) BeatLoop(code * 100);
            break;
        case kAutoLoop: AutoLoop(code != 0 ? 1 : 0); break;
        case kMoveLoop: MoveLoop(code); break;
        case kMoveCue: MoveCue(code == -1 ? cueIndex_ : code, value); break;
        case kLoopWrapped:
            Broadcast(kLoopWrap, cueIndex_, 0);
            OnLoopWrapped();
            break;
        case kLoopExited: Broadcast(kLoopLeft, cueIndex_, 0); break;
        case kLoopStarted: Broadcast(kLoopActive, cueIndex_, code); break;
        case kLoopHalved: OnLoopHalved(); break;
        case kAutoLoopState: Broadcast(kAutoLoopArmed, code != 0 ? 1 : 0, 0); break;
        case kReportBegin: Broadcast(kCueReportBegins, 0, 0); break;
        case kReportStoredLoop: Broadcast(kStoredLoop, code, value); break;
        case kReportActiveLoop: Broadcast(kActiveLoop, code, value); break;
        case kReportEnd: Broadcast(kCueReportEnds, 0, 0); break;
        default: break;
    }
}

// ---- leaving -----------------------------------------------------------------------------------

void Deck::ExitLoop() {
    ForgetPendingLoopWork();
    if (LoopIn() == 0 || LoopOut() == 0 || !LoopArmed()) return;
    chain_.Triggers().ClearTrigger(kLoopInTrigger);
    chain_.Triggers().ClearTrigger(kLoopOutTrigger);
    Broadcast(deck::kLoopLeft, cueIndex_, 0);
    if (!GateRuns()) Broadcast(deck::kPosition, ToMs(Position()), 0);
}

void Deck::OnLoopOwnEvent(Word code) {
    switch (code) {
        case deck::kUnloaded:
            AutoLoop(0);
            ExitLoop();
            break;
        case deck::kEndOfTrack:
        case deck::kAtStart:
            ExitLoop();
            [[fallthrough]];
        case deck::kAtCue:
            Broadcast(deck::kLoopProgress, FloatToWord(0.0f), 0);
            AutoLoop(0);
            break;
        case deck::kPaused:
            AutoLoop(0);
            break;
        default:
            break;
    }
}

// ---- making ------------------------------------------------------------------------------------

void Deck::BeatLoop(std::int64_t hundredths) {
    const int outCache = StoredLoopCache(cueIndex_);
    if (trackBpm_ == 0.0f || outCache < 0) return;
    const auto length = static_cast<std::int64_t>(std::trunc(BeatFrames(double(hundredths))));
    const std::int64_t trackLength = chain_.GetLength();
    if (length <= 0) return;
    std::int64_t in = 0, out = 0;
    if (!ReadingBackwards()) {
        in = LoopPointHere();
        out = in + length;
    } else {
        out = LoopPointHere();
        in = out - length;
    }
    // A loop reaching past either end of the track would never wrap.
    if (in <= 0 || out > trackLength) return;
    manualLoop_ = 0;
    ClearLoopTriggers();
    SetLoopIn(in, cueIndex_, false);
    Capture(cueIndex_, in);
    SetLoopOut(out, outCache, false);
    Capture(outCache, out);
    wrapStarted_.store(0);
    chain_.Triggers().Arm(kLoopInTrigger);
    chain_.Triggers().Arm(kLoopOutTrigger);
    PrepareLoopJump();
    Broadcast(deck::kLoopActive, cueIndex_, out - in);
    ReportCues();
}

void Deck::LoopInPress() {
    const int outCache = StoredLoopCache(cueIndex_);
    if (outCache < 0) return;
    const bool wasActive = LoopActive();
    manualLoop_ = 1;
    const std::int64_t point = LoopPointHere();
    // The new point starts a new loop: the far point of the old one goes, so that a loop out inside
    // the old span makes a loop instead of leaving one.
    if (!ReadingBackwards()) {
        SetLoopOut(0, outCache, false);
        SetLoopIn(point, cueIndex_, false);
        Capture(cueIndex_, point);
    } else {
        SetLoopIn(0, cueIndex_, false);
        SetLoopOut(point, outCache, false);
        Capture(outCache, point);
    }
    ForgetPendingLoopWork();
    if (wasActive) Broadcast(deck::kLoopLeft, cueIndex_, 0);
    ReportCues();
}

void Deck::LoopOutPress() {
    const int outCache = StoredLoopCache(cueIndex_);
    const bool backwards = ReadingBackwards();
    if (outCache < 0 || (!backwards && LoopIn() == 0) || (backwards && LoopOut() == 0)) return;
    std::int64_t in = LoopIn(), out = LoopOut();
    const std::int64_t position = Position();
    // Inside a playing loop the press leaves it: a short beat loop at the end of its bar.
    if (LoopActive() && in < position && position < out) {
        const std::int64_t step = gridStep_.load();
        if (step != 0 && manualLoop_ == 0 && out - in < 8 * step - 400) exitPending_.store(1);
        else ExitLoop();
        return;
    }
    const std::int64_t point = LoopPointHere();
    if (!backwards) {
        if (point <= in) {
            SetLoopOut(0, outCache, false);
            return;
        }
        out = point;
        SetLoopOut(out, outCache, false);
        Capture(outCache, out);
    } else {
        if (point >= out) {
            SetLoopIn(0, cueIndex_, false);
            return;
        }
        in = point;
        SetLoopIn(in, cueIndex_, false);
        Capture(cueIndex_, in);
    }
    ForgetPendingLoopWork();
    wrapStarted_.store(0);
    chain_.Triggers().Arm(kLoopInTrigger);
    chain_.Triggers().Arm(kLoopOutTrigger);
    PrepareLoopJump();
    // The loop plays at once from its start.
    chain_.SetPosition(backwards ? out : in);
    PrimeIfStopped();
    Broadcast(deck::kLoopActive, cueIndex_, out - in);
    ReportCues();
    positionMs_ = -1;  // the next tick reports the position again
}

void Deck::Reloop() {
    const int outCache = StoredLoopCache(cueIndex_);
    if (outCache < 0) return;
    if (LoopInCache() != cueIndex_) SetLoopIn(CuePosition(cueIndex_), cueIndex_, false);
    if (LoopOutCache() != outCache) SetLoopOut(CuePosition(outCache), outCache, false);
    const std::int64_t in = LoopIn(), out = LoopOut();
    ForgetPendingLoopWork();
    if (in == 0 || out == 0 || in >= out) {
        chain_.Triggers().ClearTrigger(kLoopInTrigger);
        chain_.Triggers().ClearTrigger(kLoopOutTrigger);
        return;
    }
    // Whenever both points are set the loop is armed and played, also when they were already the
    // selected cue's (after leaving the loop, or after selecting the cue).
    chain_.Triggers().Arm(kLoopInTrigger);
    chain_.Triggers().Arm(kLoopOutTrigger);
    wrapStarted_.store(0);
    PrepareLoopJump();
    const bool gateRuns = GateRuns();
    const bool wasPlaying = gateRuns && paused_ == 0;
    const std::int64_t lead = gateRuns ? BlockFrames() : 0;
    chain_.SetPosition(ReadingBackwards() ? out + lead : std::max<std::int64_t>(0, in - lead));
    chain_.Rate().SetRate(pitch_);
    chain_.Speed().SetSpeed(kUnity);
    paused_ = 0;
    if (!gateRuns) {
        chain_.Prime();
        chain_.Start();
    }
    if (!wasPlaying) Broadcast(deck::kStarted, 0, 0);
    Broadcast(deck::kLoopActive, cueIndex_, out - in);
}

void Deck::AutoLoop(Word flag) {
    if (flag == 0) {
        const std::int64_t position = Position(), in = LoopIn(), out = LoopOut();
        if ((in != 0 && position < in) || (out != 0 && position > out)) {
            chain_.Triggers().ClearTrigger(kLoopInTrigger);
            chain_.Triggers().ClearTrigger(kLoopOutTrigger);
            ForgetPendingLoopWork();
        }
        if (autoLoopArmed_.exchange(0) != 0) Broadcast(deck::kAutoLoopArmed, 0, 0);
        return;
    }
    if (paused_ != 0 || !GateRuns() || chain_.Rate().GetRate() == 0 || chain_.Speed().GetSpeed() == 0) return;
    const bool backwards = ReadingBackwards();
    const std::int64_t lead = std::int64_t(gridStep_.load()) + 2 * BlockFrames();
    const std::int64_t p = backwards ? Position() + lead : Position() - lead;
    const std::int64_t length = chain_.GetLength();
    const int cues = cacheCount_ / 2;
    int found = -1;
    std::int64_t foundStart = 0, foundEnd = 0;
    for (int u = cues; u < cacheCount_; ++u) {
        const std::int64_t start = CuePosition(u - cues), end = CuePosition(u);
        if (start == 0 || end == 0 || start >= end) continue;
        const std::int64_t edge = backwards ? end : start;  // where playback meets the loop
        if (backwards ? !(edge < p && edge > 0) : !(edge > p && edge < length)) continue;
        if (found >= 0 && (backwards ? edge <= foundEnd : edge >= foundStart)) continue;
        if (chain_.Source().FindCache(edge, 1000, chain_.Ratio()) < 0) continue;
        found = u;
        foundStart = start;
        foundEnd = end;
    }
    if (found < 0) {
        autoLoopArmed_.store(0);
        Broadcast(deck::kAutoLoopArmed, 0, 0);
        return;
    }
    ForgetPendingLoopWork();
    SetLoopIn(foundStart, found - cues, true);
    SetLoopOut(foundEnd, found, true);
    wrapStarted_.store(0);
    PrepareLoopJump();
    autoLoopArmed_.store(1);
    Broadcast(deck::kAutoLoopArmed, 1, 0);
}

// ---- reports -----------------------------------------------------------------------------------

void Deck::ReportCues() {
    // Broadcast here rather than posted to this thread: the report then follows the change that
    // caused it at once, before any later request.
    Broadcast(deck::kCueReportBegins, 0, 0);
    const int cues = cacheCount_ / 2;
    for (int u = 0; u < cues; ++u) {
        const std::int64_t cue = CuePosition(u);
        if (u != cueIndex_ && cue != 0) Broadcast(deck::kStoredCue, u, ToMs(cue));
        const std::int64_t in = LoopIn(), out = LoopOut();
        if (u == cueIndex_ && LoopInCache() == cueIndex_ && in != 0 && out != 0)
            Broadcast(deck::kActiveLoop, ToMs(in), ToMs(out));
        else if (CueStored(u) && CueStored(cues + u))
            Broadcast(deck::kStoredLoop, ToMs(cue), ToMs(CuePosition(cues + u)));
    }
    Broadcast(deck::kCueReportEnds, 0, 0);
}

void Deck::ReportLoopProgress() {
    if (!LoopArmed() || msPerFrame_ == 0.0) return;
    const std::int64_t position = Position(), in = LoopIn(), out = LoopOut();
    if (!(in < position && position < out)) return;
    const auto ms = static_cast<float>(double(position) * msPerFrame_);
    if (ms == lastProgressMs_) return;
    lastProgressMs_ = ms;
    Broadcast(deck::kLoopProgress, FloatToWord(static_cast<float>(double(position - in) / double(out - in))), 0);
}

}  // namespace tavu
