// DriveHandleTable: one open libcdio handle per drive (a device node or a disc image), shared by
// every CdDrive on that drive and closed when its last user gives it back.
//
// Unlike a fixed table it has no limit on the number of drives. Each entry also carries a lock
// that serialises raw reads on the handle: libcdio's image and device drivers seek and read on one
// stream, so two readers of one drive (a deck playing a track while the library refresh reads the
// same disc) would otherwise get each other's sectors.
//
// Threads: any; every operation takes the table's lock. Ownership: one table for the process
// (DriveHandleTable::Shared()); entries live from the first Acquire to the last Release.
#pragma once

#include <cdio/cdio.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tavu::cd {

class DriveHandleTable {
public:
    struct Handle {
        CdIo_t* cdio = nullptr;
        std::mutex readLock;  // held during each raw read
    };

    static DriveHandleTable& Shared();

    // The open handle of `drive`, opened on first use; null (with a reason) when libcdio cannot open
    // it. Each successful call must be matched by one Release.
    std::shared_ptr<Handle> Acquire(const std::string& drive, std::string* reason);
    // Gives one use back; the last user closes the handle. False when the handle is not in the table.
    bool Release(const std::shared_ptr<Handle>& handle);
    // Number of drives with an open handle (for tests).
    std::size_t OpenCount() const;

private:
    struct Entry {
        std::shared_ptr<Handle> handle;
        int users = 0;
    };
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

// Silences libcdio's own warnings on standard error (the system reports its own reasons); called
// once before the first libcdio call.
void QuietCdioLog();

}  // namespace tavu::cd
