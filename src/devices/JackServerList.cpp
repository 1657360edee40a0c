#include "devices/JackServerList.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tavu {

namespace {

bool AcceptsConnection(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return accepted;
}

}  // namespace

std::vector<std::string> ListJackServers(const std::string& runtimeFolder) {
    std::vector<std::string> servers;
    const std::string prefix = "jack_";
    const std::string suffix = "_" + std::to_string(::getuid()) + "_0";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder, error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() + suffix.size()) continue;
        if (file.compare(0, prefix.size(), prefix) != 0) continue;
        if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        struct stat info{};
        if (::stat(entry.path().c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        if (!AcceptsConnection(entry.path().string())) continue;
        servers.push_back(file.substr(prefix.size(), file.size() - prefix.size() - suffix.size()));
    }
    std::sort(servers.begin(), servers.end());
    return servers;
}

}  // namespace tavu
