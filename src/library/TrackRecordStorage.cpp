// TrackRecord and its row: loading a "SELECT *" row, Insert and Update.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

// Blob columns are compared through these hashes instead of keeping a copy of the stored bytes; an
// empty blob hashes to the offset basis alone, since the size folded in is zero.
std::uint64_t HashBytes(const void* data, std::size_t bytes) {
    // FNV-1a; the size is folded in so that blobs of zeros of different lengths differ.
    std::uint64_t hash = 14695981039346656037ull ^ bytes;
    const auto* in = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ in[i]) * 1099511628211ull;
    return hash;
}

// Each item becomes 8 little-endian bytes, the layout LoadFromRow decodes. For example, item 1
// gives 01 00 00 00 00 00 00 00. An empty grid gives an empty vector, which BindBlob writes as
// NULL.
std::vector<std::uint8_t> BeatGridBytes(const std::vector<std::int64_t>& items) {
    std::vector<std::uint8_t> bytes(items.size() * 8);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto bits = static_cast<std::uint64_t>(items[i]);
        for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    return bytes;
}

// Only finite tempos reach a statement: %g of an infinity or NaN is not a number to SQL.
double StorableBpm(double bpm) { return std::isfinite(bpm) ? bpm : 0.0; }

// Stored values outside the 32-bit range are clamped rather than wrapped: 3000000000 reads as
// 2147483647. A NULL column reads as 0.
std::int32_t ColumnInt32(sqlite3_stmt* statement, int column) {
    const sqlite3_int64 value = sqlite3_column_int64(statement, column);
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The length comes from sqlite3_column_bytes, taken after sqlite3_column_text, so it counts the
// text form and keeps any embedded NUL bytes. A NULL column gives an empty string.
std::string ColumnBytesAsText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// A text column as a field: valid UTF-8, cut at a NUL and to the field's limit.
std::string ColumnText(sqlite3_stmt* statement, int column, std::size_t limit) {
    return LimitUtf8(SanitizeUtf8(ColumnBytesAsText(statement, column)), limit);
}

// Binds a blob parameter; empty data binds NULL, as rows without analysis results hold.
int BindBlob(sqlite3_stmt* statement, int index, const std::vector<std::uint8_t>& data) {
    if (data.empty()) return sqlite3_bind_null(statement, index);
    // SQLITE_STATIC makes SQLite use the vector's memory as it stands. The caller's vector must
    // stay alive and unchanged until the statement has been stepped.
    return sqlite3_bind_blob64(statement, index, data.data(), data.size(), SQLITE_STATIC);
}

// One "Column=value" of an UPDATE: either formatted text or a blob bound to a parameter.
struct Assignment {
    std::string text;
    // Not owned. It points at a vector of the snapshot or at the encoded grid in UpdateRow, and
    // both outlive the binding and the step. Blobs are bound to parameters in the order their
    // assignments appear.
    const std::vector<std::uint8_t>* blob = nullptr;
};

// Returns an empty string when sqlite3_mprintf fails. UpdateRow takes an empty fragment as that
// failure.
std::string Format(const char* format, auto... values) {
    const SqlText text(sqlite3_mprintf(format, values...));
    return text ? std::string(text.get()) : std::string();
}

}  // namespace

// The name is read before mutex_ is taken. Everything else is copied under one lock, so fields,
// blobs, key, marks and remembered row agree with each other. A record without a cue list
// serializes its cues as kCountBytes zero bytes.
TrackRecord::Snapshot TrackRecord::TakeSnapshot() const {
    Snapshot snapshot;
    snapshot.name = GetName();
    std::lock_guard lock(mutex_);
    snapshot.fields = fields_;
    snapshot.blobs.peakData = peakData_;
    snapshot.blobs.beatGrid = beatGrid_;
    snapshot.blobs.cues = cueList_ ? cueList_->Serialize() : std::vector<std::uint8_t>(CueList::kCountBytes, 0);
    snapshot.key = key_;
    snapshot.deckMarkSet = deckMarkSet_;
    snapshot.deckMarkClear = deckMarkClear_;
    snapshot.row = row_;
    return snapshot;
}

