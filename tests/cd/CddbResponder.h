// A CDDB server for the tests: answers libcddb's HTTP requests (query, read, submit) on 127.0.0.1
// from a table of entries, on a port of its own, until the fixture stops it. It can also answer
// garbage, answer too slowly, or be down (nothing listening), for the failure cases.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavu::cd::test {

struct ResponderEntry {
    std::string category;  // such as "rock"
    std::string discId;    // 8 hex digits
    std::string artist, title, genre, year;
    std::vector<std::string> tracks;       // track titles
    std::vector<std::string> trackArtists; // "" for the disc's artist
};

class CddbResponder {
public:
    enum class Mode { Normal, Garbage, Slow };
    CddbResponder();  // starts listening
    ~CddbResponder();  // stops and joins
    int Port() const { return port_; }
    void Add(ResponderEntry entry);
    void SetMode(Mode mode) { mode_ = mode; }
    // The submissions received (their bodies), in order.
    std::vector<std::string> Submissions() const;
    int Requests() const { return requests_; }

private:
    void Serve();
    std::string Answer(const std::string& request);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Mode::Normal};
    std::atomic<int> requests_{0};
    mutable std::mutex lock_;
    std::vector<ResponderEntry> entries_;
    std::vector<std::string> submissions_;
    std::map<std::string, std::string> layouts_;  // disc id -> the offsets part of its entry
    std::thread thread_;
};

}  // namespace tavu::cd::test
