// The plug-in's calls: plain C functions over an opaque codec handle, so that any program can
// load the library with dlopen and resolve them by name. Each call accepts a null handle and then
// does nothing and returns 0. Positions travel as a low and a high 32-bit half.

#include <cstdint>
#include <new>

extern "C" {
#include <libavutil/log.h>
}

#include "WmaDecoder.h"

#define VEXILWMA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

vexilwma::WmaDecoder* DecoderOf(void* handle) { return static_cast<vexilwma::WmaDecoder*>(handle); }

std::int64_t Join(std::uint32_t low, std::int32_t high) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
}

}  // namespace

// 1 and a new handle in *handle when FFmpeg can decode WMA; otherwise 0 and *handle is null.
VEXILWMA_EXPORT int CreateCodec(void** handle) {
    if (handle == nullptr) return 0;
    *handle = nullptr;
    if (!vexilwma::WmaDecoder::RuntimePresent()) return 0;
    // Damaged files make FFmpeg talk on stderr; the caller reports problems itself.
    av_log_set_level(AV_LOG_QUIET);
    *handle = new (std::nothrow) vexilwma::WmaDecoder();
    return *handle != nullptr ? 1 : 0;
}

VEXILWMA_EXPORT void DeleteCodec(void* handle) { delete DecoderOf(handle); }

// The decoder converts frame by frame and needs no buffer of the caller's block size; 1 = accepted.
VEXILWMA_EXPORT int SetFrameSize(void* handle, unsigned frames, unsigned channels, unsigned rate) {
    return handle != nullptr ? 1 : 0;
}

// The length is known exactly when Open returns, so there is no background work.
VEXILWMA_EXPORT int Idle(void* handle) { return 0; }

VEXILWMA_EXPORT long long AvailableLength(void* handle) { return handle ? DecoderOf(handle)->Length() : 0; }

// Nonzero when the file opened. The flag is not used.
VEXILWMA_EXPORT int Open(void* handle, const char* path, int flag) {
    return handle != nullptr && DecoderOf(handle)->Open(path) ? 1 : 0;
}

VEXILWMA_EXPORT void Close(void* handle) {
    if (handle != nullptr) DecoderOf(handle)->Close();
}

VEXILWMA_EXPORT long long GetLength(void* handle) { return handle ? DecoderOf(handle)->Length() : 0; }
VEXILWMA_EXPORT int GetSampleRate(void* handle) { return handle ? DecoderOf(handle)->SampleRate() : 0; }
VEXILWMA_EXPORT int GetChannels(void* handle) { return handle ? DecoderOf(handle)->Channels() : 0; }
VEXILWMA_EXPORT int GetOptimalReadSize(void* handle) {
    return handle ? vexilwma::WmaDecoder::kOptimalReadFrames : 0;
}

// Both reads decode at the decoder's own position (start is informational) and return the number
// of frames written.
VEXILWMA_EXPORT unsigned OnReadDoubleSamples(void* handle, double* out, unsigned frames, std::uint32_t startLow,
                                             std::int32_t startHigh, unsigned channels) {
    return handle != nullptr && out != nullptr ? DecoderOf(handle)->Read(out, frames, channels) : 0;
}

VEXILWMA_EXPORT unsigned OnReadShortSamples(void* handle, short* out, unsigned frames, std::uint32_t startLow,
                                            std::int32_t startHigh, unsigned channels) {
    return handle != nullptr && out != nullptr ? DecoderOf(handle)->Read(reinterpret_cast<std::int16_t*>(out), frames, channels)
                                               : 0;
}

VEXILWMA_EXPORT void OnPosition(void* handle, std::uint32_t frameLow, std::int32_t frameHigh) {
    if (handle != nullptr) DecoderOf(handle)->Seek(Join(frameLow, frameHigh));
}

// Not one of the required calls: why the last Open failed, "" after a successful one. Callers
// resolve it optionally, so older plug-ins without it still load.
VEXILWMA_EXPORT const char* GetOpenError(void* handle) { return handle ? DecoderOf(handle)->Error() : ""; }