// Fields and name are kept as they are, but blobs only as hashes. The beat grid is hashed over its
// in-memory int64 bytes, not over the little-endian form that is stored.
TrackRecord::RowImage TrackRecord::ImageOf(const Snapshot& snapshot) {
    RowImage image;
    image.fields = snapshot.fields;
    image.name = snapshot.name;
    const auto& blobs = snapshot.blobs;
    image.peakHash = HashBytes(blobs.peakData.data(), blobs.peakData.size());
    image.beatGridHash = HashBytes(blobs.beatGrid.data(), blobs.beatGrid.size() * sizeof(std::int64_t));
    image.cuesHash = HashBytes(blobs.cues.data(), blobs.cues.size());
    return image;
}

// This image is what the database row is believed to hold. A full UpdateRow writes only the
// columns that differ from it.
void TrackRecord::RememberRow(RowImage image) {
    std::lock_guard lock(mutex_);
    row_ = std::move(image);
}

// Returns 4 for a null statement or one with fewer than kColPosition columns. On that early
// return, Reset has not run.
int TrackRecord::LoadFromRow(sqlite3_stmt* statement) {
    if (!statement || sqlite3_column_count(statement) < kColPosition) return 4;
    Reset();

    TrackFields f;
    f.url = ColumnBytesAsText(statement, kColPath);
    // ColumnBytesAsText keeps embedded NULs, so the path is cut at the first one. Unlike the other
    // text columns, it is neither sanitized nor length-limited.
    f.url = f.url.substr(0, f.url.find('\0'));
    f.album = ColumnText(statement, kColAlbum, kLongTextLimit);
    f.artist = ColumnText(statement, kColArtist, kLongTextLimit);
    f.comment = ColumnText(statement, kColComment, kLongTextLimit);
    f.composer = ColumnText(statement, kColComposer, kLongTextLimit);
    f.encoder = ColumnText(statement, kColEncoder, kShortTextLimit);
    f.format = ColumnText(statement, kColFormat, kShortTextLimit);
    f.genre = ColumnText(statement, kColGenre, kLongTextLimit);
    f.grouping = ColumnText(statement, kColGrouping, kLongTextLimit);
    f.id3Tag = ColumnText(statement, kColId3Tag, kShortTextLimit);
    f.kind = ColumnText(statement, kColKind, kShortTextLimit);
    f.bitRate = ColumnInt32(statement, kColBitRate);
    f.bpm = StorableBpm(sqlite3_column_double(statement, kColBpm));  // as stored, not through SetBpm
    f.channels = ColumnInt32(statement, kColChannels);
    f.dateAdded = sqlite3_column_int64(statement, kColDateAdded);
    f.dateModified = sqlite3_column_int64(statement, kColDateModified);
    f.discNumber = ColumnInt32(statement, kColDiscNumber);
    f.discTotal = ColumnInt32(statement, kColDiscTotal);
    f.lastPlay = sqlite3_column_int64(statement, kColLastPlay);
    f.playCount = ColumnInt32(statement, kColPlayCount);
    f.rating = ColumnInt32(statement, kColRating);
    f.sampleRate = ColumnInt32(statement, kColSampleRate);
    f.size = sqlite3_column_int64(statement, kColSize);
    f.status = ColumnInt32(statement, kColStatus);
    f.time = sqlite3_column_int64(statement, kColTime);
    f.trackNumber = ColumnInt32(statement, kColTrackNumber);
    f.trackTotal = ColumnInt32(statement, kColTrackTotal);
    f.year = ColumnInt32(statement, kColYear);
    f.compilation = ColumnInt32(statement, kColCompilation);
    // The name is sanitized but not cut to a limit.
    const std::string name = SanitizeUtf8(ColumnBytesAsText(statement, kColName));

    // Blobs come from the file and are not trusted: every size is the blob's real byte count, and
    // the cue count inside the Cues blob is checked against it.
    Ref<CueList> cues = Ref<CueList>::Adopt(new CueList);
    // A NULL Cues column leaves the new, empty CueList in place.
    if (sqlite3_column_type(statement, kColCues) != SQLITE_NULL) {
        const void* data = sqlite3_column_blob(statement, kColCues);
        cues->Deserialize(data, static_cast<std::size_t>(sqlite3_column_bytes(statement, kColCues)));
    }
    std::vector<std::uint8_t> peaks;
    // sqlite3_column_blob gives null for a NULL or zero-length column, so both read as no peak
    // data.
    if (const void* data = sqlite3_column_blob(statement, kColPeakFile)) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        peaks.assign(bytes, bytes + sqlite3_column_bytes(statement, kColPeakFile));
    }
    std::vector<std::int64_t> grid;
    if (const void* data = sqlite3_column_blob(statement, kColBeatGrid)) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Items are 8 bytes; a blob of another length is damaged and read as no grid at all.
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, kColBeatGrid));
        // For example, a 24-byte blob gives 3 items, while a 20-byte blob gives 0.
        const std::size_t count = size % 8 == 0 ? size / 8 : 0;
        grid.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t bits = 0;
            // Reassembles the little-endian bytes written by BeatGridBytes.
            for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(bytes[i * 8 + b]) << (8 * b);
            grid[i] = static_cast<std::int64_t>(bits);
        }
    }

    SetName(name);
    {
        // Fields, key and blobs are replaced under one lock, so a snapshot sees either all of the
        // loaded values or none of them.
        std::lock_guard lock(mutex_);
        fields_ = std::move(f);
        key_ = sqlite3_column_int64(statement, kColKey);
        peakData_ = std::move(peaks);
        beatGrid_ = std::move(grid);
        cueList_ = std::move(cues);
    }
    // The loaded state is remembered as the row, so a following full update writes only the
    // columns changed since the load.
    RememberRow(ImageOf(TakeSnapshot()));
    return 0;
}

