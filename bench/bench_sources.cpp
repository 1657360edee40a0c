// Cost of the audio source layer.
//
// BM_SourceRead/*: the AudioSource base over an in-memory decoder, so that only the base's work
// (bookkeeping, channel conversion, reversing) and a copy are measured. "Direct" (channels as in
// the source, forwards) is the baseline the conversions and reverse reading compare with.
//
// BM_PcmDecode/*: a 9.75 s 16-bit stereo WAV file decoded whole, through MultiFormatSource and, in
// the same run, with libsndfile read directly; the ratio of the two is the layer's overhead.
//
// BM_Probe/*: reading one file's properties (the WAV above, a FLAC and an MP3 of the same audio),
// as a whole MultiFormatSource configured for 2048 frames does it (every family's buffers) and as
// ReadAudioProperties does it (the one decoder, unconfigured), same run.
//
// BM_Mp3OpenWithoutInfoFrame: Open (flag 1) of a 60-minute MP3 with no Info frame, which walks all
// of its 138000 frame headers to learn its length; the file is in the page cache.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "library/AudioProperties.h"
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

// The WAV above as FLAC and MP3 (lame, 128 kbit/s CBR, no Info frame), and a 60-minute MP3 made of
// the 10 s one's frames repeated.
class CompressedFiles {
public:
    CompressedFiles() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        const std::string stem = "vxl-bench-" + std::to_string(getpid());
        flac_ = (base / (stem + ".flac")).string();
        mp3_ = (base / (stem + ".mp3")).string();
        longMp3_ = (base / (stem + "-long.mp3")).string();
        SF_INFO in{};
        SNDFILE* wav = sf_open(File().path().c_str(), SFM_READ, &in);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(in.frames) * 2);
        sf_readf_short(wav, samples.data(), in.frames);
        sf_close(wav);
        SF_INFO out = in;
        out.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* flac = sf_open(flac_.c_str(), SFM_WRITE, &out);
        sf_writef_short(flac, samples.data(), in.frames);
        sf_close(flac);
        const std::string command = "lame --quiet -t -b 128 '" + File().path() + "' '" + mp3_ + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::ifstream short_(mp3_, std::ios::binary);
        const std::string frames((std::istreambuf_iterator<char>(short_)), std::istreambuf_iterator<char>());
        std::ofstream long_(longMp3_, std::ios::binary);
        for (int i = 0; i < 370; ++i) long_ << frames;  // 370 x 9.75 s: about 60 minutes
    }
    ~CompressedFiles() {
        for (const auto& path : {flac_, mp3_, longMp3_}) std::filesystem::remove(path);
    }
    std::string flac_, mp3_, longMp3_;
};

const CompressedFiles& Compressed() {
    static const CompressedFiles files;
    return files;
}

const std::string& ProbePath(int which) {
    return which == 0 ? File().path() : which == 1 ? Compressed().flac_ : Compressed().mp3_;
}

void BM_Probe_WholeMultiFormatSource(benchmark::State& state) {
    const std::string& path = ProbePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tavu::MultiFormatSource source;
        source.Configure(2048, 2, 44100);
        if (source.Open(path.c_str(), 1) != 1) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(source.GetLength());
        source.Close();
    }
}

void BM_Probe_ReadAudioProperties(benchmark::State& state) {
    const std::string& path = ProbePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tavu::library::AudioProperties properties;
        if (!tavu::library::ReadAudioProperties(path, 1, properties)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(properties.length);
    }
}

void BM_Mp3OpenWithoutInfoFrame(benchmark::State& state) {
    std::int64_t length = 0;
    for (auto _ : state) {
        tavu::library::AudioProperties properties;
        if (!tavu::library::ReadAudioProperties(Compressed().longMp3_, 1, properties))
            state.SkipWithError("open failed");
        length = properties.length;
    }
    state.counters["minutes"] = static_cast<double>(length) / 44100.0 / 60.0;
}

// Argument: 0 WAV, 1 FLAC, 2 MP3.
BENCHMARK(BM_Probe_WholeMultiFormatSource)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Probe_ReadAudioProperties)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mp3OpenWithoutInfoFrame)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PcmDecode_MultiFormatSource<std::int16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcmDecode_Libsndfile<std::int16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcmDecode_MultiFormatSource<double>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcmDecode_Libsndfile<double>)->Unit(benchmark::kMillisecond);

}  // namespace
