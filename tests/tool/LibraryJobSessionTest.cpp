// LibraryJobSession against a real Library: a job's end notice must end the wait whether it
// arrives during WaitFor or before it (a short job can finish before the caller starts waiting).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "library/LibraryRequests.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "tool/LibraryJobSession.h"

namespace tavu::tool {
namespace {

// Runs session.WaitFor(code) on a thread; false when it has not returned within a generous bound.
// A wait that hangs is then released by a second end notice, so the test ends either way.
bool WaitReturns(LibraryJobSession& session, Word code) {
    auto waiting = std::async(std::launch::async, [&] { session.WaitFor(code, nullptr); });
    if (waiting.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
    session.OnNotify(5, code, 0, 0);
    waiting.wait();
    return false;
}

class LibraryJobSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(session.Open(folder.File("TAVU Music Library.vlb"), &error)) << error;
        session.onNotice = [this](Word code, Word, Word) {
            if (code == kNoticeRemoveFinished) ++finished;
        };
    }

    test::TempDir folder;
    LibraryJobSession session;
    std::atomic<int> finished{0};
};

TEST_F(LibraryJobSessionTest, AnEndThatArrivedBeforeTheWaitEndsIt) {
    RequestRemoveTracks(session.GetLibrary(), nullptr, {41, 42});
    ASSERT_TRUE(test::WaitUntil([&] { return finished.load() == 1; }));
    EXPECT_TRUE(WaitReturns(session, kNoticeRemoveFinished));
}

TEST_F(LibraryJobSessionTest, EachWaitClaimsOneEnd) {
    RequestRemoveTracks(session.GetLibrary(), nullptr, {1});
    RequestRemoveTracks(session.GetLibrary(), nullptr, {2});
    ASSERT_TRUE(test::WaitUntil([&] { return finished.load() == 2; }));
    EXPECT_TRUE(WaitReturns(session, kNoticeRemoveFinished));
    EXPECT_TRUE(WaitReturns(session, kNoticeRemoveFinished));
}

}  // namespace
}  // namespace tavu::tool
