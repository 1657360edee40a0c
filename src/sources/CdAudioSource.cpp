#include "sources/CdAudioSource.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cd/CdDrive.h"

namespace tavu {

int CdAudioSource::TrackNumberFromName(const char* name) {
    int number = 0;
    bool digits = false;
    for (const char* c = name; *c >= '0' && *c <= '9'; ++c) {
        number = (number * 10 + (*c - '0')) % 256;
        digits = true;
    }
    return digits ? number : 0;
}

int CdAudioSource::Open(const char* path, int flag) {
    Close();
    if (!StorePath(path)) return 0;
    const std::string text(path);
    const std::size_t slash = text.find_last_of('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) {
        Close();
        SetOpenError("a CD track's path names its drive and track, as /dev/sr0/1.cda");
        return 0;
    }
    const std::string drive = text.substr(0, slash);
    const int track = TrackNumberFromName(text.c_str() + slash + 1);
    std::string reason;
    cd::CdDrive* opened = cd::OpenCdDrive(drive, &reason);
    if (!opened) {
        Close();
        SetOpenError(reason);
        return 0;
    }
    if (opened->GetTrackCount() == 0) {
        opened->Release();
        Close();
        SetOpenError("no disc in " + drive);
        return 0;
    }
    if (track < 1 || track > opened->GetTrackCount()) {
        const int count = opened->GetTrackCount();
        opened->Release();
        Close();
        SetOpenError("the disc in " + drive + " has no track " + std::to_string(track) + " (it has " +
                     std::to_string(count) + ")");
        return 0;
    }
    if (!opened->IsAudioTrack(track - 1)) {
        opened->Release();
        Close();
        SetOpenError("track " + std::to_string(track) + " of the disc in " + drive + " is a data track, not audio");
        return 0;
    }
    drive_ = opened;
    drive_->Seek(drive_->GetTrackStart(track - 1));
    trackStart_ = std::int64_t{drive_->GetPosition()} * kFrames;
    trackEnd_ = trackStart_ + std::int64_t{drive_->GetTrackLength(track - 1)} * kFrames;
    readerValid_ = false;
    ClearOpenError();
    return 1;
}

void CdAudioSource::Close() {
    if (drive_) drive_->Release();
    drive_ = nullptr;
    trackStart_ = trackEnd_ = 0;
    readerValid_ = false;
    sectorFrames_ = 0;
    ResetState();
}

// The reader is placed by the next read, which knows the direction and the block's span: a read
// that starts where the reader stands (the next block forwards, or the block just before the last
// one backwards) costs no seek.
void CdAudioSource::SeekDecoder(std::int64_t) {}

void CdAudioSource::OnDirectionChanged() {
    if (drive_) drive_->SetReverse(drive_->IsReverse() ? 0 : 1);
    readerValid_ = false;
}

// Moves the drive's reader so that the next frame delivered is `frame` (forwards) or frame - 1
// (backwards), discarding the part of the sector that lies on the wrong side.
void CdAudioSource::PlaceReader(std::int64_t frame, bool backwards) {
    if (drive_->IsReverse() != (backwards ? 1 : 0)) drive_->SetReverse(backwards ? 1 : 0);
    sectorFrames_ = 0;
    const std::int64_t onDisc = trackStart_ + frame;
    std::int64_t sector = onDisc / kFrames;
    int rest = static_cast<int>(onDisc % kFrames);
    if (backwards && rest != 0) {
        sector += 1;
        rest = kFrames - rest;
    }
    drive_->Seek(static_cast<int>(sector));
    readerFrame_ = frame + (backwards ? rest : -rest);
    readerBackwards_ = backwards;
    readerValid_ = true;
    if (rest > 0) {
        const std::uint32_t skipped = ReadFrames(discard_.data(), static_cast<std::uint32_t>(rest), backwards);
        if (skipped < static_cast<std::uint32_t>(rest)) readerValid_ = false;
    }
}

bool CdAudioSource::NextSector() {
    int delivered = 0;
    drive_->ReadSectors(reinterpret_cast<std::uint8_t*>(sector_.data()), 1, &delivered);
    if (delivered != 1) return false;
    sectorFrames_ = kFrames;
    sectorRead_ = 0;
    return true;
}

// Reads up to `frames` frames into out in forward order. Backwards, the frames come from the
// reader newest first and are placed from the end of out towards its start.
std::uint32_t CdAudioSource::ReadFrames(std::int16_t* out, std::uint32_t frames, bool backwards) {
    std::uint32_t done = 0;
    while (done < frames) {
        if (sectorFrames_ == 0) {
            const bool outside = backwards ? readerFrame_ <= 0 : readerFrame_ >= GetLength();
            if (outside || !NextSector()) break;
        }
        const auto take = static_cast<int>(std::min<std::uint32_t>(frames - done, static_cast<std::uint32_t>(sectorFrames_)));
        if (!backwards) {
            std::memcpy(out + std::size_t{done} * 2, sector_.data() + std::size_t(sectorRead_) * 2, std::size_t(take) * 4);
            sectorRead_ += take;
            readerFrame_ += take;
        } else {
            const std::uint32_t at = frames - done - static_cast<std::uint32_t>(take);
            std::memcpy(out + std::size_t{at} * 2, sector_.data() + std::size_t(sectorFrames_ - take) * 2, std::size_t(take) * 4);
            readerFrame_ -= take;
        }
        sectorFrames_ -= take;
        done += static_cast<std::uint32_t>(take);
    }
    return done;
}

std::uint32_t CdAudioSource::DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                                         std::uint32_t channels) {
    if (!drive_ || channels != 2) return 0;
    const bool backwards = drive_->IsReverse() != 0;
    // Backwards, the reader must stand just after the block, forwards at its first frame.
    const std::int64_t anchor = backwards ? start + frames : start;
    if (!readerValid_ || readerBackwards_ != backwards || readerFrame_ != anchor) PlaceReader(anchor, backwards);
    if (!readerValid_) return 0;
    const std::uint32_t got = ReadFrames(out, frames, backwards);
    if (got == frames) return got;
    readerValid_ = false;  // a failed sector: place the reader again next time
    if (!backwards) return got;
    // Backwards the frames read are the block's last ones; what could not be read precedes them.
    std::memset(out, 0, std::size_t{frames - got} * 4);
    return frames;
}

std::uint32_t CdAudioSource::DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                                          std::uint32_t channels) {
    if (!drive_ || channels != 2) return 0;
    const bool backwards = drive_->IsReverse() != 0;
    // Backwards the pieces are taken from the block's end, so that each piece's reader placement
    // continues the previous one.
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t piece = std::min<std::uint32_t>(frames - done, kFrames);
        const std::int64_t pieceStart = backwards ? start + (frames - done - piece) : start + done;
        const std::uint32_t got = DecodeShort(scratch_.data(), piece, pieceStart, 2);
        double* target = backwards ? out + std::size_t{frames - done - piece} * 2 : out + std::size_t{done} * 2;
        for (std::uint32_t i = 0; i < got * 2; ++i) target[i] = scratch_[i] / 32768.0;
        if (got < piece) return done + got;  // forwards only: backwards a piece comes back whole
        done += piece;
    }
    return done;
}

}  // namespace tavu
