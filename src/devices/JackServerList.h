// The JACK servers running for this user, found the way JACK's own clients find a server: each
// running server listens on a socket "jack_<server name>_<uid>_0" in JACK's runtime folder. A
// socket that no longer accepts a connection (its server was killed) is passed over. Listing
// starts no server and opens no JACK client.
//
// Threads: any; reads the folder each time.
#pragma once

#include <string>
#include <vector>

namespace tavu {

// Where JACK keeps its server sockets on Linux.
inline constexpr const char* kJackRuntimeFolder = "/dev/shm";

// Names of the servers whose sockets accept a connection, sorted by name.
std::vector<std::string> ListJackServers(const std::string& runtimeFolder = kJackRuntimeFolder);

}  // namespace tavu
