// AsioHost: the process-wide side of the ASIO family. It lists the installed drivers, keeps the
// one driver loaded in the process and the AsioDriver that loaded it, and maps every call's result
// to the numbers the rest of the program reports (1000 .. 1006).
//
// Where installed drivers come from is an AsioDriverCatalog: the program's catalog lists the
// running JACK servers (JackAsioDriver.h); tests hand in catalogs of their own. The catalog is read
// afresh at each listing and each load, because servers start and stop while the program runs.
//
// Only one driver is loaded at a time: loading another releases the first, and the AsioDriver that
// had loaded it then finds no driver (every call answers kAsioNotPresent) instead of a freed one.
//
// Threads: the controlling thread only (the Engine's), while no driver is started. Owned by itself
// (one per process, made on first use).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/AsioInterface.h"

namespace tavu {

struct AsioDriverEntry {
    std::string name;  // unique within the catalog; the device id and, behind "ASIO ", the display
    std::function<std::unique_ptr<AsioDriverInterface>()> create;  // null result: cannot be made
};
using AsioDriverCatalog = std::function<std::vector<AsioDriverEntry>()>;

// One listed driver: its id (the full name, by which it loads) and its display name.
struct AsioListedDriver {
    std::string id;
    std::string displayName;
};

class AsioHost {
public:
    static constexpr std::size_t kMaxListed = 25;
    static constexpr std::size_t kNameField = 32;  // display names longer than 31 are cut to 28 + "..."

    static AsioHost& Instance();

    // The catalog's drivers as the device list shows them, at most kMaxListed.
    static std::vector<AsioListedDriver> List(const AsioDriverCatalog& catalog);
    // "ASIO <name>", or the name itself when it already begins with "ASIO", cut to fit the field.
    static std::string DisplayName(const std::string& name);

    // Releases the loaded driver and loads `name` for `owner`. When `name` cannot be made and
    // another driver was loaded, that one is loaded again (for its owner). False on failure.
    bool Load(const AsioDriverCatalog& catalog, const std::string& name, const void* owner);
    // Releases the driver when `owner` loaded it.
    void Release(const void* owner);
    // The loaded driver when `owner` loaded it, else null.
    AsioDriverInterface* DriverOf(const void* owner) const;
    const std::string& LoadedName() const { return loadedName_; }

    // Whether an ASIO call succeeded, and the number an ASIO error is reported as (1000 .. 1006;
    // 0 for a failure that is reported as nothing).
    static bool Succeeded(AsioError result) { return result == kAsioOk || result == kAsioSuccess; }
    static int ErrorNumber(AsioError result);

private:
    AsioHost() = default;
    std::unique_ptr<AsioDriverInterface> loaded_;
    std::string loadedName_;
    const void* owner_ = nullptr;
};

}  // namespace tavu
