// Fixtures for the JACK tests: a JACK server of its own (jackd with the dummy backend, which keeps
// time without a sound card) started as a child and stopped by its PID, and a test client that
// records what arrives on chosen ports and can feed a constant into others.
#pragma once

#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MmeTestSupport.h"
#include "devices/JackServerList.h"

namespace tavu::test {

// JACK keeps a registry of at most eight servers in shared memory, and a server that is killed
// leaves its entry behind until a server of the same name starts again; with a fresh name for
// every test, a few runs of the kill tests would use up the registry and no server could start.
// So a test server takes its name from one of two fixed slots, each held through a lock file by
// one fixture at a time, also across the test programs ctest runs side by side: the next test
// reuses a killed server's entry. Two slots let a test run two servers at once, and two test
// programs run theirs side by side.
class JackServer {
public:
    JackServer() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (slotLock_ < 0 && std::chrono::steady_clock::now() < deadline) {
            for (int slot = 0; slot < kSlots && slotLock_ < 0; ++slot) TakeSlot(slot);
            if (slotLock_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~JackServer() {
        Stop();
        if (slotLock_ >= 0) ::close(slotLock_);
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& Name() const { return name_; }

    // Empty when the server runs and accepts clients; else why not.
    std::string Start(unsigned rate = 44100, unsigned period = 256, unsigned playback = 2, unsigned capture = 2) {
        if (slotLock_ < 0) return "no JACK test server slot came free";
        const std::string program = FindProgram("jackd");
        if (program.empty()) return "jackd is not installed (Debian package jackd2)";
        std::vector<std::string> args = {program, "-n", name_, "-d", "dummy", "-r", std::to_string(rate),
                                         "-p", std::to_string(period), "-P", std::to_string(playback),
                                         "-C", std::to_string(capture)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            return "jackd could not be started";
        }
        if (!WaitFor([&] { return IsListed(); }, std::chrono::seconds(10))) return "jackd did not open its socket";
        // A server listens before it is ready for clients; a client that came too early (seen
        // right after a server of the same name was killed, on a busy machine) was refused.
        if (!WaitFor([&] { return AcceptsClients(); }, std::chrono::seconds(10))) return "jackd accepts no client";
        return {};
    }

    bool IsListed() const {
        for (const std::string& server : ListJackServers()) {
            if (server == name_) return true;
        }
        return false;
    }

    // Whether a client can open on the server now.
    bool AcceptsClients() const {
        jack_status_t status{};
        const std::string client = "ready" + std::to_string(::getpid());
        jack_client_t* ready = jack_client_open(client.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                &status, name_.c_str());
        if (ready == nullptr) return false;
        jack_client_close(ready);
        return true;
    }

    // Ends the server at once, as when it crashes or is killed.
    void Kill() { End(SIGKILL); }
    void Stop() { End(SIGTERM); }

private:
    static constexpr int kSlots = 2;

    void TakeSlot(int slot) {
        const auto lockPath = std::filesystem::temp_directory_path() / ("tavu-jack-test-slot-" + std::to_string(slot));
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        slotLock_ = fd;
        name_ = "tavutest" + std::to_string(slot);
    }

    void End(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        RemoveLeftovers();
    }

    // A killed server leaves its socket and semaphores in JACK's runtime folder; they are named
    // after the server, and the name is this fixture's alone.
    void RemoveLeftovers() const {
        const std::string uid = std::to_string(::getuid());
        const std::string socket = "jack_" + name_ + "_" + uid + "_0";
        const std::string semaphores = "jack_sem." + uid + "_" + name_ + "_";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(kJackRuntimeFolder, error)) {
            const std::string file = entry.path().filename().string();
            if (file == socket || file.rfind(semaphores, 0) == 0) std::filesystem::remove(entry.path(), error);
        }
    }

    std::string name_;
    int slotLock_ = -1;  // the lock file descriptor that holds this fixture's name
    pid_t pid_ = -1;
};

// A JACK client of the test's own: records up to `capacity` samples from each port it is connected
// to (in order of `sources`), and writes `feedValue` on its output port. Its name carries the
// process id, since two clients of one name opening at once in two processes fail.
class JackProbe {
public:
    JackProbe(const std::string& server, std::size_t sources, std::size_t capacity, float feedValue = 0.0f)
        : capacity_(capacity), feed_(feedValue), recorded_(sources) {
        jack_status_t status{};
        const std::string name = "probe" + std::to_string(::getpid());
        client_ = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (client_ == nullptr) return;
        for (std::size_t i = 0; i < sources; ++i) {
            inputs_.push_back(jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(),
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
            recorded_[i].assign(capacity, 0.0f);
        }
        output_ = jack_port_register(client_, "feed", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Process, this);
        jack_activate(client_);
    }
    ~JackProbe() {
        if (client_) jack_client_close(client_);
    }
    bool Ok() const { return client_ != nullptr; }

    // Connects `port` (a full name, "TAVU:out_1") to our input number `source`.
    bool Listen(std::size_t source, const std::string& port) {
        return jack_connect(client_, port.c_str(), jack_port_name(inputs_[source])) == 0;
    }
    bool Feed(const std::string& port) { return jack_connect(client_, jack_port_name(output_), port.c_str()) == 0; }
    // Starts recording from the next cycle on.
    void Record() { recording_.store(true); }
    std::size_t Recorded() const { return count_.load(); }
    const std::vector<float>& Samples(std::size_t source) const { return recorded_[source]; }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto* probe = static_cast<JackProbe*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(probe->output_, frames));
        for (jack_nframes_t i = 0; i < frames; ++i) out[i] = probe->feed_;
        if (!probe->recording_.load()) return 0;
        const std::size_t at = probe->count_.load();
        const std::size_t take = std::min<std::size_t>(frames, probe->capacity_ - at);
        for (std::size_t s = 0; s < probe->inputs_.size(); ++s) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(probe->inputs_[s], frames));
            std::copy(in, in + take, probe->recorded_[s].begin() + static_cast<std::ptrdiff_t>(at));
        }
        probe->count_.store(at + take);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> inputs_;
    jack_port_t* output_ = nullptr;
    std::size_t capacity_;
    float feed_;
    std::vector<std::vector<float>> recorded_;
    std::atomic<bool> recording_{false};
    std::atomic<std::size_t> count_{0};
};

}  // namespace tavu::test
