/*
 * Filters the Engine's broadcasts down to its report events and posts them to the port, copying
 * the name of text-carrying events so the posted message owns its own string.
 */
#include "gui/PreferencesEngineNotices.h"

namespace tavu::gui {

namespace {
// The Engine's report events the pages handle.
constexpr Word kFirstReportEvent = 999;
constexpr Word kLastReportEvent = 1014;
}  // namespace

void PreferencesEngineNotices::OnNotify(int senderId, Word code, Word value, Word extra) {
    if (senderId != 0 || code < kFirstReportEvent || code > kLastReportEvent) return;
    const auto event = static_cast<unsigned>(code);
    if (!NoticeCarriesText(event)) {
        port_.Post(event, value, extra);
        return;
    }
    const char* name = WordToPointer<const char>(value);
    auto* text = new std::string(name ? name : "");
    // If the port refuses the message, nothing will ever take the copy, so it is deleted here.
    if (!port_.Post(event, PointerToWord(text), extra)) delete text;
}

std::unique_ptr<std::string> TakeNoticeText(const PortMessage& message) {
    if (!NoticeCarriesText(message.number)) return std::make_unique<std::string>();
    return std::unique_ptr<std::string>(WordToPointer<std::string>(message.wParam));
}

// The returned pointer is discarded at once, which deletes the copied text.
void DropNoticeText(const PortMessage& message) { TakeNoticeText(message); }

}  // namespace tavu::gui
