/*
 * Runs the controller logic on a virtual unit and saves one PNG of the display for each screen. It
 * parses --db and --out, makes the output directory, and opens a UnitLogicSession over the unit
 * with its relay lines discarded. It then runs the start-up ticks and loads a track on each deck
 * with a fixed series of presses, jogs and touches. After waiting for both decks to report a
 * length, it holds each kScreens button while it saves a shot. The session is opened before any
 * tick, and the unit's counts are printed last.
 */
#include "tool/UnitScreensAction.h"

#include <chrono>
#include <filesystem>
#include <functional>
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
constexpr int kLoadTicks = 400;     // at most 10 s for both decks to load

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
        // Each known option must be followed by a value; an unknown option, or one left at the
        // end, fails with status 2.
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
    // Relay lines are dropped, so only the result lines below reach standard output.
    UnitLogicSession session(unit, [](const std::string&) {});
    if (const std::string error = session.Open(db, {}, unit.EventSource()); !error.empty())
        return Fail(kCommand, EscapeLineText(error));
    auto ticks = [&session](int count) {
        for (int tick = 0; tick < count; ++tick) {
            session.Tick();
            // Waiting out each 25 ms tick in real time makes kStartTicks of 52 take about 1.3 s,
            // and input arrives between ticks rather than at them.
            session.PumpUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(UnitLogicSession::kTickMs));
        }
    };
    // Runs an action on the unit and waits until the logic has what it sent.
    auto act = [&](const std::function<void()>& action) {
        action();
        // InputQueued is the running total of reports the unit has queued, so reaching it means
        // the read thread posted all of them; Pump then hands them to the window.
        const bool arrived = session.WaitForInput(unit.InputQueued());
        session.Pump();
        return arrived;
    };
    auto send = [&](bool press, std::uint16_t mask) {
        return act([&] { press ? unit.Press(0, mask) : unit.Release(0, mask); });
    };

    ticks(kStartTicks);
    // Deck A gets the first track (time remaining), deck B the third (elapsed time, pitch shown).
    ControllerLogic& logic = session.Logic();
    // The && chain stops at the first input that does not arrive within the wait.
    const bool loaded = act([&] { unit.Press(0, controller::kHoldBit); }) &&
                        act([&] { unit.Release(0, controller::kHoldBit); }) && act([&] { unit.Jog(1, 1); }) &&
                        act([&] { unit.Jog(1, 8); }) && act([&] { unit.Press(1, controller::kHoldBit); }) &&
                        act([&] { unit.Release(1, controller::kHoldBit); }) && act([&] { unit.Touch(2); }) &&
                        act([&] { unit.Touch(4); });
    if (!loaded) return Fail(kCommand, "the unit's input did not arrive");
    // Stops once both lengths are positive or after 400 ticks (about 10 s); the lengths are
    // printed either way.
    for (int tick = 0; tick < kLoadTicks && (logic.Length(0) <= 0 || logic.Length(1) <= 0); ++tick) ticks(1);
    std::cout << "deck-a-length: " << logic.Length(0) << '\n';
    std::cout << "deck-b-length: " << logic.Length(1) << '\n';
    int status = 0;
    for (const ScreenShot& shot : kScreens) {
        // The main screen's button is 0, so it needs no press; every other screen is held during
        // its shot and released afterwards.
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
    // Taken plus rejected gives every output report the unit received.
    std::cout << "output-reports: " << counts.taken + counts.rejected << '\n';
    std::cout << "rejected: " << counts.rejected << '\n';
    return status;
}

}  // namespace tavu::tool
