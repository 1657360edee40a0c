/*
 * Turns the user's profile into the CD settings: the CDDB connection options, each checked against
 * a range with the built-in default kept otherwise, and the list of disc images stored as one
 * newline-separated string.
 */
#include "cd/CdSettings.h"

#include <cstdlib>
#include <sstream>

namespace tavu::cd {

namespace {

// $XDG_CACHE_HOME/TAVU/cddb, else ~/.cache/TAVU/cddb; "" when neither is known.
std::string UserCacheFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return std::string(cache) + "/TAVU/cddb";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/TAVU/cddb";
    return {};
}

}  // namespace

CddbSettings ReadCddbSettings(const Profile& profile) {
    CddbSettings settings;
    settings.server = profile.GetString(kCddbSection, "Server", settings.server);
    const int port = profile.GetInt(kCddbSection, "Port", settings.port);
    // A port outside 1 to 65535, such as 0 or 70000, leaves the default of 80 in place.
    if (port > 0 && port < 65536) settings.port = port;
    settings.http = profile.GetInt(kCddbSection, "Http", 1) != 0;
    settings.lookupsAllowed = profile.GetInt(kCddbSection, "Lookups", 1) != 0;
    settings.email = profile.GetString(kCddbSection, "Email", settings.email);
    const int timeout = profile.GetInt(kCddbSection, "Timeout", settings.timeoutSeconds);
    if (timeout >= 1 && timeout <= 120) settings.timeoutSeconds = timeout;
    // Cache is off unless set; when neither XDG_CACHE_HOME nor HOME is set the folder stays empty,
    // which the service reads as no cache.
    if (profile.GetInt(kCddbSection, "Cache", 0) != 0) settings.cacheFolder = UserCacheFolder();
    return settings;
}

std::vector<std::string> ReadDiscImages(const Profile& profile) {
    std::vector<std::string> images;
    // Images holds one path per line; empty lines, such as the one after a trailing newline, are
    // skipped.
    std::istringstream lines(profile.GetString(kCdSection, "Images", ""));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) images.push_back(line);
    return images;
}

}  // namespace tavu::cd
