// TempFile: one of the system's own temporary files, in the user's temporary folder (TMPDIR when
// set, else /tmp), named "<prefix>XXXXXX" with a unique random tail. The file is created with
// O_EXCL (mkstemp), so two runs at once never share a file and a name planted in a shared folder
// (a symlink, a file of someone else's) is never opened. The file is removed when the object is
// destroyed or Remove is called, on every path out.
//
// Threads: one owner uses it; several TempFiles on several threads are independent.
// Ownership: the object owns the file and its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavu {

class TempFile {
public:
    TempFile() = default;
    ~TempFile() { Remove(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;

    // Creates a new empty file (read/write) whose name starts with `prefix`. Returns false, with
    // the reason in Error(), when the folder is missing or not writable; a file made earlier by
    // this object is removed first.
    bool Create(const std::string& prefix);
    // Closes and deletes the file; harmless when there is none.
    void Remove();

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

    // Whole-buffer positional I/O; false on any short transfer or error.
    bool WriteAt(std::int64_t offset, const void* data, std::size_t bytes);
    bool ReadAt(std::int64_t offset, void* data, std::size_t bytes) const;

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

}  // namespace tavu
