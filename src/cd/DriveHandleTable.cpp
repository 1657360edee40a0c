/*
 * Keeps a map from drive name to a reference-counted libcdio handle: Acquire opens a handle on
 * first use or bumps the count, and Release closes the handle when the count reaches zero.
 */
#include "cd/DriveHandleTable.h"

#include <cdio/logging.h>

namespace tavu::cd {

namespace {

void DropCdioMessage(cdio_log_level_t, const char*) {}

}  // namespace

void QuietCdioLog() {
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(DropCdioMessage); });
}

DriveHandleTable& DriveHandleTable::Shared() {
    static DriveHandleTable table;
    return table;
}

std::shared_ptr<DriveHandleTable::Handle> DriveHandleTable::Acquire(const std::string& drive, std::string* reason) {
    QuietCdioLog();
    std::lock_guard guard(lock_);
    auto found = entries_.find(drive);
    if (found != entries_.end()) {
        ++found->second.users;
        return found->second.handle;
    }
    // An empty name is rejected only after the lookup; it is never inserted, so it never matches
    // an entry.
    if (drive.empty()) {
        if (reason) *reason = "no drive given";
        return nullptr;
    }
    CdIo_t* cdio = cdio_open(drive.c_str(), DRIVER_UNKNOWN);
    if (!cdio) {
        if (reason) *reason = "cannot open " + drive + " as a CD drive or disc image";
        return nullptr;
    }
    auto handle = std::make_shared<Handle>();
    handle->cdio = cdio;
    entries_[drive] = Entry{handle, 1};
    return handle;
}

bool DriveHandleTable::Release(const std::shared_ptr<Handle>& handle) {
    if (!handle) return false;
    std::lock_guard guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.handle != handle) continue;
        // The read lock is taken before closing, so a raw read in progress on another thread
        // finishes first; holders of the shared pointer then see a null cdio.
        if (--it->second.users == 0) {
            {
                std::lock_guard reading(handle->readLock);
                cdio_destroy(handle->cdio);
                handle->cdio = nullptr;
            }
            entries_.erase(it);
        }
        return true;
    }
    return false;
}

std::size_t DriveHandleTable::OpenCount() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

}  // namespace tavu::cd
