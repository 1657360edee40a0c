/*
 * Keeps one descriptor per type in a vector: Register overwrites a same-type entry in place,
 * keeping its listing position, or else appends.
 */
#include <algorithm>

#include "devices/DriverFamily.h"

namespace tavu {

void DriverFamilyRegistry::Register(DriverFamily family) {
    auto same = std::find_if(families_.begin(), families_.end(), [&](const DriverFamily& f) { return f.type == family.type; });
    if (same != families_.end()) {
        *same = std::move(family);
    } else {
        families_.push_back(std::move(family));
    }
}

// The pointer points into the vector, so a later Register that appends may move it.
const DriverFamily* DriverFamilyRegistry::Find(long long type) const {
    for (const auto& family : families_)
        if (family.type == type) return &family;
    return nullptr;
}

}  // namespace tavu
