// Text the tool does not control (paths, device ids) printed through tavu-tool: each record stays
// one line and no control character reaches the terminal. tone and play take the same device
// text, here an ALSA PCM named directly.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToolTestSupport.h"
#include "core/LineText.h"
#include "support/TempDir.h"

namespace tavu::tool::test {
namespace {

bool HasControlCharacter(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

TEST(ToolOutput, PathsWithNewlinesAndEscapesArePrintedEscapedOnOneLine) {
    tavu::test::TempDir dir;
    const std::string odd = "a\nb\x1b[31mc\x07";
    const std::string track = dir.File(odd + ".wav");
    const std::string out = dir.File(odd + "-out.wav");
    ASSERT_TRUE(WriteToneWav(track, 0.5));
    // ALSA takes any byte in a quoted file name.
    const std::string filePcm = "file:FILE=\"" + dir.File(odd + ".raw") + "\",FORMAT=raw";

    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> escaped;  // key, raw text printed as its value
        std::size_t lines;
    };
    const Case cases[] = {
        {{"render", "--file", track, "--seconds", "0.05", "--out", out}, {{"track", track}, {"out", out}}, 10},
        {{"tone", "--device", "[dev]:1;[id]:" + filePcm + ";", "--seconds", "0.05"},
         {{"device", "[dev]:1;[id]:" + filePcm + ";"}},
         8},
        {{"play", "--device", "[dev]:1;[id]:" + filePcm + ";", "--file", track, "--seconds", "0.2"},
         {{"device", "[dev]:1;[id]:" + filePcm + ";"}, {"track", track}},
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ToolRun run = Tool(c.args);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const auto lines = Lines(run.out);
        EXPECT_EQ(lines.size(), c.lines) << run.out;
        for (const std::string& line : lines) EXPECT_FALSE(HasControlCharacter(line)) << line;
        for (const auto& [key, raw] : c.escaped) EXPECT_EQ(Value(run.out, key), EscapeLineText(raw));
    }
}

}  // namespace
}  // namespace tavu::tool::test
