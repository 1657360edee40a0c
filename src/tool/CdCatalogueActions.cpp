// tavu-tool cd refresh / lookup / submit: the disc catalogue and CDDB names.
//
// refresh runs the Library's own disc refresh (the jobs the program runs), with the images given
// as drives; lookup and submit work on a catalogued disc through its stored TOC text, so they need
// no drive.
#include <iostream>
#include <ctime>
#include <mutex>

#include "cd/CddbService.h"
#include "library/CdCatalogue.h"
#include "library/CdJobs.h"
#include "library/Id3Genres.h"
#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"
#include "library/LibraryRequests.h"
#include "library/LibrarySchema.h"
#include "tool/CdActions.h"
#include "tool/LibraryJobSession.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

constexpr const char* kName = "cd";

// Options shared by refresh, lookup and submit. `list` is a key of the adsplaylists table, and 0
// means none given.
struct CatalogueOptions {
    std::string db;
    std::vector<std::string> images;
    long long list = 0;
    int choose = 0;  // 1-based candidate; 0 none
    cd::CddbSettings cddb;
};

// Genre names in index order, 0 to kId3GenreCount - 1, handed to every CddbService built here.
std::vector<std::string> LibraryGenres() {
    std::vector<std::string> names;
    for (int i = 0; i < library::kId3GenreCount; ++i) names.emplace_back(library::Id3GenreName(i));
    return names;
}

// "" or the usage error.
std::string Parse(const std::vector<std::string>& args, bool needsList, CatalogueOptions& options) {
    // The two flags take no value. Every other argument consumes the next one, so an unknown flag
    // in last place reports "unknown or incomplete".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--offline") {
            options.cddb.lookupsAllowed = false;
            continue;
        }
        if (arg == "--cddbp") {
            options.cddb.http = false;
            continue;
        }
        if (i + 1 >= args.size()) return "unknown or incomplete option " + EscapeLineText(arg);
        const std::string& value = args[++i];
        if (arg == "--db") {
            options.db = value;
        } else if (arg == "--image") {
            // Repeatable: each --image adds one more image to the list.
            options.images.push_back(value);
        } else if (arg == "--server") {
            options.cddb.server = value;
        } else if (arg == "--email") {
            options.cddb.email = value;
        } else if (arg == "--list" || arg == "--choose" || arg == "--port" || arg == "--timeout") {
            const auto number = ParseInteger(value);
            // All four numeric options share the range 1 to 65535, so e.g. "--timeout 0" or
            // "--choose 70000" is rejected.
            if (!number || *number < 1 || *number > 65535) return arg + " needs a number from 1 to 65535";
            if (arg == "--list") options.list = *number;
            if (arg == "--choose") options.choose = static_cast<int>(*number);
            if (arg == "--port") options.cddb.port = static_cast<int>(*number);
            if (arg == "--timeout") options.cddb.timeoutSeconds = static_cast<int>(*number);
        } else {
            return "unknown option " + EscapeLineText(arg);
        }
    }
    if (options.db.empty()) return "give --db PATH";
    // Only lookup and submit require --list.
    if (needsList && options.list == 0) return "give --list KEY";
    return "";
}

// A NULL column reads as an empty string instead of a null pointer.
std::string Column(sqlite3_stmt* row, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
    return text ? text : "";
}

// Prints one block per source of Kind 3 joined to the playlist whose Key equals that source's Name
// read as an integer. A disc counts as named when its MediaId is non-empty. A failed prepare
// prints nothing.
void PrintDiscs(sqlite3* db) {
    library::Statement statement;
    const std::string sql =
        "SELECT sources.Name, sources.Path, adsplaylists.MediaId, adsplaylists.Name, adsplaylists.Artist FROM "
        "sources, adsplaylists WHERE sources.Kind = 3 AND adsplaylists.Key = CAST(sources.Name AS INTEGER) "
        "ORDER BY sources.Key;";
    if (statement.Prepare(db, sql.c_str()) != SQLITE_OK) return;
    while (statement.Step() == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        std::cout << "disc: " << EscapeLineText(Column(row, 0)) << "\n"
                  << "drive: " << EscapeLineText(Column(row, 1)) << "\n"
                  << "result: " << (Column(row, 2).empty() ? "unnamed" : "named") << "\n"
                  << "album: " << EscapeLineText(Column(row, 3)) << "\n"
                  << "artist: " << EscapeLineText(Column(row, 4)) << "\n";
    }
}

}  // namespace

