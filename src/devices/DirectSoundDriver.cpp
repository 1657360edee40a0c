#include "devices/DirectSoundDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <utility>

#include "devices/AlsaCardList.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"
#include "devices/MmeDriver.h"

namespace tavu {

namespace {

std::unique_ptr<PlaybackRing> MakeAlsaRing() { return std::make_unique<AlsaPlaybackRing>(); }

// Room in the converted buffer: one block at the slowest playback a slave is ever set to, plus the
// converter's own slack.
std::uint32_t ConvertedCapacity(std::uint32_t blockFrames) { return 2 * blockFrames + 64; }

}  // namespace

DirectSoundDriver::DirectSoundDriver(ErrorSink* errorSink, Mode mode, PlaybackRingFactory makeRing)
    : TimerClockedDriver(errorSink), mode_(mode), makeRing_(makeRing ? std::move(makeRing) : PlaybackRingFactory(&MakeAlsaRing)) {}

DirectSoundDriver::~DirectSoundDriver() {
    Stop();
    Close();  // a slave is opened without being started
}

int DirectSoundDriver::SelectDevice(const char* id, WindowHandle) {
    selected_ = false;
    cardId_ = id ? id : "";
    // Opened once and closed again, so that a card that is not there fails now, once, rather than
    // at each of the rates the Engine would try when starting it.
    const std::unique_ptr<PlaybackRing> probe = makeRing_();
    if (!probe || !probe->CanOpen(CardPlaybackPcm(cardId_, 2))) {
        cardId_.clear();
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    selected_ = true;
    return 1;
}

void DirectSoundDriver::ResetDevice() {
    selected_ = false;
    cardId_.clear();
}

std::uint32_t DirectSoundDriver::MultiChannelCount(const AudioDriver& driver) {
    int highest = 0;
    for (int first = 1; first <= kMaxChannels; ++first) {
        const int size = static_cast<int>(driver.OutputGroup(first).channels);
        if (size > 0) highest = std::max(highest, first + size - 1);
    }
    const int pairs = std::clamp((highest + 1) / 2, 1, 3);
    return static_cast<std::uint32_t>(2 * pairs);
}

std::int64_t DirectSoundDriver::DriftOffset(std::int64_t master, std::int64_t slave, std::uint32_t blockFrames) {
    const std::int64_t ring = std::int64_t{kRingBlocks} * blockFrames;
    if (ring == 0) return 0;
    std::int64_t offset = (master - slave) % ring;
    if (offset < 0) offset += ring;
    if (offset >= ring / 2) offset -= ring;  // the nearer way round the ring
    return offset;
}

int DirectSoundDriver::OpenDevice() {
    if (!selected_) {
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    const std::uint32_t frames = GetBlockFrames();
    const std::uint32_t rate = GetSampleRate();
    const std::uint32_t channels = mode_ == Mode::kNormal ? 2 : MultiChannelCount(*this);
    const std::size_t samples = std::size_t{frames} * channels;
    block_.reset(new (std::nothrow) double[samples]);
    block16_.reset(new (std::nothrow) std::int16_t[samples]);
    ring_ = makeRing_();
    bool buffers = block_ && block16_ && ring_;
    if (buffers && !ownClock_) {
        const std::size_t capacity = std::size_t{ConvertedCapacity(frames)} * channels;
        input_.reset(new (std::nothrow) float[samples]);
        converted_.reset(new (std::nothrow) float[capacity]);
        convertedDouble_.reset(new (std::nothrow) double[capacity]);
        converted16_.reset(new (std::nothrow) std::int16_t[capacity]);
        buffers = input_ && converted_ && convertedDouble_ && converted16_ && resampler_.Configure(channels);
    }
    if (!buffers) {
        CloseDevice();
        ReportError(kErrorAllocation);
        return 0;
    }
    const int error = ring_->Open(CardPlaybackPcm(cardId_, channels), rate, channels, kRingBlocks * frames);
    if (error != 0) {
        ring_.reset();
        CloseDevice();
        ReportError(error);
        return 0;
    }
    deviceChannels_ = channels;
    lost_.store(false, std::memory_order_release);
    frequency_.store(rate, std::memory_order_relaxed);
    driftOffset_.store(0, std::memory_order_relaxed);
    devicePosition_.store(0, std::memory_order_relaxed);
    blockPos_ = frames;  // nothing rendered yet: the first write renders
    inputUsed_ = frames;
    convertedCapacity_ = ConvertedCapacity(frames);
    convertedCount_ = convertedPos_ = 0;
    sourceEmitted_ = 0.0;
    deviceWritten_ = 0;
    framesSinceCheck_ = 0;

    // The ring starts out full of silence and playing, as a looped buffer does from the moment
    // it is opened; from then on a tick writes what has been played.
    FillSilence16(block16_.get(), samples);
    for (std::uint32_t i = 0; i < kRingBlocks; ++i) {
        bool underrun = false;
        const long written = ring_->Write(block16_.get(), frames, underrun);
        if (written == PlaybackRing::kLost) {
            CloseDevice();
            ReportError(kErrorBufferPrepare);
            return 0;
        }
        deviceWritten_ += static_cast<std::uint64_t>(written);
    }
    return 1;
}

void DirectSoundDriver::CloseDevice() {
    if (ring_) ring_->Close(!lost_.load(std::memory_order_acquire));
    ring_.reset();
    block_.reset();
    block16_.reset();
    input_.reset();
    converted_.reset();
    convertedDouble_.reset();
    converted16_.reset();
    resampler_.Release();
    deviceChannels_ = 0;
}

int DirectSoundDriver::Start(std::uint32_t blockFrames, std::uint32_t sampleRate, DriverClient* client) {
    ownClock_ = true;
    return TimerClockedDriver::Start(blockFrames, sampleRate, client);
}

int DirectSoundDriver::Stop() {
    const int stopped = TimerClockedDriver::Stop();
    ownClock_ = false;
    return stopped;
}

std::int64_t DirectSoundDriver::GetDevicePosition() const {
    return mode_ == Mode::kNormal ? devicePosition_.load(std::memory_order_relaxed) : 0;
}

void DirectSoundDriver::NoteUnderrun(bool underrun) {
    if (!underrun) return;
    underruns_.fetch_add(1, std::memory_order_relaxed);
    MarkOverrun();
}

void DirectSoundDriver::LoseDevice() {
    // Once per loss: the Engine needs one report to start its recovery.
    if (!lost_.exchange(true, std::memory_order_acq_rel)) ReportError(kErrorDeviceLost);
}

void DirectSoundDriver::RenderInto(double* interleaved) {
    RenderStep();
    const std::uint32_t frames = GetBlockFrames();
    const std::uint32_t channels = deviceChannels_;
    FillSilence(interleaved, std::uint64_t{frames} * channels);
    for (int first = 1; first <= static_cast<int>(channels); ++first) {
        const ChannelGroup& group = OutputGroup(first);
        if (group.channels == 0 || !group.buffer) continue;
        const std::uint32_t width = std::min<std::uint32_t>(group.channels, channels - static_cast<std::uint32_t>(first - 1));
        const double* in = group.buffer.get();
        double* out = interleaved + (first - 1);
        for (std::uint32_t i = 0; i < frames; ++i)
            for (std::uint32_t c = 0; c < width; ++c) out[std::size_t{i} * channels + c] = in[std::size_t{i} * group.channels + c];
    }
}

bool DirectSoundDriver::WriteToRing(const std::int16_t* samples, std::uint32_t frames) {
    bool underrun = false;
    const long written = ring_->Write(samples, frames, underrun);
    NoteUnderrun(underrun);
    if (written == PlaybackRing::kLost) {
        LoseDevice();
        return false;
    }
    deviceWritten_ += static_cast<std::uint64_t>(written);
    return static_cast<std::uint32_t>(written) == frames;
}

void DirectSoundDriver::ProcessOwnBlocks(long writable, DriverInfo& info, std::span<DriverClient* const> slaves) {
    const std::uint32_t frames = GetBlockFrames();
    const std::uint32_t channels = deviceChannels_;
    while (writable > 0) {
        if (blockPos_ >= frames) {
            RenderInto(block_.get());
            converter_.ConvertInterleaved(block_.get(), block16_.get(), frames, static_cast<int>(channels));
            blockPos_ = 0;
            // The slaves render and write one block of their own per block of the master's.
            for (DriverClient* slave : slaves)
                if (slave) slave->Tick(info, {});
        }
        const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(writable), frames - blockPos_);
        if (!WriteToRing(block16_.get() + std::size_t{blockPos_} * channels, count)) return;
        blockPos_ += count;
        writable -= count;
    }
}

void DirectSoundDriver::ProcessResampled(long writable) {
    const std::uint32_t frames = GetBlockFrames();
    const std::uint32_t channels = deviceChannels_;
    // Each pass either writes or converts; a converter that neither takes nor gives ends the tick.
    while (writable > 0) {
        if (convertedPos_ >= convertedCount_) {
            if (inputUsed_ >= frames) {
                RenderInto(block_.get());
                const std::size_t samples = std::size_t{frames} * channels;
                for (std::size_t i = 0; i < samples; ++i) input_[i] = static_cast<float>(block_[i]);
                inputUsed_ = 0;
            }
            long used = 0, generated = 0;
            if (!resampler_.Convert(input_.get() + std::size_t{inputUsed_} * channels, frames - inputUsed_,
                                    converted_.get(), convertedCapacity_, used, generated) ||
                (used == 0 && generated == 0))
                return;
            inputUsed_ += static_cast<std::uint32_t>(used);
            // The converter holds back some input to look ahead; what it put out stands for the
            // rendered frames up to the output's end, counted at the ratio in force.
            sourceEmitted_ += static_cast<double>(generated) / resampler_.Ratio();
            const std::size_t samples = static_cast<std::size_t>(generated) * channels;
            for (std::size_t i = 0; i < samples; ++i) convertedDouble_[i] = converted_[i];
            converter_.ConvertInterleaved(convertedDouble_.get(), converted16_.get(), static_cast<std::size_t>(generated),
                                          static_cast<int>(channels));
            convertedPos_ = 0;
            convertedCount_ = static_cast<std::uint32_t>(generated);
            continue;
        }
        const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(writable), convertedCount_ - convertedPos_);
        if (!WriteToRing(converted16_.get() + std::size_t{convertedPos_} * channels, count)) return;
        convertedPos_ += count;
        writable -= count;
    }
}

void DirectSoundDriver::CheckDrift(DriverInfo& master) {
    const std::int64_t played = ring_->PlayedFrames();
    if (played == PlaybackRing::kLost) {
        LoseDevice();
        return;
    }
    const std::uint32_t frames = GetBlockFrames();
    const double rate = GetSampleRate();
    const double frequency = frequency_.load(std::memory_order_relaxed);
    // The rendered frame playing now: the rendered frames the converter's output stands for (the
    // ring's first two blocks of silence count as rendered, as the master's do), less what still
    // waits in the ring and in the converted buffer, counted back at the playback frequency.
    const double waiting = static_cast<double>(deviceWritten_ - static_cast<std::uint64_t>(played) +
                                               (convertedCount_ - convertedPos_));
    const double source = static_cast<double>(std::uint64_t{kRingBlocks} * frames) + sourceEmitted_ - waiting * frequency / rate;
    const std::int64_t offset = DriftOffset(master.GetDevicePosition(), static_cast<std::int64_t>(source), frames);
    driftOffset_.store(offset, std::memory_order_relaxed);
    const std::int64_t size = std::llabs(offset);
    // Small offsets are noise and large ones are not drift (the master jumped, or a block was
    // lost): only those in between move the frequency; an exact match returns to the sample rate.
    if ((size > 5 && size < frames / 4) || offset == 0) {
        const double adjusted = rate + static_cast<double>(offset / 2);
        resampler_.SetFrequency(adjusted, rate);
        frequency_.store(adjusted, std::memory_order_relaxed);
    }
    framesSinceCheck_ = 0;
}

void DirectSoundDriver::Process(DriverInfo& info, std::span<DriverClient* const> slaves) {
    if (!ring_ || !block_ || lost_.load(std::memory_order_acquire)) return;
    // A slave is ticked by its master with no slave list; a list means the call came from a
    // driver list that ticks every driver, and its master ticks it anyway.
    if (!ownClock_ && !slaves.empty()) return;
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const std::uint64_t blocksBefore = GetRenderedBlocks();

    bool underrun = false;
    const long writable = ring_->Space(underrun);
    NoteUnderrun(underrun);
    if (writable == PlaybackRing::kLost) {
        LoseDevice();
        return;
    }
    const std::int64_t played = ring_->PlayedFrames();
    if (played == PlaybackRing::kLost) {
        LoseDevice();
        return;
    }
    const std::int64_t ringFrames = std::int64_t{kRingBlocks} * GetBlockFrames();
    devicePosition_.store(ringFrames > 0 ? played % ringFrames : 0, std::memory_order_relaxed);

    if (ownClock_) {
        ProcessOwnBlocks(writable, info, slaves);
    } else {
        ProcessResampled(writable);
        framesSinceCheck_ += static_cast<std::uint64_t>(writable);
        if (framesSinceCheck_ > GetSampleRate() / 2 && !lost_.load(std::memory_order_acquire)) CheckDrift(info);
    }

    const std::chrono::duration<float, std::milli> spent = Clock::now() - started;
    const std::uint64_t blocks = GetRenderedBlocks() - blocksBefore;
    const float device = std::max(0.0f, spent.count() - GetRenderTime() * static_cast<float>(blocks));
    SetDeviceTime(blocks > 0 ? device / static_cast<float>(blocks) : device);
}

namespace {

DriverFamily DirectSoundFamily(DeviceType type, DirectSoundDriver::Mode mode) {
    DriverFamily family;
    family.type = type;
    family.onRefusal = DriverFamily::OnRefusal::kEndFamily;
    const bool normal = mode == DirectSoundDriver::Mode::kNormal;
    const std::string suffix = normal ? " [Normal]" : " [MultiChannel]";
    family.listDevices = [normal, suffix](const DeviceVisitor& visit) {
        // The default device has no id; only Normal lists it.
        if (normal && !visit("", "DX Default Device" + suffix)) return;
        for (const AlsaCard& card : ListAlsaCards()) {
            if (!card.playback || !FitsDeviceSpec(card.id)) continue;
            if (!normal && card.name.find("emulated") != std::string::npos) continue;
            if (!visit(card.id, "DX " + card.name + suffix)) return;
        }
    };
    family.create = [mode](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        return std::unique_ptr<AudioDriver>(new (std::nothrow) DirectSoundDriver(sink, mode));
    };
    return family;
}

}  // namespace

DriverFamily DirectSoundNormalFamily() { return DirectSoundFamily(kDeviceDirectSoundNormal, DirectSoundDriver::Mode::kNormal); }

DriverFamily DirectSoundMultiChannelFamily() {
    return DirectSoundFamily(kDeviceDirectSoundMultiChannel, DirectSoundDriver::Mode::kMultiChannel);
}

}  // namespace tavu
