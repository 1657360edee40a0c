/*
 * Runs a small HTTP server on the loopback interface in a background thread. The constructor binds
 * a port of the system's choosing and starts Serve, which accepts one connection at a time, reads
 * one request, answers it and closes the connection. Answer turns the request's cmd parameter into
 * a CDDB reply from the entries given to Add, and keeps POST bodies as submissions. A query stores
 * the disc's offsets under its id, and a later read of that id repeats them. entries_,
 * submissions_ and layouts_ are shared with the test thread under lock_.
 */
#include "CddbResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace tavu::cd::test {

namespace {

std::string UrlDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // A percent sign with two more characters after it becomes the byte those characters
            // give in hex. With fewer characters left, it is copied as it stands.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

CddbResponder::CddbResponder() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last, after listener_ and port_ are set, because Serve polls the listener.
    thread_ = std::thread([this] { Serve(); });
}

CddbResponder::~CddbResponder() {
    stop_ = true;
    // Serve sees stop_ within one 50 ms poll, or within one 100 ms step of a slow wait. The
    // listener is closed only after the join, so the thread never polls a closed descriptor.
    thread_.join();
    close(listener_);
}

void CddbResponder::Add(ResponderEntry entry) {
    std::lock_guard guard(lock_);
    entries_.push_back(std::move(entry));
}

std::vector<std::string> CddbResponder::Submissions() const {
    std::lock_guard guard(lock_);
    return submissions_;
}

void CddbResponder::Serve() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The short timeout lets the loop notice stop_ while no client connects.
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        ++requests_;
        std::string request;
        char buffer[4096];
        // Read the head, then the body a POST announces; bounded in time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0) {
                // After 100 ms with no new data, a request with a complete head is taken as it is.
                // One without a complete head keeps waiting until the deadline.
                if (request.find("\r\n\r\n") != std::string::npos) break;
                continue;
            }
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
            const std::size_t head = request.find("\r\n\r\n");
            if (head == std::string::npos) continue;
            const std::size_t lengthAt = request.find("Content-Length: ");
            if (lengthAt == std::string::npos || lengthAt > head) break;
            // Adding 16 skips the header name and its space. If the head's blank line starts at
            // 200 and the length is 50, reading stops once 254 bytes are in.
            const std::size_t body = std::stoul(request.substr(lengthAt + 16));
            if (request.size() >= head + 4 + body) break;
        }
        if (mode_ == Mode::Slow) {
            // Holds the reply for up to 4 seconds in steps of 100 ms, checking stop_ so that the
            // destructor is not held up that long.
            for (int i = 0; i < 40 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::string body = mode_ == Mode::Garbage ? std::string("\x01\x02 no cddb here \xff\r\n") : Answer(request);
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        if (write(client, reply.data(), reply.size()) < 0) {
        }
        close(client);
    }
}

std::string CddbResponder::Answer(const std::string& request) {
    std::lock_guard guard(lock_);
    if (request.starts_with("POST")) {
        submissions_.push_back(request.substr(request.find("\r\n\r\n") + 4));
        return "200 OK, submission has been sent.\r\n";
    }
    const std::size_t cmdAt = request.find("cmd=");
    if (cmdAt == std::string::npos) return "500 Command syntax error\r\n";
    // The command ends at the next & or at the space before the HTTP version. Without either, it
    // runs to the end of the request.
    const std::size_t cmdEnd = request.find_first_of("& ", cmdAt);
    const auto words = Words(UrlDecode(request.substr(cmdAt + 4, cmdEnd - cmdAt - 4)));
    // The query's words are cddb query, the disc id, the track count, one frame offset per track,
    // and finally the disc length in seconds.
    if (words.size() >= 4 && words[0] == "cddb" && words[1] == "query") {
        // The read answer repeats the disc's offsets and length, as a real entry does.
        std::string layout = "# Track frame offsets:\r\n";
        const std::size_t tracks = words.size() > 3 ? std::stoul(words[3]) : 0;
        for (std::size_t i = 0; i < tracks && 4 + i < words.size(); ++i) layout += "#\t" + words[4 + i] + "\r\n";
        layout += "#\r\n# Disc length: " + words.back() + " seconds\r\n#\r\n# Revision: 0\r\n# Submitted via: test 1.0\r\n#\r\n";
        // Stored even when nothing matches, so a read repeats the offsets of the latest query for
        // that id.
        layouts_[words[2]] = layout;
        std::vector<const ResponderEntry*> found;
        for (const auto& entry : entries_)
            if (entry.discId == words[2]) found.push_back(&entry);
        // No match gives 202 and one match gives a 200 line. Several give a 211 list closed by a
        // line holding a single dot.
        if (found.empty()) return "202 No match found\r\n";
        if (found.size() == 1)
            return "200 " + found[0]->category + " " + found[0]->discId + " " + found[0]->artist + " / " +
                   found[0]->title + "\r\n";
        std::string list = "211 Found inexact matches, list follows (until terminating `.')\r\n";
        for (const auto* entry : found)
            list += entry->category + " " + entry->discId + " " + entry->artist + " / " + entry->title + "\r\n";
        return list + ".\r\n";
    }
    if (words.size() >= 4 && words[0] == "cddb" && words[1] == "read") {
        for (const auto& entry : entries_) {
            if (entry.category != words[2] || entry.discId != words[3]) continue;
            std::string text = "210 " + entry.category + " " + entry.discId + " CD database entry follows\r\n";
            // layouts_ is indexed with operator[], so a read with no earlier query for the id
            // inserts an empty layout and uses it.
            text += "# xmcd\r\n#\r\n" + layouts_[entry.discId] + "DISCID=" + entry.discId + "\r\nDTITLE=" + entry.artist + " / " + entry.title + "\r\n";
            text += "DYEAR=" + entry.year + "\r\nDGENRE=" + entry.genre + "\r\n";
            for (std::size_t i = 0; i < entry.tracks.size(); ++i) {
                const bool own = i < entry.trackArtists.size() && !entry.trackArtists[i].empty();
                text += "TTITLE" + std::to_string(i) + "=" + (own ? entry.trackArtists[i] + " / " : "") + entry.tracks[i] + "\r\n";
            }
            text += "EXTD=\r\n";
            for (std::size_t i = 0; i < entry.tracks.size(); ++i) text += "EXTT" + std::to_string(i) + "=\r\n";
            return text + "PLAYORDER=\r\n.\r\n";
        }
        return "401 Specified CDDB entry not found.\r\n";
    }
    return "500 Command syntax error\r\n";
}

}  // namespace tavu::cd::test
