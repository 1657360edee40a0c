// Deck: loading and unloading tracks, and learning the length of sources that find it while they run.
#include <cmath>

#include "engine/Deck.h"
#include "library/TrackRecord.h"

namespace tavu {

namespace {
// The deck marks of the library's Position column: 2 on Deck A, 4 on Deck B.
std::int32_t DeckMark(int senderId) { return senderId == 1 ? 2 : 4; }
}  // namespace

std::int64_t Deck::SourceMs(std::int64_t sourceFrames) const {
    // From the source's own rate, so that lengths are right before the device rate is known.
    const int rate = chain_.Source().GetSampleRate();
    if (rate <= 0 || sourceFrames <= 0) return 0;
    return static_cast<std::int64_t>(double(sourceFrames) * 1000.0 / rate);
}

void Deck::ApplyPlayCountLength(std::int64_t lengthMs) {
    // Short tracks count after 90 % of their length instead of a whole minute.
    if (lengthMs < kPlayCountMs) playTimeLeft_ = static_cast<std::int64_t>(double(lengthMs) * 0.9);
}

void Deck::Load(library::TrackRecord* track) {
    // A deck that plays (or scratches while paused) keeps its track; the offer is given back.
    if (GateRuns()) {
        Broadcast(deck::kLoadFailed, PointerToWord(track), 0);
        track->Release();
        return;
    }
    Unload();
    track_ = track;
    playCounted_ = 0;
    playTimeLeft_ = kPlayCountMs;

    const std::string path = track->GetFilePath();
    if (path.empty() || path.size() >= AudioSource::kPathBufferSize || chain_.Open(path.c_str()) != 1) {
        // A vanished, unreadable or corrupt file leaves the deck empty.
        Broadcast(deck::kLoadFailed, PointerToWord(track), 0);
        track_->Release();
        track_ = nullptr;
        return;
    }
    track->SetDeckMarkChanges(0, DeckMark(SenderId()));
    track->Save(library::kUpdatePlayStatistics);

    msPerFrame_ = chain_.MsPerFrame();
    chain_.Speed().SetSpeed(kUnity);
    chain_.Source().ResetRing();
    chain_.Rate().SetRateImmediate(pitch_);
    chain_.SetPosition(0);
    chain_.Prime();
    const double bpm = track->GetBpm();
    trackBpm_ = std::isfinite(bpm) ? static_cast<float>(bpm) : 0.0f;

    CueCacheSource& source = chain_.Source();
    const std::int64_t lengthMs = SourceMs(source.GetLength());
    Broadcast(deck::kLength, static_cast<Word>(lengthMs), 0);
    BroadcastPosition();
    BroadcastRate();
    Broadcast(deck::kLoaded, PointerToWord(track), 0);

    lengthKnown_ = source.GetAvailableLength() >= source.GetLength() ? 1 : 0;
    if (lengthKnown_ != 0) {
        ApplyPlayCountLength(lengthMs);
    } else {
        Broadcast(deck::kLengthScanning, 1, 0);
        scanningLength_ = 1;
        Post(deck::kLengthScanStep, 0, 0);
    }
    BroadcastPosition();
}

void Deck::LengthScanStep() {
    // A step queued for a track that has gone (or whose length is known) has nothing to do.
    if (scanningLength_ == 0 || !HasTrack()) return;
    CueCacheSource& source = chain_.Source();
    source.Idle();
    if (source.GetAvailableLength() >= source.GetLength()) {
        Broadcast(deck::kLengthScanning, 0, 0);
        scanningLength_ = 0;
        lengthKnown_ = 1;
        const std::int64_t lengthMs = SourceMs(source.GetLength());
        Broadcast(deck::kLength, static_cast<Word>(lengthMs), 0);
        BroadcastPosition();
        ApplyPlayCountLength(lengthMs);
        return;
    }
    // Queued behind whatever else waits, so scanning never holds up the deck's controls.
    Post(deck::kLengthScanStep, 0, 0);
}

void Deck::Unload() {
    if (scanningLength_ != 0) {
        Broadcast(deck::kLengthScanning, 0, 0);
        scanningLength_ = 0;
    }
    chain_.Stop();
    chain_.Source().StopPrefetch();
    paused_ = 0;
    cueHeld_ = 0;
    cueEdit_ = 0;
    if (chain_.Source().GetLength() > 0 || HasTrack()) {
        chain_.Close();
        Broadcast(deck::kLength, 0, 0);
        positionMs_ = 0;
        Broadcast(deck::kPosition, 0, 0);
        Broadcast(deck::kUnloaded, 0, 0);
    }
    if (track_ != nullptr) {
        track_->SetDeckMarkChanges(DeckMark(SenderId()), 0);
        track_->Save(library::kUpdatePlayStatistics);
        track_->Release();
        track_ = nullptr;
    }
    trackBpm_ = 0.0f;
    lengthKnown_ = 0;
}

}  // namespace tavu
