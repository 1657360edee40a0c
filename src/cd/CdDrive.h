// CdDrive: one optical drive or disc image with the disc that was in it when it was opened: its
// table of contents (read once), raw audio reads through libcdio, and the disc's TOC text for
// lookups.
//
// A drive is named by its drive text: a device node (/dev/sr0) or the path of a disc image libcdio
// opens (a .cue with its .bin, .nrg, .toc). A changed disc is met by opening a new CdDrive.
// Several CdDrives on one drive share one handle through the DriveHandleTable.
//
// Threads: one thread at a time (see CdReader). Ownership: reference-counted; OpenCdDrive's caller
// holds the first reference.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "cd/CdReader.h"
#include "cd/DriveHandleTable.h"

namespace tavu::cd {

class CdDrive final : public CdReader {
public:
    int HasAudioTracks() const override { return hasAudio_; }
    int GetTrackCount() const override { return trackCount_; }
    int GetTrackStart(int index) const override;
    int GetTrackLength(int index) const override;
    // 1 when the track (index 0 is track 1) is an audio track.
    int IsAudioTrack(int index) const;
    const std::string& GetDriveName() const override { return driveName_; }
    // Total length in sectors (the lead-out's sector).
    int GetDiscLength() const { return discLength_; }
    int ReadRawSectors(std::uint8_t* buffer, int startSector, int count) override;
    // The disc's TOC text (see DiscToc.h); "" without tracks.
    std::string GetCddbToc() const;

private:
    friend CdDrive* OpenCdDrive(const std::string& drive, std::string* reason);
    explicit CdDrive(std::string drive) : driveName_(std::move(drive)) {}
    ~CdDrive() override;
    void ReadToc();

    std::string driveName_;
    std::shared_ptr<DriveHandleTable::Handle> handle_;
    int trackCount_ = 0;
    std::array<int, kMaxTracks> trackStart_{};
    std::array<int, kMaxTracks> trackLength_{};
    std::array<bool, kMaxTracks> trackAudio_{};
    int discLength_ = 0;
    int hasAudio_ = 0;
    bool stale_ = false;  // the last raw read failed; reopen before the next
};

// Opens `drive` and reads its table of contents. Null when the drive cannot be opened (reason in
// *reason when given). A drive without a disc opens with no tracks.
CdDrive* OpenCdDrive(const std::string& drive, std::string* reason = nullptr);

}  // namespace tavu::cd
