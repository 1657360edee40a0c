// The unit's reports from the link to the callback. BM_ReadThreadHandOff: one 24-byte report
// released by this thread to an in-memory link, read by the device's read thread (id byte put
// back in front), handed to the callback, which wakes this thread again: a full round trip through
// ControllerDevice. BM_DirectCallback does the same copy and callback on this thread, so the
// difference is the cost of the thread hand-off itself. BM_WindowNoticeToBroadcast: a deck notice
// through the controller window's port and pump to the logic's listener, against
// BM_DirectBroadcast, the same listener called straight from a broadcast. BM_DirectBroadcast
// against BM_UncountedBroadcast (the slot loop without the running-broadcast count that lets
// RemoveListener wait) is the price of that count.
//
// The virtual unit: BM_VirtualUnitDecodeRedraw decodes and applies the 281 output reports of a
// full-screen redraw (mode, 30 text rows, 240 graphics lines, 10 regions) against
// BM_CopyRedrawBytes, which only copies the same payload bytes into place: the difference is the
// checking. BM_VirtualUnitWriteRedraw sends the same reports through ControllerDevice::Write to the
// virtual unit's link (write lock, unit lock, decode). BM_VirtualUnitRender draws the shown
// display (text, XOR graphics) and BM_VirtualUnitEncodePng turns that picture into PNG bytes.
//
// The jog as a DJ feels it: BM_JogReportToEngine moves the virtual unit's jog of a playing deck A
// and times until the step reaches the Engine's queue: the unit's link, the read thread, the copy
// posted through the port, the logic's translation on the pumping thread, the outlet's post and
// the window's hand-off. Argument 0 pumps the port as each message comes (as the unit tools do);
// argument 1 pumps only at the 25 ms ticks, with the jog at a random point between two ticks.
//
// The screens: BM_ListPageCacheScroll reads every row of a 100000-row list through ListPageCache
// from a reader that only numbers its rows (the cache's own cost and its count of page reads per
// scroll). BM_DrawDeckTimeAndBar draws a playing deck's time digits and position bar through
// UnitDrawing into the virtual unit's decoder, as the tick does when every hundredth changes;
// its reports-per-draw counter at the unit's report rate is what the display can follow.
//
// The whole screens as ControllerLogic draws them on a 200-track library: BM_ScreenOpenClose
// presses and releases one screen button (argument: 82 grab, 83 cue, 84 configuration, 85
// browse) with both decks loaded; its counters are the reports and bytes of the opened screen's
// full draw and of the main screen's return. BM_MainScreenBothPlaying runs 25 ms ticks on the main
// screen while both decks play (deck A in remaining time, deck B in elapsed time showing its pitch);
// its counters are the reports and bytes per second of play that the incremental drawing sends.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <random>
#include <thread>
#include <cstring>
#include <semaphore>
#include <vector>

#include "controller/ControllerDevice.h"
#include "controller/ControllerLogic.h"
#include "controller/ControllerMessages.h"
#include "controller/ControllerWindow.h"
#include "controller/ControlTables.h"
#include "controller/DeckPanelFigures.h"
#include "controller/UnitDrawing.h"
#include "controller/UnitGlyphs.h"
#include "library/ListPageCache.h"
#include "controller/OutputReport.h"
#include "controller/PngWriter.h"
#include "controller/UnitScreen.h"
#include "controller/UnitScreenImage.h"
#include "controller/VirtualUnit.h"
#include "hid/UnitIds.h"
#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"

