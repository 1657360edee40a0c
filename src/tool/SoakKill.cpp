// The soak's kill mode (SoakKill.h): children killed at random moments and what they left checked.
#include "tool/SoakKill.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "analysis/BeatGridReader.h"
#include "analysis/PeakDataReader.h"
#include "core/LineText.h"
#include "engine/AudioSettings.h"
#include "library/CueList.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"
#include "platform/IniProfile.h"
#include "tool/ToolCommand.h"
#include "tool/WavWriter.h"

// The environment posix_spawn passes to each child, so the children run with this program's
// environment.
extern char** environ;

namespace tavu::tool {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Remove and save work on many small tracks, so that the jobs run in several batches; the scan
// needs a few tracks with a beat to find.
constexpr int kLibraryTracks = 2000;
constexpr int kScanTracks = 3;
constexpr double kScanTrackSeconds = 20.0;  // shorter tracks give the analysis too little
// Sample rate of the tracks WriteTrack makes; beats fall every kRate / 2 = 22050 frames.
constexpr std::uint32_t kRate = 44100;
// Settings: values of one save, all derived from the save's number, so a file holding parts of
// two saves shows; the page of other values gives the file the size of a real one.
constexpr int kSettingsGenerations = 100000;
// Forty Soak/ValueN keys per save, each holding the save's number.
constexpr int kOtherSettings = 40;
// Saves made by the unkilled first run; each later run to the end makes one.
constexpr int kSettingsSavesPerRun = 20;
// Only the first ten faults keep their text; the counters in the result count every one.
constexpr std::size_t kFaultsKept = 10;

// Elapsed seconds as a double, used to time the unkilled run.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- library files --------------------------------------------------------------------------------

struct Database {
    // Owns one SQLite connection and closes it on destruction; copying is deleted so it is closed
    // once.
    sqlite3* db = nullptr;
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        if (db) sqlite3_close(db);
    }
    // Opens read-write without SQLITE_OPEN_CREATE, so a missing file fails instead of being made
    // empty. SQLite can hand back a handle even when the open fails, and the destructor closes
    // that too.
    bool Open(const std::string& path) {
        return sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    }
};

