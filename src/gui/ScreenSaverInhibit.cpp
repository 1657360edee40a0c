/*
 * Holds a screen-saver inhibition for the object's lifetime through a blocking D-Bus call on the
 * given connection, and gives it back in the destructor. The constructor leaves active_ false when
 * there is no bus, the service is not registered, or the reply is invalid or timed out. The
 * destructor sends UnInhibit only when active_ is true, with the cookie the service returned.
 */
#include "gui/ScreenSaverInhibit.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <utility>

namespace tavu::gui {

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";
// Both calls block the calling thread for up to this many milliseconds when the service does not
// answer.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

ScreenSaverInhibit::ScreenSaverInhibit() : ScreenSaverInhibit(QDBusConnection::sessionBus()) {}

ScreenSaverInhibit::ScreenSaverInhibit(QDBusConnection bus) : bus_(std::move(bus)) {
    if (!bus_.isConnected() || !bus_.interface()) return;
    // Checking registration first skips the call and its timeout when no service would answer.
    if (!bus_.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QStringLiteral("TAVU") << QStringLiteral("Playing music");
    const QDBusReply<uint> reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) return;
    cookie_ = reply.value();
    active_ = true;
}

ScreenSaverInhibit::~ScreenSaverInhibit() {
    if (!active_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
    call << static_cast<uint>(cookie_);
    bus_.call(call, QDBus::Block, kCallTimeoutMs);
}

}  // namespace tavu::gui
