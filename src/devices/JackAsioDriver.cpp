#include "devices/JackAsioDriver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "devices/AsioDriver.h"
#include "devices/JackServerList.h"

namespace tavu {

namespace {

constexpr const char* kClientName = "TAVU";

// JACK prints its own messages on stderr; the driver reports through its results instead.
void SilenceJack() {
    static const bool silenced = [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        return true;
    }();
    (void)silenced;
}

// While a JACK client opens, libjack listens on a socket named after the client and the user
// alone ("jack_<client>_<uid>_0" in JACK's runtime folder) for the server to call back; the
// server's name is not part of it. Two of our processes opening at once, even on two different
// servers, would take each other's socket and both fail. So our opens take turns, through a lock
// file beside those sockets. A holder that does not let go within a few seconds (its server hangs)
// is not waited for any longer: we open anyway and may fail as before, but never hang.
class ClientOpenTurn {
public:
    ClientOpenTurn() {
        const std::string path = std::string(kJackRuntimeFolder) + "/.tavu-jack-open-" + std::to_string(::getuid());
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~ClientOpenTurn() {
        if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
    }
    ClientOpenTurn(const ClientOpenTurn&) = delete;
    ClientOpenTurn& operator=(const ClientOpenTurn&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

JackAsioDriver::JackAsioDriver(std::string serverName) : serverName_(std::move(serverName)) {}

JackAsioDriver::~JackAsioDriver() {
    if (client_ == nullptr) return;
    Stop();
    DisposeBuffers();
    jack_client_close(client_);
}

bool JackAsioDriver::Init(void*) {
    if (client_ != nullptr) return true;
    SilenceJack();
    jack_status_t status{};
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    {
        const ClientOpenTurn turn;
        client_ = jack_client_open(kClientName, options, &status, serverName_.c_str());
    }
    if (client_ == nullptr) {
        errorMessage_ = (status & JackServerFailed) ? "JACK server \"" + serverName_ + "\" is not running"
                                                    : "JACK server \"" + serverName_ + "\" refused the client";
        return false;
    }
    // The callbacks are set before the client is activated, and the client lives as long as the
    // driver, so they never change under JACK's threads.
    jack_set_process_callback(client_, &ProcessThunk, this);
    jack_set_xrun_callback(client_, &XrunThunk, this);
    jack_set_buffer_size_callback(client_, &BufferSizeThunk, this);
    jack_on_shutdown(client_, &ShutdownThunk, this);
    bufferSize_ = static_cast<long>(jack_get_buffer_size(client_));
    return true;
}

std::string JackAsioDriver::ClientName() const { return client_ ? jack_get_client_name(client_) : std::string(); }

std::vector<std::string> JackAsioDriver::PhysicalPorts(unsigned long flags) const {
    std::vector<std::string> names;
    if (client_ == nullptr || Gone()) return names;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags | JackPortIsPhysical);
    if (ports == nullptr) return names;
    for (const char** port = ports; *port != nullptr; ++port) names.emplace_back(*port);
    jack_free(ports);
    return names;
}

AsioError JackAsioDriver::GetChannels(long& inputs, long& outputs) {
    if (client_ == nullptr || Gone()) return kAsioNotPresent;
    // The server's playback ports take input from clients, its capture ports give output.
    outputs = static_cast<long>(PhysicalPorts(JackPortIsInput).size());
    inputs = static_cast<long>(PhysicalPorts(JackPortIsOutput).size());
    return kAsioOk;
}

AsioError JackAsioDriver::GetBufferSize(long& minimum, long& maximum, long& preferred, long& granularity) {
    if (client_ == nullptr || Gone()) return kAsioNotPresent;
    const auto period = static_cast<long>(jack_get_buffer_size(client_));
    minimum = maximum = preferred = period;
    granularity = 0;
    return kAsioOk;
}

AsioError JackAsioDriver::SetSampleRate(double rate) {
    if (client_ == nullptr || Gone()) return kAsioNotPresent;
    // The server's rate is the server's: a client cannot change it, and playing at another rate
    // would play at the wrong speed.
    return rate == static_cast<double>(jack_get_sample_rate(client_)) ? kAsioOk : kAsioInvalidParameter;
}

AsioError JackAsioDriver::GetSamplePosition(std::int64_t& samplePosition, std::int64_t& systemTimeNs) {
    if (client_ == nullptr || Gone()) return kAsioNotPresent;
    samplePosition = static_cast<std::int64_t>(jack_last_frame_time(client_));
    systemTimeNs = static_cast<std::int64_t>(jack_get_time()) * 1000;
    return kAsioOk;
}

AsioError JackAsioDriver::GetChannelInfo(AsioChannelInfo& info) {
    if (client_ == nullptr || Gone()) return kAsioNotPresent;
    const std::vector<std::string> ports = PhysicalPorts(info.isInput ? JackPortIsOutput : JackPortIsInput);
    if (info.channel < 0 || info.channel >= static_cast<long>(ports.size())) return kAsioInvalidParameter;
    info.type = kAsioFloat32Lsb;
    info.group = 0;
    info.name = ports[static_cast<std::size_t>(info.channel)];
    info.isActive = buffersReady_.load(std::memory_order_acquire);
    return kAsioOk;
}

AsioError JackAsioDriver::CreateBuffers(AsioBufferInfo* infos, long count, long bufferSize,
                                        const AsioCallbacks& callbacks) {
    if (client_ == nullptr || Gone()) return kAsioNotPresent;
    if (active_.load(std::memory_order_acquire) || !channels_.empty()) return kAsioInvalidMode;
    if (count < 0 || (count > 0 && infos == nullptr)) return kAsioInvalidParameter;
    if (bufferSize != static_cast<long>(jack_get_buffer_size(client_))) return kAsioInvalidMode;
    long inputs = 0, outputs = 0;
    GetChannels(inputs, outputs);
    bufferSize_ = bufferSize;
    try {
        channels_.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return kAsioNoMemory;
    }
    for (long i = 0; i < count; ++i) {
        AsioBufferInfo& info = infos[i];
        Channel& channel = channels_[static_cast<std::size_t>(i)];
        if (info.channel < 0 || info.channel >= (info.isInput ? inputs : outputs)) {
            DisposeBuffers();
            return kAsioInvalidParameter;
        }
        channel.isInput = info.isInput;
        channel.halves.reset(new (std::nothrow) float[static_cast<std::size_t>(bufferSize) * 2]());
        const std::string name = (info.isInput ? "in_" : "out_") + std::to_string(info.channel + 1);
        channel.port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                          info.isInput ? JackPortIsInput : JackPortIsOutput, 0);
        if (!channel.halves || channel.port == nullptr) {
            DisposeBuffers();
            return channel.halves ? kAsioHardwareMalfunction : kAsioNoMemory;
        }
        info.buffers[0] = channel.halves.get();
        info.buffers[1] = channel.halves.get() + bufferSize;
    }
    callbacks_ = callbacks;
    index_ = 0;
    buffersReady_.store(true, std::memory_order_release);
    return kAsioOk;
}

AsioError JackAsioDriver::DisposeBuffers() {
    if (client_ == nullptr) return kAsioNotPresent;
    if (active_.load(std::memory_order_acquire)) Stop();
    buffersReady_.store(false, std::memory_order_release);
    for (Channel& channel : channels_) {
        if (channel.port != nullptr && !Gone()) jack_port_unregister(client_, channel.port);
    }
    // The callbacks stay as they are: JACK's shutdown thread may still be reading them, and with
    // buffersReady_ clear it no longer calls them.
    channels_.clear();
    return kAsioOk;
}

AsioError JackAsioDriver::Start() {
    if (client_ == nullptr || Gone()) return kAsioNotPresent;
    if (!buffersReady_.load(std::memory_order_acquire)) return kAsioInvalidMode;
    if (active_.load(std::memory_order_acquire)) return kAsioOk;
    if (jack_activate(client_) != 0) return kAsioHardwareMalfunction;
    active_.store(true, std::memory_order_release);
    // Our ports go to the server's physical ports of the same number. A connection the server
    // refuses leaves that channel unheard but the driver running; other clients may connect too.
    const std::vector<std::string> playback = PhysicalPorts(JackPortIsInput);
    const std::vector<std::string> capture = PhysicalPorts(JackPortIsOutput);
    std::size_t out = 0, in = 0;
    for (const Channel& channel : channels_) {
        const char* ours = jack_port_name(channel.port);
        if (channel.isInput) {
            if (in < capture.size()) jack_connect(client_, capture[in].c_str(), ours);
            ++in;
        } else {
            if (out < playback.size()) jack_connect(client_, ours, playback[out].c_str());
            ++out;
        }
    }
    return kAsioOk;
}

AsioError JackAsioDriver::Stop() {
    if (client_ == nullptr) return kAsioNotPresent;
    if (!active_.exchange(false, std::memory_order_acq_rel)) return kAsioOk;
    // Returns once the process callback has finished; a dead server's client deactivates at once.
    if (!Gone()) jack_deactivate(client_);
    return kAsioOk;
}

void JackAsioDriver::RequestReset() {
    if (resetRequested_.exchange(true, std::memory_order_acq_rel)) return;
    if (buffersReady_.load(std::memory_order_acquire) && callbacks_.message != nullptr) {
        callbacks_.message(callbacks_.context, kAsioResetRequest, 0);
    }
}

int JackAsioDriver::ProcessThunk(jack_nframes_t frames, void* self) {
    return static_cast<JackAsioDriver*>(self)->OnProcess(frames);
}

int JackAsioDriver::XrunThunk(void* self) {
    auto* driver = static_cast<JackAsioDriver*>(self);
    if (driver->buffersReady_.load(std::memory_order_acquire) && driver->callbacks_.message != nullptr) {
        driver->callbacks_.message(driver->callbacks_.context, kAsioOverload, 0);
    }
    return 0;
}

int JackAsioDriver::BufferSizeThunk(jack_nframes_t frames, void* self) {
    auto* driver = static_cast<JackAsioDriver*>(self);
    // The host's blocks no longer fit the server's period; it has to set itself up again.
    if (driver->buffersReady_.load(std::memory_order_acquire) && static_cast<long>(frames) != driver->bufferSize_) {
        driver->RequestReset();
    }
    return 0;
}

void JackAsioDriver::ShutdownThunk(void* self) {
    auto* driver = static_cast<JackAsioDriver*>(self);
    driver->gone_.store(true, std::memory_order_release);
    driver->RequestReset();
}

int JackAsioDriver::OnProcess(jack_nframes_t frames) {
    const bool ready = buffersReady_.load(std::memory_order_acquire) && static_cast<long>(frames) == bufferSize_;
    if (!ready) {
        for (Channel& channel : channels_) {
            if (channel.isInput || channel.port == nullptr) continue;
            auto* out = static_cast<float*>(jack_port_get_buffer(channel.port, frames));
            std::memset(out, 0, sizeof(float) * frames);
        }
        return 0;
    }
    const int index = index_;
    index_ ^= 1;
    const std::size_t half = static_cast<std::size_t>(index) * static_cast<std::size_t>(bufferSize_);
    for (Channel& channel : channels_) {
        if (!channel.isInput) continue;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(channel.port, frames));
        std::memcpy(channel.halves.get() + half, in, sizeof(float) * frames);
    }
    if (callbacks_.bufferSwitch != nullptr) callbacks_.bufferSwitch(callbacks_.context, index, true);
    for (Channel& channel : channels_) {
        if (channel.isInput) continue;
        auto* out = static_cast<float*>(jack_port_get_buffer(channel.port, frames));
        std::memcpy(out, channel.halves.get() + half, sizeof(float) * frames);
    }
    return 0;
}

AsioDriverCatalog JackAsioCatalog() {
    return [] {
        std::vector<AsioDriverEntry> entries;
        for (const std::string& server : ListJackServers()) {
            entries.push_back({JackAsioDriver::kNamePrefix + server, [server]() -> std::unique_ptr<AsioDriverInterface> {
                                   return std::unique_ptr<AsioDriverInterface>(new (std::nothrow) JackAsioDriver(server));
                               }});
        }
        return entries;
    };
}

DriverFamily AsioFamily() { return AsioFamily(JackAsioCatalog()); }

}  // namespace tavu
