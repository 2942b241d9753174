/*
 * Plays an HTTP backend over a loopback socket and can steer the application's own clients to it.
 * Bytes gather per socket until a whole request is there; it is then matched to an answer,
 * recorded, announced by signal, and answered or held. Everything runs from the Qt event loop, so
 * a test has to keep that loop turning, for instance through waitFor, before it sees requests
 * arrive.
 */
#include "support/local_http_server.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>

#include "core/http/http_address.h"
#include "core/http/http_client.h"
#include "core/http/network_http_client.h"

namespace quorvalen::testing {

namespace {

// Carries the application's address from RedirectingClient to onReadable, which takes it out again
// so that recorded headers don't show it.
constexpr const char* kOriginalUrlHeader = "X-Test-Original-Url";

QByteArray reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Sends every request to the local server, path and query kept, the address used in a header.
class RedirectingClient final : public HttpClient {
public:
    explicit RedirectingClient(QUrl target) : target_(std::move(target)) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        // Runs on the application's own address; after the rewrite below only the local one would
        // be left to check.
        requireUsableAddress(request.url);
        // Kept so the response names the request the caller made, without the local address and
        // the extra header.
        const HttpRequest original = request;
        QByteArray local = target_.toEncoded() + request.url.path(QUrl::FullyEncoded).toUtf8();
        if (request.url.hasQuery()) local += "?" + request.url.query(QUrl::FullyEncoded).toUtf8();
        request.headers.set(kOriginalUrlHeader, request.url.toEncoded());
        request.url = QUrl::fromEncoded(local, QUrl::StrictMode);
        auto sending = inner_.send(std::move(request));
        HttpResponse response = co_await std::move(sending);
        response.request = original;
        co_return response;
    }
    void close() override { inner_.close(); }

private:
    QUrl target_;
    NetworkHttpClient inner_;
};

}  // namespace

ScriptedAnswer ScriptedAnswer::json(int status, const nlohmann::json& body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = QByteArray::fromStdString(body.dump());
    answer.headers.set("Content-Type", "application/json");
    return answer;
}

ScriptedAnswer ScriptedAnswer::text(int status, QByteArray body) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

LocalHttpServer::LocalHttpServer(Scheduler* clock) : clock_(clock) {
    connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
    // Port 0 lets the system pick a free port, so servers in tests running side by side don't
    // collide; port() reads the choice back.
    server_.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() {
    if (redirecting_) setHttpClientOverride({});
    // The connections go before the state their handlers touch.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
        // Deleting an open socket can emit disconnected, whose handler touches `buffers_`. Left to
        // `server_`, the sockets would go after that map, since members are destroyed in reverse
        // order.
        socket->disconnect(this);
        delete socket;
    }
}

QUrl LocalHttpServer::address() const { return QUrl(QString("http://127.0.0.1:%1").arg(port())); }

void LocalHttpServer::answer(const QByteArray& path, ScriptedAnswer answer) { standing_[path] = std::move(answer); }

void LocalHttpServer::answerOnce(const QByteArray& path, ScriptedAnswer answer) {
    queued_[path].push_back(std::move(answer));
}

QList<RecordedRequest> LocalHttpServer::requestsTo(const QByteArray& path) const {
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : requests_)
        if (request.path == path) matching << request;
    return matching;
}

void LocalHttpServer::releaseHeld() {
    std::deque<Pending> held;
    // Swapped out first, so an answer held while this loop runs waits for the next release.
    // Sockets that have gone meanwhile are skipped through their null QPointer.
    held.swap(held_);
    for (Pending& pending : held)
        if (pending.socket) {
            pending.answer.held = false;
            respond(pending.socket, pending.answer);
        }
}

void LocalHttpServer::redirectAllRequests() {
    redirecting_ = true;
    const QUrl target = address();
    setHttpClientOverride([target] { return std::make_unique<RedirectingClient>(target); });
}

bool LocalHttpServer::waitFor(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

bool LocalHttpServer::waitForRequests(int count, int milliseconds) {
    // Counts every request since the server was made, not just those arriving during the wait.
    return waitFor([&] { return requests_.size() >= count; }, milliseconds);
}

void LocalHttpServer::onConnection() {
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            // Deferred because the socket is still emitting the signal that led here.
            socket->deleteLater();
        });
    }
}

// Queued answers come first, then the standing one, then the handler, then 404. With a 503 queued
// and a standing 200, the path gives 503 once and 200 from then on. A used-up queue stays in the
// map, hence the check for empty.
ScriptedAnswer LocalHttpServer::answerFor(const RecordedRequest& request) {
    const QByteArray& path = request.path;
    auto queued = queued_.find(path);
    if (queued != queued_.end() && !queued->empty()) {
        ScriptedAnswer answer = std::move(queued->front());
        queued->pop_front();
        return answer;
    }
    auto standing = standing_.find(path);
    if (standing != standing_.end()) return *standing;
    if (handler_) {
        if (auto computed = handler_(request)) return *std::move(computed);
    }
    return ScriptedAnswer::text(404, "no answer scripted for this path");
}

// Runs on each arrival of bytes and may see only part of a request. Until the head and the whole
// body are there it returns with the buffer untouched, and the next arrival parses again from the
// start.
void LocalHttpServer::onReadable(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    // GET /a?x=1 HTTP/1.1 gives method GET, path /a and query x=1.
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    const QByteArray target = start.value(1);
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming also removes the carriage return left by splitting at the line feed.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.set(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("Content-Length").value_or("0").toLongLong();
    // The 4 is the blank line's two CRLF pairs: a head of 100 bytes with a body of 20 needs 124
    // bytes.
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    if (const auto original = request.headers.value(kOriginalUrlHeader)) {
        request.url = QUrl::fromEncoded(*original, QUrl::StrictMode);
        request.headers.remove(kOriginalUrlHeader);
    }
    if (clock_) request.arrivedAt = clock_->now();
    // Chosen before the request is recorded, so a handler that looks at requests() finds only
    // earlier ones. The signal follows the recording but comes before the answer is sent or held,
    // so a slot calling releaseHeld() does not release this one.
    ScriptedAnswer answer = answerFor(request);
    requests_ << std::move(request);
    emit requestArrived();
    if (answer.held) held_.push_back({socket, std::move(answer)});
    else respond(socket, answer);
}

void LocalHttpServer::respond(QTcpSocket* socket, const ScriptedAnswer& answer) {
    if (answer.dropConnection) {
        // Closes at once, with no status line for the client to read.
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + reasonOf(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers.fields()) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += answer.body;
    socket->write(out);
    // Qt first writes out what is pending and then closes, so the answer is not cut short; the one
    // request per connection matches the Connection header above.
    socket->disconnectFromHost();
}

}  // namespace quorvalen::testing
