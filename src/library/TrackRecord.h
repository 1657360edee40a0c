// TrackRecord: one row of a track table (libtracks or adstracks) held in memory.
//
// Records are made from a file when it is added to the library (its properties and tags are read,
// TrackRecordFromPath) or from a result row when a list is read (TrackRecordFromRow). Decks, the
// controller's screens, the record case and the information dialogs work on records; a change is
// written back by Save, which asks the Library to run Update on its worker thread. Tags are only
// read: nothing is ever written into an audio file.
//
// Three classes, chosen by the extension of the track's path: WaveTrackRecord (wav, wave, aif,
// aiff) and MpegTrackRecord (mp3, ots) live in libtracks, CdTrackRecord (cda) in adstracks.
//
// Writing only what changed: a record remembers the values it last read from or wrote to its row.
// Update with flag 0 writes the columns whose values differ from those (plus DateModified and the
// deck marks), so a record that was loaded before the analysis stored a tempo, or before another
// list saved an edit, does not put the old values back. A record that never met its row (made by
// hand with a key) writes every column.
//
// Threads: records are read and edited on the GUI thread and written on the LibraryWorker thread;
// a lock inside the record keeps every field whole, and Insert and Update work on a copy taken
// under it. Ownership: reference-counted; a new record holds one reference for its creator. A
// record read from a list holds a reference on that list (its owner).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Notifier.h"
#include "core/RefObject.h"
#include "library/AudioProperties.h"
#include "library/CueList.h"
#include "library/NamedObject.h"

namespace tavu::library {

class JobTransaction;

// What a record needs of the list it was read from: the Library that serves the list's writes.
// Implemented by the track lists.
class TrackRecordOwner : public NamedObject {
public:
    // The Library that saves records of this list, or null when the list has none.
    virtual Notifier* GetSaveTarget() = 0;
};

// Request posted to the Library by Save: (kSaveTrackRequest, record, flag).
inline constexpr Word kSaveTrackRequest = 1003;

// Update flags.
inline constexpr int kUpdateEverything = 0;
inline constexpr int kUpdatePlayStatistics = 1;

// Deck-mark changes to apply to a row's Position column: (stored | set) & ~clear.
struct DeckMarkChange {
    std::int32_t set = 0;
    std::int32_t clear = 0;
};

// The one change that has the effect of applying first, then second.
DeckMarkChange ThenApply(DeckMarkChange first, DeckMarkChange second);

// Byte limits of the text fields (their fixed buffer sizes less the terminator). Longer texts are
// cut at a character boundary. The name and the URL have no limit.
inline constexpr std::size_t kLongTextLimit = 127;
inline constexpr std::size_t kShortTextLimit = 39;

// The stored fields of a record other than its name (kept by NamedObject) and its blobs.
struct TrackFields {
    std::string url;  // Path column: the file URL
    std::string album, artist, genre, comment, composer, grouping;  // kLongTextLimit each
    std::string kind, format, id3Tag = "None", encoder;             // kShortTextLimit each
    std::int32_t status = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bitRate = 0;  // bits per second
    std::int32_t rating = 0;
    std::int32_t playCount = 0;
    std::int32_t trackNumber = 0, trackTotal = 0, discNumber = 0, discTotal = 0;
    std::int32_t channels = 2;
    std::int32_t year = 0;
    std::int32_t compilation = 0;
    std::int64_t time = -1;  // frames at sampleRate; -1 until known
    std::int64_t size = 0;   // bytes
    double bpm = 0.0;
    std::int64_t dateAdded = 0, dateModified = 0, lastPlay = 0;  // seconds since 1970

    bool operator==(const TrackFields&) const = default;
};

class TrackRecord : public NamedObject {
public:
    // --- Saving and deck marks ---

    // Without an owner (or an owner without a Library) returns 1. Otherwise sets dateModified to
    // now, fixes the pending deck-mark changes for this save (see Update), takes a reference on
    // itself for the request and posts kSaveTrackRequest(this, flag) to the owner's Library, which
    // runs Update(flag) later; returns 3 (the write is asynchronous).
    virtual int Save(int flag);
    // A nonzero clearMask replaces the bits to clear, a nonzero setMask the bits to set; both are
    // applied to the row's Position column by the next Update, or fixed by the next Save.
    void SetDeckMarkChanges(std::int32_t clearMask, std::int32_t setMask);

