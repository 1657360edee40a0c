// The virtual unit's untrusted inputs: output reports of any length and content, and scripts of
// any text. The first byte picks which (and whether the screen is also encoded as a PNG); the rest
// is the input. Output reports are cut at the
// lengths the following bytes give (mostly 65), decoded, described, applied and finally drawn;
// a script is read and its steps carried out on a unit (its reports are queued, not read).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "controller/OutputReport.h"
#include "controller/PngWriter.h"
#include "controller/UnitScreen.h"
#include "controller/UnitScreenImage.h"
#include "controller/UnitScript.h"
#include "controller/VirtualUnit.h"

namespace {

void FuzzOutputReports(const std::uint8_t* data, std::size_t size, bool encodePicture) {
    tavu::controller::UnitScreen screen;
    std::size_t at = 0;
    while (at < size) {
        // A length byte below 200 means a whole 65-byte report; above, a length of 0-55 (short or
        // long reports are what the decoder must refuse).
        const std::size_t length = data[at] < 200 ? 65 : data[at] - 200;
        ++at;
        const std::size_t take = std::min(length, size - at);
        const auto decoded = tavu::controller::DecodeOutputReport(data + at, take);
        tavu::controller::DescribeOutputReport(decoded);
        screen.Apply(decoded);
        screen.HitTest(data[at % size], data[(at + 1) % size]);
        at += take;
    }
    tavu::controller::UnitScreenImage image;
    tavu::controller::RenderUnitScreen(screen, &image);
    // Compressing the picture costs more than everything else here and reads no input bytes of its
    // own, so only one input in four does it.
    if (encodePicture) tavu::controller::EncodePng(image.width, image.height, image.pixels.data());
}

void FuzzScript(const std::uint8_t* data, std::size_t size) {
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<tavu::controller::ScriptStep> steps;
    std::string error;
    if (!tavu::controller::ParseUnitScript(script, &steps, &error)) return;
    tavu::controller::VirtualUnit unit;
    for (const auto& step : steps) {
        tavu::controller::DescribeUnitScriptStep(step);
        tavu::controller::ApplyUnitScriptStep(unit, step);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        FuzzOutputReports(data + 1, size - 1, (data[0] & 6) == 6);
    else
        FuzzScript(data + 1, size - 1);
    return 0;
}
