#include "sources/MpegFrameIndex.h"

#include <algorithm>

namespace tavu {

namespace {

std::optional<MpegFrameHeader> HeaderAt(MpegFileReader& reader, std::int64_t offset) {
    std::uint8_t bytes[4];
    if (reader.Read(offset, bytes, 4) != 4) return std::nullopt;
    return ParseMpegFrameHeader(bytes);
}

}  // namespace

void MpegFrameIndex::Start(MpegFileReader* reader, std::int64_t firstFrame, std::int64_t audioEnd,
                           const MpegFrameHeader& stream) {
    Clear();
    reader_ = reader;
    stream_ = stream;
    firstFrame_ = firstFrame;
    scanOffset_ = firstFrame;
    audioEnd_ = audioEnd;
    done_ = false;
}

void MpegFrameIndex::Clear() {
    reader_ = nullptr;
    entries_.clear();
    firstFrame_ = scanOffset_ = audioEnd_ = 0;
    lastFrameOffset_ = -1;
    fileSizeAtEnd_ = 0;
    done_ = true;
    endedInsideFrame_ = false;
}

MpegFrameIndex::Entry MpegFrameIndex::At(std::int64_t frame) const {
    const std::uint64_t packed = entries_[static_cast<std::size_t>(frame)];
    return {static_cast<std::int64_t>(packed >> 16), static_cast<int>(packed & 0xFFFF)};
}

void MpegFrameIndex::Append(std::int64_t offset, int length) {
    entries_.push_back((static_cast<std::uint64_t>(offset) << 16) | static_cast<std::uint64_t>(length));
    if (length > 0) lastFrameOffset_ = offset;
}

void MpegFrameIndex::Finish(bool insideFrame) {
    done_ = true;
    endedInsideFrame_ = insideFrame;
    fileSizeAtEnd_ = reader_ != nullptr ? reader_->Size() : 0;
}

bool MpegFrameIndex::ResumeIfGrown() {
    if (!done_ || !endedInsideFrame_ || reader_ == nullptr) return false;
    const std::int64_t size = reader_->Refresh();
    if (size <= fileSizeAtEnd_) return false;
    // Tags that a finished copy appends are not known here; the scan's resynchronisation ends the
    // audio where they start.
    audioEnd_ = size;
    done_ = false;
    endedInsideFrame_ = false;
    return true;
}

std::int64_t MpegFrameIndex::FindFrame(MpegFileReader& reader, std::int64_t from, std::int64_t to,
                                       std::int64_t audioEnd, const MpegFrameHeader* stream, MpegFrameHeader* found) {
    to = std::min(to, audioEnd - 4);
    for (std::int64_t p = std::max<std::int64_t>(from, 0); p < to; ++p) {
        const auto header = HeaderAt(reader, p);
        if (!header || (stream != nullptr && !SameMpegStream(*stream, *header))) continue;
        const std::int64_t end = p + header->length;
        if (end > audioEnd) continue;
        bool accepted = end == audioEnd;
        // The next header may sit one byte off where an encoder miscounted padding.
        for (const std::int64_t next : {end, end - 1, end + 1}) {
            if (accepted) break;
            const auto following = HeaderAt(reader, next);
            accepted = following && SameMpegStream(*header, *following);
        }
        if (!accepted) continue;
        if (found != nullptr) *found = *header;
        return p;
    }
    return -1;
}

bool MpegFrameIndex::Step(int maxFrames) {
    if (done_ || reader_ == nullptr) return false;
    int frames = 0;
    int resyncs = 0;
    while (frames < maxFrames) {
        if (scanOffset_ + 4 > audioEnd_) {
            Finish(scanOffset_ < audioEnd_);
            return false;
        }
        const auto header = HeaderAt(*reader_, scanOffset_);
        if (header && SameMpegStream(stream_, *header)) {
            if (scanOffset_ + header->length > audioEnd_) {  // the file ends inside this frame
                Finish(true);
                return false;
            }
            Append(scanOffset_, header->length);
            scanOffset_ += header->length;
            ++frames;
            continue;
        }
        // Too many resynchronisations in one step: yield, with work left (the offset has moved on).
        if (++resyncs > kMaxResyncsPerStep) return true;
        const std::int64_t from = std::max(lastFrameOffset_ + 1, scanOffset_ - 2);
        MpegFrameHeader next{};
        const std::int64_t found =
            FindFrame(*reader_, from, scanOffset_ + kResyncSearchBytes, audioEnd_, &stream_, &next);
        if (found < 0) {
            Finish(false);
            return false;
        }
        // Lost frames become silent frames, so that the frames after them keep their time. A
        // stretch exactly one frame long is a frame whose header broke; a stretch of at least one
        // and a half frames is about that many frames lost; anything shorter is garbage that took
        // no audio with it.
        const std::int64_t gap = found - scanOffset_;
        std::int64_t lost = 0;
        if (gap > 0 && IsMpegFrameLength(stream_, gap))
            lost = 1;
        else if (2 * gap >= 3 * static_cast<std::int64_t>(next.length))
            lost = (gap + next.length / 2) / next.length;
        if (lost <= kMaxGapFrames)
            for (std::int64_t i = 0; i < lost; ++i) Append(scanOffset_, 0);
        scanOffset_ = found;
    }
    return true;
}

bool MpegFrameIndex::Ensure(std::int64_t frame) {
    while (Count() <= frame && !done_) Step(64);
    return Count() > frame;
}

}  // namespace tavu
