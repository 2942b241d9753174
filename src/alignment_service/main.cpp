// The local alignment service: `alignment_service --port N --data FOLDER --cloud-options FILE` listens
// on 127.0.0.1, keeps its sessions in FOLDER and checks ID tokens against the Auth emulator the app's
// cloud options FILE names; it prints the port it listens on. Without such an emulator every token is
// refused.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QStandardPaths>
#include <cstdio>

#include "alignment_http_server.h"
#include "core/time/qt_scheduler.h"
#include "id_token_verifier.h"

using namespace quorvalen;
using namespace quorvalen::alignment_service;

namespace {

QCoro::Task<CheckedToken> refuseToken() { co_return CheckedToken{TokenVerdict::refused, {}}; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port("port", "The port on 127.0.0.1 (0: any free port).", "port", "0");
    const QCommandLineOption data("data", "The folder of the sessions.", "folder");
    const QCommandLineOption cloud("cloud-options", "The app's cloud options, naming the Auth emulator.", "file");
    parser.addOptions({port, data, cloud});
    parser.process(app);
    const QString folder = parser.isSet(data) ? parser.value(data)
                                              : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QtScheduler scheduler;
    std::optional<IdTokenVerifier> verifier;
    if (const auto access = AuthEmulatorAccess::fromOptionsFile(parser.value(cloud)))
        verifier.emplace(*access, scheduler);
    else
        qWarning().noquote() << "alignment_service: no Auth emulator on a loopback host is named; every token is refused";
    AlignmentHttpServer server(std::make_unique<AlignmentSessions>(folder), [&verifier](QString token) {
        return verifier ? verifier->verify(std::move(token)) : refuseToken();
    });
    const quint16 listening = server.listen(parser.value(port).toUShort());
    if (listening == 0) {
        qCritical().noquote() << "alignment_service: cannot listen on port" << parser.value(port);
        return 1;
    }
    std::printf("alignment_service: listening on 127.0.0.1:%u\n", unsigned(listening));
    std::fflush(stdout);
    return app.exec();
}
