// A generated library file for the benchmarks: `rows` tracks in libtracks with varied albums,
// artists, genres, BPMs and dates, in one transaction. With blobs, each row carries a beat grid of
// 8 KB and peak data of 12 KB, as a four-minute track has; without, the blobs are empty (a
// 100 000-row library then stays small enough for a shared machine's temporary folder).
#pragma once

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"

namespace tavu::bench {

namespace lib = tavu::library;

inline void GenerateLibrary(const std::string& path, int rows, bool blobs) {
    if (lib::PrepareLibraryFile(path) != 0) std::abort();
    lib::LibraryConnection connection;
    if (connection.Open(path) != 0) std::abort();
    sqlite3* db = connection.get();
    const std::vector<unsigned char> beatGrid(blobs ? 8000 : 0, 7), peaks(blobs ? 12000 : 0, 9);
    lib::Execute(db, "BEGIN;");
    lib::Statement insert;
    insert.Prepare(db,
                   "INSERT INTO libtracks VALUES (NULL, ?1, ?2, ?3, 192000, ?4, 2, ?5, 0, ?6, NULL, ?7, ?7, ?8, 2, "
                   "'LAME', 'MPEG-1, Layer 3', ?9, ?10, 'v2.3', 'MPEG Audio File', 0, ?11, ?12, ?13, ?14, ?15, "
                   "44100, ?16, 0, ?17, ?18, 12, ?19, 0)");
    std::mt19937 random(12345);
    const char* genres[] = {"Techno", "House", "Drum & Bass", "Ambient", "Jazz", "Rock", "Pop", "Disco"};
    for (int i = 0; i < rows; ++i) {
        sqlite3_stmt* s = insert.get();
        sqlite3_reset(s);
        const auto text = [&](int n, const std::string& value) {
            sqlite3_bind_text(s, n, value.c_str(), -1, SQLITE_TRANSIENT);
        };
        text(1, "Album " + std::to_string(random() % (rows / 10 + 1)));
        text(2, "Artist " + std::to_string(random() % (rows / 30 + 1)));
        sqlite3_bind_blob(s, 3, beatGrid.data(), static_cast<int>(beatGrid.size()), SQLITE_STATIC);
        sqlite3_bind_double(s, 4, 80 + (random() % 9000) / 100.0);
        text(5, random() % 10 == 0 ? "ripped from vinyl" : "");
        text(6, "Composer " + std::to_string(random() % 500));
        sqlite3_bind_int64(s, 7, 1600000000 + random() % 100000000);
        sqlite3_bind_int(s, 8, static_cast<int>(random() % 3));
        text(9, genres[random() % 8]);
        text(10, "");
        // One name in twenty holds "Love": the filter of the benchmarks.
        text(11, (i % 20 == 0 ? "Love Song " : "Song ") + std::to_string(random()));
        text(12, "file:///music/folder" + std::to_string(i / 100) + "/track" + std::to_string(i) + ".mp3");
        sqlite3_bind_blob(s, 13, peaks.data(), static_cast<int>(peaks.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 14, static_cast<int>(random() % 50));
        sqlite3_bind_int(s, 15, static_cast<int>(random() % 6));
        sqlite3_bind_int64(s, 16, 3000000 + random() % 10000000);
        sqlite3_bind_int64(s, 17, 44100LL * (120 + random() % 300));
        sqlite3_bind_int(s, 18, static_cast<int>(1 + random() % 12));
        sqlite3_bind_int(s, 19, static_cast<int>(1970 + random() % 55));
        if (insert.Step() != SQLITE_DONE) std::abort();
    }
    lib::Execute(db, "COMMIT;");
}

}  // namespace tavu::bench
