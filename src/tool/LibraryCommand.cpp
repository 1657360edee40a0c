// tavu-tool library: works on a library file. Parses --db and dispatches to the actions that
// register themselves (LibraryActions.h).
#include <algorithm>
#include <iostream>

#include "tool/LibraryActions.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

// A function-local static, so actions registering from static initializers in other files find the
// vector constructed whatever the initialization order.
std::vector<LibraryAction>& Registry() {
    static std::vector<LibraryAction> actions;
    return actions;
}

// Works on a copy sorted by name, because the registry's order follows static initialization,
// which is not fixed across files.
std::vector<LibraryAction> SortedActions() {
    auto actions = LibraryActions();
    std::sort(actions.begin(), actions.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return actions;
}

// Arguments after the first action name are ignored; an unknown name is a usage error (exit 2).
int PrintHelp(const std::vector<std::string>& args) {
    const auto actions = SortedActions();
    if (args.empty()) {
        std::cout << "actions:\n";
        for (const auto& action : actions) std::cout << "  " << action.name << "\t" << action.summary << "\n";
        return 0;
    }
    for (const auto& action : actions) {
        if (action.name != args.front()) continue;
        std::cout << action.usage;
        return 0;
    }
    return Fail("library", "unknown action '" + EscapeLineText(args.front()) + "'", 2);
}

// Leading --db options are read until the first other argument, which names the action; a later
// --db wins, so `--db a.db --db=b.db list` uses b.db.
int RunLibrary(const std::vector<std::string>& args) {
    std::string dbPath;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "--db") {
            if (i + 1 >= args.size()) return Fail("library", "--db needs a path", 2);
            dbPath = args[++i];
        } else if (args[i].rfind("--db=", 0) == 0) {
            dbPath = args[i].substr(5);
        } else {
            break;
        }
    }
    if (i >= args.size()) return Fail("library", "no action given (try tavu-tool library help)", 2);
    const std::string name = args[i];
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    // help is handled before the --db check, so it works without a library file.
    if (name == "help") return PrintHelp(rest);
    for (const auto& action : LibraryActions()) {
        if (action.name != name) continue;
        // The --db check comes only once the action is known, so an unknown name is reported as
        // unknown even without --db.
        if (dbPath.empty()) return Fail("library", "no library file given (--db PATH)", 2);
        return action.run(dbPath, rest);
    }
    return Fail("library", "unknown action '" + EscapeLineText(name) + "' (try tavu-tool library help)", 2);
}

const ToolCommandRegistration registration({
    "library",
    "create, inspect and change a library file",
    "usage: tavu-tool library --db PATH ACTION [ARGS...]\n"
    "       tavu-tool library help [ACTION]\n\n"
    "Works on the library file PATH (an SQLite database). `help` lists the actions;\n"
    "`help ACTION` shows one action's usage.\n",
    RunLibrary,
});

}  // namespace

void RegisterLibraryAction(LibraryAction action) { Registry().push_back(std::move(action)); }

const std::vector<LibraryAction>& LibraryActions() { return Registry(); }

}  // namespace tavu::tool
