/*
 * Keeps every value as text in a map keyed by (section, key), so WriteInt stores the decimal
 * spelling and GetString of that key returns it, for example "-1".
 */
#include "platform/MemoryProfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tavu {

std::int32_t MemoryProfile::GetInt(const std::string& section, const std::string& key, std::int32_t fallback) const {
    auto found = values_.find({section, key});
    if (found == values_.end()) return fallback;
    const std::string& text = found->second;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading blanks but everything after the number must be consumed: "12 " or ""
    // reads as fallback, as does anything outside INT32_MIN..UINT32_MAX, and 4294967295 reads as
    // -1 through the uint32_t cast.
    if (text.empty() || errno != 0 || *end != '\0' || value < INT32_MIN || value > UINT32_MAX) return fallback;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void MemoryProfile::WriteInt(const std::string& section, const std::string& key, std::int32_t value) {
    values_[{section, key}] = std::to_string(value);
}

std::string MemoryProfile::GetString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const {
    auto found = values_.find({section, key});
    return found == values_.end() ? fallback : found->second;
}

void MemoryProfile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    values_[{section, key}] = value;
}

bool MemoryProfile::Has(const std::string& section, const std::string& key) const {
    return values_.count({section, key}) != 0;
}

}  // namespace tavu
