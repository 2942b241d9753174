// The local alignment service: `alignment_service --port N --data FOLDER` listens on 127.0.0.1 and keeps
// its sessions in FOLDER; it prints the port it listens on.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QStandardPaths>
#include <cstdio>

#include "alignment_http_server.h"

using namespace quorvalen::alignment_service;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port("port", "The port on 127.0.0.1 (0: any free port).", "port", "0");
    const QCommandLineOption data("data", "The folder of the sessions.", "folder");
    parser.addOptions({port, data});
    parser.process(app);
    const QString folder = parser.isSet(data) ? parser.value(data)
                                              : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Any signed-in account's ID token is taken; the service listens on loopback only.
    auto sessions = std::make_unique<AlignmentSessions>(folder, [](const QString& token) { return !token.isEmpty(); });
    AlignmentHttpServer server(std::move(sessions));
    const quint16 listening = server.listen(parser.value(port).toUShort());
    if (listening == 0) {
        qCritical().noquote() << "alignment_service: cannot listen on port" << parser.value(port);
        return 1;
    }
    std::printf("alignment_service: listening on 127.0.0.1:%u\n", unsigned(listening));
    std::fflush(stdout);
    return app.exec();
}
