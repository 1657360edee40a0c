// Decode throughput of the compressed-audio sources against their bare libraries, same run.
//
// A 5-minute stereo 44.1 kHz test signal is encoded once per run as MP3 (lame, 192 kbit/s CBR)
// and as 16-bit FLAC (libsndfile). Each file is then decoded whole:
//   BM_Mp3/MultiFormatSource  - MultiFormatSource, 8192-frame ReadShort calls (the MPEG source's
//                               preferred read), frame scan included (flag 0, Idle until done)
//   BM_Mp3/BareLibmpg123      - libmpg123 reading the file itself (mpg123_open + mpg123_read,
//                               float output, the same decoder the source feeds)
//   BM_Flac/MultiFormatSource - MultiFormatSource, 20480-frame ReadShort calls
//   BM_Flac/BareLibFLAC       - libFLAC's stream decoder on the file, a write callback that
//                               copies each frame to interleaved 16-bit
// The ratio source / bare is the layer's overhead. Frames per second are in items_per_second.
#include <benchmark/benchmark.h>
#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/MultiFormatSource.h"

namespace {

// Signal length is 5 × 60 × 44100 = 13,230,000 frames, so the interleaved buffer below holds
// 26,460,000 int16 samples (about 53 MB).
constexpr int kRate = 44100;
constexpr std::int64_t kFrames = 5 * 60 * kRate;

// Builds the test files in a fresh temporary folder: the signal is written as WAV and FLAC through
// libsndfile, then lame encodes the WAV to MP3. The destructor deletes the whole folder.
struct Files {
    std::filesystem::path dir;
    std::string mp3;
    std::string flac;
    Files() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/vxlbenchXXXXXX";
        dir = mkdtemp(pattern);
        const std::string wav = (dir / "signal.wav").string();
        mp3 = (dir / "signal.mp3").string();
        flac = (dir / "signal.flac").string();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(kFrames) * 2);
        for (std::int64_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The phase (100 + 20t)·t gives an instantaneous frequency of 100 + 40t Hz, so the
            // sweep ends at 12,100 Hz after 300 s. Peak level 0.3 + 0.2 = 0.5 keeps each sample
            // within ±16,384, inside int16.
            const double sweep = 0.2 * std::sin(6.283185307 * (100.0 + 20.0 * t) * t);
            // Interleaved stereo: left at even indices, right at odd.
            samples[i * 2] = static_cast<std::int16_t>((0.3 * std::sin(6.283185307 * 440 * t) + sweep) * 32767);
            samples[i * 2 + 1] = static_cast<std::int16_t>((0.3 * std::sin(6.283185307 * 554 * t) + sweep) * 32767);
        }
        // The WAV only feeds lame; the FLAC is decoded directly.
        for (const auto& [path, format] : {std::pair{wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                          std::pair{flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
            SF_INFO info{};
            info.channels = 2;
            info.samplerate = kRate;
            info.format = format;
            SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
            if (file == nullptr) std::abort();
            sf_writef_short(file, samples.data(), kFrames);
            sf_close(file);
        }
        // Paths are single-quoted for the shell. Any nonzero exit from lame aborts the run.
        const std::string command = "lame --quiet -b 192 '" + wav + "' '" + mp3 + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

// The function-local static is built on the first call and shared by all four benchmarks, so
// encoding happens once per run. It is destroyed at exit, which removes the folder.
const Files& TestFiles() {
    static const Files files;
    return files;
}

// A new source is opened in each iteration, so opening and the frame scan are inside the timed
// loop.
void ReadThroughSource(benchmark::State& state, const std::string& path, std::uint32_t block) {
    std::vector<std::int16_t> out(std::size_t{block} * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        tavu::MultiFormatSource source;
        source.Configure(block, 2, kRate);
        if (source.Open(path.c_str(), 0) != 1) {
            state.SkipWithError("open failed");
            return;
        }
        // Idle is called until the whole length is available or it reports no more work.
        while (source.GetAvailableLength() < source.GetLength() && source.Idle() != 0) {
        }
        const std::int64_t length = source.GetLength();
        // This issues ceil(length / block) reads of up to block frames each.
        for (std::int64_t at = 0; at < length; at += block) source.ReadShort(out.data(), block, 2);
        benchmark::DoNotOptimize(out.data());
        // Frames come from the source's own length, so items_per_second counts decoded frames.
        frames += length;
        source.Close();
    }
    state.SetItemsProcessed(frames);
}

void BM_Mp3_MultiFormatSource(benchmark::State& state) { ReadThroughSource(state, TestFiles().mp3, 8192); }

void BM_Mp3_BareLibmpg123(benchmark::State& state) {
    mpg123_init();
    // 8192 stereo float frames × 8 bytes = 65,536 bytes per read.
    std::vector<unsigned char> buffer(8192 * 2 * sizeof(float));
    std::int64_t frames = 0;
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
        if (mpg123_open(handle, TestFiles().mp3.c_str()) != MPG123_OK) {
            state.SkipWithError("open failed");
            return;
        }
        for (;;) {
            size_t got = 0;
            const int status = mpg123_read(handle, buffer.data(), buffer.size(), &got);
            // got is in bytes; one stereo float frame is 2 × 4 = 8 bytes.
            frames += static_cast<std::int64_t>(got / (2 * sizeof(float)));
            // MPG123_NEW_FORMAT comes when the output format is first known and decoding
            // continues; any other status, including the end of the stream, stops the loop.
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
        }
        benchmark::DoNotOptimize(buffer.data());
        mpg123_delete(handle);
    }
    state.SetItemsProcessed(frames);
}

void BM_Flac_MultiFormatSource(benchmark::State& state) { ReadThroughSource(state, TestFiles().flac, 20480); }

struct FlacSink {
    // Sized for 65,536 stereo frames, above FLAC's largest block of 65,535, so any frame fits.
    // frames accumulates across all iterations.
    std::vector<std::int16_t> out = std::vector<std::int16_t>(65536 * 2);
    std::int64_t frames = 0;
};

void BM_Flac_BareLibFLAC(benchmark::State& state) {
    FlacSink sink;
    for (auto _ : state) {
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        // MD5 verification is off, so the bare decode does not checksum the decoded audio.
        FLAC__stream_decoder_set_md5_checking(decoder, false);
        // A lambda without captures converts to the plain function pointer the C API expects; the
        // sink arrives through the data pointer.
        const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                              void* data) {
            auto* s = static_cast<FlacSink*>(data);
            const unsigned n = frame->header.blocksize;
            for (unsigned i = 0; i < n; ++i) {
                // The file is 16-bit, so each 32-bit sample fits int16 without scaling. Every
                // block overwrites the start of out.
                s->out[i * 2] = static_cast<std::int16_t>(buffer[0][i]);
                s->out[i * 2 + 1] = static_cast<std::int16_t>(buffer[1][i]);
            }
            s->frames += n;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
        // No metadata callback is given; the error callback ignores every error.
        if (FLAC__stream_decoder_init_file(decoder, TestFiles().flac.c_str(), write, nullptr, error, &sink) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            state.SkipWithError("open failed");
            return;
        }
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
        benchmark::DoNotOptimize(sink.out.data());
        // finish is called before delete.
        FLAC__stream_decoder_finish(decoder);
        FLAC__stream_decoder_delete(decoder);
    }
    state.SetItemsProcessed(sink.frames);
}

// Results are reported in milliseconds, since each iteration decodes the full 5 minutes.
BENCHMARK(BM_Mp3_MultiFormatSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3_BareLibmpg123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flac_MultiFormatSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flac_BareLibFLAC)->Unit(benchmark::kMillisecond);

}  // namespace
