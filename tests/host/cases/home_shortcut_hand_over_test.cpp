#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "home_shortcut_hand_off.h"
#include "platform/home_shortcut_hand_over.h"
#include "screens/initial/home_shortcut_hand_over.h"

namespace quorvalen {
namespace {

// The running instance's side on a socket in a folder of its own, with the picks it delivered.
struct RunningInstance {
    QTemporaryDir runtime;
    QString name = runtime.filePath(QStringLiteral("quorvalen-home-shortcuts"));
    QList<HomeShortcutKind> picks;
    std::unique_ptr<HomeShortcutHandOver> handOver;

    explicit RunningInstance(const QString& startShortcut = {}) {
        handOver = std::make_unique<HomeShortcutHandOver>(name, startShortcut);
    }
    void listen() {
        handOver->setHandler([this](HomeShortcutKind kind) { picks << kind; });
    }
};

void pumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

// A second start of the real program with a desktop entry action: it hands the shortcut over,
// ends with 0 and shows nothing; the running one gets the pick. An unknown name is refused.
TEST(HomeShortcutHandOverTest, ASecondStartHandsItsShortcutToTheRunningOneAndEnds) {
    struct Case {
        const char* argument;
        QList<HomeShortcutKind> picks;
    };
    const Case cases[] = {
        {"--home-shortcut=kivo", {HomeShortcutKind::kivo}},
        {"--home-shortcut=alignment", {HomeShortcutKind::alignment}},
        {"--home-shortcut=../../etc/passwd", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        RunningInstance running;
        ASSERT_TRUE(running.handOver->start());
        running.listen();
        int fronted = 0;
        QObject::connect(running.handOver.get(), &HomeShortcutHandOver::picked, [&] { ++fronted; });
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), running.runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(QUORVALEN_EXECUTABLE), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(second.waitForStarted(5000));
        pumpUntil([&] { return second.state() == QProcess::NotRunning; });
        ASSERT_EQ(second.state(), QProcess::NotRunning) << "the second start did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        pumpUntil([&] { return running.picks.size() >= c.picks.size(); }, 1000);
        EXPECT_EQ(running.picks, c.picks);
        EXPECT_EQ(fronted, int(c.picks.size()));
    }
}

// The start's own shortcut and those handed over before anyone listens wait, in order.
TEST(HomeShortcutHandOverTest, PicksBeforeTheListenerWaitForIt) {
    RunningInstance running(QStringLiteral("alignment"));
    ASSERT_TRUE(running.handOver->start());
    QLocalSocket client;
    client.connectToServer(running.name);
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write("kivo\n");
    client.flush();
    pumpUntil([&] { return client.bytesAvailable() > 0 || client.state() != QLocalSocket::ConnectedState; }, 3000);
    EXPECT_EQ(client.readAll(), QByteArray("ok\n"));
    EXPECT_TRUE(running.picks.isEmpty());
    running.listen();
    EXPECT_EQ(running.picks, QList<HomeShortcutKind>({HomeShortcutKind::alignment, HomeShortcutKind::kivo}));
}

// A socket file left by a crashed instance is taken over; a live instance keeps its socket.
TEST(HomeShortcutHandOverTest, AStaleSocketIsReplacedAndALiveOneKept) {
    {
        RunningInstance running;
        QFile stale(running.name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        EXPECT_TRUE(running.handOver->start());
        EXPECT_TRUE(running.handOver->listening());
    }
    RunningInstance first;
    ASSERT_TRUE(first.handOver->start());
    HomeShortcutHandOver second(first.name, {});
    EXPECT_FALSE(second.start());
    EXPECT_TRUE(first.handOver->listening());
}

// A line longer than the limit is cut off without a pick; a start without the option or without a
// running instance hands nothing over.
TEST(HomeShortcutHandOverTest, OverlongLinesAndMissingPeersHandNothingOver) {
    RunningInstance running;
    ASSERT_TRUE(running.handOver->start());
    running.listen();
    QLocalSocket client;
    client.connectToServer(running.name);
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write(QByteArray(platform::kHomeShortcutLineLimit + 10, 'k'));
    client.flush();
    pumpUntil([&] { return client.state() != QLocalSocket::ConnectedState; }, 3000);
    EXPECT_NE(client.state(), QLocalSocket::ConnectedState) << "the instance drops the connection";
    EXPECT_TRUE(running.picks.isEmpty());

    EXPECT_FALSE(host::handOffHomeShortcut({"--other"}, running.name));
    QTemporaryDir empty;
    EXPECT_FALSE(host::handOffHomeShortcut({"--home-shortcut=kivo"}, empty.filePath(QStringLiteral("none"))));
}

}  // namespace
}  // namespace quorvalen