    // --- Location ---

    // The local path of the URL; with a root override (CD tracks get their drive's root here) the
    // override followed by the path's directories, name and extension. "" when the URL is not a
    // file URL.
    std::string GetFilePath() const;
    std::string GetUrl() const;
    void SetUrl(std::string_view url);
    void SetRootOverride(std::string_view root);
    // The extension of GetFilePath in upper case without its dot, at most 3 characters.
    std::string GetExtension() const;

    // --- Fields ---

    std::string GetAlbum() const;
    void SetAlbum(std::string_view text);
    std::string GetArtist() const;
    void SetArtist(std::string_view text);
    std::string GetGenre() const;
    void SetGenre(std::string_view text);
    std::string GetComment() const;
    void SetComment(std::string_view text);
    std::string GetComposer() const;
    void SetComposer(std::string_view text);
    std::string GetGrouping() const;
    void SetGrouping(std::string_view text);
    std::string GetKind() const;
    std::string GetFormat() const;
    std::string GetEncoder() const;
    std::string GetID3Tag() const;

    std::int64_t GetTime() const;
    std::int32_t GetRating() const;
    void SetRating(std::int32_t value);
    std::int32_t GetPlayCount() const;
    void SetPlayCount(std::int32_t value);
    std::int32_t GetTrackNumber() const;
    void SetTrackNumber(std::int32_t value);
    std::int32_t GetTrackTotal() const;
    void SetTrackTotal(std::int32_t value);
    std::int32_t GetDiscNumber() const;
    void SetDiscNumber(std::int32_t value);
    std::int32_t GetDiscTotal() const;
    void SetDiscTotal(std::int32_t value);
    std::int64_t GetDateAdded() const;
    std::int64_t GetDateModified() const;
    std::int64_t GetLastPlay() const;
    void SetLastPlay(std::int64_t seconds);
    std::int32_t GetYear() const;
    void SetYear(std::int32_t value);
    std::int32_t GetSampleRate() const;
    double GetBpm() const;
    // Stores finite values above 1; anything else stores 0 (unknown).
    void SetBpm(double bpm);
    std::int32_t GetBitRate() const;
    std::int64_t GetSize() const;
    std::int32_t GetChannels() const;
    std::int32_t GetCompilation() const;
    void SetCompilation(std::int32_t value);
    std::int32_t GetStatus() const;
    std::int64_t GetKey() const;
    void SetKey(std::int64_t key);

    // A copy of every stored field but the name, and a way to change several at once (the texts
    // are cut to their limits afterwards). For the code that fills records wholesale: the CD
    // catalogue, the analysis, the information dialogs.
    TrackFields GetFields() const;
    void EditFields(const std::function<void(TrackFields&)>& edit);

    // --- Analysis results ---

    std::size_t GetPeakDataSize() const;
    std::vector<std::uint8_t> GetPeakData() const;
    void SetPeakData(std::vector<std::uint8_t> data);
    std::size_t GetBeatGridCount() const;
    std::vector<std::int64_t> GetBeatGrid() const;
    void SetBeatGrid(std::vector<std::int64_t> items);
    // The cue list with a reference taken for the caller: 0, 1 when the record has no cues, 4 for
    // a null out.
    int GetCueList(CueList** out) const;
    // Replaces the cue list (the record takes its own reference); holders of the old list keep it.
    void SetCueList(CueList* list);

    // --- Display texts ---

    std::string FormatTime() const;         // "m:ss"; "" while the length or rate is unknown
    std::string FormatPlayCount() const;    // "%ld", also for 0
    std::string FormatTrackNumber() const;  // "n of total"
    std::string FormatDiscNumber() const;
    std::string FormatDateAdded() const;  // ctime text without its newline; "" for 0
    std::string FormatDateModified() const;
    std::string FormatLastPlay() const;
    std::string FormatYear() const;        // "" unless above 0
    std::string FormatSampleRate() const;  // "44.100 kHz"
    std::string FormatBpm() const;         // "%0.2f"; "" unless above 0
    std::string FormatBitRate() const;     // "1411 kbps"
    std::string FormatSize() const;        // "3 MB", "12 MB", "1.5 MB", "127 MB"
    std::string FormatChannels() const;    // "Mono", "Stereo" or the count

