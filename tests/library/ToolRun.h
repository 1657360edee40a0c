// Runs tavu-tool as a program, the way scripts do, for the tests of its output lines and exit codes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/CommandRun.h"

namespace tavu::library::test {

struct ToolRun {
    int exitCode;
    std::string out;
};

// Runs tavu-tool with the arguments and collects stdout; stderr is dropped. Each argument is
// quoted for the shell, apostrophes included, so paths with odd names pass unchanged. `launcher`
// is put in front of the program (for example a command that runs it as another user).
inline ToolRun Tool(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {}) {
    const auto quote = tavu::test::ShellQuote;
    std::string command;
    for (const auto& word : launcher) command += quote(word) + " ";
    command += quote(TAVU_TOOL_PATH);
    for (const auto& arg : args) command += " " + quote(arg);
    command += " 2>/dev/null";
    tavu::test::CommandRun run = tavu::test::RunShellLine(command);
    return {run.exitCode, std::move(run.output)};
}

}  // namespace tavu::library::test
