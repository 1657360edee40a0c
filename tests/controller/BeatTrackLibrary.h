// A small library file for the unit tool tests: generated drum tracks "track0.wav", "track1.wav"
// ... (100, 110, 120 ... BPM) written into a test folder and added through tavu-tool, so the
// rows are ordered as the tool lists them.
#pragma once

#include <string>
#include <vector>

#include "library/ToolRun.h"
#include "support/BeatTrack.h"
#include "support/TempDir.h"

namespace tavu::test {

// Writes the tracks, creates the library file "library.vlb" in dir and adds them. Returns the
// library's path, or "" when a step failed (the reason in *failure).
inline std::string MakeBeatTrackLibrary(const TempDir& dir, int tracks, int seconds, std::string* failure) {
    const std::string db = dir.File("library.vlb");
    std::vector<std::string> add = {"library", "--db", db, "add"};
    for (int i = 0; i < tracks; ++i) {
        const std::string path = dir.File("track" + std::to_string(i) + ".wav");
        BeatTrackSpec spec;
        spec.seconds = seconds;
        spec.bpm = 100 + 10 * i;
        if (!WriteBeatTrack(path, spec)) {
            *failure = "cannot write " + path;
            return {};
        }
        add.push_back(path);
    }
    if (library::test::Tool({"library", "--db", db, "init"}).exitCode != 0) {
        *failure = "library init failed";
        return {};
    }
    const auto added = library::test::Tool(add);
    if (added.exitCode != 0) {
        *failure = "library add failed: " + added.out;
        return {};
    }
    return db;
}

}  // namespace tavu::test