// The first column of the first row, or nullopt when the statement does not prepare or returns no
// row; callers treat nullopt as a failed comparison.
std::optional<std::int64_t> QueryInt(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::optional<std::int64_t> value;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// An SQL literal through %Q: the text in single quotes with each quote inside doubled, so it's
// becomes 'it''s'. Only a failed allocation gives ''.
std::string Quoted(const std::string& text) {
    char* quoted = sqlite3_mprintf("%Q", text.c_str());
    std::string out = quoted ? quoted : "''";
    sqlite3_free(quoted);
    return out;
}

// Makes the untouched base file readable as schema base on the same connection, so one query can
// compare main.libtracks with base.libtracks; callers detach it afterwards.
bool Attach(sqlite3* db, const std::string& basePath) {
    const std::string sql = "ATTACH DATABASE " + Quoted(basePath) + " AS base;";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Keys in ascending order; empty when the file does not open, which Prepare then reports as the
// wrong number of tracks.
std::vector<std::int64_t> TrackKeys(const std::string& path) {
    std::vector<std::int64_t> keys;
    Database file;
    if (!file.Open(path)) return keys;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(file.db, "SELECT Key FROM libtracks ORDER BY Key;", -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return keys;
}

// A fresh copy of base at path. The journal a killed writer left beside an earlier copy goes first:
// SQLite would otherwise roll it back into the new file.
bool FreshCopy(const std::string& base, const std::string& path) {
    std::error_code error;
    // The WAL and shared-memory files go too; removing a file that is absent is not an error.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, error);
    // With default options copy_file fails when the target still exists, so a leftover that could
    // not be removed makes this return false.
    return fs::copy_file(base, path, error);
}

// --- tracks ---------------------------------------------------------------------------------------

// A kick on every half second with a burst of noise between (enough for the tempo analysis to
// find a beat), or near silence when `beats` is false, as a 16-bit stereo WAV file.
bool WriteTrack(const std::string& path, double seconds, bool beats, int variant) {
    WavWriter writer;
    if (!writer.Open(path, kRate)) return false;
    // The whole track is built in memory: 20 seconds of stereo are 20 * 44100 * 2 = 1764000
    // samples.
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> samples(frames * 2);
    const std::size_t beat = kRate / 2;
    // The noise state starts from the variant, so each track's noise differs.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(variant);
    for (std::size_t i = 0; i < frames; ++i) {
        // Without beats the sample is a low ramp repeating every 100 frames, at most 0.0099, about
        // 324 in 16 bits; the variant shifts its phase.
        double value = 0.0001 * static_cast<double>((i + static_cast<std::size_t>(variant)) % 100);
        if (beats) {
            const double t = static_cast<double>(i % beat) / kRate;
            // The kick's frequency falls from 130 Hz at the beat towards 50 Hz as t grows.
            const double kick = 0.6 * std::sin(2.0 * 3.14159265358979 * (50.0 + 80.0 * std::exp(-t * 30.0)) * t);
            // offbeat is zero a quarter second after each kick, so the noise burst peaks halfway
            // between kicks.
            const double offbeat = static_cast<double>((i + beat / 2) % beat) / kRate;
            // A linear congruential step; its top 24 bits become a value from -1 to 1, scaled to
            // 0.2.
            noise = noise * 1664525u + 1013904223u;
            const double hat = 0.2 * (static_cast<double>(noise >> 8) / double(1u << 24) * 2.0 - 1.0);
            // Clamping keeps the sum inside -1 to 1 before it is scaled to 16 bits.
            value = std::clamp(kick * std::exp(-t * 12.0) + hat * std::exp(-offbeat * 60.0), -1.0, 1.0);
        }
        const auto sample = static_cast<std::int16_t>(value * 32767.0);
        samples[2 * i] = sample;
        samples[2 * i + 1] = sample;
    }
    // Finish runs only when Write succeeded.
    return writer.Write(samples.data(), frames, 2) && writer.Finish();
}

// --- children -------------------------------------------------------------------------------------

// Starts the tool with the arguments, its output thrown away; -1 when it cannot start.
pid_t SpawnTool(const std::string& tool, const std::vector<std::string>& args) {
    // argv[0] is the tool path; the strings in words own the text argv points into and must live
    // until posix_spawn returns.
    std::vector<std::string> words{tool};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error go to /dev/null; standard input is inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawn reports failure by a non-zero return, which becomes -1 here.
    if (posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The child's exit code, or -1 when a signal ended it.
int WaitExit(pid_t child) {
    int status = 0;
    // A wait interrupted by a signal is retried; any other waitpid error also gives -1.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits `seconds`, then kills the child unless it has ended; true when it was killed.
bool KillAfter(pid_t child, double seconds) {
    // The full time is slept even when the child ends sooner; an ended child is then reaped
    // without blocking and counts as finished first.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return false;
    // SIGKILL cannot be caught, so the child gets no chance to clean up; the blocking wait then
    // reaps it.
    kill(child, SIGKILL);
    WaitExit(child);
    return true;
}

// Every value of a save comes from its number: generation 1001 writes sample rate kMinSampleRate +
// 1001, frame size 1001 % kMaxFrameSize, external mixer 1, auto scan (1001 / 2) % 2 = 0, and 1001
// in each Soak value.
void SaveSettingsGeneration(Profile& profile, int generation) {
    for (int i = 0; i < kOtherSettings; ++i) profile.WriteInt("Soak", "Value" + std::to_string(i), generation);
    AudioSettings settings;
    settings.sampleRate = AudioSettings::kMinSampleRate + generation;
    settings.frameSize = generation % AudioSettings::kMaxFrameSize;
    settings.externalMixer = generation % 2;
    settings.autoScan = (generation / 2) % 2;
    SaveAudioSettings(profile, settings);  // writes the file once, with every value
}

// A forked child that saves `saves` generations from `first` on, then exits 0.
pid_t ForkSettingsSaver(const std::string& path, int first, int saves) {
    // The parent gets the child's pid, or -1 when fork fails, which callers treat as not started.
    const pid_t child = fork();
    if (child != 0) return child;
    {
        IniProfile profile(path);
        // Generations wrap at kSettingsGenerations, so a start near the top goes on from 0.
        for (int i = 0; i < saves; ++i) SaveSettingsGeneration(profile, (first + i) % kSettingsGenerations);
    }
    // _exit keeps the child from running the parent's static destructors and exit handlers.
    _exit(0);
}

// --- one target -----------------------------------------------------------------------------------

class KillRun {
public:
    // result_ refers to the caller's result, which must outlive the run.
    KillRun(const KillSoakOptions& options, KillSoakResult* result) : options_(options), result_(*result) {}

    // Sets up the scratch folder and the base data, times one unkilled run as point 0, then for
    // each point kills a child at a random moment, checks what it left and runs the same work
    // again on top of it. A point's faults are counted and the loop goes on; only set-up failures
    // and a failing point 0 return false.
    bool Run(std::string* error) {
        if (!folder_.Ok()) return *error = "cannot make a scratch folder", false;
        dir_ = fs::path(folder_.LibraryPath()).parent_path();
        // The settings target forks itself and never spawns the tool, so only the other targets
        // need it to be executable.
        if (options_.target != KillTarget::kSettings && access(options_.toolPath.c_str(), X_OK) != 0)
            return *error = "cannot run " + options_.toolPath, false;
        if (!Prepare(error)) return false;

        // Seeded from the options, so one seed gives one sequence of moments; where each moment
        // falls in the child's work still depends on timing.
        std::mt19937_64 random(options_.seed);
        const Clock::time_point start = Clock::now();
        if (!RunToEnd(0, error)) return false;
        result_.workSeconds = SecondsSince(start);
        if (const std::string fault = CheckFinished(0); !fault.empty()) return *error = "unkilled run: " + fault, false;

        // Moments spread over 1.1 times the unkilled run, so about one in eleven falls after a run
        // like point 0 would have ended; with 2.0 work seconds they range from 0 to 2.2.
        std::uniform_real_distribution<double> moment(0.0, result_.workSeconds * 1.1);
        for (int point = 1; point <= options_.points; ++point) {
            ++result_.points;
            // Library targets start each point from a fresh copy of base; the settings file stays
            // as the last run left it.
            if (!Reset()) return *error = "cannot copy the library file", false;
            const pid_t child = Start(point, false);
            if (child < 0) return *error = "cannot start the child", false;
            if (KillAfter(child, moment(random))) {
                ++result_.killed;
                if (CaughtInWrite()) ++result_.killedInWrite;
            } else {
                ++result_.finishedFirst;
            }
            CheckKilled(point);
            // The next run carries on from what the killed one left.
            if (!RunToEnd(point, error)) {
                ++result_.nextRunFailures;
                Fault(point, "next run: " + *error);
                // The error is cleared so the next point starts without one; the caller sees the
                // error only when Run returns false.
                error->clear();
            } else if (const std::string fault = CheckFinished(point); !fault.empty()) {
                ++result_.nextRunFailures;
                Fault(point, "next run: " + fault);
            }
        }
        return true;
    }

private:
    // All files live in the scratch folder beside its library path.
    std::string Db() const { return (dir_ / "library.db").string(); }
    std::string Base() const { return (dir_ / "base.db").string(); }
    std::string Settings() const { return (dir_ / "settings.conf").string(); }
    // Each point writes its own text, Kill point 7 for point 7, into artist and comment, so its
    // edits can be told from the base values.
    std::string Edited(int point) const { return "Kill point " + std::to_string(point); }

    bool Prepare(std::string* error) {
        if (options_.target == KillTarget::kSettings) {
            // The settings target needs one save, generation 0, before the first run.
            const pid_t child = ForkSettingsSaver(Settings(), 0, 1);
            if (child < 0 || WaitExit(child) != 0) return *error = "cannot write the settings file", false;
            return true;
        }
        const fs::path tracks = dir_ / "tracks";
        fs::create_directories(tracks);
        const bool scan = options_.target == KillTarget::kScan;
        const int count = scan ? kScanTracks : kLibraryTracks;
        for (int i = 0; i < count; ++i) {
            // Names run from t1000 to t2999, all with four digits.
            const std::string name = "t" + std::to_string(1000 + i) + ".wav";
            // Scan tracks last 20 seconds and carry beats; the 2000 library tracks last 0.05 s,
            // 2205 frames, and are near silent.
            if (!WriteTrack((tracks / name).string(), scan ? kScanTrackSeconds : 0.05, scan, i))
                return *error = "cannot write the tracks", false;
        }
        // base.db is made by the tool's own library add, and every later library run works on a
        // copy of it.
        const pid_t child = SpawnTool(options_.toolPath, {"library", "--db", Base(), "add", tracks.string()});
        if (child < 0 || WaitExit(child) != 0) return *error = "cannot add the tracks to a library", false;
        keys_ = TrackKeys(Base());
        // Each written track must have become exactly one row.
        if (static_cast<int>(keys_.size()) != count) return *error = "the library holds the wrong tracks", false;
        return true;
    }

    // Whether the kill caught the child inside a write: SQLite's rollback journal is there while a
    // transaction writes, and QSettings holds its lock file from reading the file to renaming the
    // new one over it. Both are left for the next run to deal with.
    bool CaughtInWrite() const {
        std::error_code error;
        if (options_.target == KillTarget::kSettings) return fs::exists(Settings() + ".lock", error);
        const std::string journal = Db() + "-journal";
        return fs::exists(journal, error) && fs::file_size(journal, error) > 0;
    }

    // Library targets overwrite library.db with base; the settings target has nothing to reset and
    // always succeeds.
    bool Reset() { return options_.target == KillTarget::kSettings || FreshCopy(Base(), Db()); }

    // A settings run to the end saves `saves` times from the point's first generation on; a killed
    // one saves on and on.
    int FirstGeneration(int point) const { return point * 1000; }
    // Point 0 makes 20 saves; a run to the end after a kill makes one.
    int SavesToEnd(int point) const { return point == 0 ? kSettingsSavesPerRun : 1; }

    // With toEnd false the settings child saves 1 << 30 times, far more than any kill moment
    // allows; library children get the same arguments either way.
    pid_t Start(int point, bool toEnd) {
        std::vector<std::string> args{"library", "--db", Db()};
        switch (options_.target) {
        case KillTarget::kRemove:
            args.push_back("remove");
            // Every key goes on the command line, 2000 arguments.
            for (std::int64_t key : keys_) args.push_back(std::to_string(key));
            break;
        case KillTarget::kSave:
            args.push_back("edit");
            for (std::int64_t key : keys_) args.push_back(std::to_string(key));
            for (const char* option : {"--artist", "--comment"}) {
                args.push_back(option);
                args.push_back(Edited(point));
            }
            break;
        case KillTarget::kScan:
            args.push_back("scan");
            break;
        case KillTarget::kSettings:
            return ForkSettingsSaver(Settings(), FirstGeneration(point), toEnd ? SavesToEnd(point) : 1 << 30);
        }
        return SpawnTool(options_.toolPath, args);
    }

    bool RunToEnd(int point, std::string* error) {
        // The first run starts from base; the others carry on from what a killed run left.
        if (point == 0 && !Reset()) return *error = "cannot copy the library file", false;
        const pid_t child = Start(point, true);
        if (child < 0) return *error = "cannot start the child", false;
        // A child ended by a signal gives -1 and is reported as exit code -1.
        const int code = WaitExit(child);
        if (code != 0) return *error = "exit code " + std::to_string(code), false;
        return true;
    }

    // Checks the state a kill left. The first read on the opened file lets SQLite roll back a
    // journal the killed child left, so the checks see committed data; an integrity failure ends
    // the checks for the point.
    void CheckKilled(int point) {
        if (options_.target == KillTarget::kSettings) {
            if (const std::string fault = CheckSettingsFile(Settings()); !fault.empty()) {
                ++result_.halfWritten;
                Fault(point, fault);
            }
            return;
        }
        Database file;
        if (!file.Open(Db())) {
            ++result_.integrityFailures;
            return Fault(point, "cannot open the library file");
        }
        if (const std::string fault = CheckIntegrity(file.db); !fault.empty()) {
            ++result_.integrityFailures;
            return Fault(point, fault);
        }
        std::string fault;
        // Only one of the three checks applies to a target.
        if (options_.target == KillTarget::kRemove) fault = CheckRemoveLeftovers(file.db, Base());
        if (options_.target == KillTarget::kSave) fault = CheckSavedRows(file.db, Base(), Edited(point));
        if (options_.target == KillTarget::kScan) fault = CheckScannedRows(file.db);
        if (!fault.empty()) {
            ++result_.halfWritten;
            Fault(point, fault);
        }
    }

    // What a run to the end must have left.
    std::string CheckFinished(int point) {
        // The settings file must hold one whole save, and it must be the last one the run made.
        if (options_.target == KillTarget::kSettings) {
            if (std::string fault = CheckSettingsFile(Settings()); !fault.empty()) return fault;
            IniProfile profile(Settings());
            // Point 0 makes generations 0 to 19 and expects 19; point 5 makes 5000 alone and
            // expects 5000.
            const int expected = (FirstGeneration(point) + SavesToEnd(point) - 1) % kSettingsGenerations;
            if (profile.GetInt("Soak", "Value0", -1) != expected) return "the last save is not in the file";
            return "";
        }
        Database file;
        if (!file.Open(Db())) return "cannot open the library file";
        if (std::string fault = CheckIntegrity(file.db); !fault.empty()) return fault;
        // A failed count becomes -1, which no target accepts.
        const std::int64_t rows = QueryInt(file.db, "SELECT count(*) FROM libtracks;").value_or(-1);
        switch (options_.target) {
        case KillTarget::kRemove:
            return rows == 0 ? "" : std::to_string(rows) + " tracks left after the removal";
        case KillTarget::kSave: {
            const std::string value = Quoted(Edited(point));
            const auto saved =
                QueryInt(file.db, "SELECT count(*) FROM libtracks WHERE Artist = " + value + " AND Comment = " + value + ";");
            // Every row must carry this point's text in both fields, and the row count must equal
            // the keys Prepare found.
            return saved == rows && rows == static_cast<std::int64_t>(keys_.size()) ? "" : "not every track was saved";
        }
        case KillTarget::kScan: {
            // No row may keep either of the two lowest Status bits set.
            const auto pending = QueryInt(file.db, "SELECT count(*) FROM libtracks WHERE Status & 3 <> 0;");
            if (pending != 0) return "tracks still owe analysis";
            // Every track made here has a beat, so each must have its grid.
            const auto gridded = QueryInt(file.db, "SELECT count(*) FROM libtracks WHERE length(BeatGrid) > 0;");
            if (gridded != rows) return "tracks without a beat grid";
            return CheckScannedRows(file.db);
        }
        case KillTarget::kSettings:
            break;
        }
        return "";
    }

    // Prefixes the point, so a kept fault names where it happened.
    void Fault(int point, const std::string& what) {
        if (result_.faults.size() < kFaultsKept) result_.faults.push_back("point " + std::to_string(point) + ": " + what);
    }

    const KillSoakOptions& options_;
    KillSoakResult& result_;
    ScratchLibraryFolder folder_;
    fs::path dir_;
    std::vector<std::int64_t> keys_;
};

}  // namespace

// Matches against KillTargetName, so each name is written once; an unknown name gives nullopt.
std::optional<KillTarget> KillTargetFromName(const std::string& name) {
    for (KillTarget target : {KillTarget::kRemove, KillTarget::kSave, KillTarget::kScan, KillTarget::kSettings})
        if (name == KillTargetName(target)) return target;
    return std::nullopt;
}

const char* KillTargetName(KillTarget target) {
    switch (target) {
    case KillTarget::kRemove: return "remove";
    case KillTarget::kSave: return "save";
    case KillTarget::kScan: return "scan";
    case KillTarget::kSettings: return "settings";
    }
    // Reached only for a value outside the four targets.
    return "";
}

const char* const kSoakKillHelp =
    "usage: tavu-tool soak --kill remove|save|scan|settings [--points N] [--seed S]\n"
    "Kill mode: runs one kind of write in a child process N times (default 100) and kills it with\n"
    "SIGKILL at a random moment of the time an unkilled run takes: `remove` removes 2000 tracks,\n"
    "`save` edits the artist and comment of 2000 tracks, `scan` analyses 3 tracks, `settings`\n"
    "saves the audio settings and a page of other values. After each kill the library file must\n"
    "pass SQLite's integrity check, no track row or settings file may be half-written, and the\n"
    "same work run again must finish. Prints:\n"
    "  kill-target: TARGET\n  seed: S\n  points: N\n"
    "  work-seconds: SECONDS      how long the unkilled run took\n"
    "  killed: N                  children killed while running\n"
    "  killed-in-write: N         of those, killed inside a write (it left a journal or a\n"
    "                             settings lock file)\n"
    "  finished-first: N          children that had ended before their moment\n"
    "  integrity-failures: N\n  half-written: N\n  next-run-failures: N\n"
    "  fault: TEXT                the first few faults, one line each\n"
    "  result: ok|failed\n"
    "Exits 1 when a point failed or the run could not be set up.\n";

// Every option takes a value, so arguments are read in pairs and a trailing option without one
// fails; --kill is required and the others keep their defaults.
int RunSoakKillCommand(const std::vector<std::string>& args) {
    KillSoakOptions options;
    bool haveTarget = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i + 1 >= args.size()) return Fail("soak", arg + " needs a value", 2);
        const std::string& value = args[++i];
        if (arg == "--kill") {
            const auto target = KillTargetFromName(value);
            if (!target) return Fail("soak", "unknown kill target '" + EscapeLineText(value) + "'", 2);
            options.target = *target;
            haveTarget = true;
        } else if (arg == "--points") {
            const auto points = ParseInteger(value);
            if (!points || *points < 1 || *points > 100000) return Fail("soak", "--points needs a count from 1 to 100000", 2);
            options.points = static_cast<int>(*points);
        } else if (arg == "--seed") {
            const auto seed = ParseInteger(value);
            // Any integer from 0 up is taken and converted to 64 bits unsigned.
            if (!seed || *seed < 0) return Fail("soak", "--seed needs a whole number from 0", 2);
            options.seed = static_cast<std::uint64_t>(*seed);
        } else {
            return Fail("soak", "unknown option '" + EscapeLineText(arg) + "' in kill mode", 2);
        }
    }
    if (!haveTarget) return Fail("soak", "--kill needs a target", 2);
    std::error_code ignored;
    // Children run the program that is running now; if the link cannot be read the path is empty
    // and the access check in Run fails for the library targets.
    options.toolPath = fs::read_symlink("/proc/self/exe", ignored).string();
    KillSoakResult result;
    std::string error;
    // Set-up failures print no report; a completed run prints it and exits 1 when the result is
    // not Ok.
    if (!RunKillSoak(options, &result, &error)) return Fail("soak", EscapeLineText(error));
    PrintKillSoakResult(std::cout, options, result);
    return result.Ok() ? 0 : 1;
}

// The result is cleared first, so its counters start at zero even when the caller passes a used
// one.
bool RunKillSoak(const KillSoakOptions& options, KillSoakResult* result, std::string* error) {
    *result = KillSoakResult();
    return KillRun(options, result).Run(error);
}

void PrintKillSoakResult(std::ostream& out, const KillSoakOptions& options, const KillSoakResult& result) {
    out << "kill-target: " << KillTargetName(options.target) << "\n"
        << "seed: " << options.seed << "\n"
        << "points: " << result.points << "\n"
        << "work-seconds: " << result.workSeconds << "\n"
        << "killed: " << result.killed << "\n"
        << "killed-in-write: " << result.killedInWrite << "\n"
        << "finished-first: " << result.finishedFirst << "\n"
        << "integrity-failures: " << result.integrityFailures << "\n"
        << "half-written: " << result.halfWritten << "\n"
        << "next-run-failures: " << result.nextRunFailures << "\n";
    // Faults are escaped so each stays on one line.
    for (const auto& fault : result.faults) out << "fault: " << EscapeLineText(fault) << "\n";
    out << "result: " << (result.Ok() ? "ok" : "failed") << "\n" << std::flush;
}

std::string CheckIntegrity(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    std::string answer;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &statement, nullptr) != SQLITE_OK)
        return std::string("integrity check cannot run: ") + sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        answer += answer.empty() ? "" : "; ";
        answer += text ? text : "";
    }
    sqlite3_finalize(statement);
    return answer == "ok" ? "" : "integrity check: " + answer;
}

