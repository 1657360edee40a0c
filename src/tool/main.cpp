// tavu-tool: the command-line face of TAVU, for scripts and for checking the system without the
// desktop program.
#include <algorithm>
#include <iostream>

#include "tool/ToolCommand.h"

namespace {

// The registry is copied into a local vector, so sorting by name leaves the order returned by
// Commands unchanged.
void PrintUsage(std::ostream& out) {
    out << "usage: tavu-tool COMMAND [ARGS...]\n"
           "       tavu-tool COMMAND --help\n\n"
           "Results are one fact per line. Paths, tag texts and device names are printed with control\n"
           "characters escaped (\\n, \\r, \\t, \\xHH, \\u00HH; a backslash as \\\\), so a record is\n"
           "always one line.\n\ncommands:\n";
    auto commands = tavu::tool::Commands();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& command : commands) out << "  " << command.name << "\t" << command.summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // With no command, the usage goes to standard error with status 2; an explicit help request
    // prints it to standard output with status 0.
    if (argc < 2) {
        PrintUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    for (const auto& command : tavu::tool::Commands()) {
        if (command.name != name) continue;
        // Arguments start after the command name, so args[0] is the subcommand, such as "screens"
        // for "unit screens".
        std::vector<std::string> args(argv + 2, argv + argc);
        // A help request prints the command's usage and never runs it.
        if (tavu::tool::WantsHelp(args)) {
            std::cout << command.usage;
            return 0;
        }
        return command.run(args);
    }
    // The name is escaped so that control characters cannot break the message across lines.
    std::cerr << "tavu-tool: unknown command '" << tavu::EscapeLineText(name) << "' (try tavu-tool --help)\n";
    return 2;
}
