#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>

#include "core/http/http_message.h"
#include "core/time/scheduler.h"

class QTcpSocket;

namespace quorvalen::testing {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;   // as sent, percent-encoded, without the query
    QByteArray query;  // as sent, without "?"
    QUrl url;          // the address the application used (before the override sent it here)
    HttpHeaders headers;
    QByteArray body;
    Millis arrivedAt{0};  // on the server's scheduler
};

// What the server answers on a path.
struct ScriptedAnswer {
    int status = 200;
    QByteArray body;
    HttpHeaders headers;
    bool held = false;            // kept back until releaseHeld()
    bool dropConnection = false;  // the connection is closed without an answer

    static ScriptedAnswer json(int status, const nlohmann::json& body);
    static ScriptedAnswer text(int status, QByteArray body);
    ScriptedAnswer heldBack() const {
        ScriptedAnswer copy = *this;
        copy.held = true;
        return copy;
    }
};

// A local HTTP/1.1 server on 127.0.0.1 that plays a backend: scripted answers per path, every
// request recorded with its arrival time on the scheduler. Paths without an answer get 404.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LocalHttpServer(Scheduler* clock = nullptr);
    ~LocalHttpServer() override;

    quint16 port() const { return server_.serverPort(); }
    QUrl address() const;

    // The answer a path gets every time, after any queued ones.
    void answer(const QByteArray& path, ScriptedAnswer answer);
    // An answer the path gets once, in the order queued.
    void answerOnce(const QByteArray& path, ScriptedAnswer answer);
    // Answers computed from the request for paths that have no scripted answer; nothing from the
    // handler gives 404.
    using Handler = std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)>;
    void answerWith(Handler handler) { handler_ = std::move(handler); }

    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QByteArray& path) const;
    int heldCount() const { return static_cast<int>(held_.size()); }
    // Sends every held answer.
    void releaseHeld();

    // Installs the ambient HTTP client override that sends every request here, keeping path and
    // query; removed when the server goes.
    void redirectAllRequests();

    // Runs the event loop until the condition holds (at most the given real time).
    static bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000);
    bool waitForRequests(int count, int milliseconds = 5000);

signals:
    void requestArrived();

private:
    struct Pending {
        QPointer<QTcpSocket> socket;
        ScriptedAnswer answer;
    };
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const ScriptedAnswer& answer);
    ScriptedAnswer answerFor(const RecordedRequest& request);

    QTcpServer server_;
    Scheduler* clock_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QHash<QByteArray, ScriptedAnswer> standing_;
    QHash<QByteArray, std::deque<ScriptedAnswer>> queued_;
    Handler handler_;
    QList<RecordedRequest> requests_;
    std::deque<Pending> held_;
    bool redirecting_ = false;
};

}  // namespace quorvalen::testing
