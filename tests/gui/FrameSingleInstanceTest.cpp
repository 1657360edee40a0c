// The single-instance lock: a private folder only, and one holder at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "gui/SingleInstance.h"
#include "support/TempDir.h"

namespace tavu::gui {
namespace {

TEST(FrameSingleInstanceTest, LockFolderIsTheRuntimeFolderOnlyWhenItIsPrivate) {
    test::TempDir temp;
    const std::string runtime = temp.File("runtime");
    const std::string cache = temp.File("cache");
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);

    std::string error;
    EXPECT_EQ(SingleInstance::LockFolder(runtime, cache, &error), runtime);

    // A folder others may write (or none at all) is passed over for the user's own cache folder.
    ::chmod(runtime.c_str(), 0777);
    EXPECT_EQ(SingleInstance::LockFolder(runtime, cache, &error), cache + "/Trevantis");
    EXPECT_EQ(SingleInstance::LockFolder("", cache, &error), cache + "/Trevantis");
    struct stat info{};
    ASSERT_EQ(::stat((cache + "/Trevantis").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A fallback folder someone opened up is refused rather than used.
    ::chmod((cache + "/Trevantis").c_str(), 0777);
    EXPECT_EQ(SingleInstance::LockFolder("", cache, &error), "");
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
}

TEST(FrameSingleInstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    test::TempDir temp;
    std::string error;
    {
        SingleInstance first;
        ASSERT_EQ(first.Acquire(temp.path().string(), &error), SingleInstance::Result::kFirst) << error;
        SingleInstance second;
        EXPECT_EQ(second.Acquire(temp.path().string(), &error), SingleInstance::Result::kAnotherRuns);
    }
    SingleInstance later;
    EXPECT_EQ(later.Acquire(temp.path().string(), &error), SingleInstance::Result::kFirst) << error;
}

}  // namespace
}  // namespace tavu::gui
