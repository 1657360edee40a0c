// The JACK server listing on a folder of the test's own: which sockets count as servers, and that
// looking at them does not connect (a connection would break a JACK client that is opening).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "devices/JackServerList.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

// A Unix socket bound at `path`; listening when `listen` is set, else closed at once, leaving its
// file behind as a killed server does.
class BoundSocket {
public:
    BoundSocket(const std::string& path, bool listen) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                 (!listen || ::listen(fd_, 4) == 0);
        if (!listen) Close();
    }
    ~BoundSocket() { Close(); }
    bool Bound() const { return bound_; }
    // Whether someone has connected and waits to be accepted.
    bool HasCaller() const {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
    }

private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    bool bound_ = false;
};

TEST(JackServerList, ListsListeningServerSocketsWithoutConnectingToThem) {
    test::TempDir folder;
    const std::string uid = std::to_string(::getuid());
    BoundSocket running(folder.File("jack_live_" + uid + "_0"), true);
    BoundSocket killed(folder.File("jack_gone_" + uid + "_0"), false);
    BoundSocket otherUser(folder.File("jack_theirs_" + std::to_string(::getuid() + 1) + "_0"), true);
    BoundSocket clientChannel(folder.File("jack_live_" + uid + "_1"), true);
    std::ofstream(folder.File("jack_plain_" + uid + "_0")) << "not a socket";
    ASSERT_TRUE(running.Bound() && killed.Bound() && otherUser.Bound() && clientChannel.Bound());

    EXPECT_EQ(ListJackServers(folder.path().string()), std::vector<std::string>{"live"});
    EXPECT_FALSE(running.HasCaller()) << "the listing must not connect";
    EXPECT_TRUE(ListJackServers(folder.File("no-such-folder")).empty());
}

}  // namespace
}  // namespace tavu
