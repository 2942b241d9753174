// The local alignment service's requests: method, path, query, token verdict and body as the lines of
// the input ("{id}" in the path names a stored session). Every request gets one of the contract's
// statuses with a JSON object for a refusal, and a refused request leaves the stored session as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "alignment_sessions.h"
#include "fuzz_support.h"

using namespace quorvalen;
using namespace quorvalen::alignment_service;

namespace {

// A service on a temporary folder with one session in it, whose file can be put back to its first
// bytes.
struct Service {
    QTemporaryDir folder;
    // Built from the folder's path, so folder must stay declared first; it then also outlives the
    // sessions.
    AlignmentSessions sessions{folder.path()};
    QByteArray id;
    QByteArray stored;  // the session as created

    Service() {
        const ServiceReply reply = sessions.handle(
            {"POST", "/v1/sessions", {}, "Bearer fuzz",
             R"({"vias":[{"id":"grave","role":"grave"},{"id":"medio","role":"medio"},{"id":"agudo","role":"tweeter"}],)"
             R"("targetCurve":{"type":"flat"}})"},
            TokenVerdict::accepted);
        fuzz::check(reply.status == 201 && reply.body, "the session could not be created");
        // Goes in place of "{id}" in the paths of the inputs.
        id = QByteArray::fromStdString(reply.body->value("sessionId", ""));
        stored = readSession();
    }
    // Follows the service's own layout on disk, sessions/<id>.json under its folder; the two must
    // agree.
    QString sessionPath() const { return QDir(folder.filePath("sessions")).filePath(QString::fromLatin1(id) + ".json"); }
    // A file that cannot be opened reads as empty, so a deleted session differs from the stored
    // bytes.
    QByteArray readSession() const {
        QFile file(sessionPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opening for writing also creates the file again if an earlier request removed it.
    void restore() const {
        QFile file(sessionPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(stored) != stored.size())
            fuzz::fail("cannot restore the session");
    }
};

// Only these exact letters count. An empty or other line means accepted, so most random inputs get
// past the token.
TokenVerdict verdictOf(const QByteArray& letter) {
    if (letter == "m") return TokenVerdict::missing;
    if (letter == "r") return TokenVerdict::refused;
    if (letter == "u") return TokenVerdict::unchecked;
    return TokenVerdict::accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    // Built on the first input and kept for the later ones, so restore() must run before each
    // request or accepted changes would carry over.
    static Service service;
    service.restore();
    const QByteArray input = fuzz::bytesOf(data, size);
    QList<QByteArray> lines = input.split('\n');
    while (lines.size() < 5) lines.append(QByteArray());
    const TokenVerdict verdict = verdictOf(lines[3]);
    // The body is cut from the input and not taken from lines[4], so it keeps its own newlines.
    // The 4 stands for the newlines before it: with lines of 3, 2, 0 and 1 bytes it starts at 3 +
    // 2 + 0 + 1 + 4 = 10. With fewer lines the start lies past the end and the body is empty.
    const QByteArray body = input.mid(lines[0].size() + lines[1].size() + lines[2].size() + lines[3].size() + 4);
    ServiceRequest request{lines[0], QByteArray(lines[1]).replace("{id}", service.id), lines[2],
                           verdict == TokenVerdict::missing ? QByteArray() : QByteArray("Bearer fuzz"), body};

    const ServiceReply reply = service.sessions.handle(request, verdict);
    static const std::set<int> contract{200, 201, 202, 401, 404, 405, 409, 413, 422, 500, 503};
    fuzz::check(contract.count(reply.status) == 1, "a status outside the contract");
    // This covers 500 and 503 as well, so a failure of the service must leave the session alone
    // too.
    if (reply.status >= 400) {
        fuzz::check(reply.body && reply.body->is_object() && (*reply.body)["detail"].is_string(),
                    "a refusal without its detail");
        fuzz::check(service.readSession() == service.stored, "a refused request changed the stored session");
    }
    // 202 is left out: it may come without a body.
    if (reply.status == 200 || reply.status == 201) fuzz::check(reply.body && reply.body->is_object(), "an answer that is no object");
    // Whatever was accepted, the stored session still reads.
    const ServiceReply reread = service.sessions.handle({"GET", "/v1/sessions/" + service.id, {}, "Bearer fuzz", {}},
                                                        TokenVerdict::accepted);
    fuzz::check(reread.status == 200, "the stored session was lost");
    return 0;
}
