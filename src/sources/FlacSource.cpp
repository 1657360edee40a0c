#include "sources/FlacSource.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>

namespace tavu {

namespace {

// libFLAC's 16-bit and shallower samples keep their value scaled up to 16 bits; deeper samples
// are scaled to 32767 full scale and rounded to nearest.
std::int16_t ToShort(std::int32_t value, int bits) {
    if (bits <= 16) return static_cast<std::int16_t>(std::clamp<std::int64_t>(std::int64_t{value} << (16 - bits), -32768, 32767));
    const double scaled = std::ldexp(static_cast<double>(value) * 32767.0, -(bits - 1));
    return static_cast<std::int16_t>(std::clamp(std::lround(scaled), -32768L, 32767L));
}

double ToDouble(std::int32_t value, int bits) { return std::ldexp(static_cast<double>(value), -(bits - 1)); }

void Convert(std::int16_t* out, std::int32_t value, int bits) { *out = ToShort(value, bits); }
void Convert(double* out, std::int32_t value, int bits) { *out = ToDouble(value, bits); }

}  // namespace

FlacSource::FlacSource() : decoder_(FLAC__stream_decoder_new()) {
    for (auto& channel : frame_) channel.assign(kMaxFrameSamples, 0);
}

FlacSource::~FlacSource() {
    Close();
    if (decoder_ != nullptr) FLAC__stream_decoder_delete(decoder_);
}

int FlacSource::Open(const char* path, int flag) {
    Close();
    if (decoder_ == nullptr || !StorePath(path)) {
        ResetState();
        return 0;
    }
    FLAC__stream_decoder_set_md5_checking(decoder_, false);
    // Only STREAMINFO is needed; other blocks (pictures, comments) are skipped unread, so a
    // damaged block length cannot make libFLAC allocate for it.
    FLAC__stream_decoder_set_metadata_ignore_all(decoder_);
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_STREAMINFO);
    const auto init = FLAC__stream_decoder_init_file(decoder_, path, &OnWrite, &OnMetadata, &OnError, this);
    initialised_ = init == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    const bool metadata = initialised_ && FLAC__stream_decoder_process_until_end_of_metadata(decoder_);
    const bool usable = metadata && !failed_ && sawStreamInfo_ && channels_ >= 1 && channels_ <= 2 &&
                        sampleRate_ > 0 && totalSamples_ > 0 && bitsPerSample_ >= 4 && bitsPerSample_ <= 32;
    if (!usable) {
        Close();
        return 0;
    }
    return 1;
}

void FlacSource::Close() {
    if (decoder_ != nullptr && initialised_) FLAC__stream_decoder_finish(decoder_);
    initialised_ = false;
    failed_ = false;
    positionLost_ = false;
    sawStreamInfo_ = false;
    totalSamples_ = 0;
    sampleRate_ = 0;
    channels_ = 0;
    bitsPerSample_ = 0;
    buffered_ = 0;
    readIndex_ = 0;
    frameFirstSample_ = 0;
    nextSample_ = 0;
    ResetState();
}

FLAC__StreamDecoderWriteStatus FlacSource::OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[], void* self) {
    auto* source = static_cast<FlacSource*>(self);
    if (source->failed_ || !source->sawStreamInfo_) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const std::uint32_t samples = std::min(frame->header.blocksize, kMaxFrameSamples);
    const std::uint32_t frameChannels = frame->header.channels;
    // A frame whose depth differs from the stream's is brought to the stream's depth, so one
    // conversion rule holds for the whole file.
    const int shift = source->bitsPerSample_ - static_cast<int>(frame->header.bits_per_sample);
    for (int ch = 0; ch < source->channels_; ++ch) {
        std::int32_t* target = source->frame_[ch].data();
        if (static_cast<std::uint32_t>(ch) >= frameChannels) {
            // A damaged frame header with fewer channels than the stream: its missing channel is
            // the first one again rather than stale samples.
            std::copy_n(source->frame_[0].data(), samples, target);
            continue;
        }
        const std::int32_t* from = buffer[ch];
        if (shift == 0)
            std::copy_n(from, samples, target);
        else if (shift > 0)
            for (std::uint32_t i = 0; i < samples; ++i) target[i] = static_cast<std::int32_t>(from[i] * (1LL << shift));
        else
            for (std::uint32_t i = 0; i < samples; ++i) target[i] = from[i] >> -shift;
    }
    source->readIndex_ = 0;
    source->buffered_ = samples;
    source->frameFirstSample_ = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                    ? static_cast<std::int64_t>(frame->header.number.sample_number)
                                    : static_cast<std::int64_t>(frame->header.number.frame_number) * samples;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacSource::OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self) {
    auto* source = static_cast<FlacSource*>(self);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const auto& info = metadata->data.stream_info;
    source->sawStreamInfo_ = true;
    source->sampleRate_ = static_cast<int>(info.sample_rate);
    source->channels_ = static_cast<int>(info.channels);
    source->bitsPerSample_ = static_cast<int>(info.bits_per_sample);
    source->totalSamples_ = static_cast<std::int64_t>(info.total_samples);
}

