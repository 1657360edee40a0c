/*
 * Opens one HID interface of the unit, reads it on a dedicated thread and writes output reports to
 * it. Open builds a Link holding the transport, the buffer and the callback. It then shares that
 * Link with the read thread, so either side can outlive the other. stateMutex_ guards swaps of
 * link_ against Path, Lengths and Write; the Link's writeMutex orders writes against Close. Open
 * must precede Write, and Close (or destruction) stops the thread before the transport is dropped.
 */
#include "controller/ControllerDevice.h"

#include <algorithm>
#include <vector>

#include "controller/ControllerWindow.h"
#include "controller/UnitLinkWatcher.h"
#include "core/Message.h"
#include "hid/UnitIds.h"

namespace tavu {

// The state shared by the object and the read thread. Its lifetime is governed by the shared_ptr
// count, not by either owner.
struct ControllerDevice::Link {
    std::unique_ptr<hid::HidTransport> transport;  // released by whichever of object and thread goes last
    std::string path;
    hid::ReportLengths lengths;
    std::vector<std::uint8_t> buffer;  // one input report, id byte included
    std::size_t idOffset = 0;          // 1 when the link drops the id byte of unnumbered reports
    ReportCallback callback = nullptr;
    void* context = nullptr;
    UnitLinkWatcher* watcher = nullptr;
    std::atomic<bool> stop{false};
    std::mutex writeMutex;  // one writer at a time; also guards `writable`
    bool writable = true;
};

ControllerDevice::ControllerDevice(hid::HidTransportProvider& provider, UnitLinkWatcher* watcher)
    : provider_(provider), watcher_(watcher) {}

ControllerDevice::~ControllerDevice() { Close(); }

int ControllerDevice::Create(hid::HidTransportProvider& provider, UnitLinkWatcher* watcher, ReportCallback callback,
                             void* context, std::uint16_t vendorId, std::uint16_t productId, int index,
                             std::unique_ptr<ControllerDevice>* device, std::string* reason) {
    // The output is cleared first, so any failure leaves *device empty.
    device->reset();
    auto made = std::make_unique<ControllerDevice>(provider, watcher);
    if (!made->Open(callback, context, vendorId, productId, index)) {
        if (reason) *reason = made->LastError();
        return kStatusFailed;
    }
    *device = std::move(made);
    return kStatusOk;
}

bool ControllerDevice::Open(ReportCallback callback, void* context, std::uint16_t vendorId, std::uint16_t productId,
                            int index) {
    // A repeated Open keeps the existing link and ignores the new callback and ids.
    if (IsOpen()) return true;

    const auto fail = [&](std::string why) {
        std::lock_guard lock(stateMutex_);
        lastError_ = std::move(why);
        return false;
    };
    // A negative index is rejected before the cast to size_t below could turn it into a huge
    // number.
    if (index < 0) return fail("bad interface index " + std::to_string(index));

    std::vector<hid::UnitInterface> candidates;
    // Interfaces reporting a problem are skipped, and the index counts only the remaining ones.
    // With three listed and one faulty, index 2 fails with "no unit at index 2 (2 found)".
    for (auto& unit : provider_.ListInterfaces(vendorId, productId))
        if (unit.problem.empty()) candidates.push_back(std::move(unit));
    if (static_cast<std::size_t>(index) >= candidates.size()) {
        return fail(candidates.empty() ? "no unit found"
                                       : "no unit at index " + std::to_string(index) + " (" +
                                             std::to_string(candidates.size()) + " found)");
    }

    std::string error;
    std::unique_ptr<hid::HidTransport> transport = provider_.OpenInterface(candidates[index], &error);
    if (!transport) return fail(error.empty() ? "cannot open " + candidates[index].path : error);

    const hid::ReportLengths lengths = transport->Lengths();
    // At least 2 bytes are required, so the buffer always has room for the id byte plus data.
    if (lengths.input < 2) return fail("the interface has no input report");
    if (lengths.input > hid::kMaxReportBytes)
        return fail("input report of " + std::to_string(lengths.input) + " bytes, more than " +
                    std::to_string(hid::kMaxReportBytes));

    auto link = std::make_shared<Link>();
    link->path = transport->Path();
    link->lengths = lengths;
    link->buffer.assign(lengths.input, 0);
    // Unnumbered reports arrive without their id, so one byte is reserved in front for it.
    link->idOffset = lengths.numbered ? 0 : 1;
    link->callback = callback;
    link->context = context;
    link->watcher = watcher_;
    link->transport = std::move(transport);
    {
        std::lock_guard lock(stateMutex_);
        // link_ is published before the thread starts, so Path() below already sees the new
        // interface.
        link_ = link;
        lastError_.clear();
    }
    // The thread takes its own shared_ptr; the Link stays alive even if the object is destroyed
    // from the callback.
    reader_ = std::thread(&ControllerDevice::ReadLoop, std::move(link));
    // open_ is set only after the thread exists, so IsOpen never reports a device without a
    // reader.
    open_.store(true, std::memory_order_release);
    if (watcher_) watcher_->LinkOpened(Path());
    return true;
}

void ControllerDevice::ReadLoop(std::shared_ptr<Link> link) {
    // With idOffset 1 the report lands behind byte 0, which stays 0: the id of an unnumbered report.
    std::uint8_t* const into = link->buffer.data() + link->idOffset;
    const std::size_t capacity = link->buffer.size() - link->idOffset;
    while (!link->stop.load(std::memory_order_acquire)) {
        const int count = link->transport->Read(into, capacity, kReadWaitMs);
        // The flag is checked again after every read, so a report arriving during Close is not
        // handed to the callback.
        if (link->stop.load(std::memory_order_acquire)) break;
        if (count < 0) {
            // A read error ends the thread; the watcher learns the path and the transport's error
            // text.
            if (link->watcher) link->watcher->LinkLost(link->path, link->transport->ReadError());
            break;
        }
        // A zero count is the 33 ms wait running out, not an error, and the loop simply polls the
        // stop flag again.
        if (count == 0) continue;
        // A link never reports more than it was given room for; a faulty one is held to it.
        const std::size_t received = std::min(static_cast<std::size_t>(count), capacity);
        if (link->callback) link->callback(link->buffer.data(), received + link->idOffset, link->context);
    }
}

bool ControllerDevice::Write(const std::uint8_t* report, std::size_t length) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(stateMutex_);
        // The pointer is copied under the lock, so a concurrent Close cannot free the Link
        // mid-write.
        link = link_;
    }
    if (!link || report == nullptr || length == 0) return false;
    // Reports longer than the interface's output length, or any report when it has none, are
    // refused before locking.
    if (link->lengths.output == 0 || length > link->lengths.output) return false;
    std::lock_guard lock(link->writeMutex);
    if (!link->writable || !link->transport) return false;
    // A partial write counts as failure; only the full length returns true.
    return link->transport->Write(report, length) == static_cast<int>(length);
}

