/*
 * Decodes the audio of an ASF file through FFmpeg into interleaved double or 16-bit samples. Open
 * refuses DRM-protected files, decodes the whole stream once to index each packet's pts and first
 * sample and the exact length, then reopens the file at its start. NextFrame sends packets to the
 * codec and hands out frames, and ReadSamples copies from the current frame while converting
 * format and channel count. Seek restarts the demuxer a few packets before the target and shares
 * lastSent_, alignPacket_, aligned_, decodePos_ and nextSample_ with NextFrame to place frames on
 * indexed positions.
 */
#include "WmaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <utility>

#include "AsfProtection.h"

namespace vexilwma {

namespace {

// One sample of a decoded frame as a double at +-1.0 full scale, whatever FFmpeg's format.
double SampleAt(const AVFrame* frame, int channel, int index) {
    // Planar formats keep one array per channel in extended_data, packed ones interleave all
    // channels in data[0] at index*channels+channel. Integers are divided by 2^15 or 2^31, so
    // their most negative value is exactly -1.0; other formats read as silence.
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    switch (format) {
        case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(frame->extended_data[channel])[index];
        case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(frame->data[0])[index * channels + channel];
        case AV_SAMPLE_FMT_DBLP: return reinterpret_cast<const double*>(frame->extended_data[channel])[index];
        case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(frame->data[0])[index * channels + channel];
        case AV_SAMPLE_FMT_S16P:
            return reinterpret_cast<const std::int16_t*>(frame->extended_data[channel])[index] / 32768.0;
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const std::int16_t*>(frame->data[0])[index * channels + channel] / 32768.0;
        case AV_SAMPLE_FMT_S32P:
            return reinterpret_cast<const std::int32_t*>(frame->extended_data[channel])[index] / 2147483648.0;
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<const std::int32_t*>(frame->data[0])[index * channels + channel] / 2147483648.0;
        default: return 0.0;
    }
}

// The formats SampleAt converts; frames in any other format are neither counted by BuildIndex nor
// played by NextFrame.
bool SupportedFormat(int format) {
    switch (static_cast<AVSampleFormat>(format)) {
        case AV_SAMPLE_FMT_FLTP: case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_DBLP: case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_S16P: case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S32P: case AV_SAMPLE_FMT_S32:
            return true;
        default: return false;
    }
}

// 16-bit samples are full scale at +-32767, rounded to nearest (halves away from zero).
std::int16_t ShortOf(double value) {
    // The cast truncates toward zero, so adding a signed half rounds halves away from zero: 0.5
    // gives 16383.5 + 0.5 = 16384, and -1.0 gives -32767.5, which truncates to -32767.
    const double x = value * 32767.0;
    const double rounded = x + (x >= 0.0 ? 0.5 : -0.5);
    return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

void Store(double* out, double value) { *out = value; }
void Store(std::int16_t* out, double value) { *out = ShortOf(value); }

// The common case, planar float in the stream's own channel count, in one tight loop.
void CopyPlanarFloat(double* out, const AVFrame* frame, int from, int count, int channels) {
    // Called only for FLTP frames whose channel count, 1 or 2, equals the output's, so
    // extended_data[1] exists for stereo; from is the first unread sample of the frame.
    const float* left = reinterpret_cast<const float*>(frame->extended_data[0]) + from;
    if (channels == 1) {
        for (int i = 0; i < count; ++i) out[i] = left[i];
        return;
    }
    const float* right = reinterpret_cast<const float*>(frame->extended_data[1]) + from;
    for (int i = 0; i < count; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}

void CopyPlanarFloat(std::int16_t* out, const AVFrame* frame, int from, int count, int channels) {
    const float* left = reinterpret_cast<const float*>(frame->extended_data[0]) + from;
    if (channels == 1) {
        for (int i = 0; i < count; ++i) out[i] = ShortOf(left[i]);
        return;
    }
    const float* right = reinterpret_cast<const float*>(frame->extended_data[1]) + from;
    for (int i = 0; i < count; ++i) {
        out[2 * i] = ShortOf(left[i]);
        out[2 * i + 1] = ShortOf(right[i]);
    }
}

}  // namespace

WmaDecoder::WmaDecoder() : packet_(av_packet_alloc()), frame_(av_frame_alloc()) {}

WmaDecoder::~WmaDecoder() {
    Close();
    av_packet_free(&packet_);
    av_frame_free(&frame_);
}

bool WmaDecoder::RuntimePresent() {
    return avcodec_find_decoder(AV_CODEC_ID_WMAV1) != nullptr && avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr;
}

// Close leaves error_ alone, so the reason survives; returning false lets callers write return
// Fail(...).
bool WmaDecoder::Fail(std::string reason) {
    Close();
    error_ = std::move(reason);
    return false;
}

// Resets the demuxer, codec and read state but keeps path, index and length, so OpenStreams can
// reopen the same file to rewind.
void WmaDecoder::CloseStreams() {
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (packet_ != nullptr) av_packet_unref(packet_);
    if (frame_ != nullptr) av_frame_unref(frame_);
    stream_ = -1;
    lastSent_ = -1;
    packetHeld_ = false;
    flushed_ = false;
    endOfStream_ = false;
    frameSamples_ = 0;
    frameUsed_ = 0;
}

void WmaDecoder::Close() {
    CloseStreams();
    index_.clear();
    index_.shrink_to_fit();
    path_.clear();
    length_ = 0;
    sampleRate_ = 0;
    channels_ = 0;
    nextSample_ = 0;
    ptsSeekable_ = false;
}

bool WmaDecoder::OpenStreams() {
    CloseStreams();
    if (avformat_open_input(&format_, path_.c_str(), nullptr, nullptr) < 0) {
        format_ = nullptr;
        return Fail("not a Windows Media file, or it cannot be read");
    }
    if (std::string(format_->iformat->name) != "asf") return Fail("not a Windows Media (ASF) file");
    if (avformat_find_stream_info(format_, nullptr) < 0) return Fail("the file's streams cannot be read");
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ == AVERROR_STREAM_NOT_FOUND) return Fail("the file holds no audio stream");
    if (stream_ < 0 || decoder == nullptr) return Fail("no decoder for the file's audio stream");
    const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
    const int channels = parameters->ch_layout.nb_channels;
    if (channels < 1 || channels > 2)
        return Fail("the audio stream has " + std::to_string(channels) + " channels; only 1 or 2 are played");
    if (parameters->sample_rate < kMinSampleRate || parameters->sample_rate > kMaxSampleRate)
        return Fail("sample rate " + std::to_string(parameters->sample_rate) + " Hz is outside " +
                    std::to_string(kMinSampleRate) + "-" + std::to_string(kMaxSampleRate) + " Hz");
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_ == nullptr || avcodec_parameters_to_context(codec_, parameters) < 0 ||
        avcodec_open2(codec_, decoder, nullptr) < 0)
        return Fail("the audio decoder does not accept the stream");
    // Only what the decoder can use is demuxed.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    sampleRate_ = parameters->sample_rate;
    channels_ = channels;
    return true;
}

bool WmaDecoder::Open(const char* path) {
    Close();
    error_.clear();
    if (path == nullptr || *path == '\0') return Fail("no path");
    if (IsDrmProtected(path)) return Fail("the file is protected (DRM) and cannot be decoded");
    path_ = path;
    if (!OpenStreams()) return false;
    if (!BuildIndex()) return false;
    if (length_ == 0) return Fail("no audio could be decoded from the file");
    // BuildIndex has read the stream to its end, so Rewind reopens it to play from sample 0.
    return Rewind();
}

// Decodes the whole stream once: every packet's first sample and the exact length.
bool WmaDecoder::BuildIndex() {
    // Each audio packet gets its pts and the samples counted before it was sent: three 2048-sample
    // packets give first samples 0, 2048 and 4096. Seek and NextFrame rely on a later pass
    // producing the same frames in the same order.
    index_.clear();
    length_ = 0;
    ptsSeekable_ = true;
    std::int64_t previousPts = AV_NOPTS_VALUE;
    const auto drain = [this]() {
        while (avcodec_receive_frame(codec_, frame_) == 0) {
            if (SupportedFormat(frame_->format) && frame_->ch_layout.nb_channels == channels_)
                length_ += frame_->nb_samples;
            av_frame_unref(frame_);
        }
    };
    int status = 0;
    while ((status = av_read_frame(format_, packet_)) >= 0) {
        if (packet_->stream_index == stream_) {
            const std::int64_t pts = packet_->pts;
            // PacketOrdinal binary-searches by pts, which needs every pts present and strictly
            // rising; otherwise Seek always decodes from the start.
            if (pts == AV_NOPTS_VALUE || (previousPts != AV_NOPTS_VALUE && pts <= previousPts)) ptsSeekable_ = false;
            previousPts = pts;
            index_.push_back({pts, length_});
            // A damaged packet is skipped; what follows it still decodes.
            if (avcodec_send_packet(codec_, packet_) >= 0) drain();
        }
        av_packet_unref(packet_);
    }
    // A read error after some packets counts as the end of the file; only a file without any audio
    // packet fails.
    if (status != AVERROR_EOF && status < 0 && index_.empty())
        return Fail("the file's audio cannot be read");
    avcodec_send_packet(codec_, nullptr);
    drain();
    return true;
}

bool WmaDecoder::Rewind() {
    // OpenStreams overwrites these, so the old values are kept to detect a file replaced since it
    // was indexed.
    const int sampleRate = sampleRate_;
    const int channels = channels_;
    if (!OpenStreams()) return false;
    if (sampleRate != sampleRate_ || channels != channels_) return Fail("the file changed while it was open");
    // With CloseStreams having set lastSent_ to -1, the first frame after packet 0 is sent aligns
    // at decodePos_ 0.
    alignPacket_ = 0;
    aligned_ = false;
    decodePos_ = 0;
    nextSample_ = 0;
    return true;
}

std::int64_t WmaDecoder::PacketOrdinal(std::int64_t pts) const {
    // Only an exact pts match gives a position; without usable pts, or for a pts the index lacks,
    // -1 makes Seek decode from the start instead.
    if (!ptsSeekable_ || pts == AV_NOPTS_VALUE) return -1;
    const auto found = std::lower_bound(index_.begin(), index_.end(), pts,
                                        [](const PacketEntry& entry, std::int64_t value) { return entry.pts < value; });
    if (found == index_.end() || found->pts != pts) return -1;
    return found - index_.begin();
}

void WmaDecoder::Seek(std::int64_t frame) {
    if (format_ == nullptr) return;
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    const auto after = std::upper_bound(index_.begin(), index_.end(), frame,
                                        [](std::int64_t value, const PacketEntry& entry) { return value < entry.firstSample; });
    // The last packet whose first sample is at or before frame: with first samples 0, 2048, 4096,
    // 6144 and frame 5000, upper_bound stops at 6144 and wanted is 2.
    const std::int64_t wanted = std::max<std::int64_t>(0, (after - index_.begin()) - 1);
    // Restarting kWarmUpPackets earlier lets the codec build its state before the kept frames;
    // when warmUp is not positive the decoder rewinds instead.
    const std::int64_t warmUp = wanted - static_cast<std::int64_t>(kWarmUpPackets);

    bool landed = false;
    if (warmUp > 0 && ptsSeekable_) {
        av_packet_unref(packet_);
        av_frame_unref(frame_);
        packetHeld_ = false;
        if (av_seek_frame(format_, stream_, index_[warmUp].pts, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(codec_);
            flushed_ = false;
            endOfStream_ = false;
            // The demuxer lands at or before the packet asked for; which packet it is, the index
            // tells from its pts.
            while (av_read_frame(format_, packet_) >= 0) {
                if (packet_->stream_index != stream_) {
                    av_packet_unref(packet_);
                    continue;
                }
                const std::int64_t ordinal = PacketOrdinal(packet_->pts);
                // A landing past warmUp would leave too few warm-up packets and an unknown pts
                // gives no position; both fall back to Rewind.
                if (ordinal >= 0 && ordinal <= warmUp) {
                    // One below the landed packet's ordinal, because NextFrame increments
                    // lastSent_ as it sends the held packet.
                    lastSent_ = ordinal - 1;
                    packetHeld_ = true;
                    landed = true;
                } else {
                    av_packet_unref(packet_);
                }
                break;
            }
        }
    }
    if (!landed && !Rewind()) return;
    // Frames from packets before wanted only warm the codec and are dropped; nextSample_ then
    // trims the start of the frame holding frame.
    alignPacket_ = wanted;
    aligned_ = false;
    frameSamples_ = 0;
    frameUsed_ = 0;
    nextSample_ = frame;
}

bool WmaDecoder::NextFrame() {
    // Receives until a frame reaching past nextSample_ arrives, sending one packet whenever the
    // codec asks for input; returns false at the end of the stream with frameSamples_ 0.
    av_frame_unref(frame_);
    frameSamples_ = 0;
    frameUsed_ = 0;
    while (!endOfStream_) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            if (!SupportedFormat(frame_->format) || frame_->ch_layout.nb_channels != channels_) {
                av_frame_unref(frame_);
                continue;
            }
            if (!aligned_) {
                if (lastSent_ < alignPacket_) {
                    av_frame_unref(frame_);
                    continue;
                }
                // Frames come out in the order the index counted them: what arrives after packet
                // j was sent starts at the sample the index gave j (also for a packet that, damaged,
                // gave nothing, or a codec that hands a frame over one packet late).
                aligned_ = true;
                const auto sent = static_cast<std::size_t>(std::max<std::int64_t>(lastSent_, 0));
                // lastSent_ is at least alignPacket_ here; the min keeps the lookup inside the
                // index should the file yield more packets than were indexed.
                decodePos_ = index_[std::min(sent, index_.size() - 1)].firstSample;
            }
            const std::int64_t framePos = decodePos_;
            decodePos_ += frame_->nb_samples;
            // decodePos_ 4096, a 2048-sample frame and nextSample_ 5000 give framePos 4096,
            // decodePos_ 6144 and frameUsed_ 904; a frame ending at or before nextSample_ is
            // dropped whole.
            if (decodePos_ <= nextSample_) {
                av_frame_unref(frame_);
                continue;
            }
            frameSamples_ = frame_->nb_samples;
            frameUsed_ = static_cast<int>(std::max<std::int64_t>(0, nextSample_ - framePos));
            return true;
        }
        if (received == AVERROR_EOF) {
            endOfStream_ = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            endOfStream_ = true;
            break;
        }
        if (flushed_) {
            endOfStream_ = true;
            break;
        }
        // A packet held by Seek is sent first; otherwise packets of other streams are skipped, and
        // once reading stops the codec is flushed with a null packet and drained.
        if (!packetHeld_) {
            int status = 0;
            while ((status = av_read_frame(format_, packet_)) >= 0 && packet_->stream_index != stream_)
                av_packet_unref(packet_);
            if (status < 0) {
                avcodec_send_packet(codec_, nullptr);
                flushed_ = true;
                continue;
            }
        }
        packetHeld_ = false;
        // Counted even when the send fails, as BuildIndex kept an entry for every packet, so
        // ordinals stay in step with the index.
        ++lastSent_;
        avcodec_send_packet(codec_, packet_);  // a damaged packet is skipped, as in the index
        av_packet_unref(packet_);
    }
    return false;
}

