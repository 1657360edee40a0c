// The install as a user gets it: the build tree installed into a temporary DESTDIR under the
// prefix /usr/local, exactly as `cmake --install` runs it, and the Debian package cpack builds.
// Checks the layout (programs in their private folder, bin/ links, plug-in and manual beside the
// programs, udev rule, desktop entry, metainfo, icons, man page), that the installed tool runs
// through its link and still finds the WMA plug-in, that the validators accept the desktop files,
// that the manual's PDF opens and holds every chapter and picture, that an uninstall leaves no
// file behind, and that the package holds what the install puts down with the right Depends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using tavu::test::RunCommand;

const std::string kPrefix = "usr/local";
const std::string kAppId = "com.trevantis.tavu";
const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const char* const kChapters[] = {"Getting started", "The two decks", "The mixer", "The record case",
                                 "Analysis", "Autopilot", "CDs", "Preferences", "The settings file",
                                 "tavu-tool for scripting", "Troubleshooting"};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The build tree installed into a DESTDIR of its own. The install script of the build is run as
// `cmake --install` runs it, for the component every install() rule here belongs to, so the
// build's own install_manifest.txt (which the uninstall target reads after a real install) is
// left alone; the list of installed paths is written into the test's folder instead.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path script = dir_.path() / "install.cmake";
        std::ofstream(script) << "set(CMAKE_INSTALL_PREFIX \"/" << kPrefix << "\")\n"
                              << "set(CMAKE_INSTALL_COMPONENT \"Unspecified\")\n"
                              << "include(\"" TAVU_BUILD_DIR "/cmake_install.cmake\")\n"
                              << "string(REPLACE \";\" \"\\n\" listed \"${CMAKE_INSTALL_MANIFEST_FILES}\")\n"
                              << "file(WRITE \"" << Manifest().string() << "\" \"${listed}\\n\")\n";
        const auto run = RunCommand({"env", "DESTDIR=" + Root().string(), TAVU_CMAKE, "-P", script.string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    fs::path Root() const { return dir_.path() / "root"; }
    fs::path Prefix() const { return Root() / kPrefix; }
    fs::path Manifest() const { return dir_.path() / "manifest.txt"; }
    fs::path UdevRule() const {
        const fs::path rules = TAVU_UDEV_RULES_DIR;
        return (rules.is_absolute() ? Root() / rules.relative_path() : Prefix() / rules) / "70-tavu-unit.rules";
    }

    tavu::test::TempDir dir_;
};

TEST_F(InstallTest, PutsEveryFileWhereTheDesktopAndThePrograms) {
    struct Expected {
        fs::path path;
        const char* linkTarget;  // for the links in bin/
        bool executable;
    };
    std::vector<Expected> expected = {
        {"bin/tavu", "../lib/tavu/tavu", true},
        {"bin/tavu-tool", "../lib/tavu/tavu-tool", true},
        {"lib/tavu/tavu", nullptr, true},
        {"lib/tavu/tavu-tool", nullptr, true},
        {"lib/tavu/libvexilwma.so", nullptr, false},
        {"lib/tavu/zubmanual.pdf", nullptr, false},
        {"share/applications/" + kAppId + ".desktop", nullptr, false},
        {"share/metainfo/" + kAppId + ".metainfo.xml", nullptr, false},
        {"share/man/man1/tavu-tool.1.gz", nullptr, false},
        {"share/man/man1/tavu.1.gz", nullptr, false},
    };
    for (const int size : kIconSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        expected.push_back({"share/icons/hicolor/" + folder + "/apps/" + kAppId + ".png", nullptr, false});
    }
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.path);
        const fs::path path = Prefix() / entry.path;
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(fs::is_symlink(path), entry.linkTarget != nullptr);
        if (entry.linkTarget) {
            EXPECT_EQ(fs::read_symlink(path), entry.linkTarget);
        }
        if (entry.executable) {
            EXPECT_EQ(::access(path.c_str(), X_OK), 0);
        }
    }
    EXPECT_TRUE(fs::is_regular_file(UdevRule())) << UdevRule();
    EXPECT_EQ(ReadFile(UdevRule()), ReadFile(TAVU_SOURCE_DIR "/src/hid/udev/70-tavu-unit.rules"));

    // Each icon is a PNG of its folder's size (width and height are the IHDR chunk's first words).
    for (const int size : kIconSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = ReadFile(Prefix() / "share/icons/hicolor" / folder / "apps" / (kAppId + ".png"));
        ASSERT_GE(png.size(), 24u) << folder;
        auto word = [&](std::size_t at) {
            return (unsigned(png[at]) & 0xff) << 24 | (unsigned(png[at + 1]) & 0xff) << 16 |
                   (unsigned(png[at + 2]) & 0xff) << 8 | (unsigned(png[at + 3]) & 0xff);
        };
        EXPECT_EQ(png.substr(1, 3), "PNG") << folder;
        EXPECT_EQ(word(16), unsigned(size)) << folder;
        EXPECT_EQ(word(20), unsigned(size)) << folder;
    }

    // DESTDIR is honoured: what is under it is exactly what the install lists (the list names
    // paths without DESTDIR, as the uninstall reads them).
    std::set<std::string> listed, found;
    for (const auto& path : Lines(ReadFile(Manifest()))) listed.insert(Root().string() + path);
    for (const auto& entry : fs::recursive_directory_iterator(Root()))
        if (!entry.is_directory() || entry.is_symlink()) found.insert(entry.path().string());
    EXPECT_EQ(found, listed);
    EXPECT_GT(listed.size(), expected.size());
}