// A removal only deletes rows, so every row left must match a base row field for field; EXCEPT
// counts the rows of main that have no identical row in base.
std::string CheckRemoveLeftovers(sqlite3* db, const std::string& basePath) {
    if (!Attach(db, basePath)) return "cannot read the library as it was";
    const auto changed =
        QueryInt(db, "SELECT count(*) FROM (SELECT * FROM main.libtracks EXCEPT SELECT * FROM base.libtracks);");
    // Detached before the result is judged, so the connection is back as it was whatever the query
    // gave.
    sqlite3_exec(db, "DETACH DATABASE base;", nullptr, nullptr, nullptr);
    if (!changed) return "cannot compare the tracks";
    return *changed == 0 ? "" : std::to_string(*changed) + " tracks left are not as they were";
}

// Uses IS rather than = so NULL fields compare as values instead of yielding NULL.
std::string CheckSavedRows(sqlite3* db, const std::string& basePath, const std::string& value) {
    if (!Attach(db, basePath)) return "cannot read the library as it was";
    const std::string v = Quoted(value);
    const auto halves = QueryInt(
        db, "SELECT count(*) FROM main.libtracks WHERE (Artist IS " + v + ") <> (Comment IS " + v + ");");
    const auto saved = QueryInt(db, "SELECT count(*) FROM main.libtracks WHERE Artist IS " + v + ";");
    const auto rows = QueryInt(db, "SELECT count(*) FROM main.libtracks;");
    const auto baseRows = QueryInt(db, "SELECT count(*) FROM base.libtracks;");
    // Rows without the new artist must be unchanged from base.
    const auto unsavedChanged = QueryInt(db, "SELECT count(*) FROM (SELECT * FROM main.libtracks WHERE Artist IS NOT " +
                                                 v + " EXCEPT SELECT * FROM base.libtracks);");
    sqlite3_exec(db, "DETACH DATABASE base;", nullptr, nullptr, nullptr);
    if (!halves || !saved || !rows || !baseRows || !unsavedChanged) return "cannot compare the tracks";
    if (*rows != *baseRows) return "the save changed the number of tracks";
    if (*halves != 0) return std::to_string(*halves) + " tracks have one edited field of two";
    if (*unsavedChanged != 0) return std::to_string(*unsavedChanged) + " unsaved tracks are not as they were";
    // The tracks are saved in one transaction: all of them or none.
    if (*saved != 0 && *saved != *rows) return std::to_string(*saved) + " of " + std::to_string(*rows) + " tracks saved";
    return "";
}

