#include "devices/JackServerList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tavu {

namespace {

// The socket flag the kernel shows for a socket that listen() was called on.
constexpr unsigned long kAcceptsConnections = 0x10000;

}  // namespace

std::vector<std::string> ListeningSocketPaths() {
    std::vector<std::string> paths;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the column titles
    // "Num RefCount Protocol Flags Type St Inode Path"; the path, the rest of the line, may be
    // missing (an unnamed socket) or start with '@' (an abstract one).
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refCount, protocol, flags, type, state, inode;
        if (!(fields >> num >> refCount >> protocol >> flags >> type >> state >> inode)) continue;
        std::string path;
        std::getline(fields >> std::ws, path);
        if (path.empty() || path[0] == '@') continue;
        unsigned long flagBits = 0;
        try {
            flagBits = std::stoul(flags, nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        if ((flagBits & kAcceptsConnections) != 0) paths.push_back(std::move(path));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> ListJackServers(const std::string& runtimeFolder) {
    std::vector<std::string> servers;
    const std::string prefix = "jack_";
    const std::string suffix = "_" + std::to_string(::getuid()) + "_0";
    const std::vector<std::string> listening = ListeningSocketPaths();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder, error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() + suffix.size()) continue;
        if (file.compare(0, prefix.size(), prefix) != 0) continue;
        if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        struct stat info{};
        if (::stat(entry.path().c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        if (!std::binary_search(listening.begin(), listening.end(), entry.path().string())) continue;
        servers.push_back(file.substr(prefix.size(), file.size() - prefix.size() - suffix.size()));
    }
    std::sort(servers.begin(), servers.end());
    return servers;
}

}  // namespace tavu
