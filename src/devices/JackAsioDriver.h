// JackAsioDriver: a JACK client behind the ASIO-style driver interface, so that the ASIO host runs
// on JACK. One driver stands for one running JACK server (catalog name "JACK <server>").
//
// - The server is never started by us (JackNoStartServer): a server that is not running fails
//   Init, with the reason in GetErrorMessage.
// - Channels: as many outputs as the server has physical playback ports, as many inputs as it has
//   physical capture ports. Each channel in use is a port of ours ("out_1", "in_1", ...),
//   connected on Start to the physical port of the same number.
// - The server's rate and period decide: SetSampleRate with any other rate is an invalid
//   parameter, CreateBuffers with any other block size an invalid mode. GetBufferSize reports the
//   period as minimum, maximum and preferred size.
// - Samples are 32-bit floats. The process callback is the buffer switch (always directProcess):
//   it copies the capture ports into half `index` of the input buffers, calls bufferSwitch, and
//   copies half `index` of the output buffers to the playback ports. It takes no lock and
//   allocates nothing.
// - A server that shuts down, or changes its period, is passed on as kAsioResetRequest; an xrun as
//   kAsioOverload. There is no control panel (ControlPanel fails without an ASIO error).
//
// Threads: calls from the host's controlling thread; the process, xrun, shutdown and period
// callbacks on JACK's threads. Owned by AsioHost while loaded.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "devices/AsioHost.h"
#include "devices/AsioInterface.h"

namespace tavu {

class JackAsioDriver final : public AsioDriverInterface {
public:
    static constexpr const char* kNamePrefix = "JACK ";
    static constexpr AsioError kNoControlPanel = 1;  // a failure the host reports as nothing

    explicit JackAsioDriver(std::string serverName);
    ~JackAsioDriver() override;

    bool Init(void* systemReference) override;
    std::string GetDriverName() const override { return kNamePrefix + serverName_; }
    long GetDriverVersion() const override { return 1; }
    std::string GetErrorMessage() const override { return errorMessage_; }
    AsioError Start() override;
    AsioError Stop() override;
    AsioError GetChannels(long& inputs, long& outputs) override;
    AsioError GetBufferSize(long& minimum, long& maximum, long& preferred, long& granularity) override;
    AsioError SetSampleRate(double rate) override;
    AsioError GetSamplePosition(std::int64_t& samplePosition, std::int64_t& systemTimeNs) override;
    AsioError GetChannelInfo(AsioChannelInfo& info) override;
    AsioError CreateBuffers(AsioBufferInfo* infos, long count, long bufferSize, const AsioCallbacks& callbacks) override;
    AsioError DisposeBuffers() override;
    AsioError ControlPanel() override { return kNoControlPanel; }
    AsioError OutputReady() override { return kAsioNotPresent; }

    // The name JACK gave our client (it may add a number when the name is taken).
    std::string ClientName() const;

private:
    struct Channel {
        jack_port_t* port = nullptr;
        bool isInput = false;
        std::unique_ptr<float[]> halves;  // two halves of bufferSize_ samples
    };

    static int ProcessThunk(jack_nframes_t frames, void* self);
    static int XrunThunk(void* self);
    static int BufferSizeThunk(jack_nframes_t frames, void* self);
    static void ShutdownThunk(void* self);
    int OnProcess(jack_nframes_t frames);
    void RequestReset();
    bool Gone() const { return gone_.load(std::memory_order_acquire); }
    std::vector<std::string> PhysicalPorts(unsigned long flags) const;

    std::string serverName_;
    std::string errorMessage_;
    jack_client_t* client_ = nullptr;
    std::vector<Channel> channels_;
    long bufferSize_ = 0;
    AsioCallbacks callbacks_;
    std::atomic<bool> buffersReady_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> gone_{false};
    std::atomic<bool> resetRequested_{false};
    int index_ = 0;  // the half the next cycle uses; JACK's process thread only
};

// The running JACK servers as installed drivers, named "JACK <server>".
AsioDriverCatalog JackAsioCatalog();

}  // namespace tavu
