/*
 * Finds and writes an audio disc's catalogue rows with SQL built by sqlite3_mprintf, whose %q
 * doubles the single quotes of every text it inserts. FindDisc is the lookup the others rest on.
 * StoreDisc uses it to choose between doing nothing, filling in ids and inserting new rows.
 * InsertDiscSourceRow uses it to find the key it links to, so it must run after StoreDisc in the
 * same transaction. Track rows belong to their disc only through adscontainer and are found again
 * by their path and that link. Every writer returns 0 or 1, stops at the first failed statement
 * and leaves the rollback to the caller.
 */
#include "library/CdCatalogue.h"

#include <cstdlib>

#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

// Invalid UTF-8 is repaired first, then album fields are cut one byte below kCellBytes and track
// texts to kLongTextLimit.
std::string Album(const std::string& text) { return LimitUtf8(SanitizeUtf8(text), kCellBytes - 1); }
std::string TrackText(const std::string& text) { return LimitUtf8(SanitizeUtf8(text), kLongTextLimit); }
// Reads a leading decimal number and keeps it only in 1..99999. "2003" gives 2003 and "12b" gives
// 12, while "", "0", "-4" or "100000" give 0, which the rows store for unknown.
long Number(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value > 0 && value < 100000 ? value : 0;
}

std::string TrackPath(std::size_t number) { return "file:///" + std::to_string(number) + ".cda"; }

// The names a track gets from the disc: its own artist or the disc's, its first credit as the
// composer, its year or the disc's.
struct TrackNames {
    std::string artist, composer, comment, name;
    long year;
};
// index must be below disc.tracks.size(). Empty track fields fall back to the disc's, and a track
// with no credits gets an empty composer.
TrackNames NamesOf(const cd::CddbDiscInfo& disc, std::size_t index) {
    const cd::CddbTrackInfo& track = disc.tracks[index];
    TrackNames names;
    names.artist = TrackText(track.artist.empty() ? disc.artist : track.artist);
    names.composer = TrackText(track.credits.empty() ? std::string() : track.credits.front());
    names.comment = TrackText(track.notes);
    names.name = TrackText(track.title);
    names.year = Number(track.year.empty() ? disc.year : track.year);
    return names;
}

// True only on SQLITE_OK. An UPDATE that matches no row still counts as done.
bool Ok(sqlite3* db, const SqlText& sql) { return Execute(db, sql.get()) == SQLITE_OK; }

}  // namespace

// Only the first matching row is read. 0 stands both for no such disc and for a query that failed
// to prepare, so callers cannot tell the two apart.
std::int64_t FindDisc(sqlite3* db, const std::string& toc, const std::string& mediaId, const std::string& muId) {
    const SqlText sql(sqlite3_mprintf("SELECT Key FROM %q WHERE ( Toc = '%q' AND  MediaId = '%q' AND MuId = '%q' );",
                                      kDiscPlaylistsTable, toc.c_str(), mediaId.c_str(), muId.c_str()));
    Statement statement;
    if (statement.Prepare(db, sql.get()) != SQLITE_OK || statement.Step() != SQLITE_ROW) return 0;
    return sqlite3_column_int64(statement.get(), 0);
}

