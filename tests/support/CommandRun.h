// Runs a program with its arguments through the shell, each argument quoted (apostrophes too), and
// collects what it printed on stdout and stderr together, for tests of installed files and tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tavu::test {

struct CommandRun {
    int exitCode;        // -1 when the program could not be run or was killed
    std::string output;  // stdout and stderr, interleaved as written
};

// The text as one shell word: in apostrophes, each apostrophe inside written as '\''.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command line and collects what it writes on stdout (add "2>&1" to collect stderr).
inline CommandRun RunShellLine(const std::string& line) {
    CommandRun run{-1, {}};
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline CommandRun RunCommand(const std::vector<std::string>& args) {
    std::string command;
    for (const auto& arg : args) command += ShellQuote(arg) + " ";
    return RunShellLine(command + "2>&1 </dev/null");
}

}  // namespace tavu::test
