#include "tool/UnitScreensAction.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "controller/ControlTables.h"
#include "controller/VirtualUnit.h"
#include "core/LineText.h"
#include "tool/ToolCommand.h"
#include "tool/UnitLogicSession.h"

namespace tavu::tool {
namespace {

const char* const kCommand = "unit";
constexpr int kStartTicks = 52;     // the start-up countdown and the first full draw
constexpr int kSettleTicks = 6;     // enough for the time, number and list refreshes

struct ScreenShot {
    const char* name;
    std::uint16_t button;  // deck A's button that holds the screen; 0 for the main screen
};
constexpr ScreenShot kScreens[] = {
    {"main", 0},
    {"browse", 0x2000},
    {"grab", controller::kGrabScreenBit},
    {"cue", controller::kModifierBit},
    {"configuration", controller::kConfigBit},
};

}  // namespace

int RunUnitScreens(const std::vector<std::string>& args) {
    std::string db, out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string* value = args[i] == "--db" ? &db : args[i] == "--out" ? &out : nullptr;
        if (value != nullptr && i + 1 < args.size())
            *value = args[++i];
        else
            return Fail(kCommand, "screens: unknown option " + EscapeLineText(args[i]), 2);
    }
    if (db.empty() || out.empty()) return Fail(kCommand, "screens needs --db PATH and --out DIR", 2);
    std::error_code made;
    std::filesystem::create_directories(out, made);
    if (made) return Fail(kCommand, "cannot make " + EscapeLineText(out) + ": " + made.message());

    controller::VirtualUnit unit;
    UnitLogicSession session(unit, [](const std::string&) {});
    if (const std::string error = session.Open(db, {}, unit.EventSource()); !error.empty())
        return Fail(kCommand, EscapeLineText(error));
    auto ticks = [&session](int count) {
        for (int tick = 0; tick < count; ++tick) {
            session.Tick();
            session.PumpUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(UnitLogicSession::kTickMs));
        }
    };
    long long delivered = 0;
    auto send = [&](bool press, std::uint16_t mask) {
        press ? unit.Press(0, mask) : unit.Release(0, mask);
        delivered = unit.InputQueued();
        const bool arrived = session.WaitForInput(delivered);
        session.Pump();
        return arrived;
    };

    ticks(kStartTicks);
    int status = 0;
    for (const ScreenShot& shot : kScreens) {
        if (shot.button != 0 && !send(true, shot.button)) {
            status = Fail(kCommand, std::string("the unit's press for ") + shot.name + " did not arrive");
            break;
        }
        ticks(kSettleTicks);
        const std::string path = (std::filesystem::path(out) / (std::string(shot.name) + ".png")).string();
        std::string error;
        if (!unit.SavePng(path, &error)) {
            status = Fail(kCommand, EscapeLineText(error));
            break;
        }
        std::cout << shot.name << ": " << EscapeLineText(path) << '\n';
        if (shot.button != 0) send(false, shot.button);
        ticks(kSettleTicks);
    }
    session.Close();
    const auto counts = unit.Counts();
    std::cout << "output-reports: " << counts.taken + counts.rejected << '\n';
    std::cout << "rejected: " << counts.rejected << '\n';
    return status;
}

}  // namespace tavu::tool
