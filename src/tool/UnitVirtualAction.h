// `tavu-tool unit virtual`: the virtual unit opened through ControllerDevice and driven by a
// script; prints every report both ways. args[0] is "virtual".
#pragma once

#include <string>
#include <vector>

namespace tavu::tool {

int RunUnitVirtual(const std::vector<std::string>& args);

}  // namespace tavu::tool
