// The JACK servers running for this user, found the way JACK's own clients find a server: each
// running server listens on a socket "jack_<server name>_<uid>_0" in JACK's runtime folder. A
// socket file that nothing listens on (its server was killed) is passed over.
//
// Whether a socket listens is read from the kernel's table of Unix sockets, never by connecting:
// a JACK client that is being opened listens for a moment on a socket named the same way after
// itself ("jack_<client name>_<uid>_0") for the server to call back, and a connection from us
// there would be taken for the server's and make that client's open fail. Such a client may be
// listed as a server for that moment; opening it fails as for a server that has quit.
//
// Listing starts no server and opens no JACK client.
//
// Threads: any; reads the folder each time.
#pragma once

#include <string>
#include <vector>

namespace tavu {

// Where JACK keeps its server sockets on Linux.
inline constexpr const char* kJackRuntimeFolder = "/dev/shm";

// Names of the servers whose sockets are listening, sorted by name.
std::vector<std::string> ListJackServers(const std::string& runtimeFolder = kJackRuntimeFolder);

// Paths of the Unix sockets in the system that are listening for connections (from
// /proc/net/unix). Empty when the table cannot be read.
std::vector<std::string> ListeningSocketPaths();

}  // namespace tavu
