// Fixtures for the MME driver tests: an error sink the audio thread may call, a sine stage whose
// samples a test can recompute, a client that drives one driver, a private ALSA configuration, and
// a headless PulseAudio server with a null sink, started as a child and stopped by its PID.
#pragma once

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/ChannelProcessor.h"
#include "devices/AudioDriver.h"
#include "support/TempDir.h"

extern char** environ;

namespace tavu::test {

template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Records error codes without allocating, so drivers may report on the audio thread.
class CountingSink : public ErrorSink {
public:
    void ReportError(int code) override {
        const int slot = count_.fetch_add(1);
        if (slot < static_cast<int>(codes_.size())) codes_[static_cast<std::size_t>(slot)].store(code);
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        const int count = std::min<int>(count_.load(), static_cast<int>(codes_.size()));
        for (int i = 0; i < count; ++i) codes.push_back(codes_[static_cast<std::size_t>(i)].load());
        return codes;
    }

private:
    std::array<std::atomic<int>, 64> codes_{};
    std::atomic<int> count_{0};
};

// A sine per channel at half scale; sample n of channel c is Sample(c, n).
class ToneStage : public ChannelProcessor {
public:
    static constexpr double kAmplitude = 0.5;

    explicit ToneStage(double leftHz, double rightHz = 0.0) : hz_{leftHz, rightHz > 0.0 ? rightHz : leftHz} {}

    void Configure(std::uint32_t, std::uint32_t, std::uint32_t sampleRate) override { rate_ = sampleRate; }
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        for (std::uint32_t i = 0; i < frames; ++i, ++frame_)
            for (std::uint32_t c = 0; c < channels; ++c) buffer[std::size_t{i} * channels + c] = Sample(c, frame_);
        return 0;
    }
    double Sample(std::uint32_t channel, std::uint64_t frame) const {
        const double pi = 3.14159265358979323846;
        return kAmplitude * std::sin(2.0 * pi * hz_[channel & 1] * static_cast<double>(frame) / rate_);
    }

private:
    std::array<double, 2> hz_;
    std::uint32_t rate_ = 44100;
    std::uint64_t frame_ = 0;
};

// Drives one driver as the Engine's driver list does: Prepare opens it, Tick has it process a
// block, Stopped closes it.
class SingleDriverClient : public DriverClient {
public:
    explicit SingleDriverClient(AudioDriver& driver) : driver_(driver) {}
    int Prepare(DriverInfo& info) override { return driver_.Open(info); }
    void Stopped() override { driver_.Close(); }
    void Tick(DriverInfo& info, std::span<DriverClient* const>) override { driver_.Process(info, {}); }

private:
    AudioDriver& driver_;
};

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An ALSA configuration of the system's own files plus `extra` (PCM definitions), in force for
// this process while the object lives.
class AlsaTestConfig {
public:
    AlsaTestConfig(const TempDir& folder, const std::string& extra, const std::string& file = "asound-test.conf")
        : path_(folder.File(file)) {
        std::ofstream out(path_);
        out << '<' << snd_config_topdir() << "/alsa.conf>\n" << extra << '\n';
        out.close();
        env_.emplace("ALSA_CONFIG_PATH", path_);
    }

private:
    std::string path_;
    std::optional<ScopedEnv> env_;
};

// Reads a whole file of native 16-bit samples.
inline std::vector<std::int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// A headless PulseAudio server with one null sink, on a socket in its own folder; clients of this
// process (ALSA's "pulse" PCM) reach it through PULSE_SERVER. Start it with Start(); a test skips
// when Start returns a reason.
// The full path of an executable program found on PATH, or "" when it is not installed.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

class PulseServer {
public:
    explicit PulseServer(const TempDir& folder) : folder_(folder) {}
    ~PulseServer() { Stop(); }

    // Empty when the server runs and ALSA's pulse PCM reaches it; else why not.
    std::string Start() {
        const std::string program = FindProgram("pulseaudio");
        if (program.empty()) return "pulseaudio is not installed (Debian package pulseaudio)";
        const std::string socket = folder_.File("native");
        {
            std::ofstream client(folder_.File("client.conf"));
            client << "autospawn = no\n";
        }
        std::vector<std::string> args = {program,
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--use-pid-file=no",
                                         "--disable-shm=yes",
                                         "--log-level=error",
                                         "-L",
                                         "module-null-sink sink_name=tavu_null",
                                         "-L",
                                         "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                entry.rfind("PULSE_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + folder_.path().string());
        env.push_back("XDG_RUNTIME_DIR=" + folder_.path().string());
        env.push_back("PULSE_RUNTIME_PATH=" + folder_.File("runtime"));
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = folder_.File("pulseaudio.log");
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            return "pulseaudio could not be started";
        }
        serverEnv_.emplace("PULSE_SERVER", "unix:" + socket);
        clientEnv_.emplace("PULSE_CLIENTCONFIG", folder_.File("client.conf"));
        if (!WaitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10)))
            return "pulseaudio did not open its socket (see " + log + ")";
        if (!WaitFor([] { return CanOpenPulse(); }, std::chrono::seconds(5)))
            return "ALSA's pulse PCM cannot reach the server (Debian package libasound2-plugins)";
        return {};
    }

    // Ends the server at once, as when a device is pulled out.
    void Kill() { End(SIGKILL); }
    // Stops the server without ending it (SIGSTOP): its socket stays open and nothing answers, as
    // with a hung server. Thaw lets it go on.
    void Freeze() {
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    void Thaw() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    void Stop() { End(SIGTERM); }

private:
    static bool CanOpenPulse() {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "pulse", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
        snd_pcm_close(pcm);
        return true;
    }

    void End(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::kill(pid_, SIGCONT);  // a frozen server must run to act on SIGTERM
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    const TempDir& folder_;
    pid_t pid_ = -1;
    std::optional<ScopedEnv> serverEnv_;
    std::optional<ScopedEnv> clientEnv_;
};

}  // namespace tavu::test