template <typename Sample>
std::uint32_t WmaDecoder::ReadSamples(Sample* out, std::uint32_t frames, std::uint32_t channels) {
    // out must hold frames × channels samples; nothing is read when closed, for other than 1 or 2
    // channels, or at the indexed end.
    if (format_ == nullptr || (channels != 1 && channels != 2) || nextSample_ >= length_) return 0;
    frames = static_cast<std::uint32_t>(std::min<std::int64_t>(frames, length_ - nextSample_));
    std::uint32_t written = 0;
    while (written < frames) {
        if (frameUsed_ >= frameSamples_ && !NextFrame()) break;
        const int count = static_cast<int>(std::min<std::int64_t>(frameSamples_ - frameUsed_, frames - written));
        Sample* target = out + static_cast<std::size_t>(written) * channels;
        if (frame_->format == AV_SAMPLE_FMT_FLTP && static_cast<int>(channels) == channels_) {
            CopyPlanarFloat(target, frame_, frameUsed_, count, channels_);
        } else {
            for (int i = 0; i < count; ++i) {
                const int at = frameUsed_ + i;
                // Stereo to mono averages both channels; mono to stereo reads channel 0 for both
                // outputs; equal counts copy channel by channel.
                if (channels == 1 && channels_ == 2) {
                    Store(target + i, (SampleAt(frame_, 0, at) + SampleAt(frame_, 1, at)) * 0.5);
                } else {
                    for (std::uint32_t c = 0; c < channels; ++c)
                        Store(target + i * channels + c, SampleAt(frame_, channels_ == 1 ? 0 : static_cast<int>(c), at));
                }
            }
        }
        frameUsed_ += count;
        written += static_cast<std::uint32_t>(count);
        nextSample_ += count;
    }
    return written;
}

std::uint32_t WmaDecoder::Read(double* out, std::uint32_t frames, std::uint32_t channels) {
    return ReadSamples(out, frames, channels);
}

std::uint32_t WmaDecoder::Read(std::int16_t* out, std::uint32_t frames, std::uint32_t channels) {
    return ReadSamples(out, frames, channels);
}

}  // namespace vexilwma
