/*
 * Implements the shared test helpers: small PCM files are written through one libsndfile routine,
 * NoticeLog stores each notification under a mutex and wakes waiters through a condition variable,
 * GateJob polls atomics until it is opened or cancelled, and the fixture opens a Library on
 * DbPath. The query helpers each open a fresh LibraryConnection, so a test reads whatever the
 * worker has committed without going through the Library.
 */
#include "LibraryJobFixture.h"

#include <sndfile.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "library/LibraryConnection.h"

namespace tavu::library::test {

namespace {

void WriteSound(const std::string& path, int format, int frames, const std::string& title, const std::string& artist) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr) << " " << path;
    if (!title.empty()) sf_set_string(file, SF_STR_TITLE, title.c_str());
    if (!artist.empty()) sf_set_string(file, SF_STR_ARTIST, artist.c_str());
    // Samples are interleaved, so a stereo file needs frames * 2 shorts; the value i % 200 - 100
    // runs from -100 to 99, for example i = 250 gives -50.
    std::vector<short> samples(static_cast<std::size_t>(frames) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(static_cast<int>(i % 200) - 100);
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
}

}  // namespace

void WriteTestWav(const std::string& path, int frames, const std::string& title, const std::string& artist) {
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, frames, title, artist);
}

void WriteTestAiff(const std::string& path, int frames) {
    WriteSound(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, frames, "", "");
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Polls once a millisecond for up to 60000 rounds and returns the final comparison, so a count
// reached only in the last round still gives true.
bool WaitForRefCount(const RefObject& object, std::int32_t count) {
    for (int i = 0; i < 60000 && object.GetRefCount() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return object.GetRefCount() == count;
}

void NoticeLog::OnNotify(int senderId, Word code, Word value, Word extra) {
    Notice notice;
    notice.sender = senderId;
    notice.code = code;
    notice.a = value;
    notice.b = extra;
    // The value word carries a pointer whose meaning depends on the code; the pointed data is read
    // and copied now, inside the notification, so a Notice keeps no pointer into the sender's
    // data.
    if (code == kNoticeTrackProcessed) {
        const auto* record = WordToPointer<TrackRecord>(value);
        notice.name = record->GetName();
        notice.key = record->GetKey();
    } else if (code == kNoticeJobFailed) {
        notice.message = WordToPointer<const char>(value);
    } else if (code == kNoticeFilePassedOver) {
        const auto* passed = WordToPointer<const PassedOverPath>(value);
        notice.name = passed->path;
        notice.message = passed->reason;
    } else if (code == kNoticeAddSummary) {
        notice.counts = *WordToPointer<const AddJobCounts>(value);
    }
    {
        std::lock_guard lock(mutex_);
        notices_.push_back(notice);
    }
    {
        std::lock_guard lock(callbackMutex_);
        if (onNotice_) onNotice_(notice);
    }
    changed_.notify_all();
}

void NoticeLog::SetOnNotice(std::function<void(const Notice&)> callback) {
    std::lock_guard lock(callbackMutex_);
    onNotice_ = std::move(callback);
}

// Counts matching notices in the whole log, including those recorded before the call, so callers
// Clear first to wait for new ones; gives false when 60 seconds pass without enough.
bool NoticeLog::WaitFor(Word code, std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
        std::size_t seen = 0;
        for (const auto& notice : notices_) seen += notice.code == code;
        return seen >= count;
    });
}

std::vector<Notice> NoticeLog::All() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<Word> NoticeLog::Codes() const {
    std::vector<Word> codes;
    for (const auto& notice : All())
        if (notice.code != kNoticeWorkerIdle) codes.push_back(notice.code);
    return codes;
}

std::vector<Notice> NoticeLog::WithCode(Word code) const {
    std::vector<Notice> found;
    for (const auto& notice : All())
        if (notice.code == code) found.push_back(notice);
    return found;
}

void NoticeLog::Clear() {
    std::lock_guard lock(mutex_);
    notices_.clear();
}

// Marks itself started first so WaitStarted can tell the worker is held, then checks cancellation
// every millisecond; a cancel is recorded before returning.
void GateJob::Run(Notifier&) {
    started_.store(true);
    while (!open_.load()) {
        if (IsCancelled()) {
            endedByCancel_.store(true);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool GateJob::WaitStarted() {
    for (int i = 0; i < 60000 && !started_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return started_.load();
}

void LibraryJobTest::SetUp() {
    ASSERT_EQ(CreateLibrary(5, &library), 0);
    // The listener is added before Open so notices sent while opening are recorded too.
    library->AddListener(&log);
    ASSERT_EQ(library->Open(DbPath()), 0) << library->GetOpenError();
    owner = Ref<TestOwner>::Adopt(new TestOwner(library));
}

void LibraryJobTest::TearDown() {
    // library stays null when CreateLibrary failed in SetUp.
    if (!library) return;
    // Closing before removing the listener lets notices sent during Close still reach the log.
    library->Close();
    library->RemoveListener(&log);
    library->Release();
}

std::vector<Notice> LibraryJobTest::Add(std::vector<std::string> paths) {
    // Clearing first makes the returned notices only those of this job; on a timeout the EXPECT
    // fails and the notices seen so far are still returned.
    log.Clear();
    RequestAddPaths(*library, std::move(paths));
    EXPECT_TRUE(log.WaitFor(kNoticeAddFinished));
    return log.All();
}

std::int64_t LibraryJobTest::QueryInt(const std::string& sql) const {
    LibraryConnection connection;
    // -1 stands for any failure to open, prepare or step, so a query whose real answer is -1
    // cannot be told apart.
    if (connection.Open(DbPath()) != 0) return -1;
    Statement statement;
    if (statement.Prepare(connection.get(), sql.c_str()) != SQLITE_OK || statement.Step() != SQLITE_ROW) return -1;
    return sqlite3_column_int64(statement.get(), 0);
}

std::vector<std::string> LibraryJobTest::QueryTexts(const std::string& sql) const {
    std::vector<std::string> texts;
    LibraryConnection connection;
    if (connection.Open(DbPath()) != 0) return texts;
    Statement statement;
    if (statement.Prepare(connection.get(), sql.c_str()) != SQLITE_OK) return texts;
    while (statement.Step() == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement.get(), 0);
        // A NULL column becomes an empty string.
        texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    return texts;
}

Ref<TrackRecord> LibraryJobTest::Load(std::int64_t key) {
    LibraryConnection connection;
    EXPECT_EQ(connection.Open(DbPath()), 0);
    TrackRecord* record = nullptr;
    // If the lookup fails, record stays null and the returned Ref is empty.
    EXPECT_EQ(TrackRecordByKey(connection.get(), "libtracks", key, owner.get(), &record), 0);
    return Ref<TrackRecord>::Adopt(record);
}

}  // namespace tavu::library::test
