/*
 * Implements Profile over a QSettings INI file. Integers are written as numbers but read back as
 * text, so a hand-edited value is trimmed, parsed and range-checked before use.
 */
#include "platform/IniProfile.h"

#include <QSettings>
#include <QString>

#include <climits>

namespace tavu {

namespace {
// QSettings reads a slash as a group separator, so the section becomes the INI group that holds
// the key.
QString KeyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}
}  // namespace

std::unique_ptr<IniProfile> IniProfile::OpenUserProfile() {
    // The constructor taking a QSettings is private, so std::make_unique cannot reach it and the
    // object is built with new.
    return std::unique_ptr<IniProfile>(new IniProfile(
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Trevantis", "TAVU")));
}

IniProfile::IniProfile(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}

IniProfile::IniProfile(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

// Defined here, where QSettings is a complete type, because the unique_ptr member needs the full
// type to delete it.
IniProfile::~IniProfile() = default;

std::int32_t IniProfile::GetInt(const std::string& section, const std::string& key, std::int32_t fallback) const {
    const QVariant value = settings_->value(KeyOf(section, key));
    if (!value.isValid()) return fallback;
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    // Values are 32-bit words; unsigned spellings (a route written as 4294967295) are accepted too.
    if (!ok || number < INT32_MIN || number > static_cast<qlonglong>(UINT32_MAX)) return fallback;
    // Going through uint32_t maps the unsigned spelling back to the same word: 4294967295 reads as
    // -1, while 4294967296 or a non-number reads as fallback.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

void IniProfile::WriteInt(const std::string& section, const std::string& key, std::int32_t value) {
    settings_->setValue(KeyOf(section, key), value);
}

std::string IniProfile::GetString(const std::string& section, const std::string& key,
                                  const std::string& fallback) const {
    const QVariant value = settings_->value(KeyOf(section, key));
    return value.isValid() ? value.toString().toStdString() : fallback;
}

void IniProfile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    settings_->setValue(KeyOf(section, key), QString::fromStdString(value));
}

void IniProfile::Flush() { settings_->sync(); }

std::string IniProfile::FilePath() const { return settings_->fileName().toStdString(); }

}  // namespace tavu
