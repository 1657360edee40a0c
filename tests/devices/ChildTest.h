// Runs one test of this test program in a child process of its own, with environment variables
// added: for what a library settles once per process (OpenAL reads its configuration once), and
// for what takes two processes at once. The child's test is a DISABLED_ one, so that it runs only
// when asked for; it reads what it needs from the environment.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tavu::test {

class ChildTest {
public:
    // Starts test `name` ("Suite.DISABLED_Name") with `env` ("NAME=value" entries) added; its
    // output goes to `logPath`.
    ChildTest(const std::string& name, const std::vector<std::string>& env, std::string logPath)
        : logPath_(std::move(logPath)) {
        char self[PATH_MAX] = {};
        if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return;
        std::vector<std::string> args = {self, "--gtest_filter=" + name, "--gtest_also_run_disabled_tests"};
        std::vector<std::string> entries = env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool overridden = false;
            for (const std::string& own : env) overridden = overridden || entry.rfind(own.substr(0, own.find('=') + 1), 0) == 0;
            if (!overridden) entries.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : entries) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, self, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildTest() { Passed(); }
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool Started() const { return pid_ > 0 || done_; }
    // Whether the child still runs; does not wait.
    bool Running() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status_, WNOHANG) != pid_) return true;
        Ended();
        return false;
    }
    // Waits for the child; true when it ran its test and the test passed.
    bool Passed() {
        if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) Ended();
        return done_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0 && Output().find("[  PASSED  ] 1 test") != std::string::npos;
    }
    std::string Output() const {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Ended() {
        pid_ = -1;
        done_ = true;
    }

    std::string logPath_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
};

}  // namespace tavu::test
