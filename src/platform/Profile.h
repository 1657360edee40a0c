// Profile: the per-user settings store, a set of sections holding integer and text values by key.
//
// The program's store is an INI file (QSettingsProfile); tests and tools may use an in-memory one
// (MemoryProfile). Reads return the given default for a missing or unreadable value; writes that
// fail are ignored, since a lost setting must never stop the program.
//
// Threads: used from the GUI thread (start-up and exit); not synchronised.
#pragma once

#include <cstdint>
#include <string>

namespace tavu {

class Profile {
public:
    virtual ~Profile() = default;
    virtual std::int32_t GetInt(const std::string& section, const std::string& key, std::int32_t fallback) const = 0;
    virtual void WriteInt(const std::string& section, const std::string& key, std::int32_t value) = 0;
    virtual std::string GetString(const std::string& section, const std::string& key,
                                  const std::string& fallback) const = 0;
    virtual void WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Makes the written values durable (a no-op for stores that write through).
    virtual void Flush() {}
};

}  // namespace tavu
