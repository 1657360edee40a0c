#include "tool/UnitVirtualAction.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "controller/ControllerDevice.h"
#include "controller/ControllerLogic.h"
#include "controller/UnitLinkWatcher.h"
#include "controller/UnitScript.h"
#include "controller/VirtualUnit.h"
#include "core/LineText.h"
#include "hid/UnitIds.h"
#include "tool/ToolCommand.h"
#include "tool/UnitLogicSession.h"
#include "tool/UnitReportText.h"

namespace tavu::tool {
namespace {

const char* const kCommand = "unit";

// How long a step waits for the read thread to hand over the reports it caused. The thread
// reads every 33 ms, so this is only reached when something is broken.
constexpr auto kDeliveryWait = std::chrono::seconds(5);

// Prints on behalf of three threads (the script's, the read thread's and the unit's writer) so
// that lines never interleave, and counts the input reports the read thread handed over.
class VirtualRun final : public UnitLinkWatcher {
public:
    static void OnReport(const std::uint8_t* report, std::size_t length, void* context) {
        auto* run = static_cast<VirtualRun*>(context);
        run->Print("in " + DescribeInputReport(report, length));
        std::lock_guard lock(run->mutex_);
        ++run->received_;
        run->changed_.notify_all();
    }
    void LinkOpened(const std::string& path) override { Print("opened: " + EscapeLineText(path)); }
    void LinkClosed(const std::string& path) override { Print("closed: " + EscapeLineText(path)); }
    // An unplug also ends the read thread with an error, but whether that is seen before the
    // removal closes the device is a race; the removal event is the line that says it.
    void LinkLost(const std::string&, const std::string&) override {}

    void Print(const std::string& line) {
        std::lock_guard lock(printMutex_);
        std::cout << line << '\n';
    }
    // True once `count` input reports have come through the read thread.
    bool WaitForInput(long long count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeliveryWait, [&] { return received_ >= count; });
    }

private:
    std::mutex printMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long long received_ = 0;
};

struct Options {
    std::string script;
    std::string png;
    std::string db;
};

std::string ParseOptions(const std::vector<std::string>& args, Options* options) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        std::string* value = option == "--script" ? &options->script
                             : option == "--png"  ? &options->png
                             : option == "--db"   ? &options->db
                                                  : nullptr;
        if (value == nullptr) return "unknown option " + EscapeLineText(option);
        if (i + 1 >= args.size()) return "option " + option + " needs a value";
        *value = args[++i];
    }
    return {};
}

void PrintCounts(const controller::VirtualUnit& unit, long long refusedByLink, long long unsent) {
    const controller::UnitReportCounts counts = unit.Counts();
    std::cout << "output-reports: " << counts.taken + counts.rejected + refusedByLink << '\n';
    std::cout << "taken: " << counts.taken << '\n';
    std::cout << "rejected: " << counts.rejected + refusedByLink << '\n';
    for (int reason = 1; reason < controller::kRejectionKinds; ++reason) {
        long long count = counts.byReason[reason];
        if (static_cast<controller::Rejection>(reason) == controller::Rejection::kLength) count += refusedByLink;
        if (count > 0)
            std::cout << "rejected-" << controller::RejectionName(static_cast<controller::Rejection>(reason)) << ": "
                      << count << '\n';
    }
    std::cout << "unsent: " << unsent << '\n';
    std::cout << "connects: " << counts.connects << '\n';
    std::cout << "input-reports: " << unit.InputQueued() << '\n';
}

const char* ScreenName(ControllerLogic::Screen screen) {
    switch (screen) {
    case ControllerLogic::Screen::kNone: return "none";
    case ControllerLogic::Screen::kMain: return "main";
    case ControllerLogic::Screen::kBrowse: return "browse";
    case ControllerLogic::Screen::kGrab: return "grab";
    case ControllerLogic::Screen::kCue: return "cue";
    case ControllerLogic::Screen::kConfiguration: return "configuration";
    }
    return "none";
}

// The script run with the whole application behind the unit: the logic translates the input, the
// decks and the Engine act on it, and every tick of the script is a real 25 ms tick.
int RunWithLogic(const Options& options, const std::vector<controller::ScriptStep>& steps) {
    VirtualRun run;
    controller::VirtualUnit unit;
    unit.SetOutputObserver(
        [&run](const controller::OutputReport& report) { run.Print(controller::DescribeOutputReport(report)); });
    UnitLogicSession session(unit, [&run](const std::string& line) { run.Print(line); });
    if (const std::string error = session.Open(options.db, {}, unit.EventSource()); !error.empty())
        return Fail(kCommand, EscapeLineText(error));

    long long unsent = 0;
    long long delivered = 0;
    for (const controller::ScriptStep& step : steps) {
        run.Print("step " + std::to_string(step.line) + ": " + controller::DescribeUnitScriptStep(step));
        switch (step.kind) {
        case controller::ScriptStep::Kind::kOut:
            ++unsent;
            run.Print("unsent: the controller logic owns the unit");
            continue;
        case controller::ScriptStep::Kind::kTicks:
            for (long tick = 0; tick < step.value; ++tick) {
                session.Tick();
                session.PumpUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(UnitLogicSession::kTickMs));
            }
            continue;
        default: break;
        }
        // Waits until the read thread has posted what the step queued, so the output order is fixed.
        const bool open = session.Logic().DeviceOpen();
        const long long before = unit.InputQueued();
        controller::ApplyUnitScriptStep(unit, step);
        const long long queued = unit.InputQueued() - before;
        if (open && queued > 0) {
            delivered += queued;
            if (!session.WaitForInput(delivered))
                return Fail(kCommand, "the read thread did not deliver the input of line " + std::to_string(step.line));
        }
        session.Pump();
    }

    ControllerLogic& logic = session.Logic();
    const std::string screen = ScreenName(logic.CurrentScreen());
    const long long selection = logic.Selection();
    const std::string findText = logic.FindText();
    session.Close();
    PrintCounts(unit, 0, unsent);
    std::cout << "screen: " << screen << '\n';
    std::cout << "selection: " << selection << '\n';
    std::cout << "find-text: " << EscapeLineText(findText) << '\n';
    if (!options.png.empty()) {
        std::string error;
        if (!unit.SavePng(options.png, &error)) return Fail(kCommand, EscapeLineText(error));
        std::cout << "png: " << EscapeLineText(options.png) << '\n';
    }
    return 0;
}

