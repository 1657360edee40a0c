// tavu-tool library add and remove, run as a program: their output lines and exit codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "LibraryJobFixture.h"
#include "support/TempDir.h"
#include "ToolRun.h"

namespace tavu::library::test {
namespace {

namespace fs = std::filesystem;

// Keys follow walk order: one.wav gets key 1 and sub/two.wav key 2, and the passed-over line for
// readme.txt comes before the added lines.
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

    // The passed-over line shows the path as walked from root, while added lines show canonical
    // paths.
    const std::string readme = "passed-over: " + (root / "readme.txt").string() + ": not an audio file extension\n";

    ToolRun run = Tool({"library", "--db", db, "add", root.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, readme + "added: 1\t" + one + "\nadded: 2\t" + two +
                           "\nadded-count: 2\nalready-present-count: 0\npassed-over-count: 1\n");

    // one.wav is given once by itself and again inside root, so already-present-count is 3: one,
    // one, two; passed-over-count stays 1.
    run = Tool({"library", "--db", db, "add", one, root.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, readme + "already-present: 1\t" + one + "\nalready-present: 1\t" + one +
                           "\nalready-present: 2\t" + two +
                           "\nadded-count: 0\nalready-present-count: 3\npassed-over-count: 1\n");

    // Key 7 has no row, so it prints not-found and removed-count counts only key 2.
    run = Tool({"library", "--db", db, "remove", "2", "7"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "removed: 2\nnot-found: 7\nremoved-count: 1\n");

    // Usage errors (no path, a key that is not a number) exit with 2; a missing file or a library
    // file in a folder that does not exist exits with 1.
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
    // When running as root, the tool is started through setpriv with user and group 65534 and no
    // extra groups, so the locked folder really cannot be read.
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
    // Opened to everyone so the tool's user can create the library file in this folder.
    fs::permissions(dir.path(), fs::perms::all);  // the library file is made here by the tool's user
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "locked", fs::perms::none);
    const std::string db = dir.File("TAVU Music Library.vlb");

    const ToolRun run = Tool({"library", "--db", db, "add", root.string()}, launcher);
    // Permissions are given back right after the run so the locked folder's contents can be
    // deleted again.
    fs::permissions(root / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.exitCode, 0);
    // The reason ends with the system's error text for the failed read.
    EXPECT_EQ(run.out, "passed-over: " + (root / "locked").string() +
                           ": cannot read the folder: Permission denied\nadded: 1\t" +
                           fs::canonical(root / "open.wav").string() +
                           "\nadded-count: 1\nalready-present-count: 0\npassed-over-count: 1\n");
}

// Names are bytes anyone can choose: a track or path with a line break or an escape sequence is
// printed as one escaped line by every command that shows it.
TEST(LibraryJobTool, FileControlledTextIsPrintedAsOneEscapedLine) {
    tavu::test::TempDir dir;
    const std::string db = dir.File("TAVU Music Library.vlb");
    fs::create_directories(dir.path() / "music");
    // The canonical root makes printed paths match, since added lines show canonical paths.
    const fs::path root = fs::canonical(dir.path() / "music");
    // A newline, an escape character and a tab in the name; the escaped form spells them out with
    // backslashes.
    const std::string name = "Night\n\x1b[31mDrive\tRed";
    const std::string escaped = "Night\\n\\x1b[31mDrive\\tRed";
    WriteTestWav((root / (name + ".wav")).string());
    WriteText((root / (name + ".txt")).string(), "text");

    ToolRun run = Tool({"library", "--db", db, "add", root.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "passed-over: " + root.string() + "/" + escaped + ".txt: not an audio file extension\n" +
                           "added: 1\t" + root.string() + "/" + escaped + ".wav\n" +
                           "added-count: 1\nalready-present-count: 0\npassed-over-count: 1\n");

    run = Tool({"library", "--db", db, "list"});
    EXPECT_EQ(run.exitCode, 0);
    // Exactly two newline characters show that the name's own newline did not split a row.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_NE(run.out.find("\t" + escaped + "\t"), std::string::npos) << run.out;

    run = Tool({"tags", (root / (name + ".wav")).string()});
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 only matches at the start, so the output must begin with the escaped
    // Name line.
    EXPECT_EQ(run.out.rfind("Name: " + escaped + "\n", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace tavu::library::test
