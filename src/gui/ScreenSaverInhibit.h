// ScreenSaverInhibit: keeps the desktop session's screen saver and display blanking away while it
// lives, through the session bus's org.freedesktop.ScreenSaver Inhibit call. Without a session bus
// or that service it does nothing. The cookie is given back with UnInhibit at destruction; if the
// program dies first, the bus drops the inhibition with the program's connection.
//
// Threads: the GUI thread. Owned by the Skin.
#pragma once

#include <QDBusConnection>

#include <cstdint>

namespace tavu::gui {

class ScreenSaverInhibit {
public:
    // Asks on the session bus (or on `bus`, for tests).
    ScreenSaverInhibit();
    explicit ScreenSaverInhibit(QDBusConnection bus);
    ~ScreenSaverInhibit();
    ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
    ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

    bool IsActive() const { return active_; }

private:
    QDBusConnection bus_;
    bool active_ = false;
    std::uint32_t cookie_ = 0;
};

}  // namespace tavu::gui
