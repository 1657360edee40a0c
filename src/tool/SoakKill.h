// The soak's kill mode: runs one kind of write (a track removal, a tag save, the analysis scan, a
// settings save) in a child process, kills the child with SIGKILL at a random moment, and checks
// what it left: the library file passes SQLite's integrity check, no row is half-written (each is
// as it was or as the write makes it, its blobs readable), the settings file parses whole, and the
// same work run again to its end succeeds.
//
// The library writes run as `tavu-tool library ...` children (a program of their own, as the
// desktop's worker would be); the settings save runs in a forked child that saves in a loop.
// Moments are drawn uniformly over the time an unkilled run of the same work takes, measured first,
// so the kills land before, during and after the writes alike.
//
// Threads: one caller; children are processes. Ownership: the run's files live in a scratch folder
// removed at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace tavu::tool {

enum class KillTarget { kRemove, kSave, kScan, kSettings };

std::optional<KillTarget> KillTargetFromName(const std::string& name);
const char* KillTargetName(KillTarget target);

struct KillSoakOptions {
    KillTarget target = KillTarget::kRemove;
    int points = 100;
    std::uint64_t seed = 1;
    std::string toolPath;  // the tavu-tool program the library children run
};

struct KillSoakResult {
    int points = 0;
    int killed = 0;         // children killed while still running
    int killedInWrite = 0;  // of those, killed inside a write (a journal or lock file left)
    int finishedFirst = 0;  // children that had ended before their moment came
    int integrityFailures = 0;
    int halfWritten = 0;
    int nextRunFailures = 0;
    double workSeconds = 0.0;  // how long the unkilled run took
    std::vector<std::string> faults;  // the first few, one line each
    bool Ok() const { return integrityFailures == 0 && halfWritten == 0 && nextRunFailures == 0; }
};

// `tavu-tool soak --kill TARGET [--points N] [--seed S]`: the arguments after `soak`. Prints the
// result (PrintKillSoakResult); exits 0 when every point left whole files, 1 when some did not or
// the run could not be set up, 2 for bad usage.
int RunSoakKillCommand(const std::vector<std::string>& args);
// The part of soak's usage text about the kill mode.
extern const char* const kSoakKillHelp;

// Runs the points; false with the reason in *error when the run could not even be set up (the
// tool missing, the scratch folder not writable, the unkilled run failing).
bool RunKillSoak(const KillSoakOptions& options, KillSoakResult* result, std::string* error);
void PrintKillSoakResult(std::ostream& out, const KillSoakOptions& options, const KillSoakResult& result);

// The checks, one per kind of write. Each returns "" when what it finds is whole, else what is
// wrong. `db` is the library file left by the kill; `base` the file as it was before the write.
std::string CheckIntegrity(sqlite3* db);
// Every row left is exactly a row of base.
std::string CheckRemoveLeftovers(sqlite3* db, const std::string& basePath);
// Every row has both edited fields at `value` or neither; a row with neither is as in base.
std::string CheckSavedRows(sqlite3* db, const std::string& basePath, const std::string& value);
// Every row's finished analysis steps left readable blobs: a cue list where the cue step is done,
// a valid beat grid and peak data where the tempo step is done.
std::string CheckScannedRows(sqlite3* db);
// The settings file parses and holds one save's values, all of them.
std::string CheckSettingsFile(const std::string& path);

}  // namespace tavu::tool
