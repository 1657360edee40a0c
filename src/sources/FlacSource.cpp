#include "sources/FlacSource.h"

#include <FLAC/stream_decoder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "sources/FlacStreamEnd.h"
#include "sources/VectorClones.h"

namespace tavu {

namespace {

// Conversion of one piece of a frame into interleaved output, in one pass over each sample.
// Samples of 16 bits and fewer keep their value scaled up to 16 bits; deeper ones are scaled to
// 32767 full scale and rounded to nearest, halves away from zero (x + 0.5 and the scaling are
// exact in double for every depth up to 32 bits, so truncating after adding half rounds exactly).
// Doubles are value / 2^(bits - 1). The loops are written for the vectoriser: no calls and no
// branches that depend on the sample's depth inside them.
struct FrameConversion {
    int channels = 0;
    int bits = 16;
};

// A value beyond the depth (only damaged frames have one) saturates at the depth's extremes.
// Shifting (not multiplying: the baseline instruction set has no 32-bit vector multiply) scales a
// shallow sample up to 16 bits.
inline std::int16_t ShortOf(std::int32_t value, int shift) {
    const std::int32_t low = -32768 >> shift;
    const std::int32_t high = 32767 >> shift;
    const std::int32_t clamped = value < low ? low : value > high ? high : value;
    return static_cast<std::int16_t>(clamped << shift);
}

inline std::int16_t ShortOfDeep(std::int32_t value, double scale) {
    const double x = static_cast<double>(value) * scale;
    const double rounded = x + (x >= 0.0 ? 0.5 : -0.5);
    return static_cast<std::int16_t>(std::clamp(static_cast<std::int32_t>(rounded), -32768, 32767));
}

TAVU_VECTOR_CLONES void ConvertPiece(std::int16_t* out, const std::int32_t* left, const std::int32_t* right,
                                     std::uint32_t count, FrameConversion conversion) {
    if (conversion.bits <= 16) {
        const int shift = 16 - conversion.bits;
        if (conversion.channels == 2) {
#pragma omp simd
            for (std::size_t i = 0; i < count; ++i) {
                out[2 * i] = ShortOf(left[i], shift);
                out[2 * i + 1] = ShortOf(right[i], shift);
            }
        } else {
#pragma omp simd
            for (std::size_t i = 0; i < count; ++i) out[i] = ShortOf(left[i], shift);
        }
        return;
    }
    const double scale = std::ldexp(32767.0, -(conversion.bits - 1));
    if (conversion.channels == 2) {
#pragma omp simd
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = ShortOfDeep(left[i], scale);
            out[2 * i + 1] = ShortOfDeep(right[i], scale);
        }
    } else {
#pragma omp simd
        for (std::size_t i = 0; i < count; ++i) out[i] = ShortOfDeep(left[i], scale);
    }
}

TAVU_VECTOR_CLONES void ConvertPiece(double* out, const std::int32_t* left, const std::int32_t* right,
                                     std::uint32_t count, FrameConversion conversion) {
    const double scale = std::ldexp(1.0, -(conversion.bits - 1));
    if (conversion.channels == 2) {
#pragma omp simd
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = static_cast<double>(left[i]) * scale;
            out[2 * i + 1] = static_cast<double>(right[i]) * scale;
        }
    } else {
#pragma omp simd
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(left[i]) * scale;
    }
}

template <typename Sample>
void ConvertSilence(Sample* out, std::size_t samples) {
    std::fill_n(out, samples, Sample{0});
}

}  // namespace

FlacSource::FlacSource() : decoder_(FLAC__stream_decoder_new()) {}

FlacSource::~FlacSource() {
    Close();
    if (decoder_ != nullptr) FLAC__stream_decoder_delete(decoder_);
}

int FlacSource::Fail(std::string reason) {
    Close();
    SetOpenError(std::move(reason));
    return 0;
}

void FlacSource::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    AllocateFrameBuffers();
    AudioSource::Configure(blockFrames, channels, sampleRate);
}

void FlacSource::AllocateFrameBuffers() {
    for (auto& channel : frame_)
        if (channel.size() != kMaxFrameSamples) channel.assign(kMaxFrameSamples, 0);
}

int FlacSource::Open(const char* path, int flag) {
    Close();
    ClearOpenError();
    if (decoder_ == nullptr) return Fail("the FLAC decoder cannot be created");
    if (!StorePath(path)) {
        std::string reason = GetOpenError();
        return Fail(std::move(reason));
    }
    FLAC__stream_decoder_set_md5_checking(decoder_, false);
    // Only STREAMINFO is needed; other blocks (pictures, comments) are skipped unread, so a
    // damaged block length cannot make libFLAC allocate for it.
    FLAC__stream_decoder_set_metadata_ignore_all(decoder_);
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_STREAMINFO);
    const auto init = FLAC__stream_decoder_init_file(decoder_, path, &OnWrite, &OnMetadata, &OnError, this);
    initialised_ = init == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    if (init == FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE)
        return Fail(std::string("the file cannot be opened: ") + std::strerror(errno));
    if (!initialised_)
        return Fail(std::string("the FLAC decoder cannot start: ") + FLAC__StreamDecoderInitStatusString[init]);
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || failed_ || !sawStreamInfo_)
        return Fail("not a FLAC file: no readable stream header");
    if (channels_ < 1 || channels_ > 2)
        return Fail("the stream has " + std::to_string(channels_) + " channels; one or two are played");
    if (std::string problem = SampleRateProblem(sampleRate_); !problem.empty()) return Fail(std::move(problem));
    if (bitsPerSample_ < 4 || bitsPerSample_ > 32)
        return Fail("the stream has " + std::to_string(bitsPerSample_) + " bits per sample");
    if (totalSamples_ <= 0) return Fail("the stream does not state its length");
    totalSamples_ = std::min(totalSamples_, RealEnd(path));
    if (totalSamples_ <= 0) return Fail("the file holds no FLAC audio frames");
    return 1;
}

