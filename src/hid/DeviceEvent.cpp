/*
 * Turns udev-style device events into what they mean for one unit. ClassifyUnitEvent keeps only
 * hidraw events that carry a node and passes every removal through. For an addition it reads the
 * HID_ID text with ParseHidId, which splits it at its first two colons and reads each part with
 * ParseHexField, then compares vendor and product.
 */
#include "hid/DeviceEvent.h"

namespace tavu::hid {
namespace {

// Reads text[begin, end) as hexadecimal; an empty field or one over 8 digits is rejected, so the
// result always fits in 32 bits. Example: "2B7D" gives ((2*16+11)*16+7)*16+13 = 11133.
bool ParseHexField(const std::string& text, std::size_t begin, std::size_t end, unsigned* value) {
    if (end <= begin || end - begin > 8) return false;
    unsigned result = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        result = result * 16 + digit;
    }
    *value = result;
    return true;
}

}  // namespace

bool ParseHidId(const std::string& text, unsigned* bus, unsigned* vendorId, unsigned* productId) {
    // A third colon falls inside the product field and makes it fail, so only exactly two colons
    // pass.
    const std::size_t first = text.find(':');
    if (first == std::string::npos) return false;
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return false;
    return ParseHexField(text, 0, first, bus) && ParseHexField(text, first + 1, second, vendorId) &&
           ParseHexField(text, second + 1, text.size(), productId);
}

UnitEventKind ClassifyUnitEvent(const DeviceEvent& event, unsigned vendorId, unsigned productId) {
    // Removals skip the id check because a removed device has no HID parent to read; the caller
    // matches them by node path.
    if (event.subsystem != "hidraw" || event.devnode.empty()) return UnitEventKind::kNone;
    if (event.action == DeviceEvent::Action::kRemove) return UnitEventKind::kRemoval;
    if (event.action != DeviceEvent::Action::kAdd) return UnitEventKind::kNone;
    unsigned bus = 0, vendor = 0, product = 0;
    if (!ParseHidId(event.hidId, &bus, &vendor, &product)) return UnitEventKind::kNone;
    return vendor == vendorId && product == productId ? UnitEventKind::kArrival : UnitEventKind::kNone;
}

}  // namespace tavu::hid