// Runs the library's disc refresh through a job session and answers the notices it raises. After
// waiting for the run to end, it prints the CDDB problems and the catalogued discs, and only then
// reports the first job failure.
int RunCdRefresh(const std::vector<std::string>& args) {
    CatalogueOptions options;
    if (const std::string error = Parse(args, false, options); !error.empty()) return Fail(kName, error, 2);
    cd::CddbService service(options.cddb, LibraryGenres());
    LibraryJobSession session;
    CdContext context;
    context.service = &service;
    context.images = options.images;
    // Jobs queued from the notice callback go to the same library the session opened.
    context.queueJob = [&session](LibraryJob* job) { session.GetLibrary().QueueJob(job); };
    std::vector<std::string> unreachable;
    // Called under the session's lock on the worker thread. Each disc read (1010) ends with one
    // StoreDisc (1011), so the run is over after the clear and refresh ends plus one per disc.
    std::size_t discs = 0, ends = 0;
    session.onNotice = [&](Word code, Word a, Word b) {
        if (code == kNoticeDiscBusy) ++discs;
        if (code == kNoticeDiscRefreshFinished) ++ends;
        // The reason text is copied into a string straight away.
        if (code == kNoticeCddbUnreachable) unreachable.emplace_back(WordToPointer<const char>(a));
        if (code == kNoticeDiscMatches) {
            auto* matches = WordToPointer<CddbMatchList>(a);
            // Share takes a reference of its own on the drive for the job queued below.
            auto drive = Ref<cd::CdDrive>::Share(WordToPointer<cd::CdDrive>(b));
            Ref<CddbDisc> chosen;
            // Without a --choose inside the candidate range, the store job is queued with an empty
            // chosen disc.
            if (options.choose >= 1 && options.choose <= matches->Count()) {
                cd::CddbDiscInfo candidate = matches->discs[static_cast<std::size_t>(options.choose - 1)];
                std::string error;
                // A failed full fetch is reported as a cddb line, not as an error.
                if (service.FetchFullDisc(candidate, &error))
                    chosen = Ref<CddbDisc>::Adopt(new CddbDisc(std::move(candidate)));
                else
                    unreachable.push_back(error);
            }
            // Each matches notice queues exactly one store job, named or not.
            context.queueJob(new StoreDiscJob(session.GetLibrary().GetPath(), context, chosen, drive));
        }
    };
    std::string error;
    if (!session.Open(options.db, &error, nullptr, &context)) return Fail(kName, EscapeLineText(error));
    // The run ends after two finished notices plus one per disc seen busy, e.g. 5 finished notices
    // for 3 discs.
    session.WaitUntil([&] { return ends >= 2 + discs; }, kRequestCancelJob, [&] { return "reading discs"; });
    for (const auto& reason : unreachable) std::cout << "cddb: " << EscapeLineText(reason) << "\n";
    // The failure is read first, but the discs are still printed before it is reported.
    const std::string failure = session.FirstFailure();
    library::LibraryConnection connection;
    if (connection.Open(options.db, &error) != 0) return Fail(kName, EscapeLineText(error));
    PrintDiscs(connection.get());
    if (!failure.empty()) return Fail(kName, EscapeLineText(failure));
    return 0;
}

