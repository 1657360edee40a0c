// The actions of `tavu-tool library --db PATH ACTION [ARGS...]`. Each action lives in its own file
// (LibraryInitAction.cpp, ...) and registers itself with a static LibraryActionRegistration;
// LibraryCommand.cpp parses the common options and dispatches on the action name.
//
// Actions keep the tool's conventions (ToolCommand.h): results on stdout one fact per line,
// failures as one line on stderr through Fail("library", ...), exit 0, 1 (failed) or 2 (usage).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavu::tool {

struct LibraryAction {
    std::string name;
    std::string summary;  // one line for the action list
    std::string usage;    // shown by `tavu-tool library help ACTION`
    // dbPath is the library file given with --db; args follow the action name.
    std::function<int(const std::string& dbPath, const std::vector<std::string>& args)> run;
};

void RegisterLibraryAction(LibraryAction action);
const std::vector<LibraryAction>& LibraryActions();

struct LibraryActionRegistration {
    explicit LibraryActionRegistration(LibraryAction action) { RegisterLibraryAction(std::move(action)); }
};

}  // namespace tavu::tool
