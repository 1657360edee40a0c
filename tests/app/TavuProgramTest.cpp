// tavu as a user starts it: under a virtual X display, with a home and XDG folders of its own.
// The window appears 1024 pixels wide and not blank, the virtual unit shows its main screen after
// the countdown, a second start ends at once and touches nothing, SIGTERM ends the program with
// status 0 and the placement saved, and without a display it says so and names tavu-tool.
#include <gtest/gtest.h>

#include <QImage>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The environment of a user whose home and XDG folders are under root.
std::vector<std::string> UserEnvironment(const fs::path& root) {
    static const std::set<std::string> replaced = {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                   "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                   "XAUTHORITY"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!replaced.count(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    fs::create_directories(root / "home");
    fs::create_directories(root / "runtime");
    ::chmod((root / "runtime").c_str(), 0700);
    environment.push_back("HOME=" + (root / "home").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    environment.push_back("XDG_CONFIG_HOME=" + (root / "home/.config").string());
    environment.push_back("XDG_CACHE_HOME=" + (root / "home/.cache").string());
    environment.push_back("XDG_DATA_HOME=" + (root / "home/.local/share").string());
    return environment;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& output) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process did not end within the seconds given (it is then killed).
int Wait(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> ReadFacts(const fs::path& file) {
    std::map<std::string, std::string> facts;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos) facts[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return facts;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file under root with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Tree(const fs::path& root) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) tree[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    return tree;
}

// A picture with content: not one colour all over.
bool HasContent(const QImage& image) {
    if (image.isNull()) return false;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    return colours.size() > 2;
}

bool HaveVirtualDisplay() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

TEST(TavuProgramTest, VirtualUnitRunSecondStartAndTermination) {
    if (!HaveVirtualDisplay()) GTEST_SKIP() << "xvfb-run is missing (package xvfb, see scripts/packages.txt)";
    tavu::test::TempDir temp;
    const auto environment = UserEnvironment(temp.path());
    const fs::path snapshot = temp.path() / "snapshot";
    const pid_t display = Spawn({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", TAVU_APP_PATH, "--virtual-unit",
                                 "--snapshot", snapshot.string()},
                                environment, (temp.path() / "first.txt").string());
    ASSERT_GT(display, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFacts(snapshot / "state.txt").count("pid") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto facts = ReadFacts(snapshot / "state.txt");
    ASSERT_TRUE(facts.count("pid")) << ReadText(temp.path() / "first.txt");
    EXPECT_EQ(facts["frame-width"], "1024");
    EXPECT_EQ(facts["client-width"], "1024");
    EXPECT_EQ(facts["frame-enabled"], "1");
    EXPECT_EQ(facts["unit-screen"], "main");
    EXPECT_EQ(facts["unit-mode"], "5");
    EXPECT_EQ(facts["timed-out"], "0");
    const QImage frame(QString::fromStdString((snapshot / "frame.png").string()));
    EXPECT_EQ(frame.width(), 1024);
    EXPECT_TRUE(HasContent(frame));
    EXPECT_TRUE(HasContent(QImage(QString::fromStdString((snapshot / "unit.png").string()))));
    EXPECT_TRUE(fs::exists(temp.path() / "home/Music/TAVU Music Library.vlb"));

    // A second start, even without a display, ends at once and changes no file of the user's.
    const auto before = Tree(temp.path() / "home");
    const pid_t second = Spawn({TAVU_APP_PATH, "--virtual-unit"}, environment, (temp.path() / "second.txt").string());
    EXPECT_EQ(Wait(second, 20), 0);
    EXPECT_EQ(ReadText(temp.path() / "second.txt"), "");
    EXPECT_EQ(Tree(temp.path() / "home"), before);

    // SIGTERM closes through the frame's own exit, without the question, and saves the placement.
    const pid_t program = std::stoi(facts["pid"]);
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    EXPECT_EQ(Wait(display, 60), 0) << ReadText(temp.path() / "first.txt");
    const std::string settings = ReadText(temp.path() / "home/.config/Trevantis/TAVU.ini");
    EXPECT_NE(settings.find("[Window]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("height=692"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\nx="), std::string::npos) << settings;
}

TEST(TavuProgramTest, WithoutADisplaySaysSoInOneLineNamingTheTool) {
    tavu::test::TempDir temp;
    const auto environment = UserEnvironment(temp.path());
    const pid_t program = Spawn({TAVU_APP_PATH}, environment, (temp.path() / "out.txt").string());
    EXPECT_EQ(Wait(program, 20), 1);
    const std::string out = ReadText(temp.path() / "out.txt");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("tavu-tool"), std::string::npos) << out;
}

}  // namespace