bool OpenDevice(controller::VirtualUnit& unit, VirtualRun& run, std::unique_ptr<ControllerDevice>* device) {
    std::string reason;
    if (ControllerDevice::Create(unit, &run, &VirtualRun::OnReport, &run, hid::kUnitVendorId, hid::kUnitProductId, 0,
                                 device, &reason) == 0)
        return true;
    run.Print("open-failed: " + EscapeLineText(reason));
    return false;
}

}  // namespace

int RunUnitVirtual(const std::vector<std::string>& args) {
    Options options;
    if (const std::string error = ParseOptions(args, &options); !error.empty()) return Fail(kCommand, error, 2);

    std::vector<controller::ScriptStep> steps;
    if (!options.script.empty()) {
        std::ifstream file(options.script);
        if (!file) return Fail(kCommand, "cannot read " + EscapeLineText(options.script));
        std::string error;
        if (!controller::ParseUnitScript(file, &steps, &error))
            return Fail(kCommand, EscapeLineText(options.script) + " " + error);
        for (const controller::ScriptStep& step : steps) {
            if (options.db.empty() && step.kind == controller::ScriptStep::Kind::kTicks)
                return Fail(kCommand, EscapeLineText(options.script) + " line " + std::to_string(step.line) +
                                          ": tick needs the controller logic, which runs with --db");
        }
    }
    if (!options.db.empty()) return RunWithLogic(options, steps);

    VirtualRun run;
    controller::VirtualUnit unit;
    unit.SetOutputObserver(
        [&run](const controller::OutputReport& report) { run.Print(controller::DescribeOutputReport(report)); });

    std::unique_ptr<ControllerDevice> device;
    // The unit's arrival and removal come as the system's notices would: a removal closes the
    // device, an arrival opens it again.
    std::unique_ptr<hid::DeviceEventSource> events = unit.EventSource();
    std::string ignored;
    events->Start(
        [&](const hid::DeviceEvent& event) {
            const bool arrival = event.action == hid::DeviceEvent::Action::kAdd;
            run.Print(std::string("event: ") + (arrival ? "arrival " : "removal ") + EscapeLineText(event.devnode));
            if (arrival) {
                OpenDevice(unit, run, &device);
            } else if (device) {
                device->Close();
                device.reset();
            }
        },
        &ignored);
    if (!OpenDevice(unit, run, &device)) return Fail(kCommand, "the virtual unit did not open");

    long long refusedByLink = 0;
    long long unsent = 0;  // output reports of the script while no unit was open
    for (const controller::ScriptStep& step : steps) {
        // Said before it is carried out, so that the lines it causes follow it.
        run.Print("step " + std::to_string(step.line) + ": " + controller::DescribeUnitScriptStep(step));
        if (step.kind == controller::ScriptStep::Kind::kOut) {
            if (!device) {
                ++unsent;
                run.Print("unsent: no unit open");
                continue;
            }
            const auto before = unit.Counts();
            const bool written = device->Write(step.bytes.data(), step.bytes.size());
            const auto after = unit.Counts();
            if (!written && after.taken + after.rejected == before.taken + before.rejected) {
                // ControllerDevice refuses empty and overlong reports before they reach the link.
                ++refusedByLink;
                run.Print("rejected length: " + std::to_string(step.bytes.size()) + " bytes, the unit takes 65");
            }
            continue;
        }
        if (step.kind == controller::ScriptStep::Kind::kTouchAt) {
            // Told before the touch goes out, ahead of the reports it causes; only this thread
            // changes the regions, so the unit hits the same one.
            const auto region = unit.Screen().HitTest(step.x, step.y);
            run.Print("touched: " + (region ? "region " + std::to_string(*region) : std::string("no region")));
        }
        controller::ApplyUnitScriptStep(unit, step);
        if (device && device->IsOpen() && !run.WaitForInput(unit.InputQueued()))
            return Fail(kCommand, "the read thread did not deliver the input of line " + std::to_string(step.line));
    }

    if (device) device->Close();
    events->Stop();

    PrintCounts(unit, refusedByLink, unsent);
    if (!options.png.empty()) {
        std::string error;
        if (!unit.SavePng(options.png, &error)) return Fail(kCommand, EscapeLineText(error));
        std::cout << "png: " << EscapeLineText(options.png) << '\n';
    }
    return 0;
}

}  // namespace tavu::tool