namespace {

using tavu::Word;

constexpr std::size_t kReportBytes = 24;  // as hidraw delivers the unit's report: no id byte

// A link that gives one report each time the benchmark releases it.
class SignalledTransport final : public tavu::hid::HidTransport {
public:
    explicit SignalledTransport(std::counting_semaphore<>& ready) : ready_(ready) { report_.fill(0x5A); }
    const std::string& Path() const override { return path_; }
    tavu::hid::ReportLengths Lengths() const override { return {kReportBytes + 1, 65, 0, false}; }
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        if (!ready_.try_acquire_for(std::chrono::milliseconds(timeoutMs))) return 0;
        std::memcpy(buffer, report_.data(), std::min(capacity, report_.size()));
        return static_cast<int>(std::min(capacity, report_.size()));
    }
    std::string ReadError() const override { return {}; }
    int Write(const std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
    std::string WriteError() const override { return {}; }

private:
    std::counting_semaphore<>& ready_;
    std::array<std::uint8_t, kReportBytes> report_{};
    const std::string path_ = "bench";
};

class SignalledProvider final : public tavu::hid::HidTransportProvider {
public:
    std::counting_semaphore<> ready{0};
    std::vector<tavu::hid::UnitInterface> ListInterfaces(std::uint16_t, std::uint16_t) override {
        tavu::hid::UnitInterface unit;
        unit.path = "bench";
        return {unit};
    }
    std::unique_ptr<tavu::hid::HidTransport> OpenInterface(const tavu::hid::UnitInterface&, std::string*) override {
        return std::make_unique<SignalledTransport>(ready);
    }
};

struct Receiver {
    std::binary_semaphore handled{0};
    std::atomic<std::uint32_t> sum{0};
    static void OnReport(const std::uint8_t* report, std::size_t length, void* context) {
        auto* self = static_cast<Receiver*>(context);
        self->sum.fetch_add(report[length - 1], std::memory_order_relaxed);
        self->handled.release();
    }
};

void BM_ReadThreadHandOff(benchmark::State& state) {
    SignalledProvider provider;
    Receiver receiver;
    std::unique_ptr<tavu::ControllerDevice> device;
    std::string reason;
    if (tavu::ControllerDevice::Create(provider, nullptr, &Receiver::OnReport, &receiver, 0, 0, 0, &device, &reason) !=
        0) {
        state.SkipWithError(reason.c_str());
        return;
    }
    for (auto _ : state) {
        provider.ready.release();
        receiver.handled.acquire();
    }
    device->Close();
    benchmark::DoNotOptimize(receiver.sum.load());
}
BENCHMARK(BM_ReadThreadHandOff)->UseRealTime();

void BM_DirectCallback(benchmark::State& state) {
    Receiver receiver;
    std::array<std::uint8_t, kReportBytes> report;
    report.fill(0x5A);
    std::vector<std::uint8_t> buffer(kReportBytes + 1, 0);
    for (auto _ : state) {
        std::memcpy(buffer.data() + 1, report.data(), report.size());
        Receiver::OnReport(buffer.data(), buffer.size(), &receiver);
        receiver.handled.acquire();
    }
    benchmark::DoNotOptimize(receiver.sum.load());
}
BENCHMARK(BM_DirectCallback)->UseRealTime();

struct CountingListener final : tavu::Listener {
    std::uint64_t sum = 0;
    void OnNotify(int, Word code, Word value, Word) override { sum += static_cast<std::uint64_t>(code + value); }
};

void BM_WindowNoticeToBroadcast(benchmark::State& state) {
    tavu::Notifier engine(0), deckA(1), deckB(2), library(5);
    tavu::QueuedMessagePort port;
    tavu::ControllerWindow window(engine, deckA, deckB, library, port, nullptr, tavu::hid::kUnitVendorId,
                                  tavu::hid::kUnitProductId);
    CountingListener logic;
    window.Outlet().AddListener(&logic);
    for (auto _ : state) {
        deckA.Broadcast(1016, 100000000, 0);  // the deck's rate notice
        port.Pump();
    }
    window.Outlet().RemoveListener(&logic);
    benchmark::DoNotOptimize(logic.sum);
}
BENCHMARK(BM_WindowNoticeToBroadcast);

void BM_DirectBroadcast(benchmark::State& state) {
    tavu::Notifier deckA(1);
    CountingListener logic;
    deckA.AddListener(&logic);
    for (auto _ : state) deckA.Broadcast(1001, 100000000, 0);
    deckA.RemoveListener(&logic);
    benchmark::DoNotOptimize(logic.sum);
}
BENCHMARK(BM_DirectBroadcast);

// The broadcast loop as it was before broadcasts counted themselves: ten slots read in order.
void BM_UncountedBroadcast(benchmark::State& state) {
    std::array<std::atomic<tavu::Listener*>, tavu::Notifier::kListenerSlots> slots{};
    CountingListener logic;
    slots[0].store(&logic);
    for (auto _ : state) {
        for (auto& slot : slots)
            if (tavu::Listener* listener = slot.load(std::memory_order_acquire)) listener->OnNotify(1, 1001, 100000000, 0);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(logic.sum);
}
BENCHMARK(BM_UncountedBroadcast);

// A full-screen redraw as 65-byte output reports: mode 5, 30 rows of layer B text, 240 graphics
// lines (a dotted pattern that changes line by line) and 10 touch regions.
std::vector<std::vector<std::uint8_t>> RedrawReports() {
    std::vector<std::vector<std::uint8_t>> reports;
    auto report = [&](std::initializer_list<int> leading) -> std::vector<std::uint8_t>& {
        reports.emplace_back(65, 0);
        std::size_t i = 0;
        for (int byte : leading) reports.back()[i++] = static_cast<std::uint8_t>(byte);
        return reports.back();
    };
    report({0, 6, 0, 0, 0, 5, 1, 240});
    for (int row = 0; row < 30; ++row) {
        const int address = 0x4800 + row * 46;
        auto& r = report({0, 2, address & 0xFF, address >> 8, 46});
        for (int c = 0; c < 46; ++c) r[5 + c] = static_cast<std::uint8_t>(' ' + (row * 46 + c) % 95);
    }
    for (int y = 0; y < 240; ++y) {
        const int address = 0x1000 + y * 46;
        auto& r = report({0, 2, address & 0xFF, address >> 8, 46});
        for (int b = 0; b < 46; ++b) r[5 + b] = static_cast<std::uint8_t>((y * 7 + b) % 3 == 0 ? 0xAA : 0x00);
    }
    for (int id = 1; id <= 10; ++id) report({0, 9, 0, 0, 12, 0, 0, 0, id, 1, 0, 0, id * 10, 0, 65, 0, id * 10 + 9, 0, 145, 5});
    return reports;
}

void BM_VirtualUnitDecodeRedraw(benchmark::State& state) {
    const auto reports = RedrawReports();
    tavu::controller::UnitScreen screen;
    for (auto _ : state) {
        for (const auto& report : reports)
            screen.Apply(tavu::controller::DecodeOutputReport(report.data(), report.size()));
        benchmark::DoNotOptimize(screen.Graphics().data());
    }
    if (screen.Counts().rejected != 0) state.SkipWithError("the redraw was rejected");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reports.size()));
}
BENCHMARK(BM_VirtualUnitDecodeRedraw);

