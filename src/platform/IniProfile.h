// IniProfile: the program's Profile, an INI file read and written through QSettings.
//
// The user's file is <config folder>/Trevantis/TAVU.conf (organisation "Trevantis", application
// "TAVU"); tools and tests may name any other file. A damaged or hand-edited file never stops the
// program: values that do not parse as integers read as the caller's default.
#pragma once

#include <memory>

#include "platform/Profile.h"

class QSettings;

namespace tavu {

class IniProfile : public Profile {
public:
    // The user's own settings file.
    static std::unique_ptr<IniProfile> OpenUserProfile();
    // Any INI file; it is created on the first write when missing.
    explicit IniProfile(const std::string& path);
    ~IniProfile() override;

    std::int32_t GetInt(const std::string& section, const std::string& key, std::int32_t fallback) const override;
    void WriteInt(const std::string& section, const std::string& key, std::int32_t value) override;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) const override;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
    void Flush() override;

    std::string FilePath() const;

private:
    explicit IniProfile(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tavu