// Returns 0 without writing anything when the table already has a row with this Path. In that case
// the key and the remembered row are left untouched.
int TrackRecord::Insert(sqlite3* db) {
    if (!db) return 4;
    const Snapshot s = TakeSnapshot();
    const TrackFields& f = s.fields;
    const char* table = TableName();

    Statement existing;
    if (existing.Prepare(db, SqlText(sqlite3_mprintf("SELECT Key FROM %q WHERE Path = '%q';", table, f.url.c_str())).get()) != SQLITE_OK)
        return 1;
    const int found = existing.Step();
    if (found == SQLITE_ROW) return 0;  // already in the library: nothing is written
    if (found != SQLITE_DONE) return 1;
    // The lookup statement is finished before the insert is prepared on the same connection.
    existing.Finalize();

    // Values follow the table's column order: Key is NULL so SQLite assigns it, and Position
    // starts at 0. The three ? parameters stand for BeatGrid, Cues and PeakFile in that order,
    // matching the binds below. %q doubles single quotes inside the text values.
    const SqlText sql(sqlite3_mprintf(
        "INSERT INTO %q VALUES( NULL, '%q', '%q', ?, %ld, %g, %ld, '%q', %d, '%q', ?, %lld, %lld, %ld, %ld, "
        "'%q', '%q', '%q', '%q', '%q', '%q', %lld, '%q', '%q', ?, %ld, %ld, %ld, %lld, %d, %lld, %ld, %ld, %ld, 0 );",
        table, f.album.c_str(), f.artist.c_str(), static_cast<long>(f.bitRate), StorableBpm(f.bpm),
        static_cast<long>(f.channels), f.comment.c_str(), static_cast<int>(f.compilation), f.composer.c_str(),
        static_cast<long long>(f.dateAdded), static_cast<long long>(f.dateModified),
        static_cast<long>(f.discNumber), static_cast<long>(f.discTotal), f.encoder.c_str(), f.format.c_str(),
        f.genre.c_str(), f.grouping.c_str(), f.id3Tag.c_str(), f.kind.c_str(), static_cast<long long>(f.lastPlay),
        s.name.c_str(), f.url.c_str(), static_cast<long>(f.playCount), static_cast<long>(f.rating),
        static_cast<long>(f.sampleRate), static_cast<long long>(f.size), static_cast<int>(f.status),
        static_cast<long long>(f.time), static_cast<long>(f.trackNumber), static_cast<long>(f.trackTotal),
        static_cast<long>(f.year)));
    // A failed sqlite3_mprintf (out of memory) is reported as 2.
    if (!sql) return 2;

    // This vector is bound with SQLITE_STATIC, so it must stay alive until Step below.
    const std::vector<std::uint8_t> grid = BeatGridBytes(s.blobs.beatGrid);
    Statement insert;
    if (insert.Prepare(db, sql.get()) != SQLITE_OK) return 1;
    if (BindBlob(insert.get(), 1, grid) != SQLITE_OK || BindBlob(insert.get(), 2, s.blobs.cues) != SQLITE_OK ||
        BindBlob(insert.get(), 3, s.blobs.peakData) != SQLITE_OK)
        return 1;
    if (insert.Step() != SQLITE_DONE) return 1;

    // The image is of the snapshot taken at the start, not of the record now. Edits made during
    // the insert therefore differ from the remembered row, and the next full update writes them.
    SetKey(sqlite3_last_insert_rowid(db));
    RememberRow(ImageOf(s));
    return 0;
}

