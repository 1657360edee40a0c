// tavu-tool library --db PATH add PATH...: adds files and folders to the library through the
// Library's add job, and prints what became of them.
#include <sys/stat.h>

#include <iostream>

#include "core/LineText.h"
#include "library/LibraryRequests.h"
#include "library/TrackRecord.h"
#include "tool/LibraryActions.h"
#include "tool/LibraryJobSession.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

// Every path is checked before the library is opened, so a mistyped path exits 1 without touching
// the library file; an empty argument list is a usage error (exit 2).
int RunAdd(const std::string& dbPath, const std::vector<std::string>& args) {
    if (args.empty()) return Fail("library", "add needs at least one file or folder", 2);
    for (const auto& path : args) {
        struct stat info {};
        // stat only tests that the path exists; whether it is audio or a readable folder is
        // decided by the add job, which reports it as passed over.
        if (stat(path.c_str(), &info) != 0) return Fail("library", "no such file or folder: " + EscapeLineText(path));
    }

    LibraryJobSession session;
    std::string error;
    if (!session.Open(dbPath, &error)) return Fail("library", EscapeLineText(error));

    AddJobCounts counts;
    std::int64_t processed = 0, passedOverNotices = 0;
    // Runs on the worker thread under the session's lock, and the progress text is also built
    // under that lock, so the counters read there are consistent.
    session.onNotice = [&](Word code, Word a, Word b) {
        if (code == kNoticeTrackProcessed) {
            ++processed;
            const auto* record = WordToPointer<library::TrackRecord>(a);
            // For a processed track, a carries the record and b tells how it ended; any b other
            // than kTrackAdded is printed as already-present.
            std::cout << (b == kTrackAdded ? "added: " : "already-present: ") << record->GetKey() << "\t"
                      << EscapeLineText(record->GetFilePath()) << "\n";
        } else if (code == kNoticeFilePassedOver) {
            const auto* passed = WordToPointer<const PassedOverPath>(a);
            std::cout << "passed-over: " << EscapeLineText(passed->path) << ": " << EscapeLineText(passed->reason)
                      << "\n";
        } else if (code == kNoticePathsPassedOver) {
            // These notices stand for batches of passed-over files, so the progress line
            // multiplies them by kPassedOverNoticeEvery and prints a lower bound with "+".
            ++passedOverNotices;
        } else if (code == kNoticeAddSummary) {
            counts = *WordToPointer<const AddJobCounts>(a);
        }
    };
    RequestAddPaths(session.GetLibrary(), args);
    // RequestAddPaths has already posted the job, so the end notice may arrive before this call;
    // WaitFor still claims it because notices are counted as they arrive.
    session.WaitFor(kNoticeAddFinished, [&] {
        return "adding: " + std::to_string(processed) + " tracks stored, " +
               std::to_string(passedOverNotices * kPassedOverNoticeEvery) + "+ unsupported files passed over";
    });

    std::cout << "added-count: " << counts.added << "\n"
              << "already-present-count: " << counts.alreadyPresent << "\n"
              << "passed-over-count: " << counts.unsupported + counts.unreadable << "\n";
    if (counts.failed > 0) std::cout << "failed-count: " << counts.failed << "\n";
    // The facts are flushed before any failure line is written to stderr.
    std::cout << std::flush;
    const std::string failure = session.FirstFailure();
    // A stored failure still exits 1 after all the counts have been printed.
    if (!failure.empty()) return Fail("library", EscapeLineText(failure));
    return 0;
}

const LibraryActionRegistration registration({
    "add",
    "add audio files and folders to the library",
    "usage: tavu-tool library --db PATH add FILE_OR_FOLDER...\n\n"
    "Adds the files, and every file in the folders and their subfolders, to the library file PATH\n"
    "(created when missing). Entries whose names begin with \".\" are not visited; files whose\n"
    "extension is not an audio format, files that cannot be read as audio, and folders that\n"
    "cannot be read are passed over. A file already in the library is not added again. Prints:\n"
    "  passed-over: PATH: REASON      one line per file or folder passed over, as met\n"
    "  added: KEY<TAB>PATH            one line per track added\n"
    "  already-present: KEY<TAB>PATH  one line per file that was already in the library\n"
    "then, in order:\n"
    "  added-count: N\n"
    "  already-present-count: N\n"
    "  passed-over-count: N           the number of passed-over lines\n"
    "  failed-count: N                only when some tracks could not be stored\n"
    "Paths and reasons are printed with backslash escapes for backslashes, tabs, line breaks and\n"
    "other control characters (\\\\, \\t, \\n, \\xHH), so each fact stays one line.\n"
    "A progress line appears on stderr when the work takes longer than two seconds. Ctrl-C stops\n"
    "the work; what was added until then stays. Exits 1 when the library file cannot be used or\n"
    "some tracks could not be stored.\n",
    RunAdd,
});

}  // namespace

}  // namespace tavu::tool
