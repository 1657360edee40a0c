// The subcommands of tavu-tool. Each lives in its own file and registers itself with a
// static ToolCommandRegistration; main() dispatches on the first argument.
//
// Conventions every subcommand keeps: `--help` prints its usage to stdout and exits 0; results go
// to stdout, one fact per line as "name: value" or a fixed column layout, which scripts rely on;
// failures print one line "tavu-tool <command>: <reason>" to stderr and return non-zero
// (2 for bad usage, 1 for a failed operation). Text the tool does not control (paths, tags, device
// names and ids, arguments echoed back) goes through EscapeLineText wherever it is printed, in
// results and in failure reasons alike, so that one record stays one line and no control
// character reaches the terminal.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/LineText.h"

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

// A temporary folder (name starting "vxl") for a run's own library file, removed when the run ends.
class ScratchLibraryFolder {
public:
    ScratchLibraryFolder();
    ~ScratchLibraryFolder();
    ScratchLibraryFolder(const ScratchLibraryFolder&) = delete;
    ScratchLibraryFolder& operator=(const ScratchLibraryFolder&) = delete;
    bool Ok() const { return !path_.empty(); }
    std::string LibraryPath() const { return (path_ / "TAVU Music Library.vlb").string(); }

private:
    std::filesystem::path path_;
};

// Helpers shared by subcommands.
bool WantsHelp(const std::vector<std::string>& args);
int Fail(const std::string& command, const std::string& reason, int code = 1);
// "cannot open PATH as audio", followed by the decoder's reason when it gave one; both escaped.
std::string OpenFailure(const std::string& path, const std::string& reason);
// Parses a whole decimal integer; nullopt on anything else.
std::optional<long long> ParseInteger(const std::string& text);
std::optional<double> ParseNumber(const std::string& text);

}  // namespace tavu::tool
