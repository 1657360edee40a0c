// libFuzzer target: a track row whose blobs and texts are any bytes, read back the way a list or a
// deck reads it (the record, its cue list, beat grid and peak data), plus the blob readers fed
// directly. A damaged library file must give "absent" with a reason, never a crash.
//
// Input layout: three length bytes split the rest into the Cues, BeatGrid and PeakFile blobs; what
// remains is the Artist text and, by the first byte's low bits, the Path's extension.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/BeatGridReader.h"
#include "analysis/PeakDataReader.h"
#include "library/CueList.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"

namespace {

sqlite3* MemoryLibrary() {
    static sqlite3* db = [] {
        sqlite3* made = nullptr;
        if (sqlite3_open(":memory:", &made) != SQLITE_OK) std::abort();
        if (tavu::library::CreateLibraryTable(made, "libtracks", tavu::library::TrackColumns()) != 0) std::abort();
        return made;
    }();
    return db;
}

struct Pieces {
    const std::uint8_t* at;
    std::size_t left;
    std::pair<const std::uint8_t*, std::size_t> Take(std::size_t wanted) {
        const std::size_t n = wanted < left ? wanted : left;
        std::pair<const std::uint8_t*, std::size_t> piece{at, n};
        at += n;
        left -= n;
        return piece;
    }
};

void ReadBlobsDirectly(const std::uint8_t* data, std::size_t size) {
    tavu::library::CueList* cues = new tavu::library::CueList();
    cues->Deserialize(data, size);
    cues->Release();
    std::vector<std::int64_t> items;
    std::string error;
    if (tavu::BeatGridItemsFromBytes(std::string(reinterpret_cast<const char*>(data), size), &items, &error)) {
        const tavu::BeatGridView grid = tavu::ReadBeatGrid(items);
        if (grid.valid && grid.entries.size() != static_cast<std::size_t>(grid.listSize)) std::abort();
    }
}

void ReadRow(const std::uint8_t* data, std::size_t size) {
    static const char* const kExtensions[] = {".mp3", ".wav", ".flac", ".cda"};
    Pieces in{data + 4, size - 4};
    const auto cues = in.Take(data[1] * 4);
    const auto grid = in.Take(data[2] * 16);
    const auto peaks = in.Take(data[3] * 8);
    const auto artist = in.Take(in.left);
    const std::string path = std::string("/nowhere/track") + kExtensions[data[0] & 3];

    sqlite3* db = MemoryLibrary();
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO libtracks (Key, Cues, BeatGrid, PeakFile, Artist, Path, Time) "
                           "VALUES (1, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_blob(insert, 1, cues.first, static_cast<int>(cues.second), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, grid.first, static_cast<int>(grid.second), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, peaks.first, static_cast<int>(peaks.second), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, reinterpret_cast<const char*>(artist.first), static_cast<int>(artist.second),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 6, static_cast<std::int64_t>(data[0]) * 1000);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_finalize(insert);

    tavu::library::TrackRecord* record = nullptr;
    if (tavu::library::TrackRecordByKey(db, "libtracks", 1, nullptr, &record) != 0 || record == nullptr) return;
    tavu::library::CueList* list = nullptr;
    if (record->GetCueList(&list) == 0 && list != nullptr) list->Release();
    tavu::ReadBeatGrid(record->GetBeatGrid());
    tavu::ReadPeakData(record->GetPeakData());
    record->GetArtist();
    record->GetFilePath();
    record->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadBlobsDirectly(data, size);
    if (size >= 4) ReadRow(data, size);
    return 0;
}