    // --- Life cycle and storage ---

    // Every field to its reset value, blobs freed, a new empty cue list; the owner stays.
    virtual void Reset();
    // Reads a "SELECT *" row of a track table (35 columns). Returns 0, or 4 when the statement has
    // fewer columns. Blobs are checked against their real sizes.
    virtual int LoadFromRow(sqlite3_stmt* statement);
    // Fills the record from the file at path. 0 on success, 1 when the file cannot be decoded, its
    // path cannot be stored so that it opens again, or its extension does not belong to the class,
    // 3 when the class cannot read files. On failure *reason (optional) says why, in a few words.
    virtual int ReadFromFile(const std::string& path, std::string* reason = nullptr) = 0;
    // Inserts the record into its table unless a row with the same URL exists (then nothing is
    // written and 0 returned). On insertion the record's key becomes the new row's. Returns 0,
    // 1 when a statement fails, 2 when out of memory, 4 for a null connection.
    virtual int Insert(sqlite3* db);
    // Writes the record to its row: flag 1 the play statistics (DateModified, LastPlay, PlayCount)
    // and the deck marks; flag 0 every changed column and the deck marks. Key, Path and DateAdded
    // are never changed. Returns 0, 1 when a statement fails, 5 when the row does not exist,
    // 4 for a null connection or another flag.
    // Deck marks: each Save fixes the mark changes made before it, in order, and each Update applies
    // the oldest change a Save fixed that no Update has applied yet; with none waiting it applies
    // the pending masks, which then stay in the record. So the saves' jobs write what each Save
    // asked for, whatever the record was told between the Save and its job.
    // Inside a job's transaction the write only counts once that transaction commits: the record
    // takes the written values as its row's, and lets go of the mark change it applied, when the
    // transaction reports a commit; after a rollback it still knows the row as it was, so its next
    // Update writes the edit again, together with the mark change that did not reach the file.
    // The transaction holds a reference on the record until it is settled. Without a transaction
    // the statement is taken as committed when it succeeds. A failed Update keeps its mark change
    // for the next one.
    virtual int Update(sqlite3* db, int flag, JobTransaction* transaction = nullptr);

    // The table of the class: libtracks or adstracks.
    virtual const char* TableName() const = 0;
    // The flag for MultiFormatSource::Open when the analysis opens this track.
    virtual int AnalysisOpenFlag() const = 0;

protected:
    explicit TrackRecord(TrackRecordOwner* owner);
    ~TrackRecord() override;

    // ReadFromFile steps shared by the file-backed classes: reset, status 3, URL, properties from
    // the audio (also returned in *audio), kind and format texts (the decoder's, else the given
    // ones), dates and size. Returns false, with the reason in *reason, when the audio cannot be
    // opened or the path cannot be stored (see NormalizePath).
    bool ReadCommonProperties(const std::string& path, int openFlag, const char* kindText,
                              const char* formatText, AudioProperties* audio, std::string* reason);

private:
    struct Blobs {
        std::vector<std::uint8_t> peakData;
        std::vector<std::int64_t> beatGrid;
        std::vector<std::uint8_t> cues;  // serialised
    };
    // What the row held when the record last read or wrote it (blobs as content hashes).
    struct RowImage {
        TrackFields fields;
        std::string name;
        std::uint64_t peakHash = 0, beatGridHash = 0, cuesHash = 0;
    };
    struct Snapshot {
        TrackFields fields;
        std::string name;
        Blobs blobs;
        std::int64_t key = 0;
        std::int32_t deckMarkSet = 0, deckMarkClear = 0;
        std::optional<RowImage> row;
    };

    // The mark changes one Update takes: those of writes that did not reach the file, and the
    // oldest change a Save fixed (if any); change is what the row gets.
    struct MarksTaken {
        std::optional<DeckMarkChange> unwritten;
        std::optional<DeckMarkChange> saved;
        DeckMarkChange change;
    };

