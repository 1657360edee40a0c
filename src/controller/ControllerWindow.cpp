/*
 * Carries notices from the Engine, the decks and the Library onto the GUI thread and hands them to
 * the controller logic. Each notice is looked up in a route table that gives the port message to
 * post and the code to broadcast later. OnNotify runs on the notifier's thread and posts through
 * PostOrDrop; HandleMessage runs on the GUI thread and broadcasts through the outlet. An object
 * carried in a message holds one reference, which ReleaseCarried gives back after the broadcast,
 * on a drop, or when the post is refused. Device events and lost links become UnitNodeNotice
 * messages, checked against openPath_, which is guarded by openPathMutex_.
 */
#include "controller/ControllerWindow.h"

#include "controller/ControllerMessages.h"
#include "controller/InputReportCopy.h"
#include "core/RefObject.h"
#include "library/TrackRecord.h"

namespace tavu {
namespace {

using namespace controller;
using library::TrackRecord;

// The node path of a device event or a lost link, carried by a port message.
class UnitNodeNotice final : public RefObject {
public:
    explicit UnitNodeNotice(std::string nodePath) : path(std::move(nodePath)) {}
    const std::string path;
};

// One route: the notice code a notifier sends, the port message it becomes, and the broadcast code
// HandleMessage sends for that message. For example, deck notice 1016 posts 1033, which is
// broadcast as 1001.
struct NoticeRoute {
    Word notice;
    unsigned message;
    Word broadcast;
};

// Deck notices posted to the GUI thread: wParam = value, lParam = deck index, unless noted in
// OnDeckNotice.
constexpr NoticeRoute kDeckRoutes[] = {
    {1016, 1033, 1001}, {1037, 1034, 1002}, {1038, 1035, 1003}, {1007, 1036, 1004}, {1008, 1037, 1005},
    {1006, 1038, 1006}, {1009, 1039, 1007}, {1011, 1040, 1008}, {1049, 1041, 1009}, {1045, 1042, 1010},
    {1040, 1043, 1013}, {1046, 1044, 1011}, {1003, kMessageTrackLoaded, 1012}, {1051, 1050, 1018},
    {1017, 1060, kDeckVinylOn}, {1018, 1061, kDeckVinylOff},
};
// Per-deck messages (A, B): their number tells the deck, so lParam carries the notice's extra word.
struct PerDeckRoute {
    // The arrays are indexed by deck. For example, notice 1048 from deck B posts 1047, which is
    // broadcast as 1017.
    Word notice;
    unsigned message[2];
    Word broadcast[2];
};
constexpr PerDeckRoute kPerDeckRoutes[] = {
    {1048, {1046, 1047}, {1016, 1017}},
    {1047, {1048, 1049}, {1014, 1015}},
};
// Library and Engine notices pass value and extra unchanged.
constexpr NoticeRoute kLibraryRoutes[] = {
    {1000, 1052, 1020}, {1003, 1053, 1021}, {1008, 1054, 1023},
    {1011, 1055, 1022}, {1014, kMessageListSaved, 1024}, {1005, 1057, 1029},
};
// Engine message 1059 is broadcast by its own case in HandleMessage with its arguments swapped, so
// its broadcast field here is not used.
constexpr NoticeRoute kEngineRoutes[] = {{1015, 1058, 1025}, {1016, 1059, 1026}};

// These two are tested before any table lookup and are broadcast on the deck's thread without a
// post. Length notice 1002 goes out as broadcast 1000.
constexpr Word kDeckPositionNotice = 999;
constexpr Word kDeckLengthNotice = 1002;

// The scan is linear and returns the first match. Notice codes repeat across tables (1016 is both
// a deck and an Engine notice), so each caller must search only its sender's table.
template <typename Table>
const NoticeRoute* FindNotice(const Table& table, Word notice) {
    for (const NoticeRoute& route : table)
        if (route.notice == notice) return &route;
    return nullptr;
}

// The broadcast for a port message of the deck, library and Engine tables; 0 when none.
Word BroadcastFor(unsigned message) {
    // Message numbers appear in one table only, so the search order does not change the result.
    // For example, 1047 matches the per-deck route at index 1 and gives 1017.
    for (const NoticeRoute& route : kDeckRoutes)
        if (route.message == message) return route.broadcast;
    for (const NoticeRoute& route : kLibraryRoutes)
        if (route.message == message) return route.broadcast;
    for (const NoticeRoute& route : kEngineRoutes)
        if (route.message == message) return route.broadcast;
    for (const PerDeckRoute& route : kPerDeckRoutes)
        for (int deck = 0; deck < 2; ++deck)
            if (route.message[deck] == message) return route.broadcast[deck];
    return 0;
}

// Only messages that carry a pointer do anything here, and a null wParam is skipped. This is the
// one place such a message gives back its reference, whether it was handled, dropped or refused.
void ReleaseCarried(const PortMessage& message) {
    switch (message.number) {
    case kMessageTrackLoaded:
        if (auto* track = WordToPointer<TrackRecord>(message.wParam)) track->Release();
        break;
    case kMessageListSaved:
        if (auto* list = WordToPointer<RefObject>(message.wParam)) list->Release();
        break;
    case kMessageInputReport:
        if (auto* copy = WordToPointer<InputReportCopy>(message.wParam)) copy->Release();
        break;
    case kMessageUnitArrived:
    case kMessageUnitRemoved:
    case kMessageUnitLinkLost:
        if (auto* notice = WordToPointer<UnitNodeNotice>(message.wParam)) notice->Release();
        break;
    default: break;
    }
}

}  // namespace

ControllerWindow::OutletNotifier::OutletNotifier(ControllerWindow& window)
    : Notifier(kOutletSenderId), window_(window) {}

// Runs for each kind the logic posts to the outlet. Ticks are broadcast at once; press, release
// and value messages cross to the GUI thread, where HandleMessage passes them to the Engine.
void ControllerWindow::OutletNotifier::Handle(Word kind, Word code, Word value) {
    switch (kind) {
    case kOutletTick: Broadcast(kTick, 0, 0); break;
    case kOutletPress: window_.port_.Post(kMessagePress, code, value); break;
    case kOutletRelease: window_.port_.Post(kMessageRelease, code, value); break;
    case kOutletValue: window_.port_.Post(kMessageValue, code, value); break;
    case kOutletLoadTrack:
        // The track's reference travels on to the deck; with no such deck it is given back here.
        if (value == 0)
            window_.deckA_.Post(kOutletLoadTrack, code, 0);
        else if (value == 1)
            window_.deckB_.Post(kOutletLoadTrack, code, 0);
        else if (auto* track = WordToPointer<TrackRecord>(code))
            track->Release();
        break;
    case kOutletToGui: window_.port_.Post(kMessageFromOutlet, code, value); break;
    default: break;
    }
}

// Listeners are added only after every member is built, since a notice can arrive as soon as the
// window is registered. A failed start of arrival notices leaves its reason in arrivalProblem_ and
// does not stop construction.
ControllerWindow::ControllerWindow(Notifier& engine, Notifier& deckA, Notifier& deckB, Notifier& library,
                                   MessagePort& port, std::unique_ptr<hid::DeviceEventSource> events,
                                   unsigned vendorId, unsigned productId)
    : engine_(engine),
      deckA_(deckA),
      deckB_(deckB),
      library_(library),
      port_(port),
      events_(std::move(events)),
      vendorId_(vendorId),
      productId_(productId),
      outlet_(*this) {
    port_.Attach(this);
    engine_.AddListener(this);
    deckA_.AddListener(this);
    deckB_.AddListener(this);
    library_.AddListener(this);
    StartArrivalNotices();
}

ControllerWindow::~ControllerWindow() {
    // RemoveListener waits for broadcasts under way, so nothing posts from a notifier after this.
    library_.RemoveListener(this);
    deckB_.RemoveListener(this);
    deckA_.RemoveListener(this);
    engine_.RemoveListener(this);
    // The monitor is stopped before the port detaches, because its callback posts through the
    // port.
    if (events_) events_->Stop();
    port_.Detach();  // pending messages give back what they carry
}

// A later call reports how the first start went. With no monitor, for example, each call returns
// false and the problem stays "no device monitor".
bool ControllerWindow::StartArrivalNotices() {
    if (arrivalStarted_) return arrivalProblem_.empty();
    arrivalStarted_ = true;
    if (!events_) {
        arrivalProblem_ = "no device monitor";
        return false;
    }
    if (!events_->Start([this](const hid::DeviceEvent& event) { OnDeviceEvent(event); }, &arrivalProblem_)) {
        // Start may report failure without giving a reason, so a reason is filled in here.
        if (arrivalProblem_.empty()) arrivalProblem_ = "device notices unavailable";
        return false;
    }
    return true;
}

// A sender that matches none of the four notifiers is ignored.
void ControllerWindow::OnNotify(int senderId, Word code, Word value, Word extra) {
    if (senderId == deckA_.SenderId())
        OnDeckNotice(0, code, value, extra);
    else if (senderId == deckB_.SenderId())
        OnDeckNotice(1, code, value, extra);
    else if (senderId == library_.SenderId())
        OnLibraryNotice(code, value, extra);
    else if (senderId == engine_.SenderId())
        OnEngineNotice(code, value, extra);
}

// A code that is in no table is dropped quietly. A per-deck notice sends its extra word as lParam:
// notice 1047 from deck B, for example, posts 1049 with (value, extra).
void ControllerWindow::OnDeckNotice(int deckIndex, Word code, Word value, Word extra) {
    if (code == kDeckPositionNotice) {
        outlet_.Broadcast(kDeckPosition, value, deckIndex);
        return;
    }
    if (code == kDeckLengthNotice) {
        outlet_.Broadcast(kDeckLength, value, deckIndex);
        return;
    }
    for (const PerDeckRoute& route : kPerDeckRoutes) {
        if (route.notice == code) {
            PostOrDrop(route.message[deckIndex], value, extra);
            return;
        }
    }
    const NoticeRoute* route = FindNotice(kDeckRoutes, code);
    if (route == nullptr) return;
    // Notice 1040 posts (extra, deck index) instead of (value, deck index).
    if (route->message == 1043) {  // carries the notice's extra word where the others carry the value
        PostOrDrop(route->message, extra, deckIndex);
        return;
    }
    if (route->message == kMessageTrackLoaded) {
        // The deck may let go of the track (next load, unload) before the GUI thread reads it.
        auto* track = WordToPointer<TrackRecord>(value);
        if (track == nullptr) return;
        // A null track posts nothing. The reference taken here is given back by ReleaseCarried.
        track->AddRef();
    }
    PostOrDrop(route->message, value, deckIndex);
}

// Library routes pass extra as lParam. A saved list with a null pointer is not posted.
void ControllerWindow::OnLibraryNotice(Word code, Word value, Word extra) {
    const NoticeRoute* route = FindNotice(kLibraryRoutes, code);
    if (route == nullptr) return;
    if (route->message == kMessageListSaved) {
        auto* list = WordToPointer<RefObject>(value);
        if (list == nullptr) return;
        list->AddRef();
    }
    PostOrDrop(route->message, value, extra);
}

void ControllerWindow::OnEngineNotice(Word code, Word value, Word extra) {
    if (const NoticeRoute* route = FindNotice(kEngineRoutes, code)) PostOrDrop(route->message, value, extra);
}

// If the port refuses the message, the reference taken by the caller (an AddRef, or the new notice
// made in PostNodeNotice) is given back at once.
void ControllerWindow::PostOrDrop(unsigned number, Word wParam, Word lParam) {
    if (!port_.Post(number, wParam, lParam)) ReleaseCarried({number, wParam, lParam});
}

// Runs on the monitor's thread. Only events that ClassifyUnitEvent matches to this unit's vendor
// and product ids are posted.
void ControllerWindow::OnDeviceEvent(const hid::DeviceEvent& event) {
    switch (hid::ClassifyUnitEvent(event, vendorId_, productId_)) {
    case hid::UnitEventKind::kArrival: PostNodeNotice(kMessageUnitArrived, event.devnode); break;
    case hid::UnitEventKind::kRemoval: PostNodeNotice(kMessageUnitRemoved, event.devnode); break;
    case hid::UnitEventKind::kNone: break;
    }
}

void ControllerWindow::PostNodeNotice(unsigned message, const std::string& path) {
    auto* notice = new UnitNodeNotice(path);
    PostOrDrop(message, PointerToWord(notice), 0);
}

// The lock is needed because HandleMessage reads openPath_ through IsOpenUnit on the GUI thread.
void ControllerWindow::LinkOpened(const std::string& path) {
    std::lock_guard lock(openPathMutex_);
    openPath_ = path;
}

void ControllerWindow::LinkClosed(const std::string& path) {
    std::lock_guard lock(openPathMutex_);
    // The path is cleared only when it matches, so closing an older link does not forget the unit
    // that is open now.
    if (openPath_ == path) openPath_.clear();
}

// The reason is not used. A lost link goes through the same open-path check as a removal.
void ControllerWindow::LinkLost(const std::string& path, const std::string&) {
    PostNodeNotice(kMessageUnitLinkLost, path);
}

bool ControllerWindow::IsOpenUnit(const std::string& path) const {
    std::lock_guard lock(openPathMutex_);
    // The empty check keeps an empty path from matching when no unit is open.
    return !openPath_.empty() && openPath_ == path;
}

// Messages that carry no reference return early. The rest break out of the switch to
// ReleaseCarried, so a carried object stays valid for the whole broadcast.
void ControllerWindow::HandleMessage(const PortMessage& message) {
    switch (message.number) {
    case kMessagePress: engine_.Post(kOutletPress, message.wParam, message.lParam); return;
    case kMessageRelease: engine_.Post(kOutletRelease, message.wParam, message.lParam); return;
    case kMessageValue: engine_.Post(kOutletValue, message.wParam, message.lParam); return;
    case kMessageFromOutlet: outlet_.Broadcast(1019, message.wParam, message.lParam); return;
    case kMessageInputReport: outlet_.Broadcast(kInputReport, message.wParam, 0); break;
    case kMessageUnitArrived: outlet_.Broadcast(kUnitArrived, 0, 0); break;
    case kMessageUnitRemoved:
    case kMessageUnitLinkLost: {
        const auto* notice = WordToPointer<UnitNodeNotice>(message.wParam);
        // A removal or lost link is broadcast only for the open unit's node, so a second unit
        // leaves the working one alone.
        if (notice && IsOpenUnit(notice->path)) outlet_.Broadcast(kUnitRemoved, 0, 0);
        break;
    }
    case 1057: outlet_.Broadcast(1029, 0, 0); break;               // tracks saved: no arguments
    case 1059: outlet_.Broadcast(1026, 0, message.wParam); break;  // the Engine's value goes second
    default:
        if (const Word code = BroadcastFor(message.number)) outlet_.Broadcast(code, message.wParam, message.lParam);
        break;
    }
    ReleaseCarried(message);
}

// Called for messages that are never handled; it gives back what they carry.
void ControllerWindow::DropMessage(const PortMessage& message) { ReleaseCarried(message); }

}  // namespace tavu
