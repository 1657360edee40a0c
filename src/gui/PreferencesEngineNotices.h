// PreferencesEngineNotices: carries the Engine's device and output reports to the preferences
// pages on the GUI thread.
//
// The Engine broadcasts its reports (events 999 to 1014, sender 0) on whatever thread runs its
// request; the listener only posts them to the dialog's MessagePort, as (event, value, extra). The
// names of events 1000 and 1012 point at strings the Engine may free or reuse as soon as the
// broadcast returns, so the listener copies the text: the posted value word then owns a new
// std::string, which the receiver takes with TakeNoticeText (or frees with DropNoticeText when the
// message is dropped).
//
// Threads: OnNotify on any thread; the Take/Drop helpers on the sink's thread.
#pragma once

#include <memory>
#include <string>

#include "controller/MessagePort.h"
#include "core/Notifier.h"

namespace tavu::gui {

// Whether the event's value word carries a copied name.
inline bool NoticeCarriesText(unsigned event) { return event == 1000 || event == 1012; }

class PreferencesEngineNotices final : public Listener {
public:
    explicit PreferencesEngineNotices(MessagePort& port) : port_(port) {}
    void OnNotify(int senderId, Word code, Word value, Word extra) override;

private:
    MessagePort& port_;
};

// The text a message of event 1000 or 1012 carries; the message no longer owns it.
std::unique_ptr<std::string> TakeNoticeText(const PortMessage& message);
// Frees what a dropped message carries.
void DropNoticeText(const PortMessage& message);

}  // namespace tavu::gui
