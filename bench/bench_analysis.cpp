// Speed, memory and accuracy of the tempo analysis, side by side with bpm-tools (sox decoding the
// file into its `bpm`) on the same files in the same run.
//
// BM_Analyze/<file>: seconds of analysis per minute of audio (real time), split into decoding
// (stage 1), stages 2-3, 4-7, 8 (the comb) and 9, for 3- and 10-minute WAV (44.1 kHz stereo)
// and a 3-minute MP3.
// BM_BpmTools/<file>: the same files through `sox FILE -t raw -r 44100 -e float -c 1 - | bpm`.
// BM_PeakMemory20Minutes: the largest resident size of a child process analysing a 20-minute WAV,
// beside that of a child that only makes the analyser.
// BM_Accuracy/<0 ours, 1 bpm-tools>: a set of 32 generated tracks in five styles, 72-150 BPM,
// with and without intro, WAV and MP3: the share within 4 % of the true tempo, within 0.5 BPM,
// and at half or double.
// BM_ScanStep/<step>/<file>: tracks per minute through the scan's two steps on a track record
// (0 the automatic cue points, 1 the tempo step with its temporary files and the record's grid and
// peak data), beside 2: decoding the whole file once at its own rate, which bounds both, on the
// 3-minute WAV and MP3.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/TempoAnalyzer.h"
#include "analysis/TrackAnalysis.h"
#include "sources/MultiFormatSource.h"
#include "support/BeatTrack.h"

