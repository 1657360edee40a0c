// HidTransport: one opened HID interface of the unit, as ControllerDevice reads and writes it.
// HidTransportProvider: finds the unit's interfaces and opens one.
//
// Two implementations exist: the hidapi one over hidraw (HidapiTransport) and the in-process virtual
// unit. ControllerDevice owns the transport it opened and runs the same read thread and Close over
// either.
//
// Threads: Read is called only by the device's read thread; Write only under the device's write
// lock; Path and Lengths from any thread (they do not change). A provider's calls come from one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hid/ReportDescriptor.h"

namespace tavu::hid {

class HidTransport {
public:
    virtual ~HidTransport() = default;

    virtual const std::string& Path() const = 0;
    // Report lengths as capabilities count them (id byte included).
    virtual ReportLengths Lengths() const = 0;

    // Waits up to timeoutMs for one input report and copies at most capacity bytes of it. The report
    // is as the link delivers it: when Lengths().numbered is false the id byte is not there.
    // Returns the byte count, 0 when the wait ended without a report, -1 on an error (the
    // interface is gone or broken; ReadError says why).
    virtual int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;
    virtual std::string ReadError() const = 0;

    // Writes one output report whose byte 0 is the report id (0 for unnumbered reports). Returns
    // the bytes written or -1 (WriteError says why).
    virtual int Write(const std::uint8_t* report, std::size_t length) = 0;
    virtual std::string WriteError() const = 0;
};

// One interface carrying the wanted ids.
struct UnitInterface {
    std::string path;
    int interfaceNumber = -1;
    std::string serial;
    ReportLengths lengths;
    // Empty for a candidate: its descriptor was read and it has an output report long enough.
    // Otherwise why the interface cannot serve as the unit.
    std::string problem;
};

class HidTransportProvider {
public:
    virtual ~HidTransportProvider() = default;
    // Every interface with these ids, candidates and others, sorted by path. The index of Open
    // counts only the candidates, in this order.
    virtual std::vector<UnitInterface> ListInterfaces(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Opens a candidate; null with a reason in error when it cannot be opened (gone, no permission).
    virtual std::unique_ptr<HidTransport> OpenInterface(const UnitInterface& unit, std::string* error) = 0;
};

}  // namespace tavu::hid
