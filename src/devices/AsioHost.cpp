/*
 * Keeps the process's single loaded ASIO driver together with its owner and loaded name. It lists
 * a catalog's drivers under display names and maps ASIO error codes to reported numbers.
 */
#include "devices/AsioHost.h"

namespace tavu {

AsioHost& AsioHost::Instance() {
    // Made on first use and shared by every AsioDriver.
    static AsioHost host;
    return host;
}

std::string AsioHost::DisplayName(const std::string& name) {
    // The prefix test is rfind at position 0, so "ASIO4x" keeps its name unchanged.
    std::string display = name.rfind("ASIO", 0) == 0 ? name : "ASIO " + name;
    // A 40-character name becomes 28 characters plus "...", which is 31 and fits the field with
    // one to spare.
    if (display.size() > kNameField - 1) display = display.substr(0, kNameField - 4) + "...";
    return display;
}

std::vector<AsioListedDriver> AsioHost::List(const AsioDriverCatalog& catalog) {
    std::vector<AsioListedDriver> listed;
    if (!catalog) return listed;
    for (const AsioDriverEntry& entry : catalog()) {
        if (listed.size() == kMaxListed) break;
        // The id keeps the whole name: a cut name would name no driver when it is loaded again.
        listed.push_back({entry.name, DisplayName(entry.name)});
    }
    return listed;
}

bool AsioHost::Load(const AsioDriverCatalog& catalog, const std::string& name, const void* owner) {
    // The catalog is read once per load, and the fallback below uses the same entries.
    const std::vector<AsioDriverEntry> entries = catalog ? catalog() : std::vector<AsioDriverEntry>{};
    const std::string previousName = loadedName_;
    const void* previousOwner = owner_;
    const bool hadDriver = loaded_ != nullptr;
    // The old driver is destroyed before the new one is made, so two are never alive at once.
    loaded_.reset();
    loadedName_.clear();
    owner_ = nullptr;

    auto make = [&entries](const std::string& wanted) -> std::unique_ptr<AsioDriverInterface> {
        for (const AsioDriverEntry& entry : entries) {
            if (entry.name == wanted && entry.create) return entry.create();
        }
        return nullptr;
    };
    if (auto driver = make(name)) {
        loaded_ = std::move(driver);
        loadedName_ = name;
        owner_ = owner;
        return true;
    }
    if (hadDriver) {
        // The previous driver is made afresh by name and goes back to its old owner. If it cannot
        // be made, nothing stays loaded.
        if (auto again = make(previousName)) {
            loaded_ = std::move(again);
            loadedName_ = previousName;
            owner_ = previousOwner;
        }
    }
    return false;
}

void AsioHost::Release(const void* owner) {
    // A null owner, or one that did not load the driver, leaves the loaded driver in place.
    if (owner == nullptr || owner != owner_) return;
    loaded_.reset();
    loadedName_.clear();
    owner_ = nullptr;
}

AsioDriverInterface* AsioHost::DriverOf(const void* owner) const {
    return owner != nullptr && owner == owner_ ? loaded_.get() : nullptr;
}

int AsioHost::ErrorNumber(AsioError result) {
    // Maps -1000 .. -994 to 1000 .. 1006: kAsioNoMemory (-994) gives 1006.
    if (result >= kAsioNotPresent && result <= kAsioNoMemory) return static_cast<int>(1000 + (result - kAsioNotPresent));
    return 0;
}

}  // namespace tavu