void BM_CopyRedrawBytes(benchmark::State& state) {
    const auto reports = RedrawReports();
    std::vector<std::uint8_t> memory(0x5000, 0);
    for (auto _ : state) {
        for (const auto& report : reports) {
            const std::size_t address = report[2] | (report[3] << 8);
            if (report[1] == 2 && address + report[4] <= memory.size())
                std::memcpy(memory.data() + address, report.data() + 5, report[4]);
        }
        benchmark::DoNotOptimize(memory.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reports.size()));
}
BENCHMARK(BM_CopyRedrawBytes);

void BM_VirtualUnitWriteRedraw(benchmark::State& state) {
    const auto reports = RedrawReports();
    tavu::controller::VirtualUnit unit;
    std::unique_ptr<tavu::ControllerDevice> device;
    std::string reason;
    if (tavu::ControllerDevice::Create(unit, nullptr, nullptr, nullptr, tavu::hid::kUnitVendorId,
                                       tavu::hid::kUnitProductId, 0, &device, &reason) != 0) {
        state.SkipWithError(reason.c_str());
        return;
    }
    for (auto _ : state)
        for (const auto& report : reports) device->Write(report.data(), report.size());
    device->Close();
    if (unit.Counts().rejected != 0) state.SkipWithError("the redraw was rejected");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reports.size()));
}
BENCHMARK(BM_VirtualUnitWriteRedraw);

tavu::controller::UnitScreen RedrawnScreen() {
    tavu::controller::UnitScreen screen;
    for (const auto& report : RedrawReports())
        screen.Apply(tavu::controller::DecodeOutputReport(report.data(), report.size()));
    return screen;
}

