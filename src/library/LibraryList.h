// LibraryList: the track list of the whole library (every row of libtracks), with the settings of
// the "Library" playlist (libplaylists Key 1) and its column settings (libcolumns).
//
// Threads and ownership: as TrackList.
#pragma once

#include "library/TrackList.h"

namespace tavu::library {

class LibraryList final : public TrackList {
public:
    static constexpr std::int64_t kLibraryPlaylistKey = 1;

    LibraryList();

    // Takes the source and reads the playlist's name, sort and direction (an unknown sort id falls
    // back to the default column) and the column settings. A missing row leaves the defaults. The
    // filter is never read back: every list starts unfiltered.
    void Load(MediaSource* source);

    int SaveSettings(sqlite3* db) override;
    int DeleteTrack(sqlite3* db, std::int64_t key) override;

protected:
    const char* TrackTable() const override;
    std::string FromClause() const override;
    std::string MembershipCondition() const override { return {}; }
    bool KeepsMatches() const override { return true; }

private:
    ~LibraryList() override = default;
};

}  // namespace tavu::library
