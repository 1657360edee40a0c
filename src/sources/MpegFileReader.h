// MpegFileReader: reads byte ranges of one file through a block cache, for the MPEG source's
// frame scan and its decoder feed (each has its own reader, so neither disturbs the other's
// position or cache). The file may still be growing: Refresh learns its current size.
//
// Threads: one at a time (the MPEG source's reader thread). Owned by the MpegSource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu {

class MpegFileReader {
public:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    MpegFileReader() = default;
    ~MpegFileReader();
    MpegFileReader(const MpegFileReader&) = delete;
    MpegFileReader& operator=(const MpegFileReader&) = delete;

    // Opens the file read-only; false (errno says why) when it cannot be opened or is not a
    // regular file.
    bool Open(const char* path);
    // Opens the file `other` has open, through a duplicate of its descriptor: no second lookup of
    // the path, and the same file even if the path has been renamed or removed since.
    bool OpenSame(const MpegFileReader& other);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Size of the file when opened or last refreshed.
    std::int64_t Size() const { return size_; }
    // Looks at the file's size again (it may be growing); returns the new size.
    std::int64_t Refresh();

    // Copies `count` bytes at `offset` into `out`; returns how many were available (fewer at the
    // end of the file or on a read error).
    std::size_t Read(std::int64_t offset, std::uint8_t* out, std::size_t count);

private:
    bool LoadBlock(std::int64_t blockStart);
    // Takes the newly opened descriptor on: size and block cache.
    bool Adopt();

    int fd_ = -1;
    std::int64_t size_ = 0;
    std::vector<std::uint8_t> block_;
    std::int64_t blockStart_ = -1;
    std::size_t blockFill_ = 0;
};

}  // namespace tavu
