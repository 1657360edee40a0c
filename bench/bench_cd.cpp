// CD reading: forward and reverse play of a track from a disc image through the CD audio source
// (in times real time), raw libcdio reads of the same sectors as the baseline, and the cost of the
// reverse alignment per fill against an in-memory drive (exact drive: the quick test; a drive landing
// alternately on the sector and one frame late: the search), compared with a forward fill of the same drive.
#include <benchmark/benchmark.h>
#include <cdio/cdio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cd/CdReader.h"
#include "sources/CdAudioSource.h"

namespace {

constexpr int kTrackSectors = 60 * 75;  // one minute
constexpr std::uint32_t kBlock = 9408;   // what the deck's read-ahead asks for

std::vector<std::uint8_t> Audio(int sectors) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * tavu::cd::kSectorBytes);
    std::uint32_t state = 12345;
    for (auto& b : bytes) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// A one-track image in the temporary folder, made once.
const std::string& ImageCue() {
    static const std::string cue = [] {
        const auto folder = std::filesystem::temp_directory_path() / "tavu-bench-cd";
        std::filesystem::create_directories(folder);
        const auto bytes = Audio(kTrackSectors);
        std::ofstream((folder / "disc.bin").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ofstream((folder / "disc.cue").string()) << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        return (folder / "disc.cue").string();
    }();
    return cue;
}

void ReadTrack(benchmark::State& state, bool reverse) {
    tavu::CdAudioSource source;
    source.Configure(kBlock, 2, 44100);
    if (source.Open((ImageCue() + "/1.cda").c_str(), 0) != 1) {
        state.SkipWithError(source.GetOpenError());
        return;
    }
    std::vector<std::int16_t> block(kBlock * 2);
    const std::int64_t length = source.GetLength();
    std::int64_t frames = 0;
    for (auto _ : state) {
        source.SetPosition(reverse ? length : 0);
        if ((source.IsReverse() != 0) != reverse) source.ToggleReverse();
        for (std::int64_t left = length; left > 0; left -= kBlock) {
            source.ReadShort(block.data(), kBlock, 2);
            benchmark::DoNotOptimize(block.data());
        }
        frames += length;
    }
    // Seconds of audio per second of reading: "x real time".
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

void BM_CdTrackForward(benchmark::State& state) { ReadTrack(state, false); }
void BM_CdTrackReverse(benchmark::State& state) { ReadTrack(state, true); }

void BM_LibcdioRawReads(benchmark::State& state) {
    CdIo_t* cdio = cdio_open(ImageCue().c_str(), DRIVER_UNKNOWN);
    if (!cdio) {
        state.SkipWithError("cannot open the image");
        return;
    }
    std::vector<std::uint8_t> buffer(25 * tavu::cd::kSectorBytes);
    std::int64_t sectors = 0;
    for (auto _ : state) {
        for (int at = 0; at + 25 <= kTrackSectors; at += 25) cdio_read_audio_sectors(cdio, buffer.data(), at, 25);
        sectors += kTrackSectors;
    }
    cdio_destroy(cdio);
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(sectors) / 75.0, benchmark::Counter::kIsRate);
}

class MemoryDrive final : public tavu::cd::CdReader {
public:
    explicit MemoryDrive(int shift) : audio_(Audio(2000)), shift_(shift) {}
    int HasAudioTracks() const override { return 1; }
    int GetTrackCount() const override { return 1; }
    int GetTrackStart(int) const override { return 0; }
    int GetTrackLength(int) const override { return 2000; }
    const std::string& GetDriveName() const override { return name_; }
    int ReadRawSectors(std::uint8_t* buffer, int start, int count) override {
        count = std::min(count, 2000 - start);
        if (start < 0 || count <= 0) return 0;
        // A drive with a shift lands alternately on the sector and `shift` bytes late, so each
        // reverse fill has to be found again in the previous one.
        const long from = static_cast<long>(start) * tavu::cd::kSectorBytes + (reads_++ % 2) * shift_;
        const long bytes = static_cast<long>(count) * tavu::cd::kSectorBytes;
        const long usable = std::min<long>(bytes, static_cast<long>(audio_.size()) - from);
        std::memcpy(buffer, audio_.data() + from, static_cast<std::size_t>(usable));
        if (usable < bytes) std::memset(buffer + usable, 0, static_cast<std::size_t>(bytes - usable));
        return count;
    }

protected:
    void PauseAfterSpinUp() override {}

private:
    std::vector<std::uint8_t> audio_;
    int shift_;
    long reads_ = 0;
    std::string name_ = "memory";
};

// One fill per iteration: 21 sectors in reverse (or 25 forwards) taken at once.
void Fills(benchmark::State& state, bool reverse, int shift) {
    auto* drive = new MemoryDrive(shift);
    std::vector<std::uint8_t> out(25 * tavu::cd::kSectorBytes);
    const int perFill = reverse ? 21 : 25;
    int delivered = 0;
    drive->Seek(reverse ? 1990 : 0);
    drive->SetReverse(reverse ? 1 : 0);
    for (auto _ : state) {
        if (drive->ReadSectors(out.data(), perFill, &delivered) == 0 || delivered < perFill) {
            state.PauseTiming();
            drive->Seek(reverse ? 1990 : 0);  // the restart fill that follows is not aligned
            drive->ReadSectors(out.data(), perFill, &delivered);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(out.data());
    }
    drive->Release();
}

void BM_ForwardFill(benchmark::State& state) { Fills(state, false, 0); }
void BM_ReverseFillExactDrive(benchmark::State& state) { Fills(state, true, 0); }
void BM_ReverseFillDriveAlternatelyOneFrameLate(benchmark::State& state) { Fills(state, true, 4); }

}  // namespace

BENCHMARK(BM_CdTrackForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdTrackReverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcdioRawReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverseFillExactDrive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverseFillDriveAlternatelyOneFrameLate)->Unit(benchmark::kMicrosecond);
