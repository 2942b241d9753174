/*
 * Tests the keeper that stops the screen saver during a measurement, over a real but private D-Bus
 * session. One connection plays the desktop's service and hands out cookies, another belongs to
 * the keeper, so requests and releases really cross the bus. The peer's record of held cookies is
 * the proof; since replies arrive later, the tests run the event loop until the expected state is
 * reached. The peer must be registered before the keeper asks, except where its absence is the
 * point.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QVariant>
#include <functional>
#include <memory>

#include "services/keep_screen_awake.h"
#include "services/screen_saver_keep_awake.h"
#include "support/log_capture.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// A private session bus for the test: its own configuration, so no installed service is started on demand.
class SessionBus {
public:
    // Each failed step returns early and leaves the address empty, which the fixture takes as the
    // sign to skip the test.
    SessionBus() {
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (program.isEmpty() || !dir_.isValid()) return;
        QFile config(dir_.filePath("session.conf"));
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(dir_.path())
                         .toUtf8());
        // Closing writes the buffered text to disk, which must happen before the daemon reads the
        // file.
        config.close();
        // Staying in the foreground keeps the daemon a child of this QProcess, so the destructor
        // can end it. The bus address is printed on standard output.
        daemon_.start(program, {"--nofork", "--print-address=1", "--config-file=" + config.fileName()});
        if (!daemon_.waitForStarted(3000)) return;
        // The address line is the signal that the bus is listening; it is waited for with the
        // event loop running.
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 3000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~SessionBus() {
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    const QString& address() const { return address_; }

private:
    // Declared before the process, so the directory with the configuration and the socket is
    // removed only after the process object is gone.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// The desktop's side: a screen saver service that hands out cookies and records what is held.
class ScreenSaverPeer : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves a message unhandled. Calls with another interface, member or
        // number of arguments therefore change nothing in the record.
        if (message.interface() != ScreenSaverKeepAwake::kInterface) return false;
        if (message.member() == "Inhibit" && message.arguments().size() == 2) {
            const uint cookie = nextCookie++;
            held.insert(cookie, message.arguments().at(0).toString());
            ++inhibits;
            connection.send(message.createReply(QVariant::fromValue(cookie)));
            return true;
        }
        if (message.member() == "UnInhibit" && message.arguments().size() == 1) {
            // Removing an unknown cookie does nothing, yet the call is still counted, so the tests
            // look at both the count and what is held.
            held.remove(message.arguments().at(0).toUInt());
            ++uninhibits;
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    // Maps each cookie to the application name given as the first argument of Inhibit.
    QMap<uint, QString> held;
    // Starts above 0, so a cookie that was left at 0 would not match a held entry.
    uint nextCookie = 7;
    int inhibits = 0;
    int uninhibits = 0;
};

class KeepScreenAwakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not start a session bus";
    }
    void TearDown() override {
        // Qt keeps connections under their names, and each test has a new bus with a new address,
        // so the old names must be freed.
        QDBusConnection::disconnectFromBus("screen_saver_peer");
        QDBusConnection::disconnectFromBus("keep_awake_client");
    }

    // The service on the bus, as a desktop session has it.
    void registerPeer() {
        // The peer uses a connection name of its own, so the keeper's calls travel through the
        // daemon. The ASSERTs leave only this helper, not the test.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "screen_saver_peer");
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerService(ScreenSaverKeepAwake::kService));
        ASSERT_TRUE(connection.registerVirtualObject(ScreenSaverKeepAwake::kPath, &peer));
    }
    QDBusConnection client() { return QDBusConnection::connectToBus(bus.address(), "keep_awake_client"); }

    // Runs the task while the bus carries its calls.
    void run(QCoro::Task<void> task) {
        bool done = false;
        // The task and the flag are passed as parameters because those are kept in the coroutine's
        // frame, while captures would vanish with the temporary lambda.
        auto runner = [](QCoro::Task<void> t, bool& done) -> QCoro::Task<void> {
            co_await std::move(t);
            done = true;
        }(std::move(task), done);
        // Waiting with the event loop running is needed, since the D-Bus replies that resume the
        // task arrive through it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    }
    bool settles(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    SessionBus bus;
    ScreenSaverPeer peer;
};

TEST_F(KeepScreenAwakeTest, TheDesktopKeeperHoldsTheScreenSaverWhileAMeasurementRuns) {
    registerPeer();
    // The application's own keeper, on the session bus the environment names.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // Created only after the variable is set, because the keeper finds its bus through the
    // environment.
    std::shared_ptr<KeepScreenAwake> awake = KeepScreenAwake::desktop();
    run(awake->enable());
    EXPECT_TRUE(awake->isEnabled());
    ASSERT_TRUE(settles([&] { return peer.held.size() == 1; }));
    EXPECT_EQ(peer.held.first(), "Quorvalen");

    run(awake->disable());
    EXPECT_FALSE(awake->isEnabled());
    EXPECT_TRUE(settles([&] { return peer.held.isEmpty(); })) << "released when the measurement ends";
}

TEST_F(KeepScreenAwakeTest, OneRequestIsHeldAndEveryWayOfEndingReleasesIt) {
    registerPeer();
    {
        ScreenSaverKeepAwake awake(client());
        run(awake.enable());
        run(awake.enable());
        ASSERT_TRUE(awake.isInhibiting());
        EXPECT_EQ(peer.inhibits, 1) << "a second start asks nothing more";
        run(awake.disable());
        // The second disable() has no cookie left to return, so the count of releases stays at 1.
        run(awake.disable());
        EXPECT_TRUE(settles([&] { return peer.held.isEmpty(); }));
        EXPECT_EQ(peer.uninhibits, 1);

        // Released while the request is on its way: the cookie that comes back is handed back at once.
        QCoro::Task<void> pending = awake.enable();
        // A QCoro task starts running as soon as it is created, so enable() has already sent its
        // request when disable() is called. That is why the peer counts a second Inhibit and,
        // after the late reply, a second UnInhibit.
        run(awake.disable());
        run(std::move(pending));
        EXPECT_EQ(peer.inhibits, 2);
        EXPECT_TRUE(settles([&] { return peer.uninhibits == 2 && peer.held.isEmpty(); }));
        EXPECT_FALSE(awake.isInhibiting());

        // Left enabled on purpose when the scope ends, so the destructor has to give the cookie
        // back.
        run(awake.enable());
        ASSERT_TRUE(settles([&] { return peer.held.size() == 1; }));
    }
    EXPECT_TRUE(settles([&] { return peer.held.isEmpty(); })) << "a keeper that goes away lets go";
}

TEST_F(KeepScreenAwakeTest, WithoutAServiceItLogsOnceAndMeasuringGoesOn) {
    LogCapture log;
    ScreenSaverKeepAwake awake(client());
    for (int i = 0; i < 2; ++i) {
        run(awake.enable());
        // Enabled records the wish and inhibiting the success, so a missing service leaves the
        // first true and the second false.
        EXPECT_TRUE(awake.isEnabled());
        EXPECT_FALSE(awake.isInhibiting());
        run(awake.disable());
    }
    // Two failed attempts by the same keeper give a single log line.
    EXPECT_EQ(log.startingWith("keep_screen_awake:").size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains("ServiceUnknown"));

    // An unknown connection name gives a connection that is not connected. This is a new keeper
    // with its own first failure, so two calls raise the total from 1 to 2.
    ScreenSaverKeepAwake noBus(QDBusConnection(QStringLiteral("no_such_connection")));
    run(noBus.enable());
    run(noBus.enable());
    EXPECT_EQ(log.startingWith("keep_screen_awake:").size(), 2);
    EXPECT_TRUE(log.contains("no session bus"));
}

}  // namespace