int StoreDisc(sqlite3* db, const cd::CddbDiscInfo& disc, const DiscContext& context) {
    const char* t = disc.toc.c_str();
    const char* m = disc.mediaId.c_str();
    const char* u = disc.muId.c_str();
    // A disc with no TOC cannot be identified, so it counts as a failure rather than as stored.
    if (disc.toc.empty()) return 1;
    if (FindDisc(db, disc.toc, disc.mediaId, disc.muId) != 0) return 0;  // names and statistics stay
    // Reached only when at least one id is non-empty: with both ids empty this is the same lookup
    // as the one above, which has already returned.
    if (FindDisc(db, disc.toc, "", "") != 0) {
        // Catalogued before it was identified: the same rows receive the ids.
        const SqlText sql(sqlite3_mprintf(
            "UPDATE %q SET MediaId = '%q', MuId = '%q' WHERE ( Toc = '%q' AND MediaId = '' AND MuId = '' );",
            kDiscPlaylistsTable, m, u, t));
        if (!Ok(db, sql)) return 1;
    } else {
        // The album fields start empty here. The UPDATE below writes the names, so a new disc and
        // an earlier unnamed one take the same path from there on.
        const SqlText sql(sqlite3_mprintf(
            "INSERT INTO %q VALUES( NULL, '', 0, 0, '', '', 0, '', '', '%q', '%q', 0, 0, '%q', 0 );",
            kDiscPlaylistsTable, m, u, t));
        if (!Ok(db, sql)) return 1;
        // Read at once, before the track inserts replace the last rowid.
        const sqlite3_int64 discKey = sqlite3_last_insert_rowid(db);
        for (std::size_t n = 1; n <= disc.tracks.size(); ++n) {
            const SqlText track(sqlite3_mprintf(
                "INSERT INTO '%q' VALUES( NULL, '', '', NULL, 1411200, 0.00, 2, '', 0, '', NULL, 0, 0, 0, 0, "
                "'None', 'CD Audio', '', '', 'None', 'CD Audio File', 0, '', '%q', NULL, 0, 0, 44100, 0, 0, 0, "
                "0, 0, 0, 0 );",
                kDiscTracksTable, TrackPath(n).c_str()));
            if (!Ok(db, track)) return 1;
            // Links the track just inserted to the disc; its rowid is read before this insert
            // changes it.
            const SqlText link(sqlite3_mprintf("INSERT INTO '%q' VALUES( NULL, %lld, %lld);", kDiscContainerTable,
                                               static_cast<long long>(discKey),
                                               static_cast<long long>(sqlite3_last_insert_rowid(db))));
            if (!Ok(db, link)) return 1;
        }
    }
    // The genre id becomes a name only when the caller supplies genreName; otherwise the field is
    // emptied.
    const std::string genre = Album(context.genreName ? context.genreName(disc.genreId) : std::string());
    const std::string title = Album(disc.title), artist = Album(disc.artist);
    const std::string composer = Album(disc.credits.empty() ? std::string() : disc.credits.front());
    const long discNumber = Number(disc.discNumber), discTotal = Number(disc.discTotal), year = Number(disc.year);
    // Matched by the full identity, which after the branches above names exactly this disc's row.
    const SqlText album(sqlite3_mprintf(
        "UPDATE %q SET Name='%q', Sort=%d, Artist='%q', Composer='%q', Genre='%q', DiscNumber=%ld, DiscTotal=%ld, "
        "Year=%ld WHERE ( Toc = '%q' AND MediaId = '%q' AND MuId = '%q' );",
        kDiscPlaylistsTable, title.c_str(), kDiscSortColumn, artist.c_str(), composer.c_str(), genre.c_str(),
        discNumber, discTotal, year, t, m, u));
    if (!Ok(db, album)) return 1;
    const long total = static_cast<long>(disc.tracks.size());
    for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
        const TrackNames names = NamesOf(disc, i);
        // Tracks the drive gave no length for get 0. Time is sectors * 588 and Size is Time * 4,
        // so a 1000-sector track stores Time 588000 and Size 2352000.
        const long long length = i < context.trackLengths.size() ? context.trackLengths[i] : 0;
        const long long time = length * 588;
        // Each track is found by its path among this disc's container rows, so a track N with no
        // row updates nothing and still succeeds. DateAdded is rewritten here along with
        // DateModified.
        const SqlText track(sqlite3_mprintf(
            "UPDATE '%q' SET Album='%q', Artist='%q', Comment='%q', Composer='%q', DateAdded=%ld, DateModified=%ld, "
            "DiscNumber=%ld, DiscTotal=%ld, Genre='%q', Name='%q', Size=%lld, Status=%d, Time=%lld, "
            "TrackNumber=%ld, TrackTotal=%ld, Year=%ld WHERE adstracks.Path='%q' AND (adstracks.Key IN (SELECT "
            "adscontainer.track FROM adscontainer WHERE adscontainer.playlist IN (SELECT Key FROM adsplaylists "
            "WHERE (Toc = '%q' AND MediaId = '%q' AND MuId = '%q'))));",
            kDiscTracksTable, title.c_str(), names.artist.c_str(), names.comment.c_str(), names.composer.c_str(),
            static_cast<long>(context.now), static_cast<long>(context.now), discNumber, discTotal, genre.c_str(),
            names.name.c_str(), time * 4, kDiscTrackStatus, time, static_cast<long>(i + 1), total, names.year,
            TrackPath(i + 1).c_str(), t, m, u));
        if (!Ok(db, track)) return 1;
    }
    return 0;
}

