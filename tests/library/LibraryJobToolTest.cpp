// tavu-tool library add and remove, run as a program: their output lines and exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "LibraryJobFixture.h"
#include "support/TempDir.h"
#include "ToolRun.h"

namespace tavu::library::test {
namespace {

namespace fs = std::filesystem;

TEST(LibraryJobTool, AddAndRemovePrintOneFactPerLine) {
    tavu::test::TempDir dir;
    const std::string db = dir.File("TAVU Music Library.vlb");
    const fs::path root = dir.path() / "music";
    fs::create_directories(root / "sub");
    WriteTestWav((root / "one.wav").string());
    WriteTestWav((root / "sub" / "two.wav").string());
    WriteText((root / "readme.txt").string(), "text");
    const std::string one = fs::canonical(root / "one.wav").string();
    const std::string two = fs::canonical(root / "sub" / "two.wav").string();

    ToolRun run = Tool({"library", "--db", db, "add", root.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "added: 1\t" + one + "\nadded: 2\t" + two +
                           "\nadded-count: 2\nalready-present-count: 0\npassed-over-count: 1\n");

    run = Tool({"library", "--db", db, "add", one, root.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "already-present: 1\t" + one + "\nalready-present: 1\t" + one + "\nalready-present: 2\t" + two +
                           "\nadded-count: 0\nalready-present-count: 3\npassed-over-count: 1\n");

    run = Tool({"library", "--db", db, "remove", "2", "7"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "removed: 2\nnot-found: 7\nremoved-count: 1\n");

    EXPECT_EQ(Tool({"library", "--db", db, "add"}).exitCode, 2);
    EXPECT_EQ(Tool({"library", "--db", db, "remove", "two"}).exitCode, 2);
    EXPECT_EQ(Tool({"library", "--db", db, "add", dir.File("missing.wav")}).exitCode, 1);
    EXPECT_EQ(Tool({"library", "--db", dir.File("no/folder/lib.vlb"), "add", one}).exitCode, 1);
    EXPECT_NE(Tool({"library", "help", "add"}).out.find("added-count: N"), std::string::npos);
    EXPECT_NE(Tool({"library", "help", "remove"}).out.find("removed-count: N"), std::string::npos);
}

// A folder the job may not read is passed over and the rest of the walk goes on. The superuser reads
// every folder, so as root (as in CI) the tool runs as the unprivileged user "nobody" instead.
TEST(LibraryJobTool, AnUnreadableFolderIsPassedOver) {
    std::vector<std::string> launcher;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
        launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    tavu::test::TempDir dir;
    const fs::path root = dir.path() / "music";
    fs::create_directories(root / "locked");
    WriteTestWav((root / "locked" / "inside.wav").string());
    WriteTestWav((root / "open.wav").string());
    fs::permissions(dir.path(), fs::perms::all);  // the library file is made here by the tool's user
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "locked", fs::perms::none);
    const std::string db = dir.File("TAVU Music Library.vlb");

    const ToolRun run = Tool({"library", "--db", db, "add", root.string()}, launcher);
    fs::permissions(root / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "added: 1\t" + fs::canonical(root / "open.wav").string() +
                           "\nadded-count: 1\nalready-present-count: 0\npassed-over-count: 0\n");
}

}  // namespace
}  // namespace tavu::library::test