    Snapshot TakeSnapshot() const;
    // The mark change the next Update applies (see Update); given back with ReturnMarks when the
    // write did not happen or was rolled back.
    MarksTaken TakeMarks();
    void ReturnMarks(const MarksTaken& taken);
    // Writes the row; on success *written is what the row holds afterwards, as far as the record
    // knows it (nullopt when it knows nothing).
    int UpdateRow(sqlite3* db, int flag, DeckMarkChange change, std::optional<RowImage>* written);
    static RowImage ImageOf(const Snapshot& snapshot);
    void RememberRow(RowImage image);
    void ClampTexts(TrackFields& fields) const;
    template <typename T>
    T Read(T TrackFields::*member) const;
    template <typename T>
    void Write(T TrackFields::*member, T value);
    void WriteText(std::string TrackFields::*member, std::string_view text, std::size_t limit);

    mutable std::mutex mutex_;  // guards everything below
    TrackFields fields_;
    std::string rootOverride_;
    std::int32_t deckMarkSet_ = 0;
    std::int32_t deckMarkClear_ = 0;
    std::deque<DeckMarkChange> savedMarks_;  // fixed by Save, oldest first, not yet applied
    // Changes whose write failed or was rolled back, merged in order; the next Update applies them
    // before its own.
    std::optional<DeckMarkChange> unwrittenMarks_;
    std::int64_t key_ = 0;
    std::vector<std::uint8_t> peakData_;
    std::vector<std::int64_t> beatGrid_;
    Ref<CueList> cueList_;
    std::optional<RowImage> row_;
    Ref<TrackRecordOwner> owner_;  // set at construction, never changed
};

// Audio files in PCM formats (wav, wave, aif, aiff); stored in libtracks.
class WaveTrackRecord final : public TrackRecord {
public:
    explicit WaveTrackRecord(TrackRecordOwner* owner = nullptr) : TrackRecord(owner) {}
    int ReadFromFile(const std::string& path, std::string* reason = nullptr) override;
    const char* TableName() const override;
    int AnalysisOpenFlag() const override { return 1; }
};

// MPEG audio files (mp3, ots) with their ID3 tags; stored in libtracks.
class MpegTrackRecord final : public TrackRecord {
public:
    explicit MpegTrackRecord(TrackRecordOwner* owner = nullptr) : TrackRecord(owner) {}
    int ReadFromFile(const std::string& path, std::string* reason = nullptr) override;
    const char* TableName() const override;
    int AnalysisOpenFlag() const override { return 0; }
};

// FLAC and Windows Media files with their tags (read through TagLib); stored in libtracks.
class TaggedFileTrackRecord final : public TrackRecord {
public:
    explicit TaggedFileTrackRecord(TrackRecordOwner* owner = nullptr) : TrackRecord(owner) {}
    int ReadFromFile(const std::string& path, std::string* reason = nullptr) override;
    const char* TableName() const override;
    int AnalysisOpenFlag() const override { return 1; }
};

// Audio CD tracks (cda); stored in adstracks and filled by the CD catalogue, not from files.
class CdTrackRecord final : public TrackRecord {
public:
    explicit CdTrackRecord(TrackRecordOwner* owner = nullptr) : TrackRecord(owner) {}
    int ReadFromFile(const std::string& path, std::string* reason = nullptr) override;
    const char* TableName() const override;
    int AnalysisOpenFlag() const override { return 1; }
};

// Factories: an integer status and, on success, the new record in *out with one reference for the
// caller. 0 success, 1 unsupported kind (unknown extensions) or failed read, 2 out of
// memory, 4 bad argument.

// Makes the record class of the path's extension, without owner, and reads the file. On failure
// *reason (optional) says why the file gives no record.
int TrackRecordFromPath(const std::string& path, TrackRecord** out, std::string* reason = nullptr);
// Makes the record class of the extension of the row's Path (column 23) and loads the row.
int TrackRecordFromRow(sqlite3_stmt* statement, TrackRecordOwner* owner, TrackRecord** out);
// Loads the row with the key from table; 5 when there is no such row.
int TrackRecordByKey(sqlite3* db, const char* table, std::int64_t key, TrackRecordOwner* owner,
                     TrackRecord** out);

}  // namespace tavu::library
