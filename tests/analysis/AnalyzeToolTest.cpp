// tavu-tool analyze, run as a program: its blocks of facts, its errors and Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "AnalysisTestSupport.h"
#include "support/WaitUntil.h"

// The test's own environment, copied for the spawned tool with TMPDIR replaced.
extern char** environ;

namespace tavu::test {
namespace {

// exitCode stays -1 when popen fails or the tool did not exit normally; out holds standard output
// only.
struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun RunTool(const std::vector<std::string>& args) {
    // Every word is wrapped in single quotes so the shell passes a path with spaces as one
    // argument; stderr is discarded.
    std::string command = std::string("'") + TAVU_TOOL_PATH + "' analyze";
    for (const auto& arg : args) command += " '" + arg + "'";
    command += " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, and only a normal exit yields an exit code.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> Keys(const std::string& block) {
    std::vector<std::string> keys;
    std::istringstream lines(block);
    // Keeps the text before each line's first colon, or the whole line when it has none: "bpm:
    // 120.00" gives "bpm".
    for (std::string line; std::getline(lines, line);) keys.push_back(line.substr(0, line.find(':')));
    return keys;
}

TEST(AnalyzeToolTest, OneBlockPerFileWithFixedKeys) {
    TempDir dir;
    BeatTrackSpec spec;
    spec.seconds = 60;
    ASSERT_TRUE(WriteBeatTrack(dir.File("beat.wav"), spec));
    ASSERT_TRUE(WriteWav16(dir.File("silence.wav"), 44100, 1, std::vector<std::int16_t>(44100 * 30, 0)));
    const ToolRun run = RunTool({dir.File("beat.wav"), dir.File("silence.wav")});
    EXPECT_EQ(run.exitCode, 0);
    // The blank line between blocks is the first "\n\n"; first keeps its final newline and second
    // starts just after the blank line.
    const std::size_t gap = run.out.find("\n\n");
    ASSERT_NE(gap, std::string::npos) << run.out;
    const std::string first = run.out.substr(0, gap + 1), second = run.out.substr(gap + 2);
    const std::vector<std::string> keys = {"file", "status", "outcome", "bpm", "first-beat-frame",
                                           "first-beat-seconds", "grid-entries", "triggered", "bar-starts",
                                           "sample-rate", "peak-bytes", "seconds"};
    EXPECT_EQ(Keys(first), keys);
    EXPECT_EQ(Keys(second), keys);
    EXPECT_NE(first.find("file: " + dir.File("beat.wav") + "\n"), std::string::npos);
    EXPECT_NE(first.find("outcome: tempo\n"), std::string::npos);
    const std::size_t bpmAt = first.find("\nbpm: ");
    ASSERT_NE(bpmAt, std::string::npos);
    // Skips the 6 characters of "\nbpm: "; stod reads the number that follows.
    EXPECT_NEAR(std::stod(first.substr(bpmAt + 6)), 120.0, 0.15) << first;
    // 60 seconds at 50 peak bytes a second.
    EXPECT_NE(first.find("peak-bytes: 3000\n"), std::string::npos);
    EXPECT_NE(second.find("outcome: no-tempo\nbpm: 0.00\n"), std::string::npos) << second;
}

TEST(AnalyzeToolTest, KeepsTheFilesItIsAskedForAndRefusesUnreadableTracks) {
    TempDir dir;
    BeatTrackSpec spec;
    spec.seconds = 60;
    ASSERT_TRUE(WriteBeatTrack(dir.File("beat.wav"), spec));
    const ToolRun kept = RunTool({dir.File("beat.wav"), "--audio-start", "4410", "--beat-file", dir.File("grid.bin"),
                                  "--peak-file", dir.File("peaks.bin")});
    EXPECT_EQ(kept.exitCode, 0);
    const BeatFileContents grid = ParseBeatFile(FileBytes(dir.File("grid.bin")));
    EXPECT_FALSE(grid.entries.empty());
    // The --audio-start value is recorded in the beat file's header.
    EXPECT_TRUE(grid.header.starts_with("audiostart:4410 ")) << grid.header;
    EXPECT_EQ(FileBytes(dir.File("peaks.bin")).size(), 3000u);

    // 4000 bytes of one repeated value, which the tool cannot read as audio: it exits 1 and prints
    // no block.
    WriteBytes(dir.File("noise.wav"), std::string(4000, '\x55'));
    const ToolRun refused = RunTool({dir.File("noise.wav")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.empty());
    // Two tracks together with --beat-file are refused with exit 2, even though neither file
    // exists.
    EXPECT_EQ(RunTool({dir.File("a.wav"), dir.File("b.wav"), "--beat-file", dir.File("x")}).exitCode, 2);
}

TEST(AnalyzeToolTest, CtrlCCancelsAndLeavesNoTemporaryFile) {
    TempDir dir, tmp;
    BeatTrackSpec spec;
    spec.sampleRate = 11025;
    spec.channels = 1;
    // A 15-minute track keeps the analysis running when the signal arrives.
    spec.seconds = 15 * 60;
    ASSERT_TRUE(WriteBeatTrack(dir.File("long.wav"), spec));
    const std::string tmpdir = "TMPDIR=" + tmp.path().string();
    std::vector<std::string> words = {TAVU_TOOL_PATH, "analyze", dir.File("long.wav")};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {tmpdir};
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string(*e).starts_with("TMPDIR=")) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The block the tool prints is not read here, so its stdout goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Spawned directly rather than through popen, so pid is the tool itself and SIGINT reaches it
    // rather than a shell.
    ASSERT_EQ(posix_spawn(&pid, TAVU_TOOL_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once the analysis's temporary files exist it is under way.
    const bool started = WaitUntil([&] { return LeftoverTempFiles(tmp.path()) >= 3; });
    // Signalled and reaped before started is checked, so the child is never left running when the
    // wait timed out.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus SIGINT's number 2, the usual exit code after Ctrl-C.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(LeftoverTempFiles(tmp.path()), 0);
}

}  // namespace
}  // namespace tavu::test
