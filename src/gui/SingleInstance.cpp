/*
 * Picks a private folder for the lock and takes a QLockFile in it without waiting. LockFolder
 * prefers the runtime folder and falls back to a subfolder of the cache folder, which it creates
 * and checks. Acquire reports whether this process got the lock, another process holds it, or no
 * lock file could be made. The lock is kept in lock_, so it is held as long as the SingleInstance
 * lives.
 */
#include "gui/SingleInstance.h"

#include <QLockFile>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tavu::gui {
namespace {

constexpr const char* kLockName = "/TAVU.lock";

// Makes path (one level) with mode 0700 unless it exists; true when it is private afterwards.
bool MakePrivateFolder(const std::string& path, std::string* error) {
    // EEXIST is accepted because the folder may exist from an earlier run; its owner and mode are
    // then checked below instead of being taken from mkdir.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!IsPrivateFolder(path)) {
        *error = path + " is not a private folder of this user";
        return false;
    }
    return true;
}

}  // namespace

bool IsPrivateFolder(const std::string& path) {
    struct stat info{};
    // lstat does not follow links, so a symbolic link is not a directory here and is refused.
    if (::lstat(path.c_str(), &info) != 0) return false;
    // A folder that group or others may write fails even when this user owns it.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

std::string SingleInstance::LockFolder(const std::string& runtimeDir, const std::string& cacheDir, std::string* error) {
    // The runtime folder is used only when it passes the same private-folder check; otherwise the
    // cache fallback is tried.
    if (!runtimeDir.empty() && IsPrivateFolder(runtimeDir)) return runtimeDir;
    if (cacheDir.empty()) {
        *error = "no runtime folder and no cache folder";
        return {};
    }
    // The cache folder itself may be missing on a fresh account; it is the user's own.
    if (::mkdir(cacheDir.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot make " + cacheDir + ": " + std::strerror(errno);
        return {};
    }
    const std::string folder = cacheDir + "/Trevantis";
    if (!MakePrivateFolder(folder, error)) return {};
    return folder;
}

std::string SingleInstance::LockFolder(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Qt gives an empty string when it knows no cache location, which the two-argument LockFolder
    // reports as an error.
    const std::string cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    return LockFolder(runtime ? runtime : "", cache, error);
}

SingleInstance::Result SingleInstance::Acquire(const std::string& folder, std::string* error) {
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(folder + kLockName));
    // Only a dead owner makes a lock stale, however old it is.
    lock_->setStaleLockTime(0);
    // A timeout of 0 makes tryLock return at once instead of waiting for the other process.
    if (lock_->tryLock(0)) return Result::kFirst;
    const QLockFile::LockError reason = lock_->error();
    // A failed lock object is dropped, so lock_ is set only while this process holds the lock.
    lock_.reset();
    // LockFailedError means another live process holds the lock; any other error, such as a
    // permission failure, is reported as kNoLock.
    if (reason == QLockFile::LockFailedError) return Result::kAnotherRuns;
    *error = "cannot make the lock file in " + folder;
    return Result::kNoLock;
}

}  // namespace tavu::gui
