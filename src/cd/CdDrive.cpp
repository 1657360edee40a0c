#include "cd/CdDrive.h"

#include <algorithm>

#include "cd/DiscToc.h"

namespace tavu::cd {

CdDrive* OpenCdDrive(const std::string& drive, std::string* reason) {
    auto handle = DriveHandleTable::Shared().Acquire(drive, reason);
    if (!handle) return nullptr;
    auto* made = new CdDrive(drive);
    made->handle_ = std::move(handle);
    made->ReadToc();
    return made;
}

CdDrive::~CdDrive() { DriveHandleTable::Shared().Release(handle_); }

int CdDrive::GetTrackStart(int index) const { return index >= 0 && index < trackCount_ ? trackStart_[index] : 0; }
int CdDrive::GetTrackLength(int index) const { return index >= 0 && index < trackCount_ ? trackLength_[index] : 0; }
int CdDrive::IsAudioTrack(int index) const { return index >= 0 && index < trackCount_ && trackAudio_[index] ? 1 : 0; }

// libcdio's LSNs already leave out the 150-sector lead-in, so the first track of a normal disc
// starts at sector 0. A failure keeps what was read; no disc reads as no tracks.
void CdDrive::ReadToc() {
    std::lock_guard reading(handle_->readLock);
    CdIo_t* cdio = handle_->cdio;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return;
    const lsn_t leadOut = cdio_get_disc_last_lsn(cdio);
    if (leadOut == CDIO_INVALID_LSN || leadOut <= 0) return;
    discLength_ = leadOut;
    const int tracks = std::min<int>(count, kMaxTracks);
    for (int i = 0; i < tracks; ++i) {
        const track_t number = static_cast<track_t>(first + i);
        const lsn_t start = cdio_get_track_lsn(cdio, number);
        const lsn_t last = cdio_get_track_last_lsn(cdio, number);
        if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start || start >= leadOut) break;
        trackStart_[i] = start;
        trackLength_[i] = last - start + 1;
        trackAudio_[i] = cdio_get_track_format(cdio, number) == TRACK_FORMAT_AUDIO;
        if (trackAudio_[i]) hasAudio_ = 1;
        trackCount_ = i + 1;
    }
}

int CdDrive::ReadRawSectors(std::uint8_t* buffer, int startSector, int count) {
    // Never more than the caller asked for, nor past the end of the disc.
    if (startSector < 0) return 0;
    count = std::min(count, discLength_ - startSector);
    if (count <= 0) return 0;
    if (stale_ || !handle_) {
        // The last read failed: the disc may have been changed or the image replaced, so the
        // drive is opened afresh before reading again.
        auto& table = DriveHandleTable::Shared();
        table.Release(handle_);
        handle_ = table.Acquire(driveName_, nullptr);
        stale_ = false;
        if (!handle_) return 0;
    }
    {
        std::lock_guard reading(handle_->readLock);
        if (handle_->cdio &&
            cdio_read_audio_sectors(handle_->cdio, buffer, startSector, static_cast<std::uint32_t>(count)) ==
                DRIVER_OP_SUCCESS)
            return count;
    }
    stale_ = true;
    return 0;
}

std::string CdDrive::GetCddbToc() const {
    DiscToc toc;
    for (int i = 0; i < trackCount_; ++i) toc.trackStarts.push_back(trackStart_[i]);
    toc.discLength = discLength_;
    return toc.Format();
}

}  // namespace tavu::cd
