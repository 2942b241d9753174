#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <deque>
#include <functional>

#include "app/accounts/account_screen_fixture.h"
#include "app/accounts/accounts_fixture.h"
#include "screens/landing/landing_screen.h"
#include "services/cloud_options.h"

namespace quorvalen {
namespace {

// The local cloud as run.sh starts it (scripts/local_cloud.sh on its own ports, its data in a fresh
// folder), used by the application's account screens over the authentication plug-in.
class LocalCloudTest : public AccountScreenFixture {
protected:
    // One run of the script and what it printed.
    struct CloudRun {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QStringList said;
        QString all() const { return said.join('\n'); }
    };

    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        for (const char* variable : {"QUORVALEN_LOCAL_AUTH_PORT", "QUORVALEN_LOCAL_FIRESTORE_PORT",
                                     "QUORVALEN_LOCAL_HUB_PORT", "QUORVALEN_LOCAL_LOGGING_PORT"})
            ports.insert(variable, QString::number(freePort()));
        email = QString("newcomer-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    }
    void TearDown() override {
        AccountScreenFixture::TearDown();
        app.reset();
        for (CloudRun& run : runs) stop(run);
        qunsetenv(DefaultFirebaseOptions::kLocalCloudVariable);
    }

    static quint16 freePort() {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }

    // Starts a run of the local cloud and points the account screens at it through the options it wrote.
    // Null when the script said it cannot start one (its reason is in the run's output).
    CloudRun* start(CloudRun& cloud) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", data.path());
        for (auto it = ports.cbegin(); it != ports.cend(); ++it) environment.insert(it.key(), it.value());
        cloud.process->setProcessEnvironment(environment);
        cloud.process->setProcessChannelMode(QProcess::MergedChannels);
        cloud.process->start("bash", {QStringLiteral(QUORVALEN_LOCAL_CLOUD_SCRIPT)});
        const QString ready = "Quorvalen: the application's options are in ";
        const QString line = awaitLine(cloud, [&](const QString& text) { return text.startsWith(ready); }, 180'000);
        if (line.isEmpty()) return nullptr;
        qputenv(DefaultFirebaseOptions::kLocalCloudVariable, line.mid(ready.size()).toUtf8());
        const DefaultFirebaseOptions options =
            DefaultFirebaseOptions::forModule(QDir(data.path()).filePath("no-deployment/cloud_options.json"));
        EXPECT_TRUE(options.isConfigured());
        auto cloudApp = std::make_shared<plugins::CloudApp>();
        auto initializing = run(cloudApp->initializeApp(options));
        EXPECT_TRUE(initializing->done && !initializing->error);
        realCloud = std::make_shared<RestCloudAuth>(cloudApp, std::make_shared<MemoryTokenStore>());
        return &cloud;
    }
    CloudRun& startNext() { return runs.emplace_back(); }
    // Ends a run as run.sh does at its end: the last one out exports the data and stops the emulators.
    void stop(CloudRun& run) {
        if (run.process->state() == QProcess::NotRunning) return;
        run.process->terminate();
        EXPECT_TRUE(run.process->waitForFinished(120'000)) << run.all().toStdString();
        run.said += QString::fromUtf8(run.process->readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The first line of the run's output that matches, waiting for it; empty when the run ended first.
    static QString awaitLine(CloudRun& run, const std::function<bool(const QString&)>& matches, int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        for (qsizetype seen = 0;;) {
            while (run.process->canReadLine()) run.said += QString::fromUtf8(run.process->readLine()).trimmed();
            for (; seen < run.said.size(); ++seen)
                if (matches(run.said[seen])) return run.said[seen];
            if (run.process->state() == QProcess::NotRunning || waited.elapsed() > milliseconds) return {};
            run.process->waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
    }
    void signInOnScreen() {
        type("login_email_field", email);
        type("login_password_field", "secret1");
        click("login_submit_button");
    }

    QTemporaryDir data;
    QHash<QString, QString> ports;
    QString email;
    std::deque<CloudRun> runs;
};

// Slow (two starts and ends of the emulators, about 35 s): what it shows is the data kept across them.
TEST_F(LocalCloudTest, ANewcomerSignsUpVerifiesThroughThePrintedLinkAndSignsInAgainAfterARestart) {
    CloudRun& first = startNext();
    if (!start(first)) {
        if (first.all().contains("needs Node.js")) GTEST_SKIP() << first.all().toStdString();
        FAIL() << "the local cloud did not start: " << first.all().toStdString();
    }
    open("/sign-up", true, true);
    type("sign_up_email_field", email);
    type("sign_up_password_field", "secret1");
    type("sign_up_confirm_password_field", "secret1");
    click("sign_up_submit_button");
    ASSERT_TRUE(shown("sign_up_verify_title"));

    // The link the script printed for the address, followed as a newcomer would in a browser.
    const QString printed = "Quorvalen: to verify " + email + ", open ";
    const QString line = awaitLine(first, [&](const QString& text) { return text.startsWith(printed); }, 30'000);
    ASSERT_FALSE(line.isEmpty()) << first.all().toStdString();
    const QUrl link(line.mid(printed.size()));
    EXPECT_EQ(link.host(), "127.0.0.1");
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(link));
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return reply->isFinished(); }, 10'000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
    reply->deleteLater();

    click("sign_up_created_back_button");
    ASSERT_EQ(routeName(), "/login");
    signInOnScreen();
    ASSERT_TRUE(app->scope().account().currentUser()) << find<QLabel>("login_failure_text")->text().toStdString();
    EXPECT_EQ(routeName(), "/");
    app->navigator().pushNamed("/landing");
    settle();
    EXPECT_EQ(routeName(), "/landing");
    EXPECT_NE(app->window().findChild<LandingScreen*>(), nullptr);
    app.reset();

    // A second run joins; the emulators outlive the run that started them and end with the last one.
    CloudRun& second = startNext();
    ASSERT_TRUE(start(second)) << second.all().toStdString();
    EXPECT_TRUE(second.all().contains("using the Auth emulator already answering")) << second.all().toStdString();
    stop(first);
    EXPECT_TRUE(first.all().contains("the local cloud stays on")) << first.all().toStdString();
    stop(second);
    EXPECT_TRUE(QFile::exists(QDir(data.path()).filePath("Quorvalen/local-cloud/auth/firebase-export-metadata.json")))
        << second.all().toStdString();

    // The account outlives the emulators.
    CloudRun& third = startNext();
    ASSERT_TRUE(start(third)) << third.all().toStdString();
    EXPECT_FALSE(third.all().contains("using the Auth emulator already answering")) << "a fresh start";
    open("/login", true, true);
    signInOnScreen();
    ASSERT_TRUE(app->scope().account().currentUser()) << find<QLabel>("login_failure_text")->text().toStdString();
    EXPECT_TRUE(app->scope().account().currentUser()->emailVerified);
}

}  // namespace
}  // namespace quorvalen
