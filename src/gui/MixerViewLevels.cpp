#include "gui/MixerViewLevels.h"

namespace tavu::gui {

PlayerLevels CrossfadeLevels(double crossfader, double knobA, double knobB) {
    const double x = crossfader * 0.01 - 1.0;
    const double factorA = x < 0 ? 1.0 : 1.0 - x;
    const double factorB = x > 0 ? 1.0 : 1.0 + x;
    // A small guard against 0.29 * 100 landing at 28.999...: the levels are whole steps.
    constexpr double kEpsilon = 1e-9;
    return {static_cast<int>(factorA * knobA * 100 + kEpsilon), static_cast<int>(factorB * knobB * 100 + kEpsilon)};
}

}  // namespace tavu::gui