void BM_VirtualUnitRender(benchmark::State& state) {
    const auto screen = RedrawnScreen();
    tavu::controller::UnitScreenImage image;
    for (auto _ : state) {
        tavu::controller::RenderUnitScreen(screen, &image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_VirtualUnitRender);

void BM_VirtualUnitEncodePng(benchmark::State& state) {
    tavu::controller::UnitScreenImage image;
    tavu::controller::RenderUnitScreen(RedrawnScreen(), &image);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto png = tavu::controller::EncodePng(image.width, image.height, image.pixels.data());
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VirtualUnitEncodePng);

}  // namespace

namespace {

// Counts the jog steps that reach it; called on the pumping thread only.
class JogCountingEngine final : public tavu::Notifier {
public:
    JogCountingEngine() : Notifier(0) {}
    int steps = 0;

protected:
    void Handle(Word kind, Word code, Word) override {
        if (kind == tavu::controller::kOutletValue && (code & 0xFFFF) == 7) ++steps;
    }
};

void BM_JogReportToEngine(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const bool tickOnly = state.range(0) == 1;
    constexpr auto kTick = std::chrono::milliseconds(25);
    tavu::controller::VirtualUnit unit;
    tavu::QueuedMessagePort port;
    JogCountingEngine engine;
    tavu::Notifier deckA(1), deckB(2), library(5);
    tavu::ControllerWindow window(engine, deckA, deckB, library, port, nullptr, tavu::hid::kUnitVendorId,
                                  tavu::hid::kUnitProductId);
    auto logic = tavu::ControllerLogic::Create(unit, &window, port);
    logic->Connect(window.Outlet(), nullptr);  // no library: the unit alone
    if (!logic->DeviceOpen()) {
        state.SkipWithError("the virtual unit did not open");
        return;
    }
    auto pumpAll = [&] {
        while (port.Pump() > 0) {}
    };
    auto tick = [&] {
        window.Outlet().Post(tavu::controller::kOutletTick, 0, 0);
        pumpAll();
    };
    for (int i = 0; i < 50; ++i) tick();
    deckA.Broadcast(1007, 0, 0);  // deck A plays: one jog step per report
    unit.Press(0, 0x0001);        // a report without a message, taken as the one after connecting
    while (port.WaitForMessage(Clock::now() + std::chrono::milliseconds(100))) pumpAll();

    std::mt19937 random(7);
    std::uniform_int_distribution<int> phaseUs(0, 24999);
    auto nextTick = Clock::now() + kTick;
    for (auto _ : state) {
        if (tickOnly) {
            std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
            while (nextTick <= Clock::now()) {
                tick();
                nextTick += kTick;
            }
        }
        const int before = engine.steps;
        const auto start = Clock::now();
        unit.Jog(0, 1);
        while (engine.steps == before) {
            if (tickOnly) {
                std::this_thread::sleep_until(nextTick);
                nextTick += kTick;
                tick();
            } else if (port.WaitForMessage(Clock::now() + std::chrono::seconds(1))) {
                pumpAll();
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    logic->Shutdown();
}
BENCHMARK(BM_JogReportToEngine)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

class NumberedRows final : public tavu::library::ListPageReader {
public:
    std::int64_t CountRows() override { return 100000; }
    int ReadRows(tavu::library::ListRow* rows, std::int64_t offset, int limit) override {
        ++reads;
        for (int i = 0; i < limit; ++i) rows[i].key = offset + i;
        return limit;
    }
    long long reads = 0;
};

void BM_ListPageCacheScroll(benchmark::State& state) {
    NumberedRows rows;
    tavu::library::ListPageCache cache(rows);
    cache.Reload();
    long long scrolls = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < rows.CountRows(); ++i) benchmark::DoNotOptimize(cache.Row(i));
        ++scrolls;
    }
    state.counters["page-reads-per-scroll"] = static_cast<double>(rows.reads) / static_cast<double>(scrolls);
    state.counters["rows"] = benchmark::Counter(static_cast<double>(scrolls * rows.CountRows()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListPageCacheScroll)->Unit(benchmark::kMillisecond);

void BM_DrawDeckTimeAndBar(benchmark::State& state) {
    using namespace tavu::controller;
    UnitScreen screen;
    long long reports = 0;
    UnitDrawing drawing([&](const std::uint8_t* report) {
        ++reports;
        screen.Apply(DecodeOutputReport(report, tavu::hid::kOutputReportBytes));
    });
    std::int64_t t = 65250;
    long long draws = 0;
    for (auto _ : state) {
        const TimeFigures figures = TimeFiguresOf(t);
        const int values[3] = {figures.MinutesKey(), figures.seconds, figures.hundredths};
        for (int pair = 0; pair < 3; ++pair) {
            drawing.Glyph(UnitDrawing::PixelAddress(1 + 5 * pair, 11), BigDigit(values[pair] / 10 % 10));
            drawing.Glyph(UnitDrawing::PixelAddress(3 + 5 * pair, 11), BigDigit(values[pair] % 10));
        }
        const auto row = PositionBarRow(PositionFraction(t, 200000), 4);
        for (int line = 58; line <= 61; ++line) drawing.Bytes(UnitDrawing::PixelAddress(0, line), row.data(), 23, false);
        t += 10;
        ++draws;
    }
    state.counters["reports-per-draw"] = static_cast<double>(reports) / static_cast<double>(draws);
    state.counters["bytes-per-draw"] = static_cast<double>(reports * tavu::hid::kOutputReportBytes) / static_cast<double>(draws);
}
BENCHMARK(BM_DrawDeckTimeAndBar);

// ---- whole screens drawn by the logic ----

// A library file of 200 tracks in a folder of its own, removed at exit.
class ScreenLibrary {
public:
    ScreenLibrary() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavubenchXXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        path_ = (folder_ / "library.vlb").string();
        if (tavu::library::PrepareLibraryFile(path_) != 0) std::abort();
        tavu::library::LibraryConnection connection;
        if (connection.Open(path_) != 0) std::abort();
        std::string sql = "BEGIN;";
        for (int i = 0; i < 200; ++i) {
            const std::string n = std::to_string(i);
            sql += "INSERT INTO libtracks (Name, Artist, Comment, Bpm, Path, SampleRate, Time, Status) VALUES ('Song " + n +
                   " of the night', 'Artist " + n + "', 'vinyl rip', " + std::to_string(90 + i % 60) +
                   ".5, 'file:///music/" + n + ".mp3', 44100, 10584000, 0);";
        }
        sql += "COMMIT;";
        if (tavu::library::Execute(connection.get(), sql.c_str()) != SQLITE_OK) std::abort();
    }
    ~ScreenLibrary() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    const std::string& Path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::string path_;
};

// The logic on the virtual unit with a library, recorders in place of the Engine and the decks,
// past its start-up countdown, both decks loaded.
class ScreenRig {
public:
    ScreenRig() {
        static const ScreenLibrary files;
        tavu::CreateLibrary(5, &library_);
        window_ = std::make_unique<tavu::ControllerWindow>(engine_, deckA_, deckB_, libraryEvents_, port_, nullptr,
                                                           tavu::hid::kUnitVendorId, tavu::hid::kUnitProductId);
        logic_ = tavu::ControllerLogic::Create(unit_, window_.get(), port_);
        logic_->Connect(window_->Outlet(), library_, files.Path());
        Pump();
        Tick(51);
        Controls(0, 0);  // the report the connect commands make the logic skip
        Load(deckA_, "Night Drive", "Vexa Lune", 200000);
        Load(deckB_, "Slow Tide", "Orro", 180000);
        deckB_.Broadcast(1016, tavu::FloatToWord(1.025f), 0);
        Touch(2);  // deck B in elapsed time
        Touch(4);  // showing its pitch
        Tick(30);
    }
    ~ScreenRig() {
        logic_->Shutdown();
        logic_.reset();
        window_.reset();
        library_->Release();
    }
    bool Ready() const { return logic_->DeviceOpen() && logic_->CurrentScreen() == tavu::ControllerLogic::Screen::kMain; }
    long long Reports() const { return unit_.Counts().taken + unit_.Counts().rejected; }
    long long Rejected() const { return unit_.Counts().rejected; }

    void Pump() {
        while (port_.Pump() > 0) {}
    }
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            window_->Outlet().Post(tavu::controller::kOutletTick, 0, 0);
            Pump();
        }
    }
    // One deck's buttons as a controls report.
    void Controls(int deck, std::uint16_t buttons) {
        std::uint8_t report[tavu::hid::kMinInputReportBytes] = {};
        report[1] = 1;
        report[2 + 2 * deck] = buttons & 0xFF;
        report[3 + 2 * deck] = buttons >> 8;
        report[14] = report[15] = 15;  // both selector rings at rest
        logic_->Translate(report, sizeof report);
        Pump();
    }
    void Touch(int region) {
        std::uint8_t report[tavu::hid::kMinInputReportBytes] = {};
        report[1] = 2;
        report[2] = static_cast<std::uint8_t>(region);
        logic_->Translate(report, sizeof report);
        Pump();
    }
    // Both decks play: positions move on by one tick's time.
    void Play(std::int64_t ms) {
        deckA_.Broadcast(999, 30000 + ms, 0);
        deckB_.Broadcast(999, 45000 + ms, 0);
    }
    void StartPlaying() {
        deckA_.Broadcast(1007, 0, 0);
        deckB_.Broadcast(1007, 0, 0);
        Pump();
    }

private:
    void Load(tavu::Notifier& deck, const char* title, const char* artist, std::int64_t length) {
        auto record = tavu::Ref<tavu::library::TrackRecord>::Adopt(new tavu::library::MpegTrackRecord);
        record->SetName(title);
        record->EditFields([&](tavu::library::TrackFields& f) {
            f.artist = artist;
            f.sampleRate = 44100;
            f.format = "MPEG-1, Layer 3";
        });
        deck.Broadcast(1003, tavu::PointerToWord(record.get()), 0);
        deck.Broadcast(1002, length, 0);
        deck.Broadcast(1037, tavu::FloatToWord(124.0f), 0);
        Pump();
    }

    tavu::controller::VirtualUnit unit_;
    tavu::QueuedMessagePort port_;
    tavu::Notifier engine_{0}, deckA_{1}, deckB_{2}, libraryEvents_{5};
    tavu::Library* library_ = nullptr;
    std::unique_ptr<tavu::ControllerWindow> window_;
    std::unique_ptr<tavu::ControllerLogic> logic_;
};

std::uint16_t ScreenButtonBit(std::int64_t control) {
    switch (control) {
    case 82: return tavu::controller::kGrabScreenBit;
    case 83: return tavu::controller::kModifierBit;
    case 84: return tavu::controller::kConfigBit;
    default: return 0x2000;  // browse
    }
}

void BM_ScreenOpenClose(benchmark::State& state) {
    ScreenRig rig;
    if (!rig.Ready()) {
        state.SkipWithError("the logic did not reach the main screen");
        return;
    }
    const std::uint16_t bit = ScreenButtonBit(state.range(0));
    long long opened = 0, closed = 0, rounds = 0;
    for (auto _ : state) {
        const long long before = rig.Reports();
        rig.Controls(0, bit);
        const long long open = rig.Reports();
        rig.Controls(0, 0);
        opened += open - before;
        closed += rig.Reports() - open;
        ++rounds;
    }
    const double bytes = static_cast<double>(tavu::hid::kOutputReportBytes);
    state.counters["open-reports"] = static_cast<double>(opened) / static_cast<double>(rounds);
    state.counters["open-bytes"] = bytes * static_cast<double>(opened) / static_cast<double>(rounds);
    state.counters["main-reports"] = static_cast<double>(closed) / static_cast<double>(rounds);
    state.counters["main-bytes"] = bytes * static_cast<double>(closed) / static_cast<double>(rounds);
    if (rig.Rejected() != 0) state.SkipWithError("the unit refused reports");
}
BENCHMARK(BM_ScreenOpenClose)->Arg(82)->Arg(83)->Arg(84)->Arg(85)->Unit(benchmark::kMicrosecond);

void BM_MainScreenBothPlaying(benchmark::State& state) {
    ScreenRig rig;
    if (!rig.Ready()) {
        state.SkipWithError("the logic did not reach the main screen");
        return;
    }
    rig.StartPlaying();
    constexpr int kTickMs = 25;
    std::int64_t played = 0;
    rig.Play(played);
    rig.Tick(30);
    const long long before = rig.Reports();
    long long ticks = 0;
    for (auto _ : state) {
        played += kTickMs;
        rig.Play(played);
        rig.Tick();
        ++ticks;
        // Short of deck B's last 20 seconds (the end blink): back to the same stretch of play.
        if (played >= 100000) played = 0;
    }
    const double seconds = static_cast<double>(ticks) * kTickMs / 1000.0;
    const double reports = static_cast<double>(rig.Reports() - before);
    state.counters["reports-per-second-of-play"] = reports / seconds;
    state.counters["bytes-per-second-of-play"] = reports * static_cast<double>(tavu::hid::kOutputReportBytes) / seconds;
    if (rig.Rejected() != 0) state.SkipWithError("the unit refused reports");
}
BENCHMARK(BM_MainScreenBothPlaying)->Unit(benchmark::kMicrosecond);

}  // namespace