std::string CheckScannedRows(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    std::vector<std::int64_t> keys;
    std::string fault;
    if (sqlite3_prepare_v2(db, "SELECT Key, Status, Cues FROM libtracks ORDER BY Key;", -1, &statement, nullptr) != SQLITE_OK)
        return "cannot list the tracks";
    // Stops at the first bad cue list; the keys are collected for the second pass.
    while (sqlite3_step(statement) == SQLITE_ROW && fault.empty()) {
        const std::int64_t key = sqlite3_column_int64(statement, 0);
        keys.push_back(key);
        // A cue step done may have found no cues; what it stored must still read as a cue list.
        if ((sqlite3_column_int(statement, 1) & library::kStatusCuesPending) == 0) {
            const std::string why = library::CueList::Check(sqlite3_column_blob(statement, 2),
                                                            static_cast<std::size_t>(sqlite3_column_bytes(statement, 2)));
            if (!why.empty()) fault = "track " + std::to_string(key) + ": its cue list cannot be read: " + why;
        }
    }
    // The statement is finalized before the records are read by key.
    sqlite3_finalize(statement);
    if (!fault.empty()) return fault;
    for (std::int64_t key : keys) {
        library::TrackRecord* record = nullptr;
        // A non-zero return or a missing record fails the track.
        if (library::TrackRecordByKey(db, "libtracks", key, nullptr, &record) != 0 || !record)
            return "track " + std::to_string(key) + " cannot be read";
        // Adopt takes the reference the lookup returned, so the record is released on every path
        // out of the loop.
        const auto held = Ref<library::TrackRecord>::Adopt(record);
        // Tracks whose tempo step is still pending are not checked.
        if ((record->GetStatus() & library::kStatusTempoPending) != 0) continue;
        // No grid is what a track without a beat to find gets; a stored one must read.
        const std::vector<std::int64_t> items = record->GetBeatGrid();
        const BeatGridView grid = ReadBeatGrid(items);
        if (!items.empty() && !grid.valid) return "track " + std::to_string(key) + ": its beat grid cannot be read: " + grid.error;
        const PeakDataView peaks = ReadPeakData(record->GetPeakData());
        // A finished tempo step must have stored peak data.
        if (!peaks.present) return "track " + std::to_string(key) + ": its tempo step is done but " + peaks.error;
    }
    return "";
}