TEST_F(InstallTest, InstalledToolRunsThroughItsLinkAndFindsThePluginBesideIt) {
    const std::string tool = (Prefix() / "bin/tavu-tool").string();
    const auto help = RunCommand({tool, "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_NE(help.output.find("commands:"), std::string::npos) << help.output;

    // The plug-in is looked for in the folder of the program the link leads to, lib/tavu.
    const std::string wma = dir_.File("tone.wma");
    const auto made = RunCommand({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                  "-c:a", "wmav2", wma});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto info = RunCommand({tool, "info", wma});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("kind: 4"), std::string::npos) << info.output;

    const auto app = RunCommand({"env", "-u", "DISPLAY", (Prefix() / "bin/tavu").string(), "--help"});
    EXPECT_EQ(app.exitCode, 0) << app.output;
    EXPECT_NE(app.output.find("--virtual-unit"), std::string::npos) << app.output;
}

TEST_F(InstallTest, DesktopEntryAndMetainfoPassTheirValidators) {
    const fs::path desktop = Prefix() / "share/applications" / (kAppId + ".desktop");
    const auto entry = RunCommand({"desktop-file-validate", desktop.string()});
    EXPECT_EQ(entry.exitCode, 0) << entry.output;
    EXPECT_EQ(entry.output, "") << "warnings count as faults too";

    const auto metainfo =
        RunCommand({"appstreamcli", "validate", "--no-net", (Prefix() / "share/metainfo" / (kAppId + ".metainfo.xml")).string()});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output;

    // The entry starts a program bin/ holds and names the icon installed into the theme.
    const std::string text = ReadFile(desktop);
    std::smatch exec, icon;
    ASSERT_TRUE(std::regex_search(text, exec, std::regex("\nExec=([^ \n]+)")));
    EXPECT_TRUE(fs::exists(Prefix() / "bin" / exec[1].str())) << exec[1];
    ASSERT_TRUE(std::regex_search(text, icon, std::regex("\nIcon=([^\n]+)")));
    EXPECT_TRUE(fs::exists(Prefix() / "share/icons/hicolor/48x48/apps" / (icon[1].str() + ".png"))) << icon[1];
}

TEST_F(InstallTest, ManualOpensWithEveryChapterAndPicture) {
    const std::string pdf = (Prefix() / "lib/tavu/zubmanual.pdf").string();
    const auto info = RunCommand({"pdfinfo", pdf});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("TAVU Manual"), std::string::npos) << info.output;
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(info.output, pages, std::regex("Pages: +([0-9]+)"))) << info.output;
    // A title page, then each chapter on pages of its own.
    EXPECT_GT(std::stoi(pages[1]), int(std::size(kChapters)));

    const auto text = RunCommand({"pdftotext", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    for (const char* chapter : kChapters) {
        EXPECT_NE(text.output.find(chapter), std::string::npos) << chapter;
    }

    // Every picture the chapters name is in the PDF (pdfimages lists one per line after a header).
    std::set<std::string> pictures;
    for (const auto& file : fs::directory_iterator(TAVU_SOURCE_DIR "/docs/manual")) {
        const std::string chapter = ReadFile(file.path());
        const std::regex image("!\\[[^\\]]*\\]\\(([^)]+)\\)");
        for (auto it = std::sregex_iterator(chapter.begin(), chapter.end(), image); it != std::sregex_iterator(); ++it)
            pictures.insert((*it)[1]);
    }
    EXPECT_GE(pictures.size(), 5u);
    const auto images = RunCommand({"pdfimages", "-list", pdf});
    ASSERT_EQ(images.exitCode, 0) << images.output;
    EXPECT_GE(Lines(images.output).size(), 2 + pictures.size()) << images.output;
}

TEST_F(InstallTest, ManPageHasEveryToolCommand) {
    const auto page = RunCommand({"gzip", "-dc", (Prefix() / "share/man/man1/tavu-tool.1.gz").string()});
    ASSERT_EQ(page.exitCode, 0) << page.output;
    EXPECT_EQ(page.output.rfind(".TH TAVU-TOOL 1 ", 0), 0u);
    const auto help = RunCommand({(Prefix() / "bin/tavu-tool").string(), "--help"});
    int commands = 0;
    for (const auto& line : Lines(help.output)) {
        std::smatch command;
        if (!std::regex_match(line, command, std::regex("  ([a-z-]+)\t.*"))) continue;
        ++commands;
        EXPECT_NE(page.output.find("\n.SS " + command[1].str() + "\n"), std::string::npos) << command[1];
    }
    EXPECT_GE(commands, 10);
    EXPECT_NE(page.output.find("\n.SS library add\n"), std::string::npos);
}

TEST_F(InstallTest, UninstallLeavesNoFileBehind) {
    const auto run = RunCommand({"env", "DESTDIR=" + Root().string(), TAVU_CMAKE, "-DMANIFEST=" + Manifest().string(),
                                 "-P", TAVU_SOURCE_DIR "/packaging/Uninstall.cmake"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Root()))
        if (!entry.is_directory() || entry.is_symlink()) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_FALSE(fs::exists(Prefix() / "lib/tavu"));
    EXPECT_TRUE(fs::exists(Prefix() / "bin")) << "folders shared with other programs stay";
}

// cpack runs the install script without a component, which rewrites the build's
// install_manifest.txt; the one a real install left there is put back afterwards.
class ManifestKeeper {
public:
    ManifestKeeper() : path_(TAVU_BUILD_DIR "/install_manifest.txt") {
        if (fs::exists(path_)) saved_ = ReadFile(path_);
    }
    ~ManifestKeeper() {
        std::error_code ignored;
        if (saved_) std::ofstream(path_, std::ios::binary) << *saved_;
        else fs::remove(path_, ignored);
    }

private:
    fs::path path_;
    std::optional<std::string> saved_;
};

TEST_F(InstallTest, DebianPackageHoldsTheInstallAndItsDependencies) {
    const fs::path out = dir_.path() / "package";
    {
        ManifestKeeper keeper;
        const auto run = RunCommand({TAVU_CPACK, "--config", TAVU_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B",
                                     out.string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    ASSERT_EQ(debs.size(), 1u);
    const std::string deb = debs.front().string();
    EXPECT_EQ(debs.front().filename().string().rfind("tavu_" TAVU_VERSION "_", 0), 0u) << deb;

    // Every path the DESTDIR install made is in the package, under /usr instead of /usr/local.
    const auto listing = RunCommand({"dpkg-deb", "-c", deb});
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    std::set<std::string> packaged;
    for (const auto& line : Lines(listing.output)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path, arrow, target;
        fields >> mode >> owner >> size >> date >> time >> path >> arrow >> target;
        packaged.insert(arrow == "->" ? path + " -> " + target : path);
    }
    const std::string prefix = "/" + kPrefix + "/";
    for (const auto& path : Lines(ReadFile(Manifest()))) {
        std::string inPackage = path.rfind(prefix, 0) == 0 ? "./usr/" + path.substr(prefix.size()) : "." + path;
        const fs::path installed = Root().string() + path;
        if (fs::is_symlink(installed)) inPackage += " -> " + fs::read_symlink(installed).string();
        EXPECT_TRUE(packaged.count(inPackage)) << inPackage << "\n" << listing.output;
    }

    const auto depends = RunCommand({"dpkg-deb", "-f", deb, "Depends"});
    for (const char* library : {"libqt6widgets6", "libhidapi-hidraw0", "libsqlite3-0", "libavcodec", "libjack"})
        EXPECT_NE(depends.output.find(library), std::string::npos) << library << " in " << depends.output;

    const auto postinst = RunCommand({"dpkg-deb", "-I", deb, "postinst"});
    EXPECT_EQ(postinst.exitCode, 0) << postinst.output;
    EXPECT_NE(postinst.output.find("udevadm control --reload"), std::string::npos) << postinst.output;
}

}  // namespace
