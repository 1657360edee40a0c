/*
 * Captures stereo 16-bit audio from an ALSA card and hands it, scaled to doubles, to the input
 * groups one block at a time. SelectDevice probes the card. OpenDevice allocates one block of
 * samples and opens the capture PCM with a ring sized by ChunkBlocks. Process, called on a
 * master's tick, reads at most one block, passes it to Deliver and records the capture position.
 * Deliver carries a partly filled block across calls in blockPos_ and calls RenderStep whenever a
 * block completes.
 */
#include "devices/DirectSoundCaptureDriver.h"

#include <algorithm>
#include <new>

#include "devices/AlsaCardList.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"

namespace tavu {

DirectSoundCaptureDriver::DirectSoundCaptureDriver(ErrorSink* errorSink) : AudioDriver(errorSink) {}

DirectSoundCaptureDriver::~DirectSoundCaptureDriver() {
    Stop();
    Close();
}

// Small blocks get more blocks per chunk: 128 frames gives 8 * 128 = 1024 frames per chunk, and
// 1024 frames gives 2 * 1024 = 2048.
std::uint32_t DirectSoundCaptureDriver::ChunkBlocks(std::uint32_t blockFrames) {
    if (blockFrames <= 256) return 8;
    if (blockFrames <= 512) return 4;
    if (blockFrames < 2048) return 2;
    return 1;
}

int DirectSoundCaptureDriver::SelectDevice(const char* id, WindowHandle) {
    selected_ = false;
    cardId_ = id ? id : "";
    if (!AlsaPcm::CanOpen(CardCapturePcm(cardId_), AlsaPcm::Stream::kCapture)) {
        // A failed probe leaves no card id behind.
        cardId_.clear();
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    selected_ = true;
    return 1;
}

void DirectSoundCaptureDriver::ResetDevice() {
    selected_ = false;
    cardId_.clear();
}

int DirectSoundCaptureDriver::OpenDevice() {
    bool anyInput = false;
    for (int first = 1; first <= 2; ++first) anyInput = anyInput || InputGroup(first).channels > 0;
    // Process then returns at once, because the PCM stays closed.
    if (!anyInput) return 1;  // nothing to capture into: nothing is opened
    if (!selected_) {
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    const std::uint32_t frames = GetBlockFrames();
    // Two interleaved channels per frame.
    samples_.reset(new (std::nothrow) std::int16_t[std::size_t{frames} * 2]);
    if (!samples_) {
        ReportError(kErrorAllocation);
        return 0;
    }
    const std::uint32_t chunk = ChunkBlocks(frames) * frames;
    // Two capture channels, with a ring of two chunks.
    const int error = pcm_.Open(CardCapturePcm(cardId_), GetSampleRate(), 2, chunk, 2, AlsaPcm::Stream::kCapture);
    if (error != 0) {
        samples_.reset();
        ReportError(error);
        return 0;
    }
    // Reset so that a reopened device starts a fresh block and can report a loss again.
    blockPos_ = 0;
    position_.store(0, std::memory_order_relaxed);
    lost_.store(false, std::memory_order_release);
    return 1;
}

void DirectSoundCaptureDriver::CloseDevice() {
    pcm_.Close(false);
    samples_.reset();
}

void DirectSoundCaptureDriver::LoseDevice() {
    // The exchange reports only the first loss; later losses stay silent until OpenDevice clears
    // the flag.
    if (!lost_.exchange(true, std::memory_order_acq_rel)) ReportError(kErrorDeviceLost);
}

void DirectSoundCaptureDriver::Deliver(const std::int16_t* samples, std::uint32_t frames) {
    const std::uint32_t blockFrames = GetBlockFrames();
    const ChannelGroup& left = InputGroup(1);
    const ChannelGroup& right = InputGroup(2);
    std::uint32_t done = 0;
    while (done < frames) {
        // The count is bounded by both the input left and the room in the block: with a 256-frame
        // block, blockPos_ at 200 and 100 frames in, 56 frames complete the block and 44 start the
        // next.
        const std::uint32_t count = std::min(frames - done, blockFrames - blockPos_);
        const std::int16_t* in = samples + std::size_t{done} * 2;
        // A pair takes both interleaved channels as they are; otherwise single groups take even
        // samples (left) and odd samples (right).
        if (left.channels == 2 && left.buffer) {
            double* out = left.buffer.get() + std::size_t{blockPos_} * 2;
            for (std::size_t i = 0; i < std::size_t{count} * 2; ++i) out[i] = in[i] / 32768.0;
        } else {
            if (left.channels == 1 && left.buffer)
                for (std::uint32_t i = 0; i < count; ++i) left.buffer[blockPos_ + i] = in[2 * i] / 32768.0;
            if (right.channels == 1 && right.buffer)
                for (std::uint32_t i = 0; i < count; ++i) right.buffer[blockPos_ + i] = in[2 * i + 1] / 32768.0;
        }
        blockPos_ += count;
        done += count;
        if (blockPos_ == blockFrames) {
            RenderStep();  // hands the full block to the input groups' processors
            blockPos_ = 0;
        }
    }
}

void DirectSoundCaptureDriver::Process(DriverInfo&, std::span<DriverClient* const>) {
    if (!pcm_.IsOpen() || !samples_ || lost_.load(std::memory_order_acquire)) return;
    const std::uint32_t frames = GetBlockFrames();
    bool overrun = false;
    const long read = pcm_.Read(samples_.get(), frames, overrun);
    if (overrun) MarkOverrun();
    if (read == AlsaPcm::kLost) {
        LoseDevice();
        return;
    }
    if (read > 0) {
        Deliver(samples_.get(), static_cast<std::uint32_t>(read));
        captured_.fetch_add(static_cast<std::uint64_t>(read), std::memory_order_relaxed);
    }
    const std::int64_t position = pcm_.CapturedFrames();
    // The position wraps within two blocks: with 256-frame blocks, 1000 captured frames gives 1000
    // % 512 = 488. A negative position keeps the last value.
    if (position >= 0) position_.store(position % (2 * std::int64_t{frames}), std::memory_order_relaxed);
}

DriverFamily DirectSoundRecordFamily() {
    DriverFamily family;
    family.type = kDeviceDirectSoundRecord;
    family.onRefusal = DriverFamily::OnRefusal::kEndFamily;
    family.listDevices = [](const DeviceVisitor& visit) {
        // The default device comes first, with no id; a false return from visit ends the listing.
        if (!visit("", "DX Default Device [Record]")) return;
        for (const AlsaCard& card : ListAlsaCards()) {
            if (!card.capture || !FitsDeviceSpec(card.id)) continue;
            if (!visit(card.id, "DX " + card.name + " [Record]")) return;
        }
    };
    family.create = [](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        return std::unique_ptr<AudioDriver>(new (std::nothrow) DirectSoundCaptureDriver(sink));
    };
    return family;
}

}  // namespace tavu
