// Paths and the file URLs that identify tracks: one URL per file, whatever the path's spelling, and
// every path comes back from its URL unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "library/FileUrl.h"
#include "support/TempDir.h"

namespace tavu::library {
namespace {

// Every path must come back unchanged from its URL, and the URL may hold only letters, digits,
// -._~, slashes and percent escapes, so quotes, spaces, #, ?, backslashes and non-ASCII bytes must
// all be escaped.
TEST(FileUrl, OddPathsRoundTripAndGiveSafeUrls) {
    tavu::test::TempDir dir;
    // The base is normalised because the path returned from the URL is compared as text with the
    // one built here.
    const std::string base = NormalizePath(dir.path().string());
    // Eleven 200-byte folders plus track.mp3 make 2200 + 11 slashes + 9 = 2220 bytes before the
    // base is added.
    const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') +
                             "/" + std::string(200, 'g') + "/" + std::string(200, 'h') + "/" + std::string(200, 'i') +
                             "/" + std::string(200, 'j') + "/" + std::string(200, 'k') + "/" + std::string(200, 'l') +
                             "/" + std::string(200, 'm') + "/" + std::string(200, 'n') + "/track.mp3";
    const std::string names[] = {
        "plain.mp3",
        "with space.mp3",
        "it's.mp3",
        "say \"hi\".wav",
        "100% pure.mp3",
        "hash#question?.mp3",
        "semi;colon & plus+.mp3",
        "back\\slash.wav",
        "Grüße aus Köln – 日本語.mp3",
        std::string(250, 'n') + ".mp3",
        deep,  // over 2080 bytes in all
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        const std::string path = base + "/" + name;
        const std::string url = PathToFileUrl(path);
        ASSERT_EQ(url.rfind("file:///", 0), 0u);
        for (const char c : url.substr(7))
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string("-._~/%").find(c) != std::string::npos)
                << "character " << c << " in " << url;
        EXPECT_EQ(FileUrlToPath(url), path);
    }
    EXPECT_EQ(PathToFileUrl("/music/it's a b.mp3"), "file:///music/it%27s%20a%20b.mp3");
    // An empty path gives an empty URL, not a bare scheme.
    EXPECT_EQ(PathToFileUrl(""), "");
}

// A dot folder, a .. after a real folder, repeated slashes and a directory symlink all name the
// same file, so each spelling must give the URL of the plain path.
TEST(FileUrl, OneFileHasOneUrl) {
    tavu::test::TempDir dir;
    const auto root = std::filesystem::path(NormalizePath(dir.path().string()));
    std::filesystem::create_directories(root / "music" / "sub");
    const auto file = root / "music" / "a b.mp3";
    std::ofstream(file) << "x";
    std::filesystem::create_directory_symlink(root / "music", root / "link");

    const std::string url = PathToFileUrl(file.string());
    const std::string spellings[] = {
        (root / "music" / "." / "a b.mp3").string(),
        (root / "music" / "sub" / ".." / "a b.mp3").string(),
        root.string() + "//music///a b.mp3",
        (root / "link" / "a b.mp3").string(),
    };
    for (const auto& spelling : spellings) EXPECT_EQ(PathToFileUrl(spelling), url) << spelling;

    // A relative path is taken from the current folder.
    const auto previous = std::filesystem::current_path();
    // EXPECT rather than ASSERT keeps the restore of the previous folder reachable, so later tests
    // do not run from inside the temporary folder.
    std::filesystem::current_path(root / "music");
    EXPECT_EQ(PathToFileUrl("a b.mp3"), url);
    EXPECT_EQ(PathToFileUrl("./sub/../a b.mp3"), url);
    std::filesystem::current_path(previous);

    // A file that does not exist (yet) still gets a stable URL.
    EXPECT_EQ(PathToFileUrl((root / "gone" / ".." / "new.mp3").string()), PathToFileUrl((root / "new.mp3").string()));
    EXPECT_EQ(PathToFileUrl(root.string() + "/music/"), PathToFileUrl(root.string() + "/music"));
}

// Accepted: no host or localhost, with lowercase hex escapes decoded to raw bytes. Refused: other
// schemes and hosts, a bare path, a cut or non-hex escape, an escape for NUL, and the empty
// string.
TEST(FileUrl, OnlyLocalFileUrlsGivePaths) {
    EXPECT_EQ(FileUrlToPath("file:///a%20b.mp3"), "/a b.mp3");
    EXPECT_EQ(FileUrlToPath("file://localhost/a.mp3"), "/a.mp3");
    EXPECT_EQ(FileUrlToPath("file:///%c3%a9.mp3"), "/\xC3\xA9.mp3");
    for (const char* bad : {"http://host/a.mp3", "file://host/a.mp3", "file:", "/plain/path.mp3", "file:///a%2",
                            "file:///a%zz.mp3", "file:///a%00b.mp3", ""})
        EXPECT_EQ(FileUrlToPath(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tavu::library
