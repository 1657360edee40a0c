// tavu-tool unit: the unit's HID interfaces (list), its arrivals and removals as they come (watch),
// its decoded input reports (read), the virtual unit driven by a script (virtual), and the attached
// unit driving the Engine through the controller logic (run).
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "controller/ControllerDevice.h"
#include "controller/UnitLinkWatcher.h"
#include "core/LineText.h"
#include "hid/DeviceEvent.h"
#include "hid/HidapiTransport.h"
#include "hid/UdevMonitor.h"
#include "hid/UnitIds.h"
#include "tool/ToolCommand.h"
#include "tool/UnitLogicSession.h"
#include "tool/UnitReportText.h"
#include "tool/UnitScreensAction.h"
#include "tool/UnitVirtualAction.h"

namespace tavu::tool {
namespace {

// This name is used both in the registration and in every failure line.
const char* const kCommand = "unit";

// The signal handler sets this flag, and the waits and the run loop read it. It is atomic so the
// handler can write it without a lock.
std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) { gInterrupted = true; }

// Ctrl-C ends a watch or a read cleanly (the device is closed, the record file complete).
class InterruptScope {
public:
    // Installs the same handler for SIGINT and SIGTERM and saves the previous actions. The
    // destructor restores them, so the handler applies only while a scope object lives.
    InterruptScope() {
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~InterruptScope() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// index and record are filled only for read. For watch, ParseOptions rejects those options.
struct RunLimits {
    long long count = -1;    // stop after this many events or reports; -1: no limit
    long long seconds = -1;  // stop after this long; -1: no limit
    // This is the position among candidate interfaces, counted from 0 as list prints them.
    int index = 0;
    std::string record;
};

// Parses the shared options; returns an error text, empty when fine.
std::string ParseOptions(const std::vector<std::string>& args, bool allowDevice, RunLimits* limits) {
    // Options come in flag/value pairs after the subcommand name in args[0]. A trailing flag
    // without a value fails: "watch --count" gives "option --count needs a value".
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) return "option " + option + " needs a value";
        const std::string& value = args[++i];
        if (option == "--count" || option == "--seconds") {
            const auto number = ParseInteger(value);
            // Zero is accepted for both options. With --count 0, watch and read return without
            // waiting for anything.
            if (!number || *number < 0) return "bad value for " + option + ": " + value;
            (option == "--count" ? limits->count : limits->seconds) = *number;
        } else if (allowDevice && option == "--index") {
            const auto number = ParseInteger(value);
            if (!number || *number < 0 || *number > 1000) return "bad value for --index: " + value;
            limits->index = static_cast<int>(*number);
        } else if (allowDevice && option == "--record") {
            limits->record = value;
        } else {
            // For watch, --index and --record end up here, because allowDevice is false.
            return "unknown option " + option;
        }
    }
    return {};
}

int RunList() {
    hid::HidapiProvider provider;
    // Only interfaces with an empty problem are candidates, and they get consecutive indices. For
    // example, interfaces that are ok, broken and ok print index 0, none and 1, and then units: 2.
    const auto interfaces = provider.ListInterfaces(hid::kUnitVendorId, hid::kUnitProductId);
    int index = 0;
    for (const hid::UnitInterface& unit : interfaces) {
        const bool candidate = unit.problem.empty();
        std::cout << "index: " << (candidate ? std::to_string(index++) : std::string("none")) << '\n';
        std::cout << "path: " << EscapeLineText(unit.path) << '\n';
        std::cout << "interface: " << unit.interfaceNumber << '\n';
        std::cout << "serial: " << EscapeLineText(unit.serial) << '\n';
        std::cout << "input-length: " << unit.lengths.input << '\n';
        std::cout << "output-length: " << unit.lengths.output << '\n';
        std::string status = unit.problem;
        if (candidate) {
            std::string error;
            // Each candidate is opened on the spot to test whether it can be used. Only the
            // outcome is printed: "ok", or the error text.
            status = provider.OpenInterface(unit, &error) ? "ok" : error;
        }
        std::cout << "status: " << EscapeLineText(status) << '\n';
    }
    // units counts only the candidates, not every interface listed.
    std::cout << "units: " << index << '\n';
    return 0;
}

// Waits until the limit or an interrupt; wake() ends the wait early.
class StopWait {
public:
    explicit StopWait(long long seconds) : seconds_(seconds) {}
    // Called from the monitor's or the read thread's callbacks to end Wait early.
    void Wake() {
        std::lock_guard lock(mutex_);
        woken_ = true;
        wake_.notify_all();
    }
    void Wait() {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        // The wait polls every 100 ms because the signal handler only sets gInterrupted and cannot
        // notify the condition variable. A negative seconds_ means there is no time limit.
        while (!woken_ && !gInterrupted) {
            if (seconds_ >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds_)) return;
            wake_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

private:
    const long long seconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

// Events arrive on the monitor's thread, and the callback prints each block under outputMutex so
// blocks do not interleave. The main thread only waits and then stops the monitor.
int RunWatch(const RunLimits& limits) {
    InterruptScope interrupts;
    StopWait stop(limits.seconds);
    std::mutex outputMutex;
    long long seen = 0;
    hid::UdevMonitor monitor({"hidraw"});
    std::string error;
    const bool started = monitor.Start(
        [&](const hid::DeviceEvent& event) {
            const auto kind = hid::ClassifyUnitEvent(event, hid::kUnitVendorId, hid::kUnitProductId);
            std::lock_guard lock(outputMutex);
            // Events that ClassifyUnitEvent does not claim are printed as arrival-other when they
            // add a device, and as other otherwise.
            const char* what = kind == hid::UnitEventKind::kArrival   ? "arrival"
                               : kind == hid::UnitEventKind::kRemoval ? "removal"
                               : event.action == hid::DeviceEvent::Action::kAdd ? "arrival-other"
                                                                                : "other";
            std::cout << "event: " << what << '\n' << "path: " << EscapeLineText(event.devnode) << '\n';
            if (!event.hidId.empty()) std::cout << "hid-id: " << EscapeLineText(event.hidId) << '\n';
            std::cout.flush();
            // seen is only touched under outputMutex. With --count 2, the second event wakes the
            // wait.
            if (limits.count >= 0 && ++seen >= limits.count) stop.Wake();
        },
        &error);
    if (!started) return Fail(kCommand, "no device notices: " + error);
    std::cout << "watching: hidraw\n";
    std::cout.flush();
    // With --count 0 nothing is awaited, and the monitor is stopped right after it starts.
    if (limits.count != 0) stop.Wait();
    monitor.Stop();
    return 0;
}

// Each byte becomes two lowercase hex digits with no separators, so {0x01, 0xab} gives "01ab". The
// three-char buffer holds two digits plus the terminator.
std::string Hex(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Prints and records reports from the read thread; notes a lost link.
class ReportPrinter final : public UnitLinkWatcher {
public:
    // record is null when no file is wanted. stop must outlive the printer, because the printer
    // wakes it from the read thread.
    ReportPrinter(std::ofstream* record, long long count, StopWait& stop) : record_(record), count_(count), stop_(stop) {}

    // This is a static trampoline for the plain-function callback. context is the printer that
    // RunRead passes to Create next to this function.
    static void OnReport(const std::uint8_t* report, std::size_t length, void* context) {
        static_cast<ReportPrinter*>(context)->Print(report, length);
    }
    void LinkOpened(const std::string&) override {}
    void LinkClosed(const std::string&) override {}
    // The reason is stored under the lock because another thread may call this. Waking the wait
    // then lets RunRead close the device and report the loss.
    void LinkLost(const std::string&, const std::string& reason) override {
        {
            std::lock_guard lock(mutex_);
            lost_ = reason;
        }
        stop_.Wake();
    }
    std::string Lost() {
        std::lock_guard lock(mutex_);
        return lost_;
    }

private:
    void Print(const std::uint8_t* report, std::size_t length) {
        std::lock_guard lock(mutex_);
        // Reports that arrive after the count is reached are dropped, because more may come in
        // before the device is closed.
        if (count_ >= 0 && printed_ >= count_) return;
        std::cout << DescribeInputReport(report, length) << '\n';
        std::cout.flush();
        // The record file gets the raw bytes as hex, one report per line, while stdout gets the
        // decoded text.
        if (record_) *record_ << Hex(report, length) << '\n';
        if (count_ >= 0 && ++printed_ >= count_) stop_.Wake();
    }

    std::ofstream* const record_;
    const long long count_;
    StopWait& stop_;
    std::mutex mutex_;
    long long printed_ = 0;
    std::string lost_;
};

// The record file is opened and truncated before the unit. An unwritable path therefore fails with
// exit code 1 before any device is opened.
int RunRead(const RunLimits& limits) {
    std::ofstream record;
    if (!limits.record.empty()) {
        record.open(limits.record, std::ios::trunc);
        if (!record) return Fail(kCommand, "cannot write " + limits.record);
    }
    InterruptScope interrupts;
    StopWait stop(limits.seconds);
    // printer is declared before device, so it is destroyed after it. Its callbacks stay valid for
    // as long as the device exists.
    ReportPrinter printer(limits.record.empty() ? nullptr : &record, limits.count, stop);
    hid::HidapiProvider provider;
    std::unique_ptr<ControllerDevice> device;
    std::string reason;
    if (ControllerDevice::Create(provider, &printer, &ReportPrinter::OnReport, &printer, hid::kUnitVendorId,
                                 hid::kUnitProductId, limits.index, &device, &reason) != 0)
        return Fail(kCommand, reason);
    const hid::ReportLengths lengths = device->Lengths();
    std::cout << "path: " << EscapeLineText(device->Path()) << '\n'
              << "input-length: " << lengths.input << '\n'
              << "output-length: " << lengths.output << '\n';
    std::cout.flush();
    // Close runs after the wait ends, whichever way it ended: count, time, interrupt or lost link.
    if (limits.count != 0) stop.Wait();
    device->Close();
    // A lost link makes the run fail, even though the reports read before it were already printed.
    if (const std::string lost = printer.Lost(); !lost.empty()) return Fail(kCommand, "unit lost: " + lost);
    return 0;
}

struct RunOptions {
    std::string db;
    std::string device;
    long long seconds = -1;
};

// Unlike ParseOptions, this escapes the unknown option it echoes back. --db is required; an empty
// --device is left for Open, which treats it as No Sound.
std::string ParseRunOptions(const std::vector<std::string>& args, RunOptions* options) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) return "option " + option + " needs a value";
        const std::string& value = args[++i];
        if (option == "--db") {
            options->db = value;
        } else if (option == "--device") {
            options->device = value;
        } else if (option == "--seconds") {
            const auto number = ParseInteger(value);
            if (!number || *number < 0) return "bad value for --seconds: " + value;
            options->seconds = *number;
        } else {
            return "unknown option " + EscapeLineText(option);
        }
    }
    if (options->db.empty()) return "run needs --db PATH";
    return {};
}

// The attached unit plays the library through the Engine without the desktop: the tool's thread
// ticks every 25 ms and carries the window's messages, as the program's GUI thread does.
int RunWithUnit(const RunOptions& options) {
    InterruptScope interrupts;
    std::mutex printMutex;
    // print is handed to the session as well, and the mutex keeps each line whole whichever caller
    // prints it.
    auto print = [&printMutex](const std::string& line) {
        std::lock_guard lock(printMutex);
        std::cout << line << '\n';
        std::cout.flush();
    };
    hid::HidapiProvider provider;
    UnitLogicSession session(provider, print);
    const std::string error = session.Open(options.db, options.device,
                                           std::make_unique<hid::UdevMonitor>(std::vector<std::string>{"hidraw"}));
    // A session that is not running is a failure. One that runs but returned error text keeps
    // going and waits for the unit to be plugged in.
    if (!session.Running()) return Fail(kCommand, EscapeLineText(error));
    if (!error.empty()) print("unit: waiting for the unit to arrive");
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // next advances by a fixed kTickMs from start rather than from the current time. A slow tick
    // therefore shortens the next wait instead of drifting: ticks stay about 25 ms apart on
    // average.
    auto next = start;
    long long ticks = 0;
    while (!gInterrupted) {
        if (options.seconds >= 0 && Clock::now() - start >= std::chrono::seconds(options.seconds)) break;
        session.Tick();
        ++ticks;
        next += std::chrono::milliseconds(UnitLogicSession::kTickMs);
        session.PumpUntil(next);
    }
    // This is read before Close, because Close destroys the logic.
    const bool open = session.Logic().DeviceOpen();
    session.Close();
    print("ticks: " + std::to_string(ticks));
    print(std::string("unit-open: ") + (open ? "yes" : "no"));
    return 0;
}

// args[0] is the subcommand. list, watch, read and run are handled here, while virtual and screens
// get the whole argument list. Usage errors return 2.
int RunUnit(const std::vector<std::string>& args) {
    if (args.empty()) return Fail(kCommand, "needs a subcommand: list, watch, read, virtual, run or screens", 2);
    RunLimits limits;
    const std::string& sub = args[0];
    if (sub == "list") {
        if (args.size() > 1) return Fail(kCommand, "list takes no options", 2);
        return RunList();
    }
    if (sub == "watch" || sub == "read") {
        if (const std::string error = ParseOptions(args, sub == "read", &limits); !error.empty())
            return Fail(kCommand, error, 2);
        return sub == "watch" ? RunWatch(limits) : RunRead(limits);
    }
    if (sub == "virtual") return RunUnitVirtual(args);
    if (sub == "screens") return RunUnitScreens(args);
    if (sub == "run") {
        RunOptions options;
        if (const std::string error = ParseRunOptions(args, &options); !error.empty()) return Fail(kCommand, error, 2);
        return RunWithUnit(options);
    }
    return Fail(kCommand, "unknown subcommand " + sub, 2);
}

// This is a namespace-scope object, so the command registers itself during static initialization,
// before main dispatches.
const ToolCommandRegistration kRegistration{{
    kCommand,
    "the unit's HID interfaces: list them, watch arrivals and removals, read input reports; the virtual unit",
    "usage: tavu-tool unit list\n"
    "       tavu-tool unit watch [--count N] [--seconds S]\n"
    "       tavu-tool unit read [--index I] [--record FILE] [--count N] [--seconds S]\n"
    "       tavu-tool unit virtual [--db PATH] [--script FILE] [--png OUT]\n"
    "       tavu-tool unit run --db PATH [--device SPEC] [--seconds S]\n"
    "       tavu-tool unit screens --db PATH --out DIR\n"
    "list: every HID interface with the unit's ids (2b7d:61a4), sorted by path, as blocks of\n"
    "  index (candidates counted from 0, \"none\" for interfaces that cannot serve), path,\n"
    "  interface, serial, input-length, output-length (bytes, id byte included) and status\n"
    "  (\"ok\" or why not; a permission error names the udev rule to install); then units: N.\n"
    "watch: arrivals and removals of hidraw devices as they come, until Ctrl-C, N events or S\n"
    "  seconds: event (arrival: the unit's ids; arrival-other; removal: any hidraw node, whose\n"
    "  ids can no longer be read; other), path, and hid-id when known.\n"
    "read: opens candidate I (default 0) and prints each input report decoded, one line each\n"
    "  (controls:, touch:, text: or ignored:), until Ctrl-C, N reports or S seconds. --record\n"
    "  writes every report to FILE as one line of hexadecimal bytes.\n"
    "virtual: opens the virtual unit as the real one is opened and runs the script on it. Lines:\n"
    "  step N: script line N, before it runs; touched: region N (or no region) for touch-at;\n"
    "  in ...: each input report the read thread received, as read prints it; every output\n"
    "  report the unit took, decoded (text B r8 c1 \"...\", pixels y58 b0 across 23 80...,\n"
    "  mode 5 1 240, lamps A 1 0 0 B 0 1 0 mic off, region 5 on 0,65-38,145 g5, connect 1) or\n"
    "  rejected <reason>: why; event: arrival or removal, opened: and closed: as the unit is\n"
    "  plugged or unplugged; unsent: for an output report while no unit is open. Then\n"
    "  output-reports, taken, rejected, rejected-<reason> for each reason seen, unsent,\n"
    "  connects, input-reports, and png: OUT when --png wrote the display as the unit shows it\n"
    "  (320 x 240). Script words: in <hex>, out <hex>, press A 0x0008, release A [mask],\n"
    "  jog A +5, encoder B -1, fader A 0x0140, selector A 3, touch 6, touch-at 200 70,\n"
    "  type \"abc\" [append], tick N (refused without --db), unplug, plug; # starts a comment.\n"
    "  A bad script line fails with its number before anything runs.\n"
    "  With --db PATH the controller logic owns the unit: the Engine (on No Sound), both decks\n"
    "  and the Library on PATH run behind it, tick N is N real 25 ms ticks, and out steps are\n"
    "  unsent. Besides the output reports it prints every message that reaches the Engine or a\n"
    "  deck (engine press 1:2 127, engine release 1:2 0, engine value 1:7 1, deck A load key 17)\n"
    "  and ends with screen (none, main, browse, grab, cue, configuration), selection (the\n"
    "  highlighted row) and find-text after the counts.\n"
    "screens: the controller logic on the virtual unit with the library on PATH (the Engine on No\n"
    "  Sound). Deck A loads the list's first track (remaining time), deck B its third (elapsed\n"
    "  time and pitch touched on); deck-a-length and deck-b-length (ms) say they loaded. Then\n"
    "  deck A's buttons hold each screen in turn; writes DIR/main.png, browse.png, grab.png,\n"
    "  cue.png and configuration.png and prints one line per picture (main: PATH, ...), then\n"
    "  output-reports and rejected (reports the unit refused; 0 when every draw was sound).\n"
    "run: the same with the attached unit and the sound device SPEC (default No Sound), until\n"
    "  Ctrl-C or S seconds: the unit plays the library without the desktop. Prints the messages\n"
    "  reaching the Engine and the decks as they come, then ticks: N and unit-open: yes or no.\n",
    RunUnit,
}};

}  // namespace
}  // namespace tavu::tool
