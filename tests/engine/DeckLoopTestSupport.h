// Tracks for the loop tests: a 120 BPM drum track over a bass line (every frame distinct, so the
// output can be matched frame by frame), analysed for real once per test program for its grid and
// tempo, and a plain tone the analysis has not reached yet (a deck without a grid or a tempo).
// Each test loads a fresh record carrying what the analysis produced.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

#include "DeckTestSupport.h"
#include "engine/GainStage.h"
#include "analysis/TempoAnalyzer.h"
#include "analysis/TrackAnalysis.h"
#include "support/BeatTrack.h"

namespace tavu::test {

struct AnalysedTrack {
    std::string path;
    std::vector<std::int16_t> samples;  // interleaved stereo, as the file holds them
    std::int64_t frames = 0;
    double bpm = 0;
    std::vector<std::int64_t> grid;
    std::vector<library::CuePoint> cues;

    double At(std::int64_t frame, int channel) const {
        if (frame < 0 || frame >= frames) return 0.0;
        return samples[std::size_t(frame) * 2 + channel] * (1.0 / 32767.0);
    }
};

class LoopTracks {
public:
    static const LoopTracks& Get() {
        static LoopTracks tracks;
        return tracks;
    }
    AnalysedTrack beats;  // 120 BPM, 40 s
    AnalysedTrack tone;   // 440 Hz, 20 s, not analysed

private:
    LoopTracks() {
        beats.path = (folder_.path() / "beats.wav").string();
        const BeatTrackSpec drums{.bpm = 120.0, .seconds = 40.0, .style = BeatStyle::WithBass};
        beats.samples = MakeBeatTrack(drums);
        EXPECT_TRUE(WriteBeatTrack(beats.path, drums));
        tone.path = (folder_.path() / "tone.wav").string();
        const TestTrack sine = WriteSineTrack(tone.path, 44100 * 20, 440.0, 0.5);
        tone.samples = sine.samples;
        tone.frames = std::int64_t(tone.samples.size() / 2);
        TempoAnalyzer* analyzer = TempoAnalyzer::CreateInstance();
        for (AnalysedTrack* track : {&beats}) {
            track->frames = std::int64_t(track->samples.size() / 2);
            auto record = Ref<library::TrackRecord>::Adopt(new library::WaveTrackRecord(nullptr));
            record->ReadFromFile(track->path);
            CreateCuePoints(*record);
            if (analyzer != nullptr) AnalyseTempo(*record, *analyzer, [] { return false; });
            track->bpm = record->GetBpm();
            track->grid = record->GetBeatGrid();
            library::CueList* list = nullptr;
            if (record->GetCueList(&list) != 0 && list != nullptr) {
                track->cues = list->Points();
                list->Release();
            }
        }
        TempoAnalyzer::DestroyInstance();
    }
    TempDir folder_;
};

// A deck rig with one analysed track on Deck A.
class LoopRig : public DeckRig {
public:
    explicit LoopRig(std::uint32_t frames = 448) : DeckRig(44100, frames) {}

    void LoadTrack(const AnalysedTrack& track, double bpm = -1) {
        record_ = Record(track.path);
        record_->SetBpm(bpm >= 0 ? bpm : track.bpm);
        record_->SetBeatGrid(track.grid);
        auto list = Ref<library::CueList>::Adopt(new library::CueList);
        list->Points() = track.cues;
        record_->SetCueList(list.get());
        Load(A(), record_.get());
        EventsA().Take();
    }
    // Seconds to frames at the rig's rate.
    static std::int64_t At(double seconds) { return std::int64_t(seconds * 44100); }
    void SeekTo(double seconds) { Send(A(), deck::kSeekMs, Word(seconds * 1000), 0); }
    void Command(Word command, Word code, Word value = 0) { Send(A(), command, code, value); }

