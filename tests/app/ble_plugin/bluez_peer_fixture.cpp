#include "bluez_peer_fixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QEvent>

namespace quorvalen::testing {

namespace {
const QString kPeerService = QStringLiteral("org.bluez");
const QString kControlPath = QStringLiteral("/com/quorvalen/BluezPeer");
const QString kControlInterface = QStringLiteral("com.quorvalen.BluezPeer");

void pump() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
}  // namespace

void BluezPeerFixture::SetUp() {
    const QByteArray bus = qgetenv("QUORVALEN_BLUEZ_PEER_BUS");
    if (bus.isEmpty()) GTEST_SKIP() << "QUORVALEN_BLUEZ_PEER_BUS is not set: no BlueZ-shaped peer (run ./test.sh)";
    // QtBluetooth talks to BlueZ on the system bus; here that is the peer's private bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus);
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected()) << "cannot reach the peer's bus at " << bus.constData();
    ASSERT_EQ(control(QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);
    // What the reset announced reaches QtBluetooth's process-wide state before the test begins.
    settle();
    central = std::make_shared<plugins::QtBleCentral>();
}

void BluezPeerFixture::TearDown() {
    if (!central) return;
    central.reset();
    settle();
}

QDBusMessage BluezPeerFixture::control(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPeerService, kControlPath, kControlInterface, method);
    call.setArguments(arguments);
    QDBusMessage answer = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": "
                                                          << answer.errorMessage().toStdString();
    return answer;
}

int BluezPeerFixture::gainTenths(int channel) {
    return control(QStringLiteral("GainTenths"), {channel}).arguments().value(0).toInt();
}

QStringList BluezPeerFixture::commands() {
    return control(QStringLiteral("Commands")).arguments().value(0).toStringList();
}

QStringList BluezPeerFixture::writeTypes() {
    return control(QStringLiteral("WriteTypes")).arguments().value(0).toStringList();
}

void BluezPeerFixture::setPowered(bool powered) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPeerService, QStringLiteral("/org/bluez/hci0"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Set"));
    call.setArguments({QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered"),
                       QVariant::fromValue(QDBusVariant(powered))});
    const QDBusMessage answer = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
}

void BluezPeerFixture::settle() {
    // The peer counts the messages it handled and answers each at once; calls and answers keep their
    // order on one connection. Two pings with no message handled between them mean that nothing this
    // process sent is still waiting and every answer has been handled here.
    quint64 last = ~quint64(0);
    for (int round = 0; round < 500; ++round) {
        pump();
        const quint64 handled = control(QStringLiteral("Ping")).arguments().value(0).toULongLong();
        pump();
        if (handled == last) return;
        last = handled;
    }
    ADD_FAILURE() << "the bus did not go quiet";
}

bool BluezPeerFixture::drive(const std::function<bool()>& done, Millis budget) {
    const Millis end = clock.now() + budget;
    for (;;) {
        settle();
        if (done()) return true;
        const std::optional<Millis> next = clock.nextDue();
        if (!next || *next > end) return done();
        clock.advance(*next - clock.now());
    }
}

}  // namespace quorvalen::testing