// Only kUpdateEverything and kUpdatePlayStatistics are accepted; anything else returns 4. Pending
// deck marks are taken first and handed back on any failure, so the next update applies them
// again.
int TrackRecord::Update(sqlite3* db, int flag, JobTransaction* transaction) {
    if (!db || (flag != kUpdateEverything && flag != kUpdatePlayStatistics)) return 4;
    const MarksTaken marks = TakeMarks();
    std::optional<RowImage> written;
    const int status = UpdateRow(db, flag, marks.change, &written);
    if (status != 0) {
        ReturnMarks(marks);
        return status;
    }
    // Without a transaction, the write is final once UpdateRow succeeds, and the row image is
    // recorded at once.
    if (!transaction) {
        if (written) RememberRow(std::move(*written));
        return 0;
    }
    // Until the commit the file may still lose this write: the record keeps believing the row holds
    // what it held before, so that a rolled-back save is written in full by the next one.
    transaction->OnSettled([self = Ref<TrackRecord>::Share(this), marks, written](bool committed) {
        if (!committed) {
            self->ReturnMarks(marks);
        } else if (written) {
            self->RememberRow(*written);
        }
    });
    return 0;
}

// Returns 5 when no row has this key, both at the Position lookup and when the UPDATE changes
// nothing. It returns 2 when a fragment cannot be formatted, and 1 for other SQLite failures.
int TrackRecord::UpdateRow(sqlite3* db, int flag, DeckMarkChange change, std::optional<RowImage>* written) {
    Snapshot s = TakeSnapshot();
    s.deckMarkSet = change.set;
    s.deckMarkClear = change.clear;
    const TrackFields& f = s.fields;
    const char* table = TableName();

    // Each deck and the controller change only their own bit of the stored marks.
    Statement marks;
    if (marks.Prepare(db, SqlText(sqlite3_mprintf("SELECT Position FROM %q WHERE (Key = %lld);", table,
                                                  static_cast<long long>(s.key))).get()) != SQLITE_OK)
        return 1;
    const int found = marks.Step();
    if (found == SQLITE_DONE) return 5;
    if (found != SQLITE_ROW) return 1;
    const int stored = sqlite3_column_int(marks.get(), 0);
    marks.Finalize();
    // Only this update's own bits change. For example, stored 0101 with set 0010 and clear 0001
    // gives (0101 | 0010) & ~0001 = 0110.
    const int position = (stored | s.deckMarkSet) & ~s.deckMarkClear;

    // Built even when BeatGrid is not written, because an assignment may point at it until the
    // step.
    const std::vector<std::uint8_t> grid = BeatGridBytes(s.blobs.beatGrid);
    const RowImage now = ImageOf(s);
    std::vector<Assignment> set;
    // Play statistics write just these three columns plus Position, with no comparison against the
    // remembered row.
    if (flag == kUpdatePlayStatistics) {
        set.push_back({Format("DateModified=%lld", static_cast<long long>(f.dateModified))});
        set.push_back({Format("LastPlay=%lld", static_cast<long long>(f.lastPlay))});
        set.push_back({Format("PlayCount=%ld", static_cast<long>(f.playCount))});
    } else {
        // Columns in the order of the full update; with a remembered row only those that differ.
        const RowImage* was = s.row ? &*s.row : nullptr;
        const TrackFields* old = was ? &was->fields : nullptr;
        // With no remembered row, every member counts as changed, so the full column list is
        // written.
        const auto changed = [&](auto TrackFields::*member) { return !old || !(old->*member == f.*member); };
        const auto text = [&](const char* column, std::string TrackFields::*member) {
            if (changed(member)) set.push_back({Format("%s='%q'", column, (f.*member).c_str())});
        };
        const auto number = [&](const char* column, auto TrackFields::*member) {
            if (changed(member)) set.push_back({Format("%s=%lld", column, static_cast<long long>(f.*member))});
        };
        text("Album", &TrackFields::album);
        text("Artist", &TrackFields::artist);
        // Blob columns are compared by hash against the remembered row, not byte by byte.
        if (!was || was->beatGridHash != now.beatGridHash) set.push_back({"BeatGrid=?", &grid});
        if (changed(&TrackFields::bpm)) set.push_back({Format("Bpm=%g", StorableBpm(f.bpm))});
        number("BitRate", &TrackFields::bitRate);
        number("Channels", &TrackFields::channels);
        text("Comment", &TrackFields::comment);
        number("Compilation", &TrackFields::compilation);
        text("Composer", &TrackFields::composer);
        if (!was || was->cuesHash != now.cuesHash) set.push_back({"Cues=?", &s.blobs.cues});
        // DateModified is written on every full update, changed or not. Path and DateAdded are
        // never part of an update.
        set.push_back({Format("DateModified=%lld", static_cast<long long>(f.dateModified))});
        number("DiscNumber", &TrackFields::discNumber);
        number("DiscTotal", &TrackFields::discTotal);
        text("Encoder", &TrackFields::encoder);
        text("Format", &TrackFields::format);
        text("Genre", &TrackFields::genre);
        text("Grouping", &TrackFields::grouping);
        text("ID3Tag", &TrackFields::id3Tag);
        text("Kind", &TrackFields::kind);
        number("LastPlay", &TrackFields::lastPlay);
        number("Rating", &TrackFields::rating);
        if (!was || was->peakHash != now.peakHash) set.push_back({"PeakFile=?", &s.blobs.peakData});
        number("PlayCount", &TrackFields::playCount);
        number("SampleRate", &TrackFields::sampleRate);
        number("Size", &TrackFields::size);
        if (!was || was->name != s.name) set.push_back({Format("Name='%q'", s.name.c_str())});
        number("Status", &TrackFields::status);
        number("Time", &TrackFields::time);
        number("TrackNumber", &TrackFields::trackNumber);
        number("TrackTotal", &TrackFields::trackTotal);
        number("Year", &TrackFields::year);
    }
    // Position is always written, and always last.
    set.push_back({Format("Position=%d", position)});

    std::string sql = Format("UPDATE %q SET ", table);
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (set[i].text.empty()) return 2;  // a fragment could not be formatted
        if (i > 0) sql += ", ";
        sql += set[i].text;
    }
    sql += Format(" WHERE (Key = %lld);", static_cast<long long>(s.key));

    Statement update;
    if (update.Prepare(db, sql.c_str()) != SQLITE_OK) return 1;
    int parameter = 1;
    for (const auto& assignment : set) {
        // Parameter numbers follow the order of the blob assignments, the same order as their ?
        // marks in the SQL.
        if (assignment.blob && BindBlob(update.get(), parameter++, *assignment.blob) != SQLITE_OK) return 1;
    }
    if (update.Step() != SQLITE_DONE) return 1;
    // No changed row means the key matched nothing, for example a row deleted after the Position
    // lookup.
    if (sqlite3_changes(db) == 0) return 5;

    if (flag == kUpdateEverything) {
        // Columns that were not written equal the remembered row already: the row now holds the
        // snapshot.
        *written = now;
    } else if (s.row) {
        RowImage image = *s.row;
        image.fields.dateModified = f.dateModified;
        image.fields.lastPlay = f.lastPlay;
        image.fields.playCount = f.playCount;
        *written = std::move(image);
    }
    return 0;
}

}  // namespace tavu::library
