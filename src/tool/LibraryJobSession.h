// LibraryJobSession: runs library jobs from tavu-tool through the real Library (its request thread
// and worker), the way the program does.
//
// Opens a Library on the file, listens to it, and waits for a job's end notification. The end may
// arrive before WaitFor is called (the job is posted first and can be quick), so every notice is
// counted as it arrives and WaitFor claims one end notice, whether it came before or during the
// wait. While it waits, Ctrl-C posts CancelJob (the work done so far is committed), and once a job has run for
// two seconds a progress line is kept up to date on stderr. The first failure notice is kept for
// the action's exit line.
//
// Threads: made and waited on by the tool's main thread; notifications arrive on the LibraryWorker
// thread and are handed to onNotice under the session's lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/Notifier.h"
#include "library/CdJobs.h"
#include "library/Library.h"

namespace tavu::tool {

class LibraryJobSession final : public Listener {
public:
    LibraryJobSession() = default;
    ~LibraryJobSession() override;

    // Opens the library file (creating it when missing); false with the reason in *error. A scan
    // provider, when given, is plugged in before the Library opens and must outlive the session.
    // The CD context, when given, is plugged in the same way (its refresh then runs at Open).
    bool Open(const std::string& dbPath, std::string* error, ScanProvider* scan = nullptr, CdContext* cd = nullptr);
    Library& GetLibrary() { return *library_; }

    // Called for every notification, on the worker thread, under the session's lock.
    std::function<void(Word code, Word a, Word b)> onNotice;
    // Waits until an endCode notice that no earlier WaitFor claimed has been broadcast (also one
    // that arrived before this call), and claims it. progress() (called under the lock) gives the
    // text of the progress line.
    void WaitFor(Word endCode, const std::function<std::string()>& progress);
    // Waits until done() holds (asked under the lock at every notice and every 50 ms); Ctrl-C
    // posts interruptRequest once and the wait goes on until done() holds.
    void WaitUntil(const std::function<bool()>& done, Word interruptRequest,
                   const std::function<std::string()>& progress);
    // Claims one unclaimed notice of code, when there is one. Only inside done() of WaitUntil.
    bool ClaimLocked(Word code);
    // The first kNoticeJobFailed message, or "".
    std::string FirstFailure() const;

    void OnNotify(int senderId, Word code, Word value, Word extra) override;

private:
    Library* library_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Notices received and not yet claimed by a WaitFor, by code; guarded by mutex_.
    std::map<Word, std::uint64_t> unclaimed_;
    std::string firstFailure_;
};

}  // namespace tavu::tool
