// The save jobs: one record (SaveTrack), several records (SaveTracks) and a list's settings
// (SaveList). Each writes in one transaction and announces the save only once it is committed;
// a save that could not be written is reported with kNoticeJobFailed instead.
//
// Notifications: kNoticeTracksSaved after SaveTrack and SaveTracks (SaveTracks also when only some
// records were saved; the others are reported as failed), kNoticeListSaved with the list after
// SaveList; kNoticeJobFailed on failure.
//
// Threads: run on the LibraryWorker thread. Ownership: reference-counted; each holds what it saves.
#pragma once

#include "library/LibraryJob.h"
#include "library/LibraryRequests.h"
#include "library/TrackRecord.h"

namespace tavu {

// Runs Update(flag) on one record; it applies the deck-mark changes its Save fixed.
class SaveTrackJob final : public LibraryJob {
public:
    SaveTrackJob(std::string libraryPath, Ref<library::TrackRecord> record, int flag);
    void Run(Notifier& reporter) override;
    bool IsSave() const override { return true; }

private:
    Ref<library::TrackRecord> record_;
    int flag_;
};

// Runs Update(0) on every record of the list.
class SaveTracksJob final : public LibraryJob {
public:
    SaveTracksJob(std::string libraryPath, Ref<RecordList> records);
    void Run(Notifier& reporter) override;
    bool IsSave() const override { return true; }

private:
    Ref<RecordList> records_;
};

// Runs SaveSettings of the list object.
class SaveListJob final : public LibraryJob {
public:
    SaveListJob(std::string libraryPath, Ref<RefObject> list);
    void Run(Notifier& reporter) override;
    bool IsSave() const override { return true; }

private:
    Ref<RefObject> list_;
};

}  // namespace tavu
