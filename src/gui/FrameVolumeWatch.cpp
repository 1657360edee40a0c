/*
 * Narrows device events to optical drives' block nodes and posts kVolumeChanged to the frame's
 * port for each. The source calls the filter on its own thread; the destructor stops the source.
 */
#include "gui/FrameVolumeWatch.h"

#include <string_view>

#include "gui/FrameMessages.h"

namespace tavu::gui {

bool IsOpticalVolumeEvent(const hid::DeviceEvent& event) {
    if (event.subsystem != "block") return false;
    const std::string_view node = event.devnode;
    constexpr std::string_view kOptical = "/dev/sr";
    // At least one character must follow "/dev/sr", and all of them must be digits: "/dev/sr0" and
    // "/dev/sr12" pass, "/dev/sr" and "/dev/sra" fail.
    if (node.size() <= kOptical.size() || node.substr(0, kOptical.size()) != kOptical) return false;
    for (char c : node.substr(kOptical.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

FrameVolumeWatch::FrameVolumeWatch(MessagePort& framePort, std::unique_ptr<hid::DeviceEventSource> source)
    : port_(framePort), source_(std::move(source)) {}

FrameVolumeWatch::~FrameVolumeWatch() {
    if (source_) source_->Stop();
}

bool FrameVolumeWatch::Start(std::string* error) {
    if (!source_) {
        *error = "no device events";
        return false;
    }
    return source_->Start(
        [this](const hid::DeviceEvent& event) {
            // Both parameters are zero: the message carries no owned object, so nothing needs
            // freeing.
            if (IsOpticalVolumeEvent(event)) port_.Post(frame::kVolumeChanged, 0, 0);
        },
        error);
}

}  // namespace tavu::gui