void ControllerDevice::Close() {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(stateMutex_);
        // Taking link_ out under the lock makes a second Close find nothing and return early.
        link = std::move(link_);
        link_.reset();
    }
    if (!link) {
        // With no link, any reader thread still joinable is reaped, unless this is that thread
        // itself.
        if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
        return;
    }
    link->stop.store(true, std::memory_order_release);
    const bool onReader = reader_.get_id() == std::this_thread::get_id();
    if (onReader) {
        // Called from the callback: the thread sees the stop flag as soon as the callback returns
        // and drops its share of the link (and with it the interface) on its way out.
        reader_.detach();
    } else if (reader_.joinable()) {
        reader_.join();
    }
    {
        std::lock_guard lock(link->writeMutex);
        link->writable = false;
        // On the reader thread the transport is left alone; the thread drops it with its last
        // share of the Link.
        if (!onReader) link->transport.reset();
    }
    // open_ clears only after the reader has stopped or detached, so a following Open can start a
    // fresh thread.
    open_.store(false, std::memory_order_release);
    if (watcher_) watcher_->LinkClosed(link->path);
}

std::string ControllerDevice::Path() const {
    std::lock_guard lock(stateMutex_);
    return link_ ? link_->path : std::string();
}

hid::ReportLengths ControllerDevice::Lengths() const {
    std::lock_guard lock(stateMutex_);
    return link_ ? link_->lengths : hid::ReportLengths{};
}

std::string ControllerDevice::LastError() const {
    std::lock_guard lock(stateMutex_);
    return lastError_;
}

void ControllerDevice::RegisterArrivalNotice(ControllerWindow& window) { window.StartArrivalNotices(); }

}  // namespace tavu
