/*
 * Drives the tool's virtual unit command end to end. Scripts are written to a temporary folder and
 * run, then the printed transcript, the closing counters and the written PNG are checked, along
 * with the exit codes for bad scripts and options.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "library/ToolRun.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

using library::test::Tool;

// Builds an "out" script line for a full 65-byte output report: the given leading bytes as two hex
// digits each, then zero pairs up to 65 bytes.
std::string OutLine(std::initializer_list<int> leading) {
    std::string hex = "out ";
    char pair[3];
    int i = 0;
    for (int byte : leading) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
        ++i;
    }
    for (; i < 65; ++i) hex += "00";
    return hex;
}

std::string WriteScript(const test::TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.File(name);
    std::ofstream(path) << text;
    return path;
}

// A script through the tool: output reports decoded one a line, rejections named and counted,
// input reports as the read thread received them, unplug and replug as events, and the picture.
TEST(UnitVirtualTool, RunsAScriptAndPrintsEveryReport) {
    test::TempDir dir;
    const std::string script = WriteScript(
        dir, "session.txt",
        "# draw a little and press a button\n" + OutLine({0, 6, 0, 0, 0, 5, 1, 240}) + "\n" +
            OutLine({0, 2, 0x71, 0x49, 3, 'B', 'p', 'm'}) + "\n" +
            OutLine({0, 7, 0, 0, 6, 1, 0, 0, 0, 1, 0, 0, 1}) + "\n" +
            OutLine({0, 9, 0, 0, 12, 0, 0, 0, 5, 1, 0, 0, 0, 0, 65, 0, 38, 0, 145, 5}) + "\n" +
            OutLine({0, 3}) + "\n" + "out 00 0a 01\n" + "press A 0x0008\n" + "touch-at 10 100\n" + "unplug\nout 000a01\nplug\n");
    const std::string png = dir.File("screen.png");
    const auto run = Tool({"unit", "virtual", "--script", script, "--png", png});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // The four taken reports are mode, text, lamps and region. The touch at 10,100 lands in region
    // 5 because mode 5 was set for this group 5 region. The three input reports are the press and
    // the touch's press and release.
    for (const char* line : {
             "opened: virtual-unit\n",
             "mode 5 1 240\n",
             "text B r8 c1 \"Bpm\"\n",
             "lamps A 1 0 0 B 0 1 0 mic off\n",
             "region 5 on 0,65-38,145 g5\n",
             "rejected unknown-command: command 3\n",
             "rejected length: 3 bytes, the unit takes 65\n",
             "step 8: press A 0x0008\nin controls: A buttons=0x0008 jog=0 encoder=0 value=0 selector=0 B buttons=0x0000",
             "step 9: touch-at 10 100\ntouched: region 5\n",
             "in touch: region=5\nin touch: region=5 ignored\n",
             "step 10: unplug\nevent: removal virtual-unit\nclosed: virtual-unit\n",
             "step 11: out 3 bytes\nunsent: no unit open\n",
             "step 12: plug\nevent: arrival virtual-unit\nopened: virtual-unit\n",
             "output-reports: 6\ntaken: 4\nrejected: 2\nrejected-length: 1\nrejected-unknown-command: 1\n"
             "unsent: 1\nconnects: 0\ninput-reports: 3\n",
             "png: ",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << run.out;
    }
    // The libpng simplified API reads only the header here, which is enough to check the display's
    // 320 by 240 size.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << "a PNG that libpng reads";
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    png_image_free(&image);
}

TEST(UnitVirtualTool, RefusesBadScriptsAndOptions) {
    test::TempDir dir;
    const struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"unit", "virtual", "--script", WriteScript(dir, "bad.txt", "press A 8\nwiggle\n")}, 1},
        {{"unit", "virtual", "--script", WriteScript(dir, "hex.txt", "in 00zz\n")}, 1},
        {{"unit", "virtual", "--script", WriteScript(dir, "tick.txt", "tick 5\n")}, 1},
        {{"unit", "virtual", "--script", dir.File("missing.txt")}, 1},
        {{"unit", "virtual", "--png", dir.File("no/such/folder/x.png")}, 1},
        {{"unit", "virtual", "--script"}, 2},
        {{"unit", "virtual", "--speed", "2"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto run = Tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // For usage errors and every failing script nothing is printed: the whole script is parsed
        // before anything runs, so even the valid first line of bad.txt never executes.
        if (c.exitCode == 2 || c.args[2] == "--script") {
            EXPECT_EQ(run.out, "") << "nothing runs before the script is read";
        }
    }
    // With no options the tool runs an empty session and still prints its counters.
    const auto empty = Tool({"unit", "virtual"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.out.find("rejected: 0\n"), std::string::npos) << empty.out;
}

}  // namespace
}  // namespace tavu
