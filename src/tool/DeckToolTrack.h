// What the deck subcommands (render, play) share: the track record named on the command line (a
// row of a library file, or a file), its hand-over to a deck, and a scratch library folder.
//
// Threads: the tool's main thread.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/RefObject.h"
#include "engine/Deck.h"
#include "library/FileUrl.h"
#include "library/LibraryConnection.h"
#include "library/TrackRecord.h"

namespace tavu::tool {

// A folder for the run's own library file, removed when the run ends.
class DeckToolScratch {
public:
    DeckToolScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxldeck-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~DeckToolScratch() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    bool Ok() const { return !path_.empty(); }
    std::string Library() const { return (path_ / "TAVU Music Library.vlb").string(); }

private:
    std::filesystem::path path_;
};

// The record for `--db PATH --track KEY` (a libtracks row) or `--file PATH`; null with the reason in
// *error. A file the library cannot describe (FLAC, WMA) still gets a plain record of its path,
// since a deck needs only the path.
inline Ref<library::TrackRecord> OpenToolTrack(const std::string& db, long long key, const std::string& file,
                                               std::string* error) {
    if (!file.empty()) {
        if (!std::filesystem::exists(file)) {
            *error = "no file '" + file + "'";
            return {};
        }
        library::TrackRecord* record = nullptr;
        if (library::TrackRecordFromPath(file, &record) == 0 && record != nullptr)
            return Ref<library::TrackRecord>::Adopt(record);
        auto plain = Ref<library::TrackRecord>::Adopt(new library::WaveTrackRecord);
        plain->SetUrl(library::PathToFileUrl(file));
        return plain;
    }
    library::LibraryConnection connection;
    if (connection.Open(db, error) != 0) {
        if (error->empty()) *error = "cannot open library '" + db + "'";
        return {};
    }
    library::TrackRecord* record = nullptr;
    const int status = library::TrackRecordByKey(connection.get(), "libtracks", key, nullptr, &record);
    if (status != 0 || record == nullptr) {
        *error = status == 5 ? "no track with key " + std::to_string(key) + " in '" + db + "'"
                             : "cannot read track " + std::to_string(key) + " from '" + db + "'";
        return {};
    }
    return Ref<library::TrackRecord>::Adopt(record);
}

// Hands the deck a reference to the record, waits until the deck has served it, and tells whether
// the track is now open there.
inline bool LoadOnDeck(Deck& deck, library::TrackRecord* record) {
    record->AddRef();
    deck.Post(Deck::kLoadTrack, PointerToWord(record), deck.SenderId());
    return deck.WaitUntilIdle(20000) && deck.Chain().GetLength() > 0;
}

}  // namespace tavu::tool
