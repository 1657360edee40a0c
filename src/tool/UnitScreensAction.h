// `tavu-tool unit screens --db PATH --out DIR`: the controller logic on the virtual unit, driven
// through every screen, with one PNG of the display per screen. args[0] is "screens".
#pragma once

#include <string>
#include <vector>

namespace tavu::tool {

int RunUnitScreens(const std::vector<std::string>& args);

}  // namespace tavu::tool
