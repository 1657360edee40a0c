// Decode throughput of the WMA source (through its plug-in) against FFmpeg decoding the same file
// directly, same run.
//
// A 5-minute stereo 44.1 kHz test signal is encoded once per run by ffmpeg as WMA 2 at 128 kbit/s.
//   BM_Wma/WmaSourceReads - an open WmaSource read whole with 8192-frame ReadShort calls (its
//                           preferred read); the open, with its indexing pass, is outside the timing
//   BM_Wma/WmaSourceOpenAndRead - the same with Open (the full indexing pass) inside the timing
//   BM_Wma/FfmpegDirect   - libavformat + libavcodec on the file, every frame converted to
//                           interleaved 16-bit, as the source delivers it
// Frames per second are in items_per_second; the ratio source / direct is the layer's cost.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/WmaSource.h"

namespace {

constexpr int kRate = 44100;
// Five minutes at 44.1 kHz is 5 * 60 * 44100 = 13,230,000 frames, each of two interleaved 16-bit
// samples.
constexpr std::int64_t kFrames = 5 * 60 * kRate;

// Builds the test file in a fresh temporary folder: the signal is written as a 16-bit WAV with
// libsndfile, then the ffmpeg command line encodes it to WMA 2. Any failure aborts the whole run,
// and the destructor removes the folder with both files.
struct WmaFile {
    std::filesystem::path dir;
    std::string path;
    WmaFile() {
        const std::string pattern = (std::filesystem::temp_directory_path() / "tavu-bench-wma-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated
        // copy of the pattern.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) std::abort();
        dir = name.data();
        const std::string wav = (dir / "signal.wav").string();
        path = (dir / "signal.wma").string();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(kFrames) * 2);
        for (std::int64_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The sweep's frequency rises as 100 + 40t Hz, reaching 12,100 Hz at t = 300 s. Its
            // 0.2 peak plus the tone's 0.3 gives at most 0.5 * 32767, well inside int16.
            const double sweep = 0.2 * std::sin(6.283185307 * (100.0 + 20.0 * t) * t);
            samples[i * 2] = static_cast<std::int16_t>((0.3 * std::sin(6.283185307 * 440 * t) + sweep) * 32767);
            samples[i * 2 + 1] = static_cast<std::int16_t>((0.3 * std::sin(6.283185307 * 554 * t) + sweep) * 32767);
        }
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = kRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
        if (file == nullptr) std::abort();
        sf_writef_short(file, samples.data(), kFrames);
        sf_close(file);
        const std::string command =
            "ffmpeg -nostdin -v error -y -i '" + wav + "' -c:a wmav2 -b:a 128k '" + path + "'";
        // A nonzero exit status, including ffmpeg not being found, stops every benchmark.
        if (std::system(command.c_str()) != 0) std::abort();
    }
    ~WmaFile() { std::filesystem::remove_all(dir); }
};

// The file is made on the first call and shared by every benchmark, then removed when statics are
// destroyed at exit.
const WmaFile& File() {
    static const WmaFile file;
    return file;
}

// Steps through the source by whole blocks and returns its length, not a count of frames actually
// read. With a length of 13,230,000 and 8192-frame blocks this is 1615 calls, the last asking 80
// frames past the end.
std::int64_t ReadWhole(tavu::WmaSource& source, std::vector<std::int16_t>& block, std::uint32_t frames) {
    const std::int64_t length = source.GetLength();
    for (std::int64_t at = 0; at < length; at += frames) source.ReadShort(block.data(), frames, 2);
    return length;
}

void BM_WmaSourceReads(benchmark::State& state) {
    tavu::WmaSource source;
    source.Configure(2048, 2, kRate);
    if (source.Open(File().path.c_str(), 0) != 1) {
        state.SkipWithError(source.GetOpenError());
        return;
    }
    // The block is sized after Open because the preferred read size is only known then, with two
    // shorts per frame.
    const auto frames = static_cast<std::uint32_t>(source.GetPreferredReadFrames());
    std::vector<std::int16_t> block(frames * 2);
    std::int64_t total = 0;
    for (auto _ : state) {
        // Rewinding at the start of each iteration makes every iteration decode the whole file.
        source.SetPosition(0);
        total += ReadWhole(source, block, frames);
        // Keeps the compiler from dropping reads whose output nothing uses.
        benchmark::DoNotOptimize(block.data());
    }
    // Counting frames as items makes items_per_second a frame rate comparable across the three
    // benchmarks.
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_WmaSourceReads)->Name("BM_Wma/WmaSourceReads")->Unit(benchmark::kMillisecond);

void BM_WmaSourceOpenAndRead(benchmark::State& state) {
    tavu::WmaSource source;
    source.Configure(2048, 2, kRate);
    // Resized inside the loop because each Open reports its own preferred read size.
    std::vector<std::int16_t> block;
    std::int64_t total = 0;
    for (auto _ : state) {
        if (source.Open(File().path.c_str(), 0) != 1) {
            state.SkipWithError(source.GetOpenError());
            return;
        }
        const auto frames = static_cast<std::uint32_t>(source.GetPreferredReadFrames());
        block.resize(frames * 2);
        total += ReadWhole(source, block, frames);
        benchmark::DoNotOptimize(block.data());
        // Closed each time so the next iteration's Open, with its indexing pass, is timed again.
        source.Close();
    }
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_WmaSourceOpenAndRead)->Name("BM_Wma/WmaSourceOpenAndRead")->Unit(benchmark::kMillisecond);

// Scales to 16 bits, rounding half away from zero, then clamps. For example 0.5 gives 16383.5 +
// 0.5 = 16384, and 1.0 gives 32767.5, clamped to 32767.
std::int16_t ShortOf(float value) {
    const float x = value * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(x + (x >= 0.0f ? 0.5f : -0.5f), -32768.0f, 32767.0f));
}

void BM_FfmpegDirect(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    std::vector<std::int16_t> out;
    std::int64_t total = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, File().path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("ffmpeg cannot open the file");
            return;
        }
        const AVCodec* decoder = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&]() {
            while (avcodec_receive_frame(codec, frame) == 0) {
                // The two channels are read as separate float planes, the planar float layout
                // FFmpeg's WMA decoder delivers.
                const auto* left = reinterpret_cast<const float*>(frame->extended_data[0]);
                const auto* right = reinterpret_cast<const float*>(frame->extended_data[1]);
                // Only the latest frame's samples are kept; the buffer only gives the conversion
                // somewhere to write, as the source's block does.
                out.resize(static_cast<std::size_t>(frame->nb_samples) * 2);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    out[2 * i] = ShortOf(left[i]);
                    out[2 * i + 1] = ShortOf(right[i]);
                }
                benchmark::DoNotOptimize(out.data());
                total += frame->nb_samples;
                // The frame is unreferenced before the next receive reuses it.
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // Packets of other streams are skipped, and a packet the decoder refuses is dropped
            // without draining.
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        // A null packet puts the decoder into draining, so the last drain collects the frames it
        // still holds.
        avcodec_send_packet(codec, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_FfmpegDirect)->Name("BM_Wma/FfmpegDirect")->Unit(benchmark::kMillisecond);

}  // namespace
