#include "gui/ScreenSaverInhibit.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace tavu::gui {

namespace {

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";
constexpr int kCallTimeoutMs = 2000;

}  // namespace

ScreenSaverInhibit::ScreenSaverInhibit() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return;
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QStringLiteral("TAVU") << QStringLiteral("Playing music");
    const QDBusReply<std::uint32_t> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) return;
    cookie_ = reply.value();
    active_ = true;
}

ScreenSaverInhibit::~ScreenSaverInhibit() {
    if (!active_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
    call << cookie_;
    QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
}

}  // namespace tavu::gui