    std::int64_t In() { return A().Chain().Triggers().GetTrigger(0).position; }
    std::int64_t Out() { return A().Chain().Triggers().GetTrigger(1).position; }
    bool Armed() { return A().Chain().Triggers().IsArmed(0) && A().Chain().Triggers().IsArmed(1); }
    std::int64_t Position() { return A().Chain().GetPosition(); }
    std::int64_t CuePosition(int index) { return A().Chain().Source().CachePosition(index, A().Chain().Ratio()); }
    // Renders block by block, letting the deck serve what each block posted, until `done` or
    // `limit` frames; returns whether `done` came true.
    template <typename Done>
    bool RenderUntil(Done done, std::int64_t limit) {
        for (std::int64_t frames = 0; frames < limit; frames += Frames()) {
            RenderBlock();
            Settle();
            if (done()) return true;
        }
        return false;
    }

private:
    Ref<library::TrackRecord> record_;
};

// How many events with this code the list holds, and the first one's extra word (-1 without).
inline int CountOf(const std::vector<Event>& events, Word code) {
    return int(std::count_if(events.begin(), events.end(), [code](const Event& e) { return e.code == code; }));
}
inline Word FirstExtra(const std::vector<Event>& events, Word code) {
    for (const Event& e : events)
        if (e.code == code) return e.extra;
    return -1;
}
inline Word FirstValue(const std::vector<Event>& events, Word code) {
    for (const Event& e : events)
        if (e.code == code) return e.value;
    return -1;
}

struct LoopWalk {
    int wraps = 0;
    double largestWrapStep = 0;   // between neighbouring output frames, inside the crossfades
    double largestOtherStep = 0;  // everywhere else
};

// Walks the Main output's left channel (pitch 1.0, equal rates) against the stream a loop over
// [in, out) must give: the file's frames in the reading direction, and at each loop end the
// trigger set's crossfade, old x (1 - j/64) + new x j/64 for j < 64. `reading` is the deck's
// position when the output began; the output is found near it. Failures are reported as test
// failures; the walk stops at the first.
inline LoopWalk WalkLoopOutput(const std::vector<double>& left, const AnalysedTrack& track, std::int64_t in,
                               std::int64_t out, bool backwards, std::int64_t reading) {
    LoopWalk walk;
    auto expected = [&](std::int64_t frame) { return GainStage::SoftClip(track.At(frame, 0)); };
    const int d = backwards ? -1 : 1;
    // Where the output stands in the file: near the reader; its first 512 frames (a bass line
    // under drums never repeats that long) give it away.
    std::int64_t p = -1;
    for (std::int64_t offset = 0; offset < 30000 && p < 0 && left.size() >= 512; ++offset) {
        for (const std::int64_t candidate : {reading - offset, reading + offset}) {
            bool match = true;
            for (int k = 0; k < 512 && match; ++k) match = std::fabs(left[k] - expected(candidate + d * k)) < 1e-9;
            if (match) p = candidate;
        }
    }
    if (p < 0) {
        ADD_FAILURE() << "the output does not start on the file's samples";
        return walk;
    }
    const std::int64_t end = backwards ? in - 1 : out;    // the first frame past the loop
    const std::int64_t start = backwards ? out - 1 : in;  // the first frame of the loop
    for (std::size_t k = 0; k < left.size();) {
        if (p == end) {
            for (int j = 0; j < 64 && k < left.size(); ++j, ++k) {
                const double t = j / 64.0;
                const double model = GainStage::SoftClip(track.At(end + d * j, 0) * (1 - t) + track.At(start + d * j, 0) * t);
                if (std::fabs(left[k] - model) > 1e-9) {
                    ADD_FAILURE() << "wrap " << walk.wraps << ", crossfade frame " << j << ": " << left[k] << " instead of "
                                  << model;
                    return walk;
                }
                if (k > 0) walk.largestWrapStep = std::max(walk.largestWrapStep, std::fabs(left[k] - left[k - 1]));
            }
            p = start + d * 64;
            ++walk.wraps;
            continue;
        }
        if (std::fabs(left[k] - expected(p)) > 1e-9) {
            ADD_FAILURE() << "output frame " << k << " (file frame " << p << "): " << left[k] << " instead of "
                          << expected(p);
            return walk;
        }
        if (k > 0) walk.largestOtherStep = std::max(walk.largestOtherStep, std::fabs(left[k] - left[k - 1]));
        p += d;
        ++k;
    }
    return walk;
}

}  // namespace tavu::test
