/*
 * Runs the tool's unit command through its list, read, watch and help paths and checks the exit
 * codes and the list summary, whether or not a unit is attached.
 */
#include <gtest/gtest.h>

#include "library/ToolRun.h"

namespace tavu {
namespace {

using library::test::Tool;

// What the unit command says on a machine with or without a unit attached.
TEST(UnitTool, ListsReadsAndRefusesBadUsage) {
    const auto list = Tool({"unit", "list"});
    EXPECT_EQ(list.exitCode, 0);
    ASSERT_FALSE(list.out.empty());
    // Searching from size() - 2 skips the final newline, so the newline found is the one before
    // the last line. With none, the output is a single line.
    const std::size_t lastNewline = list.out.rfind('\n', list.out.size() - 2);
    const std::string lastLine = list.out.substr(lastNewline == std::string::npos ? 0 : lastNewline + 1);
    // rfind with position 0 only matches at the start, so this is a starts-with check.
    EXPECT_EQ(lastLine.rfind("units: ", 0), 0u) << "the last line counts the candidates:\n" << list.out;

    // Exit code 2 marks bad usage, 1 a well-formed request that fails, and 0 help.
    const struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"unit", "read", "--index", "1000", "--count", "1"}, 1},  // no such unit
        {{"unit", "read", "--index", "-1"}, 2},
        {{"unit", "read", "--count"}, 2},
        {{"unit", "watch", "--record", "x"}, 2},
        {{"unit", "list", "--all"}, 2},
        {{"unit", "blink"}, 2},
        {{"unit"}, 2},
        {{"unit", "--help"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Tool(c.args).exitCode, c.exitCode);
    }
}

}  // namespace
}  // namespace tavu
