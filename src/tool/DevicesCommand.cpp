// tavu-tool devices: every device the program can open, in enumeration order, one per line as
// "<DeviceSpec>\t<display name>".
#include <iostream>

#include "devices/DeviceEnumerator.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {
namespace {

int RunDevices(const std::vector<std::string>& args) {
    if (!args.empty()) return Fail("devices", "takes no arguments", 2);
    EnumerateDevices(
        [](const std::string& spec, const std::string& name) {
            std::cout << EscapeLineText(spec) << '\t' << EscapeLineText(name) << '\n';
            return 1;
        },
        0);
    return 0;
}

const ToolCommandRegistration kRegistration{{
    "devices",
    "list every audio device: DeviceSpec and display name",
    "usage: tavu-tool devices\n"
    "Lists every audio device in enumeration order, one per line: the device's spec text, a tab,\n"
    "and its display name. Control characters in either are written as backslash escapes\n"
    "(\\n, \\t, \\xHH ...; a backslash as \\\\).\n",
    RunDevices,
}};

}  // namespace
}  // namespace tavu::tool
