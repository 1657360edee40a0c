// The CD settings in the user's profile: section "CDDB" (Server, Port, Http, Lookups, Email,
// Timeout, Cache) and section "CD" (Images: the disc images walked as drives, one path a line).
// Missing values read as the defaults of CddbSettings; the cache, when switched on (Cache 1), lives
// in the user's cache folder.
//
// Threads: the GUI thread at start-up (the Profile is not synchronised). Plain functions.
#pragma once

#include <string>
#include <vector>

#include "cd/CddbService.h"
#include "platform/Profile.h"

namespace tavu::cd {

inline constexpr const char* kCddbSection = "CDDB";
inline constexpr const char* kCdSection = "CD";

CddbSettings ReadCddbSettings(const Profile& profile);
std::vector<std::string> ReadDiscImages(const Profile& profile);

}  // namespace tavu::cd
