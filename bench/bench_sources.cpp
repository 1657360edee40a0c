// Cost of the audio source layer.
//
// BM_SourceRead/*: the AudioSource base over an in-memory decoder, so that only the base's work
// (bookkeeping, channel conversion, reversing) and a copy are measured. "Direct" (channels as in
// the source, forwards) is the baseline the conversions and reverse reading compare with.
//
// BM_PcmDecode/*: a 9.75 s 16-bit stereo WAV file decoded whole, through MultiFormatSource and, in
// the same run, with libsndfile read directly; the ratio of the two is the layer's overhead.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "sources/AudioSource.h"
#include "sources/MultiFormatSource.h"

namespace {

constexpr std::uint32_t kBlockFrames = 1024;
constexpr std::int64_t kMemoryFrames = 1 << 20;

// Decodes from arrays held in memory.
class MemorySource : public tavu::AudioSource {
public:
    explicit MemorySource(int channels) : channels_(channels) {
        doubles_.resize(static_cast<std::size_t>(kMemoryFrames) * channels);
        shorts_.resize(doubles_.size());
        for (std::size_t i = 0; i < doubles_.size(); ++i) {
            doubles_[i] = 0.5 * std::sin(static_cast<double>(i) * 0.001);
            shorts_[i] = static_cast<std::int16_t>(doubles_[i] * 32767);
        }
    }
    int Open(const char* path, int) override { return StorePath(path) ? 1 : 0; }
    void Close() override { ResetState(); }
    std::int64_t GetLength() const override { return kMemoryFrames; }
    int GetSampleRate() const override { return 44100; }
    int GetChannels() const override { return channels_; }
    int GetPreferredReadFrames() const override { return 4096; }

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t, std::uint32_t) override {
        return Copy(shorts_, out, frames);
    }
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t, std::uint32_t) override {
        return Copy(doubles_, out, frames);
    }
    void SeekDecoder(std::int64_t frame) override { cursor_ = frame; }

private:
    template <typename Sample>
    std::uint32_t Copy(const std::vector<Sample>& from, Sample* out, std::uint32_t frames) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(frames, kMemoryFrames - cursor_));
        std::copy_n(from.data() + cursor_ * channels_, std::size_t{n} * channels_, out);
        cursor_ += n;
        return n;
    }

    int channels_;
    std::int64_t cursor_ = 0;
    std::vector<double> doubles_;
    std::vector<std::int16_t> shorts_;
};

enum Mode { kDirect, kMonoToStereo, kStereoToMono, kReverse };

template <typename Sample>
void BM_SourceRead(benchmark::State& state, Mode mode) {
    const int sourceChannels = mode == kMonoToStereo ? 1 : 2;
    const std::uint32_t channels = mode == kStereoToMono ? 1 : 2;
    MemorySource source(sourceChannels);
    source.Configure(kBlockFrames, channels, 44100);
    source.Open("/bench/memory.wav", 0);
    if (mode == kReverse) {
        source.SetPosition(kMemoryFrames);
        source.ToggleReverse();
    }
    std::vector<Sample> block(std::size_t{kBlockFrames} * channels);
    for (auto _ : state) {
        const std::int64_t position = source.GetPosition();
        if (position <= 0 || position >= kMemoryFrames) source.SetPosition(mode == kReverse ? kMemoryFrames : 0);
        if constexpr (std::is_same_v<Sample, double>)
            source.ReadDouble(block.data(), kBlockFrames, channels);
        else
            source.ReadShort(block.data(), kBlockFrames, channels);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}

void BM_SourceReadDouble(benchmark::State& state, Mode mode) { BM_SourceRead<double>(state, mode); }
void BM_SourceReadShort(benchmark::State& state, Mode mode) { BM_SourceRead<std::int16_t>(state, mode); }

BENCHMARK_CAPTURE(BM_SourceReadDouble, Direct, kDirect);
BENCHMARK_CAPTURE(BM_SourceReadDouble, MonoToStereo, kMonoToStereo);
BENCHMARK_CAPTURE(BM_SourceReadDouble, StereoToMono, kStereoToMono);
BENCHMARK_CAPTURE(BM_SourceReadDouble, Reverse, kReverse);
BENCHMARK_CAPTURE(BM_SourceReadShort, Direct, kDirect);
BENCHMARK_CAPTURE(BM_SourceReadShort, MonoToStereo, kMonoToStereo);
BENCHMARK_CAPTURE(BM_SourceReadShort, StereoToMono, kStereoToMono);
BENCHMARK_CAPTURE(BM_SourceReadShort, Reverse, kReverse);

// A 9.75 s 16-bit stereo WAV file in the temporary folder, removed when the program ends.
class BenchFile {
public:
    static constexpr sf_count_t kFrames = 105 * 4096;  // 9.75 s, whole blocks of kReadFrames

    BenchFile() {
        path_ = (std::filesystem::temp_directory_path() / ("vxl-bench-" + std::to_string(getpid()) + ".wav")).string();
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path_.c_str(), SFM_WRITE, &info);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(kFrames) * 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(20000 * std::sin(static_cast<double>(i) * 0.01));
        sf_writef_short(file, samples.data(), kFrames);
        sf_close(file);
    }
    ~BenchFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const BenchFile& File() {
    static const BenchFile file;
    return file;
}

constexpr std::uint32_t kReadFrames = 4096;

template <typename Sample>
void BM_PcmDecode_MultiFormatSource(benchmark::State& state) {
    tavu::MultiFormatSource source;
    source.Configure(kReadFrames, 2, 44100);
    source.Open(File().path().c_str(), 1);
    std::vector<Sample> block(std::size_t{kReadFrames} * 2);
    for (auto _ : state) {
        source.SetPosition(0);
        for (sf_count_t done = 0; done < BenchFile::kFrames; done += kReadFrames) {
            if constexpr (std::is_same_v<Sample, double>)
                source.ReadDouble(block.data(), kReadFrames, 2);
            else
                source.ReadShort(block.data(), kReadFrames, 2);
            benchmark::DoNotOptimize(block.data());
        }
    }
    source.Close();
    state.SetItemsProcessed(state.iterations() * BenchFile::kFrames);
}

template <typename Sample>
void BM_PcmDecode_Libsndfile(benchmark::State& state) {
    SF_INFO info{};
    SNDFILE* file = sf_open(File().path().c_str(), SFM_READ, &info);
    std::vector<Sample> block(std::size_t{kReadFrames} * 2);
    for (auto _ : state) {
        sf_seek(file, 0, SEEK_SET);
        for (sf_count_t done = 0; done < BenchFile::kFrames; done += kReadFrames) {
            if constexpr (std::is_same_v<Sample, double>)
                sf_readf_double(file, block.data(), kReadFrames);
            else
                sf_readf_short(file, block.data(), kReadFrames);
            benchmark::DoNotOptimize(block.data());
        }
    }
    sf_close(file);
    state.SetItemsProcessed(state.iterations() * BenchFile::kFrames);
}

BENCHMARK(BM_PcmDecode_MultiFormatSource<std::int16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcmDecode_Libsndfile<std::int16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcmDecode_MultiFormatSource<double>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcmDecode_Libsndfile<double>)->Unit(benchmark::kMillisecond);

}  // namespace
