// LibraryJob: one piece of library work that the LibraryWorker runs (adding files, removing
// tracks, saving records or a list's settings, later the audio-disc jobs and the analysis scan).
//
// A job is made by the Library from a request, with counted references on everything the request
// handed over, and queued to the LibraryWorker, which runs the jobs one at a time. A job that
// touches the database opens its own connection on the library file (busy timeout 5000 ms) and
// closes it before Run returns; writes go through JobTransaction, and nothing is announced before
// it is committed. Progress and results are broadcast through the reporter Run is given (the
// LibraryWorker, whose broadcasts the Library forwards).
//
// Threads: made on the Library's thread, run on the LibraryWorker thread. Cancel may be called on
// any thread (the Library's, Close's); the job looks at the flag before each item, so the item under
// way is finished first. Ownership: reference-counted; the worker's queue holds one reference.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <string>

#include "core/Message.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "library/LibraryConnection.h"

namespace tavu {

class LibraryJob : public RefObject {
public:
    // Does the job's work on the calling thread and broadcasts its notifications through reporter.
    virtual void Run(Notifier& reporter) = 0;
    // 1 for a job that any new request may interrupt (the analysis scan), 0 otherwise.
    virtual int IsInterruptible() const { return 0; }
    // True for the jobs that write what callers asked to be saved (records, a list's settings):
    // the ones the Library still runs while it closes.
    virtual bool IsSave() const { return false; }

    void Cancel() { cancel_.store(true, std::memory_order_release); }
    bool IsCancelled() const { return cancel_.load(std::memory_order_acquire); }
    // The request code the job was made from; sent with its failure notices.
    Word RequestCode() const { return requestCode_; }

protected:
    LibraryJob(std::string libraryPath, Word requestCode)
        : libraryPath_(std::move(libraryPath)), requestCode_(requestCode) {}

    // Opens the job's connection; on failure broadcasts kNoticeJobFailed with the reason and
    // returns false.
    bool OpenConnection(Notifier& reporter);
    void CloseConnection() { connection_.Close(); }
    sqlite3* Db() const { return connection_.get(); }
    const std::string& LibraryPath() const { return libraryPath_; }
    // Broadcasts kNoticeJobFailed with the message and the job's request code.
    void ReportFailure(Notifier& reporter, const std::string& message) const;

private:
    const std::string libraryPath_;
    const Word requestCode_;
    std::atomic<bool> cancel_{false};
    library::LibraryConnection connection_;
};

}  // namespace tavu
