// SingleInstance: the lock that lets one TAVU run per user.
//
// The lock is a QLockFile ("TAVU.lock") in the user's private runtime folder: XDG_RUNTIME_DIR when
// it is a folder of this user that no one else may write, else a folder of the user's own cache
// ("<cache>/Trevantis"), made with mode 0700 and checked likewise. Never a fixed name in a shared
// folder such as /tmp, which another account could create first and so keep TAVU from starting.
// A lock left by a process that died is taken over (QLockFile checks the process).
//
// Threads: the GUI thread, at start-up and exit. Owner: the program, for its whole run, so the
// lock is held from before anything is opened until everything is closed.
#pragma once

#include <memory>
#include <string>

class QLockFile;

namespace tavu::gui {

class SingleInstance {
public:
    enum class Result { kFirst, kAnotherRuns, kNoLock };

    SingleInstance();
    ~SingleInstance();

    // The private folder for the lock, made when missing; empty with a reason when there is none.
    // runtimeDir and cacheDir are the environment's values (empty when unset).
    static std::string LockFolder(const std::string& runtimeDir, const std::string& cacheDir, std::string* error);
    // The same from this process's environment.
    static std::string LockFolder(std::string* error);

    // Takes the lock in folder. kNoLock (with a reason) when the lock cannot be made at all.
    Result Acquire(const std::string& folder, std::string* error);

private:
    std::unique_ptr<QLockFile> lock_;
};

// True when path is a folder owned by this user that neither group nor others may write.
bool IsPrivateFolder(const std::string& path);

}  // namespace tavu::gui