namespace {

using tavu::AnalysisReport;
using tavu::TempoAnalyzer;
using tavu::test::BeatStyle;
using tavu::test::BeatTrackSpec;

// The run's folder of generated tracks, removed when the program ends.
struct BenchFolderHolder {
    std::filesystem::path path;
    BenchFolderHolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavu-bench-analysis-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~BenchFolderHolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

std::filesystem::path BenchFolder() {
    static const BenchFolderHolder folder;
    return folder.path;
}

// Writes (once per run) a WAV, and an MP3 made from it when asked.
std::string BenchTrack(const BeatTrackSpec& spec, const std::string& name, bool mp3) {
    const std::string wav = (BenchFolder() / (name + ".wav")).string();
    if (!std::filesystem::exists(wav)) tavu::test::WriteBeatTrack(wav, spec);
    if (!mp3) return wav;
    const std::string out = (BenchFolder() / (name + ".mp3")).string();
    if (!std::filesystem::exists(out))
        std::system(("lame --quiet -b 192 '" + wav + "' '" + out + "' >/dev/null 2>&1").c_str());
    return out;
}

struct FileCase {
    const char* name;
    double minutes;
    bool mp3;
};
constexpr FileCase kFiles[] = {{"wav-3min", 3, false}, {"wav-10min", 10, false}, {"mp3-3min", 3, true}};

std::string CaseFile(const FileCase& c) {
    BeatTrackSpec spec;
    spec.bpm = 126;
    spec.seconds = c.minutes * 60;
    spec.style = BeatStyle::WithBass;
    return BenchTrack(spec, std::string("speed-") + (c.minutes > 5 ? "10" : "3"), c.mp3);
}

float AnalyzeFile(TempoAnalyzer& analyzer, const std::string& path) {
    const std::string beat = (BenchFolder() / "beat.bin").string(), peak = (BenchFolder() / "peak.bin").string();
    analyzer.AnalyzeTrack({}, path, beat, peak, 0);
    return analyzer.LastReport().bpm;
}

float BpmTools(const std::string& path) {
    const std::string command =
        "sox '" + path + "' -t raw -r 44100 -e float -c 1 - 2>/dev/null | bpm -m 72 -x 150 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0.0f;
    float bpm = 0.0f;
    if (std::fscanf(pipe, "%f", &bpm) != 1) bpm = 0.0f;
    pclose(pipe);
    return bpm;
}

void BM_Analyze(benchmark::State& state) {
    const FileCase& c = kFiles[state.range(0)];
    const std::string path = CaseFile(c);
    TempoAnalyzer analyzer;
    AnalysisReport sum;
    for (auto _ : state) {
        AnalyzeFile(analyzer, path);
        const AnalysisReport& r = analyzer.LastReport();
        sum.decodeSeconds += r.decodeSeconds;
        sum.envelopeSeconds += r.envelopeSeconds;
        sum.spectrumSeconds += r.spectrumSeconds;
        sum.combSeconds += r.combSeconds;
        sum.gridSeconds += r.gridSeconds;
    }
    const double perMinute = double(state.iterations()) * c.minutes;
    state.counters["decode_s_per_min"] = sum.decodeSeconds / perMinute;
    state.counters["stages2_3_s_per_min"] = sum.envelopeSeconds / perMinute;
    state.counters["stages4_7_s_per_min"] = sum.spectrumSeconds / perMinute;
    state.counters["stage8_s_per_min"] = sum.combSeconds / perMinute;
    state.counters["stage9_s_per_min"] = sum.gridSeconds / perMinute;
    state.counters["total_s_per_min"] = (sum.decodeSeconds + sum.envelopeSeconds + sum.spectrumSeconds +
                                         sum.combSeconds + sum.gridSeconds) / perMinute;
    state.counters["bpm"] = analyzer.LastReport().bpm;
    state.SetLabel(c.name);
}
BENCHMARK(BM_Analyze)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BpmTools(benchmark::State& state) {
    const FileCase& c = kFiles[state.range(0)];
    const std::string path = CaseFile(c);
    double seconds = 0.0;
    float bpm = 0.0f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bpm = BpmTools(path);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.counters["total_s_per_min"] = seconds / (double(state.iterations()) * c.minutes);
    state.counters["bpm"] = bpm;
    state.SetLabel(c.name);
}
BENCHMARK(BM_BpmTools)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// The largest resident size (MB) of a child that makes an analyser and, when asked, analyses.
double ChildPeakMegabytes(const std::string& path, bool analyze) {
    const pid_t pid = fork();
    if (pid == 0) {
        TempoAnalyzer analyzer;
        if (analyze) AnalyzeFile(analyzer, path);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_PeakMemory20Minutes(benchmark::State& state) {
    BeatTrackSpec spec;
    spec.seconds = 20 * 60;
    const std::string path = BenchTrack(spec, "memory-20min", false);
    for (auto _ : state) {
        state.counters["analysis_peak_MB"] = ChildPeakMegabytes(path, true);
        state.counters["idle_peak_MB"] = ChildPeakMegabytes(path, false);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_PeakMemory20Minutes)->Iterations(1)->Unit(benchmark::kMillisecond);

struct AccuracyTrack {
    std::string path;
    double bpm;
};

const std::vector<AccuracyTrack>& AccuracySet() {
    static const std::vector<AccuracyTrack> set = [] {
        const double tempos[] = {72,    75,  78.5, 82,  86,  90,  93.5,  97,  100, 104, 108,
                                 112.5, 116, 120,  122, 124, 126, 128,   130, 132.5, 135, 138,
                                 140,   142.5, 145, 147, 149, 150, 76.2, 88.8, 99.9, 118.3};
        const BeatStyle styles[] = {BeatStyle::FourOnTheFloor, BeatStyle::Breakbeat, BeatStyle::Swung,
                                    BeatStyle::Sparse, BeatStyle::WithBass};
        std::vector<AccuracyTrack> tracks;
        int i = 0;
        for (const double bpm : tempos) {
            BeatTrackSpec spec;
            spec.bpm = bpm;
            spec.seconds = 120;
            spec.style = styles[i % 5];
            spec.introSeconds = i % 2 == 0 ? 0.0 : 8.0;
            tracks.push_back({BenchTrack(spec, "accuracy-" + std::to_string(i), i % 3 == 2), bpm});
            ++i;
        }
        return tracks;
    }();
    return set;
}

void BM_Accuracy(benchmark::State& state) {
    const bool ours = state.range(0) == 0;
    const auto& set = AccuracySet();
    TempoAnalyzer analyzer;
    int within4 = 0, withinHalf = 0, octave = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        within4 = withinHalf = octave = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const AccuracyTrack& track : set) {
            const double found = ours ? AnalyzeFile(analyzer, track.path) : BpmTools(track.path);
            within4 += std::fabs(found - track.bpm) <= 0.04 * track.bpm;
            withinHalf += std::fabs(found - track.bpm) <= 0.5;
            octave += std::fabs(found - track.bpm / 2) <= 0.02 * track.bpm ||
                      std::fabs(found - track.bpm * 2) <= 0.08 * track.bpm;
            if (std::getenv("TAVU_BENCH_VERBOSE"))
                std::fprintf(stderr, "%s %.2f -> %.2f\n", track.path.c_str(), track.bpm, found);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    const double n = double(set.size());
    state.counters["tracks"] = n;
    state.counters["share_within_4pct"] = within4 / n;
    state.counters["share_within_0.5bpm"] = withinHalf / n;
    state.counters["share_half_or_double"] = octave / n;
    state.counters["s_per_min"] = seconds / (n * 2.0);
    state.SetLabel(ours ? "TempoAnalyzer" : "bpm-tools");
}
BENCHMARK(BM_Accuracy)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void DecodeWhole(const std::string& path) {
    tavu::MultiFormatSource source;
    source.Configure(2048, 2, 44100);
    if (source.Open(path.c_str(), 1) != 1) return;
    while (source.GetAvailableLength() < source.GetLength() && source.Idle() != 0) {
    }
    std::vector<double> block(2048 * 2);
    for (std::int64_t at = 0; at < source.GetLength(); at += 2048) source.ReadDouble(block.data(), 2048, 2);
    source.Close();
}

void BM_ScanStep(benchmark::State& state) {
    const int step = int(state.range(0));
    const FileCase& c = kFiles[state.range(1)];
    const std::string path = CaseFile(c);
    TempoAnalyzer analyzer;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tavu::library::TrackRecord* made = nullptr;
        if (tavu::library::TrackRecordFromPath(path, &made) != 0) {
            state.SkipWithError("cannot read the track");
            return;
        }
        if (step == 0) tavu::CreateCuePoints(*made);
        if (step == 1) tavu::AnalyseTempo(*made, analyzer, {});
        if (step == 2) DecodeWhole(path);
        made->Release();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["tracks_per_min"] = double(state.iterations()) * 60.0 / seconds;
    static const char* const kSteps[] = {"cues", "tempo", "decode-only"};
    state.SetLabel(std::string(kSteps[step]) + " " + c.name);
}
BENCHMARK(BM_ScanStep)
    ->ArgsProduct({{0, 1, 2}, {0, 2}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