// STREAMINFO's total is a claim: it is bounded by what the file's size can hold and cut to the
// end of the last complete frame, so that reads, and every length taken from them, end where the
// audio does.
std::int64_t FlacSource::RealEnd(const char* path) {
    FLAC__uint64 audioStart = 0;
    if (!FLAC__stream_decoder_get_decode_position(decoder_, &audioStart)) audioStart = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return totalSamples_;
    }
    const std::int64_t audioBytes = static_cast<std::int64_t>(st.st_size) - static_cast<std::int64_t>(audioStart);
    std::int64_t end = std::min(totalSamples_, FlacSamplesBound(audioBytes, shape_));
    if (const auto last = FindFlacStreamEnd(fd, st.st_size, static_cast<std::int64_t>(audioStart), shape_))
        end = std::min(end, *last);
    ::close(fd);
    return end;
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
    shape_ = {};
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
    // A source read without Configure (which sizes the buffers) gets them at its first frame.
    source->AllocateFrameBuffers();
    const std::uint32_t samples = std::min(frame->header.blocksize, kMaxFrameSamples);
    const std::uint32_t frameChannels = frame->header.channels;
    const std::int64_t firstSample = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                         ? static_cast<std::int64_t>(frame->header.number.sample_number)
                                         : static_cast<std::int64_t>(frame->header.number.frame_number) * samples;
    // A frame whose depth differs from the stream's is brought to the stream's depth, so one
    // conversion rule holds for the whole file.
    const int shift = source->bitsPerSample_ - static_cast<int>(frame->header.bits_per_sample);

    // The usual frame (the next samples, as deep and as wide as the stream) goes straight into
    // the output of the read waiting for it, in one pass; only what does not fit is kept.
    std::uint32_t taken = 0;
    if (source->direct_.frames > 0 && firstSample == source->nextSample_ && shift == 0 &&
        frameChannels >= static_cast<std::uint32_t>(source->channels_)) {
        taken = std::min(samples, source->direct_.frames);
        const std::int32_t* right = buffer[source->channels_ == 2 ? 1 : 0];
        const FrameConversion conversion{source->channels_, source->bitsPerSample_};
        if (source->direct_.shorts != nullptr) {
            ConvertPiece(source->direct_.shorts, buffer[0], right, taken, conversion);
            source->direct_.shorts += std::size_t{taken} * source->channels_;
        } else {
            ConvertPiece(source->direct_.doubles, buffer[0], right, taken, conversion);
            source->direct_.doubles += std::size_t{taken} * source->channels_;
        }
        source->direct_.frames -= taken;
        source->direct_.delivered += taken;
        source->nextSample_ += taken;
    }

    const std::uint32_t kept = samples - taken;
    for (int ch = 0; ch < source->channels_ && kept > 0; ++ch) {
        std::int32_t* target = source->frame_[ch].data();
        if (static_cast<std::uint32_t>(ch) >= frameChannels) {
            // A damaged frame header with fewer channels than the stream: its missing channel is
            // the first one again rather than stale samples.
            std::copy_n(source->frame_[0].data(), kept, target);
            continue;
        }
        const std::int32_t* from = buffer[ch] + taken;
        if (shift == 0)
            std::copy_n(from, kept, target);
        else if (shift > 0)
            for (std::uint32_t i = 0; i < kept; ++i) target[i] = static_cast<std::int32_t>(from[i] * (1LL << shift));
        else
            for (std::uint32_t i = 0; i < kept; ++i) target[i] = from[i] >> -shift;
    }
    source->readIndex_ = 0;
    source->buffered_ = kept;
    source->frameFirstSample_ = firstSample + taken;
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
    source->shape_ = {source->channels_, source->bitsPerSample_, info.max_blocksize, info.max_framesize};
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
        if (buffered_ > 0 || direct_.delivered > 0) return true;
    }
    return false;
}

template <typename Sample>
std::uint32_t FlacSource::Decode(Sample* out, std::uint32_t frames) {
    std::uint32_t done = 0;
    const int channels = channels_;
    const int bits = bitsPerSample_;
    while (done < frames) {
        if (buffered_ == 0) {
            // The next frame may be converted straight into the output (see OnWrite).
            direct_ = {};
            SetDirectTarget(out + std::size_t{done} * channels);
            direct_.frames = frames - done;
            const bool refilled = Refill();
            done += direct_.delivered;
            direct_ = {};
            if (!refilled) break;
            continue;
        }
        const std::int64_t frameAt = frameFirstSample_ + readIndex_;
        if (frameAt > nextSample_ && frameAt - nextSample_ <= kMaxFillSamples) {
            // libFLAC skipped a damaged frame: its time is silence.
            const auto fill = static_cast<std::uint32_t>(std::min<std::int64_t>(frames - done, frameAt - nextSample_));
            ConvertSilence(out + std::size_t{done} * channels, std::size_t{fill} * channels);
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
        ConvertPiece(out + std::size_t{done} * channels, frame_[0].data() + readIndex_,
                     frame_[1].data() + readIndex_, m, FrameConversion{channels, bits});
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
