// What the Library job and request tests share: WAV files written with libsndfile, a listener that
// records the Library's notifications, a job that holds the worker until it is let go, and a
// fixture with an open Library on a library file in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/Notifier.h"
#include "library/Library.h"
#include "library/LibraryJob.h"
#include "library/LibraryRequests.h"
#include "library/TrackRecord.h"
#include "support/TempDir.h"

namespace tavu::library::test {

// A 16-bit stereo 44.1 kHz WAV file of `frames` frames (a quiet ramp), with a title and an artist
// in its INFO chunk when given.
void WriteTestWav(const std::string& path, int frames = 441, const std::string& title = "",
                  const std::string& artist = "");
// The same as AIFF.
void WriteTestAiff(const std::string& path, int frames = 441);
void WriteText(const std::string& path, const std::string& text);

// Waits (up to a minute) until the object holds `count` references: a job gives its references
// back just after its last notice.
bool WaitForRefCount(const RefObject& object, std::int32_t count);

// One notification as a listener saw it. For kNoticeTrackProcessed the record's name and key are
// copied, for kNoticeJobFailed the message, for kNoticeFilePassedOver the path (as name) and the
// reason (as message), for kNoticeAddSummary the counts.
struct Notice {
    int sender = -1;
    Word code = 0, a = 0, b = 0;
    std::string name;
    std::int64_t key = 0;
    std::string message;
    AddJobCounts counts;
};

class NoticeLog final : public Listener {
public:
    void OnNotify(int senderId, Word code, Word value, Word extra) override;
    // Waits (up to a minute) until `count` notices with code have come; false when they did not.
    bool WaitFor(Word code, std::size_t count = 1);
    std::vector<Notice> All() const;
    std::vector<Word> Codes() const;  // without worker idle notices
    std::vector<Notice> WithCode(Word code) const;
    std::size_t Count(Word code) const { return WithCode(code).size(); }
    void Clear();
    // `callback` is called for every notice on the worker thread (after it is recorded). Setting
    // another (or none) waits for a call under way, so a test can drop its callback while the
    // worker is still announcing.
    void SetOnNotice(std::function<void(const Notice&)> callback);

private:
    std::mutex callbackMutex_;  // held while onNotice_ is called or replaced
    std::function<void(const Notice&)> onNotice_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Notice> notices_;
};

// A job that runs until Open() is called or it is cancelled; it counts as interruptible when asked.
class GateJob final : public LibraryJob {
public:
    explicit GateJob(bool interruptible = false) : LibraryJob("", 0), interruptible_(interruptible) {}
    void Run(Notifier& reporter) override;
    int IsInterruptible() const override { return interruptible_ ? 1 : 0; }
    void Open() { open_.store(true); }
    bool WaitStarted();
    bool started() const { return started_.load(); }
    bool endedByCancel() const { return endedByCancel_.load(); }

private:
    const bool interruptible_;
    std::atomic<bool> open_{false}, started_{false}, endedByCancel_{false};
};

// A list owner whose records save through the given Library.
class TestOwner final : public TrackRecordOwner {
public:
    explicit TestOwner(Notifier* library) : library_(library) {}
    Notifier* GetSaveTarget() override { return library_; }

private:
    Notifier* library_;
};

class LibraryJobTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string DbPath() const { return dir.File("TAVU Music Library.vlb"); }
    // Posts AddPaths and waits for the job's end; the notices of that job.
    std::vector<Notice> Add(std::vector<std::string> paths);
    // Runs a query returning one integer on a connection of its own.
    std::int64_t QueryInt(const std::string& sql) const;
    std::vector<std::string> QueryTexts(const std::string& sql) const;
    std::int64_t RowCount() const { return QueryInt("SELECT count(*) FROM libtracks;"); }
    // The record with key, read with an owner that saves through the Library.
    Ref<TrackRecord> Load(std::int64_t key);

    tavu::test::TempDir dir;
    Library* library = nullptr;
    NoticeLog log;
    Ref<TestOwner> owner;
};

}  // namespace tavu::library::test