// libFLAC reports damaged frames here and then carries on: it finds the next frame by itself, and
// a frame whose checksum fails is delivered as silence, so only the damaged part is lost.
void FlacSource::OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

bool FlacSource::Refill() {
    if (failed_ || positionLost_ || !initialised_) return false;
    // process_single returns true at the end of the stream too, and after skipping damaged bytes
    // without delivering a frame: the end of the stream stops at once, and calls that deliver
    // nothing stop after a few, so that no file makes a read spin.
    for (int call = 0; call < kMaxEmptyCalls; ++call) {
        if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM) return false;
        if (!FLAC__stream_decoder_process_single(decoder_)) {
            const auto state = FLAC__stream_decoder_get_state(decoder_);
            if (state == FLAC__STREAM_DECODER_ABORTED || state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR ||
                state == FLAC__STREAM_DECODER_SEEK_ERROR)
                failed_ = !FLAC__stream_decoder_flush(decoder_);
            positionLost_ = !failed_;
            return false;
        }
        if (buffered_ > 0) return true;
    }
    return false;
}

template <typename Sample>
std::uint32_t FlacSource::Decode(Sample* out, std::uint32_t frames) {
    std::uint32_t done = 0;
    const int channels = channels_;
    const int bits = bitsPerSample_;
    while (done < frames) {
        if (buffered_ == 0 && !Refill()) break;
        const std::int64_t frameAt = frameFirstSample_ + readIndex_;
        if (frameAt > nextSample_ && frameAt - nextSample_ <= kMaxFillSamples) {
            // libFLAC skipped a damaged frame: its time is silence.
            const auto fill = static_cast<std::uint32_t>(std::min<std::int64_t>(frames - done, frameAt - nextSample_));
            for (std::size_t i = 0; i < std::size_t{fill} * channels; ++i)
                Convert(out + std::size_t{done} * channels + i, 0, bits);
            done += fill;
            nextSample_ += fill;
            continue;
        }
        if (frameAt < nextSample_ && nextSample_ - frameAt < buffered_) {
            // A frame that repeats samples already delivered: skip them.
            const auto skip = static_cast<std::uint32_t>(nextSample_ - frameAt);
            readIndex_ += skip;
            buffered_ -= skip;
            continue;
        }
        const std::uint32_t m = std::min(frames - done, buffered_);
        for (int ch = 0; ch < channels; ++ch) {
            const std::int32_t* from = frame_[ch].data() + readIndex_;
            Sample* to = out + std::size_t{done} * channels + ch;
            for (std::uint32_t i = 0; i < m; ++i) Convert(to + std::size_t{i} * channels, from[i], bits);
        }
        done += m;
        buffered_ -= m;
        readIndex_ += m;
        // Delivered samples count from the frame's own number, which also ends any gap above.
        nextSample_ = frameAt + m;
    }
    return done;
}

std::uint32_t FlacSource::DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t, std::uint32_t) {
    return Decode(out, frames);
}

std::uint32_t FlacSource::DecodeDouble(double* out, std::uint32_t frames, std::int64_t, std::uint32_t) {
    return Decode(out, frames);
}

void FlacSource::SeekDecoder(std::int64_t frame) {
    if (failed_ || !initialised_) return;
    buffered_ = 0;
    readIndex_ = 0;
    positionLost_ = false;
    nextSample_ = frame;
    // The end of the stream is not a sample libFLAC can seek to; nothing is delivered from there.
    if (frame >= totalSamples_) {
        positionLost_ = true;
        return;
    }
    // libFLAC's absolute seek hands the frame that holds the target through the write callback,
    // trimmed so that its first sample is the target.
    if (!FLAC__stream_decoder_seek_absolute(decoder_, static_cast<FLAC__uint64>(frame))) {
        buffered_ = 0;
        failed_ = !FLAC__stream_decoder_flush(decoder_);
        positionLost_ = true;
    }
}

}  // namespace tavu
