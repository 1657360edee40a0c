/*
 * Runs the CD jobs on the LibraryWorker. Each job opens its own connection only around its
 * database work. A refresh clears the disc sources, then for each audio disc it either hands
 * several candidates to the GUI or queues a StoreDiscJob carrying the disc and its drive. A lookup
 * from a disc list likewise ends in the GUI or in a queued ApplyDiscJob. Writes go through
 * WriteInTransaction, which reports its own failures. Submitting reads a list's track rows back
 * into a service disc and sends it.
 */
#include "library/CdJobs.h"

#include <ctime>

#include "cd/CdDriveList.h"
#include "library/CdCatalogue.h"
#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"
#include "library/LibraryRequests.h"
#include "library/LibrarySchema.h"
#include "library/MediaSource.h"
#include "sources/CdAudioSource.h"

namespace tavu {

namespace {

// The clock can be injected through CdContext::now; otherwise the system time in seconds is used.
std::int64_t Now(const CdContext& context) {
    return context.now ? context.now() : static_cast<std::int64_t>(std::time(nullptr));
}

// Without a drive, trackLengths stays empty, which suits ApplyToDisc since it writes no times. The
// lambda holds the service pointer by value and yields "" when there is none.
library::DiscContext CatalogueContext(const CdContext& context, const cd::CdDrive* drive) {
    library::DiscContext disc;
    if (drive)
        for (int i = 0; i < drive->GetTrackCount(); ++i) disc.trackLengths.push_back(drive->GetTrackLength(i));
    cd::CddbService* service = context.service;
    disc.genreName = [service](const std::string& id) { return service ? service->GenreName(id) : std::string(); };
    disc.now = Now(context);
    return disc;
}

void ReportUnreachable(Notifier& reporter, const std::string& reason) {
    reporter.Broadcast(kNoticeCddbUnreachable, PointerToWord(reason.c_str()), 0);
}

// Runs write(db) in one checked transaction; false (reported) when anything failed.
template <typename Write>
bool WriteInTransaction(sqlite3* db, Notifier& reporter, const LibraryJob& job, const char* what, Write write) {
    // Each of the three failures is broadcast as kNoticeJobFailed with the job's request code. The
    // result is true only once COMMIT has succeeded.
    library::JobTransaction transaction(db);
    std::string error;
    if (!transaction.Begin(&error)) {
        reporter.Broadcast(kNoticeJobFailed, PointerToWord(error.c_str()), job.RequestCode());
        return false;
    }
    // write returns false at its first failed statement, and the rollback undoes any earlier
    // statements of the same call.
    if (!write()) {
        transaction.Rollback();
        const std::string message = std::string("cannot write ") + what + ": " + sqlite3_errmsg(db);
        reporter.Broadcast(kNoticeJobFailed, PointerToWord(message.c_str()), job.RequestCode());
        return false;
    }
    if (!transaction.Commit(&error)) {
        reporter.Broadcast(kNoticeJobFailed, PointerToWord(error.c_str()), job.RequestCode());
        return false;
    }
    return true;
}

}  // namespace

RefreshDiscsJob::RefreshDiscsJob(std::string libraryPath, const CdContext& context, bool clearOnly)
    : LibraryJob(std::move(libraryPath), kRequestRefreshDiscs), context_(context), clearOnly_(clearOnly) {}

void RefreshDiscsJob::Run(Notifier& reporter) {
    reporter.Broadcast(kNoticeDiscRefreshStarted, 0, 0);
    if (OpenConnection(reporter)) {
        // A failed clear is reported but does not stop the walk below.
        WriteInTransaction(Db(), reporter, *this, "the disc sources", [&] { return library::ClearDiscSources(Db()) == 0; });
        CloseConnection();
    }
    if (clearOnly_ || !context_.service) {
        reporter.Broadcast(kNoticeDiscRefreshFinished, 0, 0);
        return;
    }
    cd::EnumerateCdDrives(context_.images, [&](const std::string&, const std::string& name) {
        // Returning false ends the walk once the job is cancelled; true moves on to the next
        // drive.
        if (IsCancelled()) return false;
        // Adopt takes over the reference OpenCdDrive returns; a null drive is skipped below.
        auto drive = Ref<cd::CdDrive>::Adopt(cd::OpenCdDrive(name));
        if (!drive || !drive->HasAudioTracks()) return true;  // no drive, no disc or a data disc
        reporter.Broadcast(kNoticeDiscBusy, 0, 0);
        const std::string toc = drive->GetCddbToc();
        cd::CddbDiscInfo one;
        std::vector<cd::CddbDiscInfo> several;
        std::string error;
        const int result = context_.service->Lookup(toc, &one, &several, &error);
        // No StoreDiscJob is queued here: the GUI receives the candidates and the drive, and
        // answers with its own StoreDisc request.
        if (result == cd::kLookupSeveral) {
            auto matches = Ref<CddbMatchList>::Adopt(new CddbMatchList(std::move(several)));
            reporter.Broadcast(kNoticeDiscMatches, PointerToWord(matches.get()), PointerToWord(drive.get()));
            return true;
        }
        if (result != cd::kLookupOne && result != cd::kLookupUnknown) {
            ReportUnreachable(reporter, error);
            // Still catalogued, unnamed: a disc must play without the service.
        }
        // Unknown and unreachable discs both get an unnamed disc made from the TOC, so a disc is
        // queued for storing in every case except several matches.
        if (result != cd::kLookupOne) one = context_.service->CreateDisc(toc, "", "");
        // The queued job keeps its own reference to the drive and its own copy of the disc.
        if (context_.queueJob)
            context_.queueJob(new StoreDiscJob(LibraryPath(), context_, Ref<CddbDisc>::Adopt(new CddbDisc(std::move(one))),
                                               drive));
        return true;
    });
    // Sent even after a cancelled walk, and before the queued StoreDiscJobs have run.
    reporter.Broadcast(kNoticeDiscRefreshFinished, 0, 0);
}

StoreDiscJob::StoreDiscJob(std::string libraryPath, const CdContext& context, Ref<CddbDisc> disc, Ref<cd::CdDrive> drive)
    : LibraryJob(std::move(libraryPath), kRequestStoreDisc), context_(context), disc_(std::move(disc)),
      drive_(std::move(drive)) {}

void StoreDiscJob::Run(Notifier& reporter) {
    // Without a drive nothing is stored and no notice is sent.
    if (!drive_) return;
    if (!disc_) {
        // The candidate dialog was cancelled: the disc is catalogued unnamed.
        cd::CddbDiscInfo unnamed = context_.service ? context_.service->CreateDisc(drive_->GetCddbToc(), "", "")
                                                    : cd::CddbDiscInfo{};
        disc_ = Ref<CddbDisc>::Adopt(new CddbDisc(std::move(unnamed)));
    }
    // An empty TOC would make StoreDisc fail, so it is taken from the drive.
    if (disc_->info.toc.empty()) disc_->info.toc = drive_->GetCddbToc();
    // The disc gets exactly one track entry per drive track. A 12-track answer for a 13-track
    // drive gains an empty 13th track, which takes the disc's artist and year.
    if (disc_->info.tracks.size() != static_cast<std::size_t>(drive_->GetTrackCount()))
        disc_->info.tracks.resize(static_cast<std::size_t>(drive_->GetTrackCount()));
    if (OpenConnection(reporter)) {
        const library::DiscContext context = CatalogueContext(context_, drive_.get());
        // && stops at a failed StoreDisc, so no sources row is added for a disc that was not
        // stored, and both writes commit together.
        WriteInTransaction(Db(), reporter, *this, "the disc", [&] {
            return library::StoreDisc(Db(), disc_->info, context) == 0 &&
                   library::InsertDiscSourceRow(Db(), disc_->info, drive_->GetDriveName()) == 0;
        });
        CloseConnection();
    }
    reporter.Broadcast(kNoticeDiscRefreshFinished, 0, 0);
}

LookupDiscJob::LookupDiscJob(std::string libraryPath, const CdContext& context, Ref<library::DiscList> list)
    : LibraryJob(std::move(libraryPath), kRequestLookupDisc), context_(context), list_(std::move(list)) {}

void LookupDiscJob::Run(Notifier& reporter) {
    if (list_ && context_.service) {
        library::MediaSource* source = nullptr;
        // GetSource hands out a reference, which is released right after its path is read. An
        // empty path leaves the drive null.
        const std::string drivePath = list_->GetSource(&source) == 0 && source ? source->GetPath() : std::string();
        if (source) source->Release();
        auto drive = Ref<cd::CdDrive>::Adopt(drivePath.empty() ? nullptr : cd::OpenCdDrive(drivePath));
        if (drive && drive->HasAudioTracks()) {
            reporter.Broadcast(kNoticeDiscBusy, 0, 0);
            cd::CddbDiscInfo one;
            std::vector<cd::CddbDiscInfo> several;
            std::string error;
            const int result = context_.service->Lookup(drive->GetCddbToc(), &one, &several, &error);
            // The candidates go to the GUI together with the list they are for.
            if (result == cd::kLookupSeveral) {
                auto matches = Ref<CddbMatchList>::Adopt(new CddbMatchList(std::move(several)));
                reporter.Broadcast(kNoticeListMatches, PointerToWord(matches.get()), PointerToWord(list_.get()));
            } else if (result == cd::kLookupOne && context_.queueJob) {
                context_.queueJob(new ApplyDiscJob(LibraryPath(), context_, Ref<CddbDisc>::Adopt(new CddbDisc(std::move(one))),
                                                   list_));
            } else {
                // An unknown disc gets a fixed reason; other results pass on the service's error
                // text.
                ReportUnreachable(reporter, result == cd::kLookupUnknown ? "the CDDB server does not know this disc" : error);
            }
        }
    }
    // Sent in every case, including when no list, service, drive or audio disc is found.
    reporter.Broadcast(kNoticeCddbJobEnded, 0, 0);
}

ApplyDiscJob::ApplyDiscJob(std::string libraryPath, const CdContext& context, Ref<CddbDisc> disc,
                           Ref<library::DiscList> list)
    : LibraryJob(std::move(libraryPath), kRequestApplyDisc), context_(context), disc_(std::move(disc)),
      list_(std::move(list)) {}

void ApplyDiscJob::Run(Notifier& reporter) {
    if (disc_ && list_ && OpenConnection(reporter)) {
        // No drive is given: ApplyToDisc writes no times, so it needs no track lengths.
        const library::DiscContext context = CatalogueContext(context_, nullptr);
        const bool written = WriteInTransaction(Db(), reporter, *this, "the disc's names", [&] {
            return library::ApplyToDisc(Db(), disc_->info, list_->GetKey(), context) == 0;
        });
        CloseConnection();
        // Only after a committed write is the list reloaded from its source and key, so it holds
        // the new names before kNoticeListSaved goes out.
        if (written) {
            library::MediaSource* source = nullptr;
            list_->GetSource(&source);
            list_->Load(source, list_->GetKey());
            if (source) source->Release();
            reporter.Broadcast(kNoticeListSaved, PointerToWord(list_.get()), 0);
        }
    }
    reporter.Broadcast(kNoticeCddbJobEnded, 0, 0);
}

SubmitDiscJob::SubmitDiscJob(std::string libraryPath, const CdContext& context, Ref<library::DiscList> list)
    : LibraryJob(std::move(libraryPath), kRequestSubmitDisc), context_(context), list_(std::move(list)) {}

void SubmitDiscJob::Run(Notifier& reporter) {
    // Returns with no notice when there is no list or no service.
    if (!list_ || !context_.service) return;
    reporter.Broadcast(kNoticeDiscBusy, 0, 0);
    cd::CddbService& service = *context_.service;
    cd::CddbDiscInfo disc = service.CreateDisc(list_->GetToc(), list_->GetMediaId(), list_->GetMuId());
    // After kNoticeDiscBusy, an empty TOC or a failed connection ends the job with no further
    // notice.
    if (disc.toc.empty() || !OpenConnection(reporter)) return;
    disc.title = list_->GetName();
    disc.artist = list_->GetArtist();
    // The list's genre name is turned back into the service's index; year and disc numbers are
    // sent as decimal text.
    disc.genreId = std::to_string(service.GenreIndex(list_->GetGenre()));
    disc.year = std::to_string(list_->GetYear());
    disc.discNumber = std::to_string(list_->GetDiscNumber());
    disc.discTotal = std::to_string(list_->GetDiscTotal());
    // Each catalogued track names its number in its file name ("file:///3.cda").
    const library::SqlText sql(sqlite3_mprintf(
        "SELECT adstracks.Path, adstracks.Name, adstracks.Artist, adstracks.Composer FROM adstracks, adscontainer "
        "WHERE adscontainer.Playlist = %lld AND adstracks.Key = adscontainer.Track;",
        static_cast<long long>(list_->GetKey())));
    library::Statement statement;
    if (statement.Prepare(Db(), sql.get()) == SQLITE_OK) {
        while (statement.Step() == SQLITE_ROW) {
            auto column = [&](int i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
                return std::string(text ? text : "");
            };
            const std::string path = column(0);
            const std::size_t slash = path.find_last_of('/');
            const int number = CdAudioSource::TrackNumberFromName(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
            // Rows whose number falls outside the tracks CreateDisc made are skipped, such as 14
            // on a 13-track disc.
            if (number < 1 || number > static_cast<int>(disc.tracks.size())) continue;
            cd::CddbTrackInfo& track = disc.tracks[static_cast<std::size_t>(number - 1)];
            track.title = column(1);
            track.artist = column(2);
            // An empty composer leaves the track's credits as CreateDisc made them.
            if (!column(3).empty()) track.credits = {column(3)};
        }
    }
    // Closed before SendDisc, so the connection is not held during the send.
    CloseConnection();
    std::string error;
    // Success ends with kNoticeCddbJobEnded; failure ends only with kNoticeCddbUnreachable.
    if (service.SendDisc(disc, &error))
        reporter.Broadcast(kNoticeCddbJobEnded, 0, 0);
    else
        ReportUnreachable(reporter, error);
}

}  // namespace tavu
