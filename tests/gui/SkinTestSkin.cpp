/*
 * Keeps the view tests' one Skin in a function-local static, built on first use once EnsureGuiApp
 * has run, and reset by a global gtest environment after all tests end.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SkinViewTestSupport.h"

namespace tavu::gui::test {

namespace {

std::unique_ptr<Skin>& TheSkin() {
    static std::unique_ptr<Skin> skin;
    return skin;
}

class SkinEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TheSkin().reset(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SkinEnvironment);

}  // namespace

Skin& TestSkin() {
    EnsureGuiApp();
    if (!TheSkin()) TheSkin() = std::make_unique<Skin>(false);
    return *TheSkin();
}

}  // namespace tavu::gui::test
