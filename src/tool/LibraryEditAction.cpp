// tavu-tool library --db PATH edit KEY... [--artist T] [--album T] [--bpm N] ...: sets tag fields
// of library tracks the way the Multiple Song Information dialog does: the same validation and
// messages, the same order of fields, written through the Library's SaveTracks job. Every option is
// checked before anything is read, so a refused value edits no track.
#include <algorithm>
#include <iostream>

#include "core/LineText.h"
#include "library/LibraryRequests.h"
#include "library/SourceList.h"
#include "library/TrackEdits.h"
#include "library/TrackList.h"
#include "tool/LibraryActions.h"
#include "tool/LibraryJobSession.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

using library::EditField;

// Works in two phases: every argument is parsed and validated before the file is opened, then the
// records are read, edited in memory and saved by one job.
int RunEdit(const std::string& dbPath, const std::vector<std::string>& args) {
    std::vector<std::int64_t> keys;
    std::vector<library::TrackEdit> edits;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Any argument starting with "--" is a field option that takes the next argument as its
        // value; any other must be an integer key, and keys and options may be mixed in any order.
        if (arg.rfind("--", 0) == 0) {
            const auto field = library::EditFieldFromName(arg.substr(2));
            // The name is edited one track at a time only, as in the dialogs.
            if (!field || *field == EditField::kName) return Fail("library", "edit has no option " + EscapeLineText(arg), 2);
            if (i + 1 >= args.size()) return Fail("library", arg + " needs a value", 2);
            std::string value = args[++i];
            // yes/1 and no/0 become the library's compilation constants; any other value goes to
            // ValidateEdit unchanged and is judged there.
            if (*field == EditField::kCompilation) {
                if (value == "yes" || value == "1") value = library::kCompilationYes;
                if (value == "no" || value == "0") value = library::kCompilationNo;
            }
            if (auto error = library::ValidateEdit(*field, value))
                return Fail("library", std::string(library::EditFieldName(*field)) + ": " + error->message, 2);
            // A repeated option replaces the earlier one: `--artist A --artist B` sets only B.
            std::erase_if(edits, [&](const library::TrackEdit& e) { return e.field == *field; });
            edits.push_back({*field, std::move(value)});
            continue;
        }
        const auto key = ParseInteger(arg);
        if (!key) return Fail("library", "not a track key: " + EscapeLineText(arg), 2);
        keys.push_back(*key);
    }
    if (keys.empty()) return Fail("library", "edit needs at least one track key", 2);
    if (edits.empty()) return Fail("library", "edit needs at least one field to set", 2);

    LibraryJobSession session;
    std::string error;
    if (!session.Open(dbPath, &error)) return Fail("library", EscapeLineText(error));

    SourceList* sources = nullptr;
    if (CreateSourceList(4, &sources) != 0) return Fail("library", "out of memory");
    std::vector<Ref<library::TrackRecord>> records;
    // read starts non-zero so that a failure in Open, Reload or GetList also ends in the failure
    // branch below.
    int read = 1;
    if (sources->Open(&session.GetLibrary()) == 0 && sources->Reload() == 0) {
        library::TrackList* list = nullptr;
        if (sources->GetList(0, &list) == 0) {
            // Keys that no track has simply yield no record; found, built from the records, is
            // what tells found keys from missing ones later.
            read = list->TrackRecordsWithoutBlobs(keys, &records);
            list->Release();
        }
    }
    if (read != 0) {
        // Records are let go before the source list is closed and released, in the same order as
        // on the normal path below.
        records.clear();
        sources->Close();
        sources->Release();
        return Fail("library", "cannot read the tracks from " + EscapeLineText(dbPath));
    }

    // The same edits, in the dialog's order, are applied in memory to each record before anything
    // is saved.
    for (const auto& record : records) library::ApplyEdits(*record, edits, library::kMultipleApplyOrder);
    std::vector<std::int64_t> found;
    for (const auto& record : records) found.push_back(record->GetKey());

    // When no key matched, nothing is saved and nothing is waited for: every key prints not-found,
    // edited-count is 0 and the exit is 0.
    if (!records.empty()) {
        RequestSaveTracks(session.GetLibrary(), records);
        // Either the saved or the failed notice ends the wait; Ctrl-C posts kRequestCancelJob and
        // the wait goes on until one of them arrives.
        session.WaitUntil([&] { return session.ClaimLocked(kNoticeTracksSaved) || session.ClaimLocked(kNoticeJobFailed); },
                          kRequestCancelJob, [&] { return "saving " + std::to_string(found.size()) + " tracks"; });
    }
    records.clear();
    sources->Close();
    sources->Release();

    const std::string failure = session.FirstFailure();
    for (std::int64_t key : keys) {
        const bool isFound = std::find(found.begin(), found.end(), key) != found.end();
        // One line per given key, in argument order; when the save failed, found keys print
        // not-saved and edited-count below is 0.
        std::cout << (isFound ? (failure.empty() ? "edited: " : "not-saved: ") : "not-found: ") << key << "\n";
    }
    std::cout << "edited-count: " << (failure.empty() ? found.size() : 0) << "\n" << std::flush;
    if (!failure.empty()) return Fail("library", EscapeLineText(failure));
    return 0;
}

const LibraryActionRegistration registration({
    "edit",
    "set tag fields of tracks, as the multiple song information dialog does",
    "usage: tavu-tool library --db PATH edit KEY... [--artist T] [--album T] [--year N]\n"
    "         [--track-number N] [--track-total N] [--disc-number N] [--disc-total N]\n"
    "         [--grouping T] [--composer T] [--bpm N] [--comment T] [--genre T]\n"
    "         [--compilation yes|no]\n\n"
    "Sets the given fields on every track with one of the keys and leaves the other fields as\n"
    "they are. Texts take up to 127 bytes of UTF-8; year up to 4 digits, numbers up to 3 digits\n"
    "(empty clears them); BPM a number from 0 to 999.99 (empty or 0 clears it). A refused value\n"
    "is reported as 'FIELD: MESSAGE' on stderr with exit 2, and no track is changed. Prints:\n"
    "  edited: KEY       one line per track saved\n"
    "  not-found: KEY    one line per key no track has\n"
    "  not-saved: KEY    one line per track whose save failed (exit 1)\n"
    "  edited-count: N\n",
    RunEdit,
});

}  // namespace

}  // namespace tavu::tool
