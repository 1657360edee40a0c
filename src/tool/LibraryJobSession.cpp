/*
 * Runs library jobs for the tool's actions. Open creates a Library, turns automatic scanning off,
 * registers the session as a listener and plugs in the optional providers before opening the file.
 * OnNotify, on the worker thread, keeps the first failure, forwards the notice to onNotice and
 * counts it by code, all under mutex_. WaitUntil on the main thread checks done() under the same
 * lock, so a notice that arrived before the wait began can still be claimed. The destructor closes
 * the Library, then unregisters the session, then releases it.
 */
#include "tool/LibraryJobSession.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>

#include "library/LibraryRequests.h"

namespace tavu::tool {

namespace {

// Set by the SIGINT handler and polled by WaitUntil; the handler only stores to it.
std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

// Skipped only when CreateLibrary never produced a Library; a Library whose file failed to open in
// Open is still closed, unregistered and released.
LibraryJobSession::~LibraryJobSession() {
    if (!library_) return;
    library_->Close();
    library_->RemoveListener(this);
    library_->Release();
}

bool LibraryJobSession::Open(const std::string& dbPath, std::string* error, ScanProvider* scan, CdContext* cd) {
    if (CreateLibrary(5, &library_) != 0) {
        if (error) *error = "out of memory";
        return false;
    }
    // Automatic scanning is the program's business; a tool run only does what it was asked.
    library_->SetAutoScan(false);
    library_->AddListener(this);
    library_->SetScanProvider(scan);
    library_->SetCdContext(cd);
    if (library_->Open(dbPath) != 0) {
        if (error) *error = library_->GetOpenError();
        return false;
    }
    return true;
}

void LibraryJobSession::OnNotify(int, Word code, Word value, Word extra) {
    std::lock_guard lock(mutex_);
    // Only the first failure is kept; value points at a C string, which is copied into
    // firstFailure_ right away.
    if (code == kNoticeJobFailed && firstFailure_.empty()) firstFailure_ = WordToPointer<const char>(value);
    if (onNotice) onNotice(code, value, extra);
    ++unclaimed_[code];
    changed_.notify_all();
}

void LibraryJobSession::WaitFor(Word endCode, const std::function<std::string()>& progress) {
    WaitUntil([&] { return ClaimLocked(endCode); }, kRequestCancelJob, progress);
}

bool LibraryJobSession::ClaimLocked(Word code) {
    auto found = unclaimed_.find(code);
    if (found == unclaimed_.end() || found->second == 0) return false;
    --found->second;
    return true;
}

void LibraryJobSession::WaitUntil(const std::function<bool()>& done, Word interruptRequest,
                                  const std::function<std::string()>& progress) {
    // Cleared so that a Ctrl-C from an earlier wait does not cancel this one; the handler is
    // installed only for this wait, and the previous one is restored at the end.
    interrupted.store(false);
    struct sigaction action {}, previous {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);

    const bool terminal = isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    auto lastShown = start;
    bool shown = false;
    bool cancelled = false;
    std::unique_lock lock(mutex_);
    bool ended = done();
    while (!ended) {
        // The 50 ms timeout lets the loop see a Ctrl-C and refresh the progress line even when no
        // notice arrives.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        if (interrupted.load() && !cancelled) {
            // cancelled makes sure interruptRequest is posted only once, however often Ctrl-C is
            // pressed; the loop then keeps waiting until done() holds.
            cancelled = true;
            library_->Post(interruptRequest, 0, 0);
        }
        ended = done();
        const auto now = std::chrono::steady_clock::now();
        // Like the program's progress dialog, the display appears only for jobs that take a while;
        // on a terminal it is one line kept up to date, elsewhere a line every two seconds.
        if (ended || now - start < std::chrono::seconds(2) || !progress) continue;
        // On a terminal the line is rewritten in place (\r, then \x1b[K clears the rest) at every
        // 50 ms turn after the first two seconds; elsewhere a new line is printed at most every
        // two seconds, e.g. at about 2 s, 4 s and 6 s.
        if (!terminal && shown && now - lastShown < std::chrono::seconds(2)) continue;
        std::cerr << (terminal ? "\r" : "") << progress() << (terminal ? "\x1b[K" : "\n") << std::flush;
        shown = true;
        lastShown = now;
    }
    // Ends the line that was kept up to date, so later output starts on a fresh line.
    if (shown && terminal) std::cerr << "\n";
    sigaction(SIGINT, &previous, nullptr);
}

std::string LibraryJobSession::FirstFailure() const {
    std::lock_guard lock(mutex_);
    return firstFailure_;
}

}  // namespace tavu::tool
