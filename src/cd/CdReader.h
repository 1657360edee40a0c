// CdReader: hands out the raw audio sectors of a disc one request at a time, forwards or backwards,
// on top of a drive's raw reads (ReadRawSectors, supplied by the derived CdDrive or a test drive).
//
// Forward reads fetch 25 sectors at once and deliver them in order. Reverse reads fetch 25 sectors
// that end 2 sectors after the current position and deliver 21 of them, newest first; consecutive
// reverse fetches overlap by 4 sectors, and each fetch is aligned on the audio of the previous one,
// because some drives land a few bytes off the requested sector and would otherwise click at every
// fetch boundary. The first fetch after a rest of more than 30 s is preceded by a discarded read of
// the same sectors, so that the audible read does not stall while the drive spins up.
//
// Sector numbers are logical block addresses: sectors from the start of the program area (the
// 150-sector lead-in not counted), 75 a second, 2352 bytes (588 stereo 16-bit frames) each.
//
// Threads: one thread at a time (the reader of a CD audio source, or the library worker during a
// disc refresh). Ownership: reference-counted; the last Release destroys it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/RefObject.h"

namespace tavu::cd {

inline constexpr int kSectorBytes = 2352;
inline constexpr int kSectorFrames = 588;
inline constexpr int kFillSectors = 25;
// 25 sectors and 400 bytes of slack.
inline constexpr int kFillBufferBytes = 59200;
// The aligned first 4 sectors of the last reverse fill.
inline constexpr int kOverlapBytes = 4 * kSectorBytes;
inline constexpr std::uint32_t kSpinUpRestMs = 30000;
inline constexpr int kMaxTracks = 99;

class CdReader : public RefObject {
public:
    // --- The disc, supplied by the drive ---
    virtual int HasAudioTracks() const = 0;
    virtual int GetTrackCount() const = 0;
    // index 0 is track 1.
    virtual int GetTrackStart(int index) const = 0;
    virtual int GetTrackLength(int index) const = 0;
    virtual const std::string& GetDriveName() const = 0;
    // Reads count sectors from startSector into buffer (count x 2352 bytes at most); returns the
    // number of sectors read, 0 on failure.
    virtual int ReadRawSectors(std::uint8_t* buffer, int startSector, int count) = 0;

    int GetModeFlag() const { return modeFlag_; }
    void SetModeFlag(int value) { modeFlag_ = value; }

    // Moves the reader: the next sector delivered forwards is `sector`, backwards `sector` - 1.
    void Seek(int sector);
    // The logical position in sectors (never negative).
    int GetPosition() const;
    // Copies up to count sectors into destination (count x 2352 bytes), in ascending sector order
    // whatever the direction. *delivered counts what was copied; returns the sectors of the last
    // step, 0 when the disc's end (or start, in reverse) is reached or a read failed.
    int ReadSectors(std::uint8_t* destination, int count, int* delivered);
    int IsReverse() const { return reverse_; }
    // Changes direction keeping the logical position.
    void SetReverse(int flag);

protected:
    CdReader() = default;
    ~CdReader() override = default;

    // The clock the spin-up rule reads, in milliseconds, and the short pause after a spin-up read.
    // Tests replace both.
    virtual std::uint32_t NowMs() const;
    virtual void PauseAfterSpinUp();

private:
    int Fill();
    int AlignReverseFill(int sectors);
    int FindOverlapMatch(int sectors) const;

    int restart_ = 1;
    int position_ = 0;
    int buffered_ = 0;
    int fillSectors_ = 0;  // sectors the last fill made available
    int reverse_ = 0;
    int modeFlag_ = 0;
    bool filledOnce_ = false;
    std::uint32_t lastFillTime_ = 0;
    std::array<std::uint8_t, kFillBufferBytes> fillBuffer_{};
    std::array<std::uint8_t, kFillBufferBytes> spinUpBuffer_{};
    std::array<std::uint8_t, kOverlapBytes> overlap_{};
};

}  // namespace tavu::cd
