// What the deck subcommands (render, play) share: the options naming a track, the track record
// they name (a row of a library file, or a file), and its hand-over to a deck.
//
// Threads: the tool's main thread.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/RefObject.h"
#include "engine/Deck.h"
#include "library/FileUrl.h"
#include "library/LibraryConnection.h"
#include "library/TrackRecord.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

// The options both deck commands take: the track (`--db PATH --track KEY` or `--file PATH`) and
// `--pitch RATIO`.
struct DeckTrackOptions {
    std::string db;
    std::string file;
    std::optional<long long> key;
    double pitch = 1.0;

    // Takes args[i] (and its value, moving i past it) when it is one of these options. Returns 1
    // when taken, 0 when args[i] is not one of them, -1 with the reason in *error for a bad value.
    int Take(const std::vector<std::string>& args, std::size_t& i, std::string* error) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return 0;
        if (a == "--db") {
            db = args[++i];
        } else if (a == "--track") {
            key = ParseInteger(args[++i]);
            if (!key || *key <= 0) return *error = "--track needs a track key above 0", -1;
        } else if (a == "--file") {
            file = args[++i];
        } else if (a == "--pitch") {
            const auto value = ParseNumber(args[++i]);
            if (!value || !(*value >= 0.5 && *value <= 2.0)) return *error = "--pitch needs a ratio from 0.5 to 2", -1;
            pitch = *value;
        } else {
            return 0;
        }
        return 1;
    }

    // "" when the track is named properly; else the reason and whether it is a usage error.
    std::string Check(bool* usage) const {
        *usage = true;
        if (file.empty() == db.empty()) return "give either --file PATH or --db PATH --track KEY";
        if (!db.empty() && !key) return "--db needs --track KEY";
        *usage = false;
        if (!db.empty() && !std::filesystem::exists(db)) return "no library file '" + EscapeLineText(db) + "'";
        return "";
    }
};

// The record for `--db PATH --track KEY` (a libtracks row) or `--file PATH`; null with the reason in
// *error. A file the library cannot describe (FLAC, WMA) still gets a plain record of its path,
// since a deck needs only the path.
inline Ref<library::TrackRecord> OpenToolTrack(const std::string& db, long long key, const std::string& file,
                                               std::string* error) {
    if (!file.empty()) {
        // A disc track ("/dev/sr0/2.cda", "disc.cue/2.cda") is no file; its drive is checked when it opens.
        const std::filesystem::path asPath(file);
        const bool discTrack = asPath.extension() == ".cda" && std::filesystem::exists(asPath.parent_path());
        if (!discTrack && !std::filesystem::exists(file)) {
            *error = "no file '" + EscapeLineText(file) + "'";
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
        *error = error->empty() ? "cannot open library '" + EscapeLineText(db) + "'" : EscapeLineText(*error);
        return {};
    }
    library::TrackRecord* record = nullptr;
    const int status = library::TrackRecordByKey(connection.get(), "libtracks", key, nullptr, &record);
    if (status != 0 || record == nullptr) {
        *error = status == 5 ? "no track with key " + std::to_string(key) + " in '" + EscapeLineText(db) + "'"
                             : "cannot read track " + std::to_string(key) + " from '" + EscapeLineText(db) + "'";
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
