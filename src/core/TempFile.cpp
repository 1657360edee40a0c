/*
 * Creates, moves and removes one mkstemp file, and reads or writes it by offset. Create calls
 * Remove and clears the error before asking for a name in the system's temporary folder. The moves
 * hand over the descriptor and path and blank the source, so only the new owner unlinks the file.
 */
#include "core/TempFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tavu {

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), error_(std::move(other.error_)) {
    // A moved-from string is valid but not surely empty; clearing it stops the source's destructor
    // from unlinking the file this object now owns.
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // This object's own file is closed and deleted before it takes the other's, so that file
        // is not left behind.
        Remove();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        other.path_.clear();
    }
    return *this;
}

bool TempFile::Create(const std::string& prefix) {
    Remove();
    error_.clear();
    // temp_directory_path refuses a TMPDIR that is not a folder; so do we, with a clear reason.
    std::error_code folderError;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(folderError);
    if (folderError) {
        error_ = "no temporary folder: " + folderError.message();
        return false;
    }
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkstemp overwrites the six X's in `pattern` with the chosen tail, so `pattern` holds the
    // real path afterwards.
    const int fd = mkstemp(pattern.data());  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) {
        error_ = "cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    fd_ = fd;
    path_ = pattern;
    return true;
}

void TempFile::Remove() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

bool TempFile::WriteAt(std::int64_t offset, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const char*>(data);
    // Loops until every byte is written, e.g. 10000 bytes with a first pwrite of 4096 goes round
    // again for the remaining 5904 at offset + 4096.
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd_, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes counts as failure, as does any error other than EINTR, since retrying a
        // zero-length transfer would loop forever.
        if (n <= 0) return false;
        p += n;
        bytes -= std::size_t(n);
        offset += n;
    }
    return true;
}

bool TempFile::ReadAt(std::int64_t offset, void* data, std::size_t bytes) const {
    auto* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd_, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= std::size_t(n);
        offset += n;
    }
    return true;
}

}  // namespace tavu
