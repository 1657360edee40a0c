// HidapiProvider: the unit's interfaces through hidapi's hidraw backend.
//
// Interfaces are found with hid_enumerate by vendor and product id; one path is listed once even
// when hidapi lists it per top-level usage. Lengths come from the hidraw node's report descriptor
// in sysfs (the hidapi of the distribution has no call for it). An interface is a candidate when
// its descriptor parses and its output report holds kOutputReportBytes. Candidates are ordered by
// path, so index 0 is the same interface on every enumeration while the set of units is unchanged.
//
// Opening a candidate opens its path twice: one hidapi handle serves only the read thread, the
// other only writes. hidapi keeps per-handle error state that every read and write rewrites, so no
// handle may be used by two threads.
//
// Threads: any one thread at a time; hid_init runs once per process.
#pragma once

#include <string>

#include "hid/HidTransport.h"

namespace tavu::hid {

class HidapiProvider final : public HidTransportProvider {
public:
    // sysfsRoot is where the hidraw class folder is looked up (normally "/sys").
    explicit HidapiProvider(std::string sysfsRoot = "/sys");

    std::vector<UnitInterface> ListInterfaces(std::uint16_t vendorId, std::uint16_t productId) override;
    std::unique_ptr<HidTransport> OpenInterface(const UnitInterface& unit, std::string* error) override;

    // The hint printed with a permission error.
    static const char* PermissionHint();

private:
    std::string sysfsRoot_;
};

// Reads the report descriptor of a hidraw node ("/dev/hidraw3") from sysfs and parses it.
bool ReadHidrawLengths(const std::string& sysfsRoot, const std::string& devicePath, ReportLengths* lengths,
                       std::string* error);

}  // namespace tavu::hid
