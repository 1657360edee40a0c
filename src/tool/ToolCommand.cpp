/*
 * Keeps the process-wide list of subcommands, which registration objects fill during static
 * initialization, and supplies the helpers the subcommands share. Those helpers are a temporary
 * folder that removes itself, help-flag detection, one-line failure reporting and whole-string
 * number parsing.
 */
#include "tool/ToolCommand.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace tavu::tool {

namespace {
// The vector is a function-local static, so it is built on first use. Registrations made from
// other files' static initializers can therefore append to it whatever order those files are
// initialized in.
std::vector<ToolCommand>& Registry() {
    static std::vector<ToolCommand> commands;
    return commands;
}
}  // namespace

void RegisterCommand(ToolCommand command) { Registry().push_back(std::move(command)); }

const std::vector<ToolCommand>& Commands() { return Registry(); }

ScratchLibraryFolder::ScratchLibraryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxltool-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside the buffer itself. If it fails, path_ stays empty, Ok()
    // reports false and the destructor removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchLibraryFolder::~ScratchLibraryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const auto& arg : args)
        if (arg == "--help" || arg == "-h") return true;
    return false;
}

int Fail(const std::string& command, const std::string& reason, int code) {
    std::cerr << "tavu-tool " << command << ": " << reason << "\n";
    return code;
}

std::string OpenFailure(const std::string& path, const std::string& reason) {
    std::string text = "cannot open " + EscapeLineText(path) + " as audio";
    if (!reason.empty()) text += ": " + EscapeLineText(reason);
    return text;
}

std::optional<long long> ParseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be consumed and must be in range. "12" gives 12, while "12x" or an
    // overflowing value gives nullopt. Leading whitespace is still skipped by strtoll.
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

}  // namespace tavu::tool
