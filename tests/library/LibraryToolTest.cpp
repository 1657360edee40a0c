// tavu-tool library and tags, run as a program: their output lines and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "LibraryTestFiles.h"
#include "support/TempDir.h"
#include "ToolRun.h"

namespace tavu::library {
namespace {

using test::Tool;
using test::ToolRun;

TEST(LibraryTool, InitCreatesTheFileAndListsItsTables) {
    tavu::test::TempDir dir;
    const std::string db = dir.File("TAVU Music Library.vlb");
    const std::string tables =
        "table: sources\ntable: libplaylists\ntable: libcolumns\ntable: libcontainer\ntable: libtracks\n"
        "table: adsplaylists\ntable: adscolumns\ntable: adscontainer\ntable: adstracks\n";
    // Both passes must print the same nine table names, so opening a file that init made earlier
    // neither fails nor changes its tables.
    for (int i = 0; i < 2; ++i) {  // creating, then opening what is there
        const ToolRun run = Tool({"library", "--db", db, "init"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, tables);
    }
    test::WriteBytes(dir.File("text.vlb"), test::BytesOf("plain text, not a database"));
    // A file that holds no database fails with exit code 1, and the next line checks that its
    // bytes are left as they were, so init does not overwrite it.
    EXPECT_EQ(Tool({"library", "--db", dir.File("text.vlb"), "init"}).exitCode, 1);
    EXPECT_EQ(test::ReadBytes(dir.File("text.vlb")), test::BytesOf("plain text, not a database"));
    EXPECT_EQ(Tool({"library", "--db", dir.File("no/such/folder.vlb"), "init"}).exitCode, 1);
    // Argument mistakes exit with 2 rather than 1: a missing --db, an unknown command and a stray
    // extra argument.
    EXPECT_EQ(Tool({"library", "init"}).exitCode, 2) << "no --db";
    EXPECT_EQ(Tool({"library", "--db", db, "frobnicate"}).exitCode, 2);
    EXPECT_EQ(Tool({"library", "--db", db, "init", "extra"}).exitCode, 2);
    // The help text lists each command indented by two spaces and followed by a tab, which the
    // find below relies on.
    const ToolRun help = Tool({"library", "help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("  init\t"), std::string::npos);
    EXPECT_EQ(Tool({"library", "--help"}).exitCode, 0);
}

TEST(LibraryTool, TagsPrintsOneFieldPerLine) {
    tavu::test::TempDir dir;
    const std::string wav = dir.File("Night Drive.wav");
    // Three seconds of 44100 Hz stereo: BitRate below is 44100 × 2 channels × 16 bits = 1411200,
    // and Time 132300 equals the 44100 × 3 frames written.
    test::WriteWav(wav, 44100, 2, 44100 * 3);
    const ToolRun run = Tool({"tags", wav});
    EXPECT_EQ(run.exitCode, 0);
    // Name is the file name without its extension.
    for (const char* line : {"Name: Night Drive\n", "ID3Tag: None\n", "Kind: Wave Audio File\n", "SampleRate: 44100\n",
                             "Channels: 2\n", "BitRate: 1411200\n", "Time: 132300\n", "Status: 3\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    EXPECT_NE(run.out.find("Path: file:///"), std::string::npos);
    // A missing file exits with 1, a missing argument with 2 and --help with 0, the same codes
    // that library uses.
    EXPECT_EQ(Tool({"tags", dir.File("missing.wav")}).exitCode, 1);
    EXPECT_EQ(Tool({"tags"}).exitCode, 2);
    EXPECT_EQ(Tool({"tags", "--help"}).exitCode, 0);
}

}  // namespace
}  // namespace tavu::library