// Looks up a catalogued disc's stored TOC. With one match, or a valid --choose among several, it
// writes the names into that disc list in a single transaction and prints them.
int RunCdLookup(const std::vector<std::string>& args) {
    CatalogueOptions options;
    if (const std::string error = Parse(args, true, options); !error.empty()) return Fail(kName, error, 2);
    library::LibraryConnection connection;
    std::string error;
    if (connection.Open(options.db, &error) != 0) return Fail(kName, EscapeLineText(error));
    sqlite3* db = connection.get();
    library::Statement statement;
    // `list` is an integer checked by Parse, so only digits enter the SQL text.
    const std::string sql = "SELECT Toc FROM adsplaylists WHERE Key = " + std::to_string(options.list) + ";";
    if (statement.Prepare(db, sql.c_str()) != SQLITE_OK || statement.Step() != SQLITE_ROW)
        return Fail(kName, "no disc list " + std::to_string(options.list));
    const std::string toc = Column(statement.get(), 0);
    // Finalized before the transaction begins, so no read statement remains open on the connection
    // while it writes.
    statement.Finalize();
    cd::CddbService service(options.cddb, LibraryGenres());
    cd::CddbDiscInfo one;
    std::vector<cd::CddbDiscInfo> several;
    const int result = service.Lookup(toc, &one, &several, &error);
    if (result == cd::kLookupFailed) return Fail(kName, EscapeLineText(error));
    if (result == cd::kLookupUnknown) {
        std::cout << "result: unknown\n";
        return 0;
    }
    if (result == cd::kLookupSeveral) {
        for (const auto& candidate : several)
            std::cout << "candidate: " << EscapeLineText(candidate.title) << "\\" << EscapeLineText(candidate.artist) << "\\"
                      << EscapeLineText(service.GenreName(candidate.genreId)) << "\n";
        // Without a valid --choose, the candidates are listed and the command ends with exit 0
        // without writing anything.
        if (options.choose < 1 || options.choose > static_cast<int>(several.size())) {
            std::cout << "result: several\n";
            return 0;
        }
        one = several[static_cast<std::size_t>(options.choose - 1)];
        // A candidate from a several-match result needs its full record fetched before it can be
        // applied.
        if (!service.FetchFullDisc(one, &error)) return Fail(kName, EscapeLineText(error));
    }
    library::DiscContext names;
    names.genreName = [&service](const std::string& id) { return service.GenreName(id); };
    names.now = static_cast<std::int64_t>(std::time(nullptr));
    library::JobTransaction transaction(db);
    if (!transaction.Begin(&error)) return Fail(kName, EscapeLineText(error));
    if (library::ApplyToDisc(db, one, options.list, names) != 0) return Fail(kName, "cannot write the disc's names");
    if (!transaction.Commit(&error)) return Fail(kName, EscapeLineText(error));
    std::cout << "result: named\nalbum: " << EscapeLineText(one.title) << "\nartist: " << EscapeLineText(one.artist) << "\n";
    return 0;
}

// Builds a CDDB submission from a catalogued disc list and its tracks' stored names, then sends
// it.
int RunCdSubmit(const std::vector<std::string>& args) {
    CatalogueOptions options;
    if (const std::string error = Parse(args, true, options); !error.empty()) return Fail(kName, error, 2);
    library::LibraryConnection connection;
    std::string error;
    if (connection.Open(options.db, &error) != 0) return Fail(kName, EscapeLineText(error));
    sqlite3* db = connection.get();
    cd::CddbService service(options.cddb, LibraryGenres());
    library::Statement statement;
    const std::string key = std::to_string(options.list);
    const std::string sql = "SELECT Toc, MediaId, MuId, Name, Artist, Genre, Year FROM adsplaylists WHERE Key = " + key + ";";
    if (statement.Prepare(db, sql.c_str()) != SQLITE_OK || statement.Step() != SQLITE_ROW)
        return Fail(kName, "no disc list " + key);
    sqlite3_stmt* row = statement.get();
    // Built from the Toc, MediaId and MuId columns. An empty toc in the result marks the stored
    // TOC as unusable.
    cd::CddbDiscInfo disc = service.CreateDisc(Column(row, 0), Column(row, 1), Column(row, 2));
    if (disc.toc.empty()) return Fail(kName, "disc list " + key + " has no valid table of contents");
    disc.title = Column(row, 3);
    disc.artist = Column(row, 4);
    // The stored genre name is converted to the service's genre index and kept as text.
    disc.genreId = std::to_string(service.GenreIndex(Column(row, 5)));
    disc.year = Column(row, 6);
    statement.Finalize();
    const std::string tracks =
        "SELECT adstracks.TrackNumber, adstracks.Name, adstracks.Artist FROM adstracks, adscontainer WHERE "
        "adscontainer.Playlist = " + key + " AND adstracks.Key = adscontainer.Track;";
    // If this query cannot be prepared, the disc is still sent with no track names filled in.
    if (statement.Prepare(db, tracks.c_str()) == SQLITE_OK) {
        while (statement.Step() == SQLITE_ROW) {
            const int number = sqlite3_column_int(statement.get(), 0);
            // Track numbers outside the disc's track count are skipped, e.g. 12 on a 10-track
            // disc.
            if (number < 1 || number > static_cast<int>(disc.tracks.size())) continue;
            disc.tracks[static_cast<std::size_t>(number - 1)].title = Column(statement.get(), 1);
            disc.tracks[static_cast<std::size_t>(number - 1)].artist = Column(statement.get(), 2);
        }
    }
    if (!service.SendDisc(disc, &error)) return Fail(kName, EscapeLineText(error));
    std::cout << "submitted: " << key << "\n";
    return 0;
}

}  // namespace tavu::tool
