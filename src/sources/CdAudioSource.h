// CdAudioSource: the AudioSource for one track of an audio CD (kind 3, extension cda), always
// 44100 Hz, 16-bit stereo, read one raw sector (588 frames) at a time through a CdDrive, forwards
// or backwards.
//
// A track's path is its drive text joined with the track's file name: "/dev/sr0/3.cda" is track 3
// of the disc in /dev/sr0, "/home/dj/discs/live.cue/3.cda" track 3 of that image. This is how the
// catalogue's "file:///3.cda" reads under a disc list, whose root is the drive text. The file
// name's number (decimal, modulo 256) is the track number, from 1. Data tracks are refused: played
// as audio they are full-scale noise.
//
// The decoder keeps the drive's reader at the frame where the base class reads next; when a read
// starts elsewhere (a seek, a change of direction, a failed sector) it moves the reader to the
// sector that holds the frame and discards the frames before it (after it, backwards). A sector
// that cannot be read ends the block with silence, and the next read tries it again.
//
// Threads and ownership as for every AudioSource; the source holds one reference on its drive
// while open.
#pragma once

#include <array>
#include <cstdint>

#include "sources/AudioSource.h"

namespace tavu {

namespace cd {
class CdDrive;
}

class CdAudioSource : public AudioSource {
public:
    static constexpr int kFrames = 588;  // stereo frames in one sector
    CdAudioSource() = default;
    ~CdAudioSource() override { Close(); }

    int Open(const char* path, int flag) override;
    void Close() override;
    std::int64_t GetLength() const override { return trackEnd_ - trackStart_; }
    int GetSampleRate() const override { return 44100; }
    int GetChannels() const override { return 2; }
    int GetPreferredReadFrames() const override { return 9408; }
    const char* GetKindText() const override { return "CD Audio File"; }
    const char* GetFormatText() const override { return "CD Audio"; }

    // The track number a CD track's file name gives ("3.cda" is 3), 0 when it has none.
    static int TrackNumberFromName(const char* name);

protected:
    std::uint32_t DecodeShort(std::int16_t* out, std::uint32_t frames, std::int64_t start,
                              std::uint32_t channels) override;
    std::uint32_t DecodeDouble(double* out, std::uint32_t frames, std::int64_t start,
                               std::uint32_t channels) override;
    void SeekDecoder(std::int64_t frame) override;
    void OnDirectionChanged() override;

private:
    void PlaceReader(std::int64_t frame, bool backwards);
    std::uint32_t ReadFrames(std::int16_t* out, std::uint32_t frames, bool backwards);
    bool NextSector();

    cd::CdDrive* drive_ = nullptr;
    std::int64_t trackStart_ = 0;  // frames from the start of the disc
    std::int64_t trackEnd_ = 0;
    // Where the reader stands, in frames of the track: the next frame forwards, or the frame after
    // the next one backwards. Invalid after a seek, a change of direction or a failed read.
    std::int64_t readerFrame_ = 0;
    bool readerValid_ = false;
    bool readerBackwards_ = false;
    std::array<std::int16_t, kFrames * 2> sector_{};
    int sectorFrames_ = 0;  // frames of the buffered sector not yet delivered
    int sectorRead_ = 0;    // forwards: index of the next frame in sector_
    std::array<std::int16_t, kFrames * 2> scratch_{};  // one piece of DecodeDouble
    std::array<std::int16_t, kFrames * 2> discard_{};  // frames skipped when placing the reader
};

}  // namespace tavu
