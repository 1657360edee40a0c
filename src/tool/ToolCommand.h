// The subcommands of tavu-tool. Each lives in its own file and registers itself with a
// static ToolCommandRegistration; main() dispatches on the first argument.
//
// Conventions every subcommand keeps: `--help` prints its usage to stdout and exits 0; results go
// to stdout, one fact per line as "name: value" or a fixed column layout, which scripts rely on;
// failures print one line "tavu-tool <command>: <reason>" to stderr and return non-zero
// (2 for bad usage, 1 for a failed operation).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavu::tool {

struct ToolCommand {
    std::string name;
    std::string summary;  // one line for the command list
    std::string usage;    // full --help text
    std::function<int(const std::vector<std::string>& args)> run;  // args exclude the command name
};

void RegisterCommand(ToolCommand command);
const std::vector<ToolCommand>& Commands();

struct ToolCommandRegistration {
    explicit ToolCommandRegistration(ToolCommand command) { RegisterCommand(std::move(command)); }
};

// Helpers shared by subcommands.
bool WantsHelp(const std::vector<std::string>& args);
int Fail(const std::string& command, const std::string& reason, int code = 1);
// "cannot open PATH as audio", followed by the decoder's reason when it gave one.
std::string OpenFailure(const std::string& path, const std::string& reason);
// Parses a whole decimal integer; nullopt on anything else.
std::optional<long long> ParseInteger(const std::string& text);
std::optional<double> ParseNumber(const std::string& text);

}  // namespace tavu::tool
