// MemoryProfile: a Profile kept in memory, for tests and for tools that must not touch the user's
// settings.
#pragma once

#include <map>
#include <utility>

#include "platform/Profile.h"

namespace tavu {

class MemoryProfile : public Profile {
public:
    std::int32_t GetInt(const std::string& section, const std::string& key, std::int32_t fallback) const override;
    void WriteInt(const std::string& section, const std::string& key, std::int32_t value) override;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) const override;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;

    bool Has(const std::string& section, const std::string& key) const;

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace tavu
