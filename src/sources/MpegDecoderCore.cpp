#include "sources/MpegDecoderCore.h"

#include <mpg123.h>

#include <mutex>

namespace tavu {

namespace {

void InitLibrary() {
    // Needed by libmpg123 before 1.27 and harmless after.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

MpegDecoderCore::~MpegDecoderCore() { Close(); }

bool MpegDecoderCore::Open(long sampleRate, int channels) {
    Close();
    InitLibrary();
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (handle_ == nullptr) return false;
    channels_ = channels;
    // Flags are added, not set, so the library's defaults (gapless among them) stay on. Frames
    // arrive whole and checked, so the parser need not wait for the next header before decoding.
    const long flags = MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_NO_RESYNC |
                       (channels == 1 ? MPG123_MONO_MIX : MPG123_FORCE_STEREO);
    bool ok = mpg123_param(handle_, MPG123_ADD_FLAGS, flags, 0.0) == MPG123_OK &&
              mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0) == MPG123_OK &&
              mpg123_param(handle_, MPG123_OUTSCALE, 0, 32768.0) == MPG123_OK &&
              mpg123_format_none(handle_) == MPG123_OK &&
              mpg123_format(handle_, sampleRate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) ==
                  MPG123_OK &&
              mpg123_open_feed(handle_) == MPG123_OK;
    if (!ok) Close();
    return ok;
}

void MpegDecoderCore::Close() {
    if (handle_ != nullptr) mpg123_delete(handle_);
    handle_ = nullptr;
    channels_ = 0;
}

void MpegDecoderCore::Reset() {
    if (handle_ != nullptr) mpg123_open_feed(handle_);
}

std::size_t MpegDecoderCore::DecodeFrame(const std::uint8_t* frame, std::size_t size, const float** samples) {
    if (handle_ == nullptr) return 0;
    if (mpg123_feed(handle_, frame, size) != MPG123_OK) {
        Reset();
        return 0;
    }
    // One fed frame gives at most one decoded frame; the loop only passes the format notice.
    for (int attempt = 0; attempt < 4; ++attempt) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(handle_, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) continue;
        if (result == MPG123_OK && audio != nullptr && bytes > 0) {
            *samples = reinterpret_cast<const float*>(audio);
            return bytes / (sizeof(float) * static_cast<std::size_t>(channels_));
        }
        if (result != MPG123_NEED_MORE && result != MPG123_OK) Reset();
        return 0;
    }
    return 0;
}

}  // namespace tavu
