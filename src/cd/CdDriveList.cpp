#include "cd/CdDriveList.h"

#include <cdio/cdio.h>

#include <algorithm>
#include <filesystem>

#include "cd/DriveHandleTable.h"

namespace tavu::cd {

std::string CdDriveDisplayName(const std::string& drive) { return "CD (" + drive + ")"; }

std::vector<std::string> ListOpticalDrives() {
    QuietCdioLog();
    std::vector<std::string> drives;
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    if (!devices) return drives;
    // /dev/cdrom and /dev/dvd are often links to /dev/sr0: one drive is listed once, under the
    // first name libcdio gives, so that a disc gets one source and not two.
    std::vector<std::string> seen;
    for (char** device = devices; *device; ++device) {
        std::error_code error;
        const auto real = std::filesystem::weakly_canonical(*device, error);
        const std::string key = error ? std::string(*device) : real.string();
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        drives.emplace_back(*device);
    }
    cdio_free_device_list(devices);
    return drives;
}

int EnumerateCdDrives(const std::vector<std::string>& images,
                      const std::function<bool(const std::string&, const std::string&)>& callback) {
    std::vector<std::string> drives = ListOpticalDrives();
    for (const auto& image : images)
        if (!image.empty() && std::find(drives.begin(), drives.end(), image) == drives.end()) drives.push_back(image);
    if (drives.empty()) return 0;
    for (const auto& drive : drives)
        if (!callback(CdDriveDisplayName(drive), drive)) return 0;
    return 1;
}

}  // namespace tavu::cd
