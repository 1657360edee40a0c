/*
 * Turns a track's cue points into the Cues blob and back. Serialize writes the count, then
 * fixed-size entries. Check compares a blob's length with its count before anything is read.
 * Deserialize reads entries only after Check has passed, so a bad blob never gives part of a list.
 */
#include "library/CueList.h"

#include <string>

namespace tavu::library {

namespace {

template <typename T>
void PutLittleEndian(std::uint8_t* out, T value) {
    // Going through the unsigned type keeps the shifts well defined for negative values; for
    // example, -1 as int32 is written as four bytes of 0xFF.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

template <typename T>
T GetLittleEndian(const std::uint8_t* in) {
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::make_unsigned_t<T>>(in[i]) << (8 * i);
    return static_cast<T>(bits);
}

}  // namespace

std::vector<std::uint8_t> CueList::Serialize() const {
    // The blob starts zeroed, so the four bytes after each kind, which nothing writes, are stored
    // as 0.
    std::vector<std::uint8_t> blob(kCountBytes + points_.size() * kEntryBytes, 0);
    PutLittleEndian<std::int32_t>(blob.data(), static_cast<std::int32_t>(points_.size()));
    std::uint8_t* entry = blob.data() + kCountBytes;
    for (const auto& point : points_) {
        PutLittleEndian<std::int32_t>(entry, point.kind);
        PutLittleEndian<std::int64_t>(entry + 8, point.position);
        PutLittleEndian<std::int64_t>(entry + 16, point.secondPosition);
        entry += kEntryBytes;
    }
    return blob;
}

std::string CueList::Check(const void* data, std::size_t bytes) {
    if (!data || bytes == 0) return {};
    if (bytes < kCountBytes) return "cue blob of " + std::to_string(bytes) + " bytes is shorter than its count";
    const std::int32_t count = GetLittleEndian<std::int32_t>(static_cast<const std::uint8_t*>(data));
    if (count < 0) return "cue count " + std::to_string(count) + " is negative";
    // Only whole entries count: 4 + 50 bytes leaves room for 2 entries (50 / 24), and the 2 spare
    // bytes are ignored.
    const std::size_t available = (bytes - kCountBytes) / kEntryBytes;
    if (static_cast<std::size_t>(count) > available)
        return "cue count " + std::to_string(count) + " exceeds the " + std::to_string(available) +
               " entries in the blob";
    return {};
}

bool CueList::Deserialize(const void* data, std::size_t bytes, std::string* error) {
    // Cleared first so that every failing path leaves the list empty.
    points_.clear();
    std::string problem = Check(data, bytes);
    if (!problem.empty()) {
        if (error) *error = std::move(problem);
        return false;
    }
    // A NULL column passes Check but has no count to read.
    if (!data || bytes == 0) return true;
    const auto* in = static_cast<const std::uint8_t*>(data);
    const auto n = static_cast<std::size_t>(GetLittleEndian<std::int32_t>(in));
    points_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* entry = in + kCountBytes + i * kEntryBytes;
        points_.push_back({GetLittleEndian<std::int32_t>(entry), GetLittleEndian<std::int64_t>(entry + 8),
                           GetLittleEndian<std::int64_t>(entry + 16)});
    }
    return true;
}

}  // namespace tavu::library
