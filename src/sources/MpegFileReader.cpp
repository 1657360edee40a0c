/*
 * Reads byte ranges of one regular file through a single cached block of kBlockBytes, aligned to a
 * multiple of that size. Open or OpenSame gets a descriptor, and Adopt then checks the file type,
 * records the size and allocates the block. Read copies from the cached block and loads the
 * aligned block that holds the next wanted byte whenever it differs. Reads stop at the recorded
 * size, a short block or a failed read. Refresh re-reads the size and drops the cache when the
 * size changed.
 */
#include "sources/MpegFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavu {

MpegFileReader::~MpegFileReader() { Close(); }

bool MpegFileReader::Open(const char* path) {
    Close();
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    return Adopt();
}

bool MpegFileReader::OpenSame(const MpegFileReader& other) {
    Close();
    if (other.fd_ < 0) return false;
    fd_ = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return false;
    return Adopt();
}

bool MpegFileReader::Adopt() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Close may change errno, so the reason is worked out first and set again after it.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
        Close();
        errno = error;
        return false;
    }
    size_ = st.st_size;
    block_.resize(kBlockBytes);
    return true;
}

void MpegFileReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    blockStart_ = -1;
    blockFill_ = 0;
}

std::int64_t MpegFileReader::Refresh() {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size != size_) {
        size_ = st.st_size;
        blockStart_ = -1;  // the cached tail may have been short
        blockFill_ = 0;
    }
    return size_;
}

bool MpegFileReader::LoadBlock(std::int64_t blockStart) {
    blockStart_ = blockStart;
    blockFill_ = 0;
    // Fills until the block is full, the file ends or a read fails; a partial block is kept and
    // counts as loaded.
    while (blockFill_ < block_.size()) {
        const ssize_t got = ::pread(fd_, block_.data() + blockFill_, block_.size() - blockFill_,
                                    static_cast<off_t>(blockStart + static_cast<std::int64_t>(blockFill_)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        blockFill_ += static_cast<std::size_t>(got);
    }
    return blockFill_ > 0;
}

std::size_t MpegFileReader::Read(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    if (fd_ < 0 || offset < 0) return 0;
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (at >= size_) break;
        // Blocks are aligned to kBlockBytes: offset 70000 falls in the block at 65536, 4464 bytes
        // in.
        const std::int64_t blockStart = at - at % static_cast<std::int64_t>(kBlockBytes);
        if (blockStart != blockStart_ && !LoadBlock(blockStart)) break;
        const auto inBlock = static_cast<std::size_t>(at - blockStart_);
        // The cached block was short (end of file or a read error), so nothing more can be served
        // here.
        if (inBlock >= blockFill_) break;
        const std::size_t n = std::min(count - done, blockFill_ - inBlock);
        std::memcpy(out + done, block_.data() + inBlock, n);
        done += n;
    }
    return done;
}

}  // namespace tavu
