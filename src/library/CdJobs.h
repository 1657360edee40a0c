// The audio CD jobs of the Library: refreshing the disc sources from the drives, storing a disc
// in the catalogue, looking a disc list up again, applying a chosen match, and submitting names.
//
// RefreshDiscs walks the drives (optical drives, then the disc images of the CD settings), looks
// every audio disc up and queues a StoreDisc job per disc, so a refresh of two drives ends before
// their discs are stored. Several candidates are handed to the GUI (kNoticeDiscMatches), which
// answers with a StoreDisc request. A disc is catalogued even when the service cannot be reached:
// the failure is announced (kNoticeCddbUnreachable) and the disc stored unnamed, so that it plays.
//
// Every write runs in one checked transaction (BEGIN IMMEDIATE, checked COMMIT); a failed write is
// reported with kNoticeJobFailed and leaves nothing half-written.
//
// Threads: made on the Library's thread (or a GUI or tool thread for follow-up jobs), run on the
// LibraryWorker. Ownership: reference-counted jobs holding references on what they work on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cd/CdDrive.h"
#include "cd/CddbService.h"
#include "core/RefObject.h"
#include "library/DiscList.h"
#include "library/LibraryJob.h"

namespace tavu {

// A disc as the service described it (or an unnamed one), carried by requests and notices.
class CddbDisc final : public RefObject {
public:
    explicit CddbDisc(cd::CddbDiscInfo disc) : info(std::move(disc)) {}
    cd::CddbDiscInfo info;
};

// The candidates of an ambiguous lookup, in the service's order.
class CddbMatchList final : public RefObject {
public:
    explicit CddbMatchList(std::vector<cd::CddbDiscInfo> items) : discs(std::move(items)) {}
    int Count() const { return static_cast<int>(discs.size()); }
    std::vector<cd::CddbDiscInfo> discs;
};

// What the CD jobs share: the service, the disc images to walk as drives, and the way to queue a
// follow-up job (the Library's QueueJob). Owned by the program; outlives the Library's open period.
struct CdContext {
    cd::CddbService* service = nullptr;
    std::vector<std::string> images;
    std::function<void(LibraryJob*)> queueJob;  // takes over the job's reference
    std::function<std::int64_t()> now;          // seconds since 1970; the system clock when empty
};

// Deletes the disc sources, then (unless clearOnly) walks the drives.
class RefreshDiscsJob final : public LibraryJob {
public:
    RefreshDiscsJob(std::string libraryPath, const CdContext& context, bool clearOnly);
    void Run(Notifier& reporter) override;

private:
    const CdContext& context_;
    bool clearOnly_;
};

class StoreDiscJob final : public LibraryJob {
public:
    // disc may be null: the disc is catalogued unnamed.
    StoreDiscJob(std::string libraryPath, const CdContext& context, Ref<CddbDisc> disc, Ref<cd::CdDrive> drive);
    void Run(Notifier& reporter) override;

private:
    const CdContext& context_;
    Ref<CddbDisc> disc_;
    Ref<cd::CdDrive> drive_;
};

class LookupDiscJob final : public LibraryJob {
public:
    LookupDiscJob(std::string libraryPath, const CdContext& context, Ref<library::DiscList> list);
    void Run(Notifier& reporter) override;

private:
    const CdContext& context_;
    Ref<library::DiscList> list_;
};

class ApplyDiscJob final : public LibraryJob {
public:
    ApplyDiscJob(std::string libraryPath, const CdContext& context, Ref<CddbDisc> disc, Ref<library::DiscList> list);
    void Run(Notifier& reporter) override;

private:
    const CdContext& context_;
    Ref<CddbDisc> disc_;
    Ref<library::DiscList> list_;
};

class SubmitDiscJob final : public LibraryJob {
public:
    SubmitDiscJob(std::string libraryPath, const CdContext& context, Ref<library::DiscList> list);
    void Run(Notifier& reporter) override;

private:
    const CdContext& context_;
    Ref<library::DiscList> list_;
};

}  // namespace tavu
