#include "library/LibraryAddJob.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"
#include "sources/SourceKind.h"

namespace tavu {

namespace {

using library::SqlText;
using library::Statement;
using library::TrackRecord;

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why the file at path cannot be read, or "" when it can. Only regular files are opened: a pipe or
// device named like an audio file would block the reader or never end. Opening it here gives the
// system's own reason (no permission, a broken link), which a decoder would only report as failure.
std::string WhyNotReadable(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return {};
}

std::string JoinPath(const std::string& folder, const char* name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The key of the row that already holds the record's URL, or 0.
std::int64_t ExistingKey(sqlite3* db, TrackRecord& record) {
    Statement find;
    const SqlText sql(sqlite3_mprintf("SELECT Key FROM %q WHERE Path = '%q';", record.TableName(),
                                      record.GetUrl().c_str()));
    if (find.Prepare(db, sql.get()) != SQLITE_OK || find.Step() != SQLITE_ROW) return 0;
    return sqlite3_column_int64(find.get(), 0);
}

}  // namespace

LibraryAddJob::LibraryAddJob(std::string libraryPath, Ref<PathList> paths, std::shared_ptr<int> passedOver)
    : LibraryJob(std::move(libraryPath), kRequestAddPaths), paths_(std::move(paths)), passedOver_(std::move(passedOver)) {
    if (!passedOver_) passedOver_ = std::make_shared<int>(0);
}

void LibraryAddJob::Run(Notifier& reporter) {
    reporter.Broadcast(kNoticeAddStarted, 0, 0);
    if (OpenConnection(reporter) && paths_) {
        for (const auto& path : paths_->paths) {
            if (ShouldStop()) break;
            if (IsFolder(path)) {
                Walk(path, reporter);
            } else {
                AddFile(path, reporter);
            }
        }
        Flush(reporter);
    }
    CloseConnection();
    reporter.Broadcast(kNoticeAddSummary, PointerToWord(&counts_), 0);
    reporter.Broadcast(kNoticeAddFinished, 0, 0);
}

void LibraryAddJob::Walk(const std::string& folder, Notifier& reporter) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return;
    // A folder met again (a link to a folder above it, or two links to one folder) is not walked
    // again: that is what ends symbolic-link loops.
    if (!visitedFolders_.insert({info.st_dev, info.st_ino}).second) return;

    // The names are read and the folder closed before anything is done with them, so a deep tree
    // holds no open folders and files that vanish meanwhile are simply not found later.
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        ++counts_.unreadable;
        PassOver(folder, std::string("cannot read the folder: ") + std::strerror(errno), reporter);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;  // ".", "..", and hidden entries
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        if (ShouldStop()) return;
        const std::string path = JoinPath(folder, name.c_str());
        if (IsFolder(path)) {
            Walk(path, reporter);
        } else {
            AddFile(path, reporter);
        }
    }
}

void LibraryAddJob::CountUnsupported(const std::string& path, Notifier& reporter) {
    ++counts_.unsupported;
    PassOver(path, "not an audio file extension", reporter);
    if (++*passedOver_ >= kPassedOverNoticeEvery) {
        *passedOver_ = 0;
        reporter.Broadcast(kNoticePathsPassedOver, 0, 0);
    }
}

void LibraryAddJob::PassOver(const std::string& path, std::string reason, Notifier& reporter) {
    const PassedOverPath passed{path, std::move(reason)};
    reporter.Broadcast(kNoticeFilePassedOver, PointerToWord(&passed), 0);
}

void LibraryAddJob::AddFile(const std::string& path, Notifier& reporter) {
    if (KindFromPath(path.c_str()) == SourceKind::None) {
        CountUnsupported(path, reporter);
        return;
    }
    std::string reason = WhyNotReadable(path);
    TrackRecord* record = nullptr;
    if (reason.empty() && library::TrackRecordFromPath(path, &record, &reason) != 0) record = nullptr;
    if (!record) {
        ++counts_.unreadable;
        PassOver(path, reason.empty() ? "not readable" : reason, reporter);
        return;
    }
    if (batch_.empty()) batchStart_ = std::chrono::steady_clock::now();
    batch_.push_back(Ref<TrackRecord>::Adopt(record));
    if (batch_.size() >= kBatchSize ||
        std::chrono::steady_clock::now() - batchStart_ >= std::chrono::milliseconds(kBatchMilliseconds))
        Flush(reporter);
}

void LibraryAddJob::Flush(Notifier& reporter) {
    if (batch_.empty()) return;
    const std::vector<Ref<TrackRecord>> batch = std::move(batch_);
    batch_.clear();
    if (stopped_) {
        counts_.failed += static_cast<std::int64_t>(batch.size());
        return;
    }

    sqlite3* db = Db();
    library::JobTransaction transaction(db);
    std::string error;
    std::vector<std::pair<TrackRecord*, Word>> stored;
    std::int64_t notStored = 0;
    bool batchLost = !transaction.Begin(&error);
    for (const auto& record : batch) {
        if (batchLost) break;
        if (record->Insert(db) != 0) {
            ++notStored;
            if (error.empty()) error = sqlite3_errmsg(db);
            // Some statement errors make SQLite roll the whole transaction back.
            if (!transaction.IsOpen()) batchLost = true;
            continue;
        }
        Word how = kTrackAdded;
        if (record->GetKey() == 0) {  // Insert found the URL and wrote nothing
            how = kTrackWasPresent;
            record->SetKey(ExistingKey(db, *record));
        }
        stored.emplace_back(record.get(), how);
    }
    if (!batchLost && !transaction.Commit(&error)) batchLost = true;

    if (batchLost) {
        stopped_ = true;
        counts_.failed += static_cast<std::int64_t>(batch.size());
        ReportFailure(reporter, "could not store " + std::to_string(batch.size()) + " files: " + error);
        return;
    }
    for (const auto& [record, how] : stored) {
        ++(how == kTrackAdded ? counts_.added : counts_.alreadyPresent);
        reporter.Broadcast(kNoticeTrackProcessed, PointerToWord(record), how);
    }
    if (notStored > 0) {
        counts_.failed += notStored;
        ReportFailure(reporter, "could not store " + std::to_string(notStored) + " files: " + error);
    }
}

}  // namespace tavu
