// tavu-tool library --db PATH remove KEY...: removes tracks from the library by key through the
// Library's remove job.
#include <algorithm>
#include <iostream>

#include "core/LineText.h"
#include "library/LibraryRequests.h"
#include "tool/LibraryActions.h"
#include "tool/LibraryJobSession.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

// Every key is parsed before the library is opened, so a bad key is a usage error (exit 2) that
// leaves the file untouched.
int RunRemove(const std::string& dbPath, const std::vector<std::string>& args) {
    if (args.empty()) return Fail("library", "remove needs at least one track key", 2);
    std::vector<std::int64_t> keys;
    for (const auto& arg : args) {
        const auto key = ParseInteger(arg);
        if (!key) return Fail("library", "not a track key: " + EscapeLineText(arg), 2);
        keys.push_back(*key);
    }

    LibraryJobSession session;
    std::string error;
    if (!session.Open(dbPath, &error)) return Fail("library", EscapeLineText(error));

    std::vector<std::int64_t> removed;
    // a carries the removed key; removed is filled on the worker thread under the session's lock
    // and read by the progress text under the same lock, then by the main thread once WaitFor has
    // returned.
    session.onNotice = [&](Word code, Word a, Word) {
        if (code != kNoticeTrackRemoved) return;
        removed.push_back(static_cast<std::int64_t>(a));
        std::cout << "removed: " << a << "\n";
    };
    RequestRemoveTracks(session.GetLibrary(), nullptr, keys);
    // The end notice is claimed even if it arrived before WaitFor was called.
    session.WaitFor(kNoticeRemoveFinished, [&] {
        return "removing: " + std::to_string(removed.size()) + " of " + std::to_string(keys.size()) + " tracks";
    });

    // Keys with no removal notice print not-found, which also covers keys not reached before
    // Ctrl-C cancelled the job.
    for (std::int64_t key : keys)
        if (std::find(removed.begin(), removed.end(), key) == removed.end()) std::cout << "not-found: " << key << "\n";
    // The count is the number of removal notices received.
    std::cout << "removed-count: " << removed.size() << "\n" << std::flush;
    const std::string failure = session.FirstFailure();
    if (!failure.empty()) return Fail("library", EscapeLineText(failure));
    return 0;
}

const LibraryActionRegistration registration({
    "remove",
    "remove tracks from the library by key",
    "usage: tavu-tool library --db PATH remove KEY...\n\n"
    "Removes the tracks with the given keys (the Key column of libtracks) from the library file\n"
    "PATH. Prints, in order:\n"
    "  removed: KEY      one line per track removed\n"
    "  not-found: KEY    one line per key no track has (also when Ctrl-C stopped the work first)\n"
    "  removed-count: N\n"
    "Exits 1 when the library file cannot be used or the removal could not be written.\n",
    RunRemove,
});

}  // namespace

}  // namespace tavu::tool