// Needs StoreDisc to have stored the same identity first. The sources row names the disc by its
// key and the drive by its text.
int InsertDiscSourceRow(sqlite3* db, const cd::CddbDiscInfo& disc, const std::string& drive) {
    const std::int64_t key = FindDisc(db, disc.toc, disc.mediaId, disc.muId);
    if (key == 0) return 1;
    const SqlText sql(sqlite3_mprintf("INSERT INTO %q VALUES( NULL, %lld, %d, '%q' );", kSourcesTable,
                                      static_cast<long long>(key), kSourceKindAudioCd, drive.c_str()));
    return Ok(db, sql) ? 0 : 1;
}

// Unlike StoreDisc it matches the disc by key, so the new MediaId and MuId replace the old ones in
// the same statement. context.trackLengths is not read.
int ApplyToDisc(sqlite3* db, const cd::CddbDiscInfo& disc, std::int64_t key, const DiscContext& context) {
    const std::string genre = Album(context.genreName ? context.genreName(disc.genreId) : std::string());
    const std::string title = Album(disc.title), artist = Album(disc.artist);
    const std::string composer = Album(disc.credits.empty() ? std::string() : disc.credits.front());
    const long discNumber = Number(disc.discNumber), discTotal = Number(disc.discTotal), year = Number(disc.year);
    const SqlText album(sqlite3_mprintf(
        "UPDATE %q SET Name='%q', Sort=%d, Artist='%q', Composer='%q', Genre='%q', DiscNumber=%ld, DiscTotal=%ld, "
        "Year=%ld, MediaId = '%q', MuId = '%q' WHERE ( Key =%lld );",
        kDiscPlaylistsTable, title.c_str(), kDiscSortColumn, artist.c_str(), composer.c_str(), genre.c_str(),
        discNumber, discTotal, year, disc.mediaId.c_str(), disc.muId.c_str(), static_cast<long long>(key)));
    if (!Ok(db, album)) return 1;
    for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
        const TrackNames names = NamesOf(disc, i);
        // DateAdded, Time, Size and Status are not in this SET, so they keep what StoreDisc wrote.
        const SqlText track(sqlite3_mprintf(
            "UPDATE '%q' SET Album='%q', Artist='%q', Comment='%q', Composer='%q', DateModified=%ld, DiscNumber=%ld, "
            "DiscTotal=%ld, Genre='%q', Name='%q', Year=%ld WHERE adstracks.Path='%q' AND (adstracks.Key IN (SELECT "
            "adscontainer.track FROM adscontainer WHERE adscontainer.playlist IN (SELECT Key FROM adsplaylists "
            "WHERE (Key = %lld))));",
            kDiscTracksTable, title.c_str(), names.artist.c_str(), names.comment.c_str(), names.composer.c_str(),
            static_cast<long>(context.now), discNumber, discTotal, genre.c_str(), names.name.c_str(), names.year,
            TrackPath(i + 1).c_str(), static_cast<long long>(key)));
        if (!Ok(db, track)) return 1;
    }
    return 0;
}

// Removes the sources row of every drive at once, whatever disc it names. StoreDiscJob adds a row
// back for each disc it stores.
int ClearDiscSources(sqlite3* db) {
    const SqlText sql(sqlite3_mprintf("DELETE FROM %q WHERE Kind = %ld;", kSourcesTable, static_cast<long>(kSourceKindAudioCd)));
    return Ok(db, sql) ? 0 : 1;
}

}  // namespace tavu::library
