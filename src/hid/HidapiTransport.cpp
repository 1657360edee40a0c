/*
 * Implements the unit's interfaces over hidapi. ListInterfaces enumerates hidapi devices, keeps
 * one entry per path, and reads each node's report descriptor from sysfs through
 * ReadHidrawLengths. It records in problem why an interface cannot serve, then sorts the list by
 * path. OpenInterface opens the chosen path twice and gives both handles to HidapiTransport, which
 * reads through one, writes through the other and closes both when destroyed. Both provider calls
 * first run InitHidapi, which starts hidapi once per process.
 */
#include "hid/HidapiTransport.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/Utf8.h"
#include "hid/UnitIds.h"

namespace tavu::hid {
namespace {

// hidapi reports text as wchar_t (UTF-32 here); the program speaks UTF-8.
std::string Utf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) return out;
    // Each wchar_t is taken as one code point; a null pointer gives an empty string.
    for (; *text != 0; ++text) AppendUtf8(out, static_cast<char32_t>(*text));
    return out;
}

bool InitHidapi(std::string* error) {
    static std::once_flag once;
    static int status = -1;
    // The first result is kept; after a failed hid_init, every later call repeats the error
    // without trying again.
    std::call_once(once, [] { status = hid_init(); });
    if (status != 0) *error = "hidapi could not start";
    return status == 0;
}

std::string DeviceError(hid_device* device, const char* fallback) {
    std::string text = Utf8(hid_error(device));
    // The fallback covers a null or empty message from hidapi.
    return text.empty() ? fallback : text;
}

class HidapiTransport final : public HidTransport {
public:
    HidapiTransport(std::string path, ReportLengths lengths, hid_device* reader, hid_device* writer)
        : path_(std::move(path)), lengths_(lengths), reader_(reader), writer_(writer) {}
    ~HidapiTransport() override {
        hid_close(reader_);
        hid_close(writer_);
    }

    const std::string& Path() const override { return path_; }
    ReportLengths Lengths() const override { return lengths_; }

    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        const int count = hid_read_timeout(reader_, buffer, capacity, timeoutMs);
        // Any negative hidapi result becomes -1, as the interface promises; 0 still means the wait
        // ended without a report.
        return count < 0 ? -1 : count;
    }
    std::string ReadError() const override { return DeviceError(reader_, "read failed"); }

    int Write(const std::uint8_t* report, std::size_t length) override {
        const int count = hid_write(writer_, report, length);
        return count < 0 ? -1 : count;
    }
    std::string WriteError() const override { return DeviceError(writer_, "write failed"); }

private:
    const std::string path_;
    const ReportLengths lengths_;
    hid_device* const reader_;
    hid_device* const writer_;
};

}  // namespace

bool ReadHidrawLengths(const std::string& sysfsRoot, const std::string& devicePath, ReportLengths* lengths,
                       std::string* error) {
    const auto slash = devicePath.rfind('/');
    // The node is the last path component. Example: "/dev/hidraw3" gives "hidraw3" and the file
    // "<root>/class/hidraw/hidraw3/device/report_descriptor".
    const std::string node = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    // The name check keeps the built path inside the hidraw class folder.
    if (node.rfind("hidraw", 0) != 0 || node.find("..") != std::string::npos) {
        *error = "not a hidraw node: " + devicePath;
        return false;
    }
    const std::string file = sysfsRoot + "/class/hidraw/" + node + "/device/report_descriptor";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "cannot read the report descriptor (" + file + ")";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    char chunk[512];
    // The gcount test keeps the final partial chunk: the read reports failure at end of file, but
    // gcount still holds the bytes it got.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        // Reading stops soon after the limit is passed, and ParseReportDescriptor then rejects the
        // oversized buffer, so an endless file cannot grow it.
        if (bytes.size() > kMaxDescriptorBytes) break;
    }
    std::string parseError;
    if (!ParseReportDescriptor(bytes, lengths, &parseError)) {
        *error = "bad report descriptor: " + parseError;
        return false;
    }
    return true;
}

HidapiProvider::HidapiProvider(std::string sysfsRoot) : sysfsRoot_(std::move(sysfsRoot)) {}

const char* HidapiProvider::PermissionHint() {
    return "install the udev rule 70-tavu-unit.rules (sudo ./run.sh or cmake --install) and plug the unit in again";
}

std::vector<UnitInterface> HidapiProvider::ListInterfaces(std::uint16_t vendorId, std::uint16_t productId) {
    std::vector<UnitInterface> units;
    std::string error;
    // When hidapi cannot start, the result is an empty list, not an error.
    if (!InitHidapi(&error)) return units;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path == nullptr || info->vendor_id != vendorId || info->product_id != productId) continue;
        const std::string path = info->path;
        // hidapi may list one path once per top-level usage; only the first entry is kept.
        if (std::any_of(units.begin(), units.end(), [&](const UnitInterface& u) { return u.path == path; })) continue;
        UnitInterface unit;
        unit.path = path;
        unit.interfaceNumber = info->interface_number;
        unit.serial = Utf8(info->serial_number);
        std::string why;
        if (!ReadHidrawLengths(sysfsRoot_, path, &unit.lengths, &why)) {
            unit.problem = why;
        } else if (unit.lengths.output < kOutputReportBytes) {
            unit.problem = "output report of " + std::to_string(unit.lengths.output) + " bytes, " +
                           std::to_string(kOutputReportBytes) + " needed";
        } else if (unit.lengths.input > kMaxReportBytes) {
            unit.problem = "input report longer than " + std::to_string(kMaxReportBytes) + " bytes";
        }
        units.push_back(std::move(unit));
    }
    hid_free_enumeration(list);
    // Sorting by path keeps Open's candidate index stable across enumerations.
    std::sort(units.begin(), units.end(), [](const UnitInterface& a, const UnitInterface& b) { return a.path < b.path; });
    return units;
}

std::unique_ptr<HidTransport> HidapiProvider::OpenInterface(const UnitInterface& unit, std::string* error) {
    if (!InitHidapi(error)) return nullptr;
    // hidapi's open error does not say why; the node's own errno does (a missing udev rule shows
    // as EACCES, a unit pulled since the listing as ENOENT).
    const auto openOne = [&](const char* role) -> hid_device* {
        // errno is cleared so that an unrelated earlier error is not reported.
        errno = 0;
        hid_device* device = hid_open_path(unit.path.c_str());
        if (device == nullptr) {
            const int code = errno;
            *error = std::string("cannot open ") + unit.path + " (" + role + ")";
            if (code != 0) *error += std::string(": ") + std::strerror(code);
            if (code == EACCES || code == EPERM) *error += std::string("; ") + PermissionHint();
        }
        return device;
    };
    hid_device* writer = openOne("write handle");
    if (writer == nullptr) return nullptr;
    hid_device* reader = openOne("read handle");
    // When the second open fails, the first handle is closed so nothing leaks.
    if (reader == nullptr) {
        hid_close(writer);
        return nullptr;
    }
    return std::make_unique<HidapiTransport>(unit.path, unit.lengths, reader, writer);
}

}  // namespace tavu::hid
