// The drives a disc refresh walks: the machine's optical drives (libcdio's device list) followed by
// the disc images the user keeps listed (settings) or gave to the tool, which count as drives so
// that they are played and catalogued the same way.
//
// Threads: any. Plain functions.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavu::cd {

// The name a drive is shown under: "CD (<drive>)".
std::string CdDriveDisplayName(const std::string& drive);

// Device nodes of the machine's optical drives, in libcdio's order (empty when there is none).
std::vector<std::string> ListOpticalDrives();

// Calls callback(name, drive) for every optical drive, then for every image of `images` (in order,
// each once). Returns 0 when there was no drive at all or a callback returned false (the walk
// stops), otherwise 1.
int EnumerateCdDrives(const std::vector<std::string>& images,
                      const std::function<bool(const std::string& name, const std::string& drive)>& callback);

}  // namespace tavu::cd