// The file must exist, parse as INI and hold one whole save: the generation is read back from the
// sample rate and every other value must match it.
std::string CheckSettingsFile(const std::string& path) {
    if (!fs::exists(path)) return "the settings file is gone";
    {
        // Only the parse status is used; the block ends QSettings' use of the file before
        // IniProfile reads it.
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) return "the settings file does not parse";
    }
    IniProfile profile(path);
    const std::int32_t rate = profile.GetInt("Audio", "SampleRate", -1);
    const int generation = rate - AudioSettings::kMinSampleRate;
    // A missing rate gives -1, caught by the first test; a rate below kMinSampleRate gives a
    // negative generation.
    if (rate < 0 || generation < 0 || generation >= kSettingsGenerations) return "the sample rate is missing or wrong";
    struct Expected {
        const char* section;
        std::string key;
        std::int32_t value;
    };
    // Example: a rate of kMinSampleRate + 4200 gives generation 4200, so FrameSize must be 4200 %
    // kMaxFrameSize, ExternalMixer 0, AutoScan 2100 % 2 = 0 and every Soak value 4200.
    std::vector<Expected> expected{
        {"Audio", "FrameSize", generation % AudioSettings::kMaxFrameSize},
        {"Audio", "ExternalMixer", generation % 2},
        {"General", "AutoScan", (generation / 2) % 2},
    };
    for (int i = 0; i < kOtherSettings; ++i) expected.push_back({"Soak", "Value" + std::to_string(i), generation});
    for (const auto& value : expected) {
        const std::int32_t read = profile.GetInt(value.section, value.key, -1);
        // The first value that differs is reported with the generation the file's sample rate
        // gives.
        if (read != value.value)
            return std::string(value.section) + "/" + value.key + " is " + std::to_string(read) + " in a file of save " +
                   std::to_string(generation);
    }
    return "";
}

}  // namespace tavu::tool
