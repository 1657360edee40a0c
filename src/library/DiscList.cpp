/*
 * Backs the track list of one disc. Load reads the disc's adsplaylists row into the album fields
 * and takes the source. The TrackList overrides make the list's queries join adstracks to
 * adscontainer, filtered by this disc's key, and PrepareRecord points each record at the drive.
 * Each album setter cuts its text and sets albumChanged_. SaveSettings checks that mark to decide
 * whether to also rewrite every track of the disc, and clears it only after that rewrite succeeds.
 */
#include "library/DiscList.h"

#include <cstdio>
#include <ctime>

#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

std::string TextColumn(sqlite3_stmt* row, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    // A NULL cell reads as an empty string; any other text is made valid UTF-8.
    return text ? SanitizeUtf8(text) : std::string();
}

}  // namespace

DiscList::DiscList() : TrackList(kDiscList, 0) {}

std::string DiscList::AlbumText(std::string_view text) { return LimitUtf8(SanitizeUtf8(text), kCellBytes - 1); }

const char* DiscList::TrackTable() const { return kDiscTracksTable; }

std::string DiscList::FromClause() const { return "FROM adstracks, adscontainer"; }

std::string DiscList::MembershipCondition() const {
    const SqlText sql(sqlite3_mprintf("adscontainer.Playlist = %lld AND adstracks.Key = adscontainer.Track",
                                      static_cast<long long>(GetKey())));
    // If formatting fails, the condition "0" matches no row, so the list shows no tracks instead
    // of all of them.
    return sql ? sql.get() : "0";
}

void DiscList::PrepareRecord(TrackRecord& record) const {
    MediaSource* source = nullptr;
    // Without a source (a nonzero result), records keep their own root.
    if (GetSource(&source) != 0) return;
    record.SetRootOverride(source->GetPath());
    source->Release();
}

void DiscList::Load(MediaSource* source, std::int64_t key) {
    SetKey(key);
    albumChanged_ = false;
    AttachSourceRef(source);
    sqlite3* db = Connection();
    if (!db) return;
    Statement statement;
    const SqlText sql(sqlite3_mprintf("SELECT * FROM %q WHERE Key=%lld;", kDiscPlaylistsTable, static_cast<long long>(key)));
    // Column 14 is the highest index read below, so a row with fewer than 15 columns is skipped as
    // a whole and the defaults stay.
    if (statement.Prepare(db, sql.get()) == SQLITE_OK && sqlite3_column_count(statement.get()) >= 15 &&
        statement.Step() == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        // A NULL or non-integer Sort cell is passed as -1, together with the sort order from
        // column 3.
        LoadSort(sqlite3_column_type(row, 2) == SQLITE_INTEGER ? sqlite3_column_int64(row, 2) : -1,
                 sqlite3_column_int64(row, 3));
        SetName(TextColumn(row, 1));
        genre_ = AlbumText(TextColumn(row, 8));
        composer_ = AlbumText(TextColumn(row, 7));
        artist_ = AlbumText(TextColumn(row, 5));
        compilation_ = sqlite3_column_int(row, 6);
        year_ = sqlite3_column_int(row, 14);
        discNumber_ = sqlite3_column_int(row, 11);
        discTotal_ = sqlite3_column_int(row, 12);
        toc_ = TextColumn(row, 13);
        mediaId_ = TextColumn(row, 9);
        muId_ = TextColumn(row, 10);
    }
    // Column settings are read even when the disc's row was missing.
    LoadColumns(db, kDiscColumnsTable);
}

void DiscList::SetArtist(std::string_view text) {
    artist_ = AlbumText(text);
    albumChanged_ = true;
}
void DiscList::SetGenre(std::string_view text) {
    genre_ = AlbumText(text);
    albumChanged_ = true;
}
void DiscList::SetComposer(std::string_view text) {
    composer_ = AlbumText(text);
    albumChanged_ = true;
}
void DiscList::SetCompilation(int value) {
    compilation_ = value;
    albumChanged_ = true;
}
void DiscList::SetDiscNumber(int value) {
    discNumber_ = value;
    albumChanged_ = true;
}
void DiscList::SetDiscTotal(int value) {
    discTotal_ = value;
    albumChanged_ = true;
}
void DiscList::SetYear(int value) {
    year_ = value;
    albumChanged_ = true;
}

std::string DiscList::FormatDisc() const {
    char text[64];
    // For example, disc 1 of a two-disc set gives "1 of 2"; unset values give "0 of 0".
    std::snprintf(text, sizeof text, "%ld of %ld", static_cast<long>(discNumber_), static_cast<long>(discTotal_));
    return text;
}

std::string DiscList::FormatYear() const { return year_ > 0 ? std::to_string(year_) : std::string(); }

int DiscList::SaveSettings(sqlite3* db) {
    // Returns 4 when there is no connection. Otherwise it returns 0, or 1 when any of the three
    // writes failed; the other writes are still tried.
    if (!db) return 4;
    const std::string name = GetName();
    const long long key = static_cast<long long>(GetKey());
    int status = 0;
    // The filter is written empty on purpose: a search does not outlive the run.
    const SqlText list(sqlite3_mprintf(
        "UPDATE %q SET Name='%q', Artist='%q', Compilation=%d, Composer='%q', Genre='%q', DiscNumber=%d, "
        "DiscTotal=%d, Year=%d, Sort=%d, Filter='%q', SortOrder=%d WHERE (Key=%lld);",
        kDiscPlaylistsTable, name.c_str(), artist_.c_str(), compilation_, composer_.c_str(), genre_.c_str(),
        discNumber_, discTotal_, year_, GetSort(), "", GetSortOrder(), key));
    if (Execute(db, list.get()) != SQLITE_OK) status = 1;
    if (albumChanged_) {
        // Copies the album fields to each track filed under this disc, with the list's name
        // becoming every track's Album. It also stamps those tracks with the current time as
        // DateModified.
        const SqlText tracks(sqlite3_mprintf(
            "UPDATE adstracks SET Album='%q', Artist='%q', Compilation=%d, Composer='%q', DateModified=%lld, "
            "DiscNumber=%ld, DiscTotal=%ld, Genre='%q', Year=%ld WHERE adstracks.key IN (SELECT adscontainer.track "
            "FROM adscontainer WHERE adscontainer.Playlist=%lld);",
            LimitUtf8(name, kLongTextLimit).c_str(), LimitUtf8(artist_, kLongTextLimit).c_str(), compilation_,
            LimitUtf8(composer_, kLongTextLimit).c_str(), static_cast<long long>(std::time(nullptr)),
            static_cast<long>(discNumber_), static_cast<long>(discTotal_), LimitUtf8(genre_, kLongTextLimit).c_str(),
            static_cast<long>(year_), key));
        // The mark stays when the copy failed, so that the next save tries again.
        if (Execute(db, tracks.get()) != SQLITE_OK) {
            status = 1;
        } else {
            albumChanged_ = false;
        }
    }
    // Column settings are saved whatever the earlier writes returned.
    if (SaveColumns(db, kDiscColumnsTable) != 0) status = 1;
    return status;
}

}  // namespace tavu::library
