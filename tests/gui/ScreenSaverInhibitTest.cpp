// The screen-saver request against a private session bus (a dbus-daemon the test starts and
// stops) with a stand-in for the desktop's screen-saver service on its own thread.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QThread>

#include <atomic>

#include "GuiTestApp.h"
#include "gui/ScreenSaverInhibit.h"

namespace tavu::gui {
namespace {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Every Inhibit returns this fixed cookie, so the test can check that UnInhibit is handed the
    // same value back.
    static constexpr uint kCookie = 4242;
    std::atomic<int> inhibits{0}, releases{0};
    // Holds the last cookie passed to UnInhibit and stays 0 until a release arrives.
    std::atomic<uint> releasedCookie{0};

public slots:
    uint Inhibit(const QString&, const QString&) {
        ++inhibits;
        return kCookie;
    }
    void UnInhibit(uint cookie) {
        releasedCookie = cookie;
        ++releases;
    }
};

class ScreenSaverInhibitTest : public ::testing::Test {
protected:
    // Starts a session dbus-daemon in the foreground that prints its address on standard output
    // (descriptor 1). The first line read is that address, and Connect uses it for every named
    // connection.
    void SetUp() override {
        test::EnsureGuiApp();
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        // A failed ASSERT here ends SetUp, so the test body does not run against a missing bus.
        ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon did not start";
        ASSERT_TRUE(daemon_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        // The named connections are dropped first, then the service thread stops, and only then is
        // the daemon terminated, so no connection outlives its bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        serviceThread_.quit();
        serviceThread_.wait();
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    QDBusConnection Connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }
    // Offers the stand-in service, answered on its own thread (the client's calls block).
    void OfferService() {
        // The move has to come before the start and the registration so that the slots run in
        // serviceThread_'s event loop. The test thread, blocked inside the client's call, never
        // has to dispatch them.
        saver_.moveToThread(&serviceThread_);
        serviceThread_.start();
        QDBusConnection service = Connect(QStringLiteral("service"));
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver_,
                                           QDBusConnection::ExportAllSlots));
        // Claims the well-known name. The second test leaves this step out, so the name has no
        // owner there.
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    QProcess daemon_;
    QString address_;
    QThread serviceThread_;
    FakeScreenSaver saver_;
};

TEST_F(ScreenSaverInhibitTest, InhibitsWhileAliveAndGivesTheCookieBack) {
    OfferService();
    {
        // The inner scope ends the inhibitor's life before the release counts are checked.
        ScreenSaverInhibit inhibit(Connect(QStringLiteral("client")));
        EXPECT_TRUE(inhibit.IsActive());
        EXPECT_EQ(saver_.inhibits, 1);
        EXPECT_EQ(saver_.releases, 0);
    }
    // Destroying the inhibitor sent exactly one UnInhibit, carrying the cookie that Inhibit
    // returned.
    EXPECT_EQ(saver_.releases, 1);
    EXPECT_EQ(saver_.releasedCookie, FakeScreenSaver::kCookie);
}

TEST_F(ScreenSaverInhibitTest, WithoutTheServiceOrABusItDoesNothing) {
    // The bus is up, but no one owns the screen-saver name.
    ScreenSaverInhibit noService(Connect(QStringLiteral("client")));
    EXPECT_FALSE(noService.IsActive());
    // There is no socket at this address, so the connection fails; the inhibitor is still expected
    // to be inactive rather than fail.
    ScreenSaverInhibit noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus")));
    EXPECT_FALSE(noBus.IsActive());
    // TearDown drops only "service" and "client", so this name is released here.
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

}  // namespace
}  // namespace tavu::gui

#include "ScreenSaverInhibitTest.moc"
