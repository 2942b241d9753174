/*
 * Runs the alignment of a speaker system as a dialogue of measuring rounds and questions, with
 * each session stored as one JSON file. A request is routed, the session is loaded from its file,
 * a handler changes that copy, and the copy is written back only when the handler succeeds. The
 * usual path is round set_a, approval of gains (stage 1) and crossovers (stage 2), round set_b,
 * approval of the alignment (stage 3), round set_c and the verification. The pending question in
 * the stored view decides which request is accepted next, so no session state is held in memory
 * between requests.
 */
#include "alignment_sessions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <set>

#include "core/json/bounded_json.h"
#include "demo_payloads.h"
#include "inversion_check.h"
#include "polarity_probe.h"
#include "stage_proposals.h"
#include "transducer_catalogue.h"

namespace quorvalen::alignment_service {

using nlohmann::json;

namespace {

// Compared whole for creating a session, and with a slash added for reaching one.
const QByteArray kSessions = "/v1/sessions";
// The refusal text in create spells this limit out, so the two must change together.
constexpr int kMaxWays = 8;

// These texts are stored in the session files and read by the app. Changing one leaves stored
// sessions with a status that the comparisons below no longer recognise.
const char* const kAwaitingFirstRound = "aguardando_medicao_a";
const char* const kAwaitingApproval = "aguardando_aprovacao";
const char* const kAwaitingMeasurement = "aguardando_medicao";
const char* const kAwaitingVerification = "aguardando_verificacao";
const char* const kCompleted = "concluida";
const char* const kRejected = "rejeitada";

// "errors" is present in each refusal: an empty array without a code, otherwise one entry whose
// message is empty when none is given.
ServiceReply refusal(int status, const char* detail, const char* code = nullptr, const char* messagePt = nullptr) {
    json errors = json::array();
    if (code) errors.push_back({{"code", code}, {"messagePt", messagePt ? messagePt : ""}});
    return {status, json{{"detail", detail}, {"errors", errors}}};
}

// Taking std::string makes these comparisons of text; with two plain char pointers they would
// compare addresses.
bool isTerminal(const std::string& status) {
    return status == kCompleted || status == kRejected || status == "encerrada_sem_aprovacao" || status == "abandonada";
}

// All or nothing: one entry that is not a number voids the list. An empty array is valid and gives
// an empty vector, and integers are converted to double.
std::optional<std::vector<double>> numbers(const json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(list.size());
    for (const json& value : list) {
        if (!value.is_number()) return std::nullopt;
        out.push_back(value.get<double>());
    }
    return out;
}

// A missing key becomes a null value, which numbers turns down, so absent and malformed arrays end
// alike. The object test comes first because value() throws on anything else.
std::optional<Response> responseOfSnapshot(const json& snapshot) {
    if (!snapshot.is_object()) return std::nullopt;
    const auto hz = numbers(snapshot.value("frequenciesHz", json()));
    const auto db = numbers(snapshot.value("magnitudeDb", json()));
    const auto deg = numbers(snapshot.value("phaseDeg", json()));
    if (!hz || !db || !deg) return std::nullopt;
    Response r{*hz, *db, *deg};
    if (!r.isUsable()) return std::nullopt;
    return r;
}

// The delay readings of a snapshot: numbers or nulls; anything else gives none.
std::optional<std::vector<std::optional<double>>> readingsOfSnapshot(const json& snapshot) {
    // An absent or null list gives an empty vector, which is valid and differs from the nullopt of
    // a malformed one. A null entry keeps its place: [0.002, null] gives two readings, the second
    // empty.
    std::vector<std::optional<double>> readings;
    const auto it = snapshot.find("delayReadingsSeconds");
    if (it == snapshot.end() || it->is_null()) return readings;
    if (!it->is_array() || it->size() > 16) return std::nullopt;
    for (const json& value : *it) {
        if (value.is_null()) readings.push_back(std::nullopt);
        else if (value.is_number()) readings.push_back(value.get<double>());
        else return std::nullopt;
    }
    return readings;
}

// A value of the wrong type gives the fallback too, where value() would throw. On something that
// is not an object, find returns end(), so that case also ends in the fallback.
std::string textOr(const json& object, const char* key, std::string fallback = {}) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// One entry that is not text voids the whole list. An empty array passes, so callers that need an
// id test for emptiness themselves.
std::optional<std::vector<std::string>> textsOf(const json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const json& value : list) {
        if (!value.is_string()) return std::nullopt;
        texts.push_back(value.get<std::string>());
    }
    return texts;
}

// "polarityProbe": the indices of its two takes among the snapshots and the declared ways it inverted.
std::optional<PolarityProbe> probeOf(const json& probe, const json& snapshots, const std::vector<std::string>& declared) {
    if (!probe.is_object()) return std::nullopt;
    // Resolves one index of the probe. With three snapshots 0 to 2 are accepted, while -1, 3 and
    // 1.0 are not; the range is tested before the index is used on the array.
    const auto take = [&](const char* key) -> std::optional<Response> {
        const json& index = probe.value(key, json());
        if (!index.is_number_integer() || index.get<long long>() < 0 || index.get<long long>() >= (long long)snapshots.size())
            return std::nullopt;
        return responseOfSnapshot(snapshots[std::size_t(index.get<long long>())]);
    };
    std::optional<Response> reference = take("referenceSnapshotIndex");
    std::optional<Response> flipped = take("flippedSnapshotIndex");
    std::optional<std::vector<std::string>> ids = textsOf(probe.value("flippedViaIds", json()));
    // Both takes must be readable and at least one way must be named as inverted; a single id the
    // session never declared also voids the probe.
    if (!reference || !flipped || !ids || ids->empty()) return std::nullopt;
    for (const std::string& id : *ids)
        if (std::find(declared.begin(), declared.end(), id) == declared.end()) return std::nullopt;
    return PolarityProbe{std::move(*reference), std::move(*flipped), std::move(*ids)};
}

// Reads back the keys that the set_a round writes. A record without them gives an empty list.
std::vector<CrossoverPoint> crossoverPointsOf(const json& record) {
    std::vector<CrossoverPoint> points;
    for (const json& p : record.value("crossovers", json::array()))
        points.push_back({p.value("low", ""), p.value("high", ""), p.value("hz", 0.0)});
    return points;
}

}  // namespace

// One dialogue: the id names the file and the record is its whole content. Only the "view" part is
// sent to the app, so whatever must stay internal, such as the owner, is stored beside it.
struct AlignmentSessions::Session {
    QString id;
    // "view": what the app reads; "vias", "target", "keepsGains", "crossovers" (the points the
    // verification looks at), "pendingCrossover" (the stage 2 proposal before its turn), "next" (the
    // number of the next question), "outcome".
    json record;

    // Both forms count on "view" being an object, which create sets up and load verifies. The
    // const form throws if the key is absent, while the other would add it.
    json& view() { return record["view"]; }
    const json& view() const { return record.at("view"); }
    TonalTarget target() const {
        const json& t = record.value("target", json::object());
        return {t.value("bassDb", 0.0), t.value("trebleDb", 0.0)};
    }
    std::vector<std::string> wayIds() const {
        std::vector<std::string> ids;
        for (const json& way : record.value("vias", json::array())) ids.push_back(way.value("id", ""));
        return ids;
    }
    // Puts a new question in place of the pending one and moves status and stage with it. The
    // counter only grows within a session: the first question is "i-1", the next "i-2", so a late
    // answer to an earlier one can be told apart. The keys id, kind and stage override whatever
    // extra holds under those names.
    void ask(const char* status, int stage, const char* kind, json extra) {
        json& v = view();
        const int number = record.value("next", 1);
        record["next"] = number + 1;
        extra["id"] = "i-" + std::to_string(number);
        extra["kind"] = kind;
        extra["stage"] = stage;
        v["status"] = status;
        v["stage"] = stage;
        v["pendingInterrupt"] = std::move(extra);
    }
    // The purpose stored here is what the next upload has to name; measurements reads it back as
    // the expected round.
    void askForMeasurements(int stage, const char* purpose) {
        ask(kAwaitingMeasurement, stage, "measurement_request", {{"purpose", purpose}});
    }
    // Erasing the question closes the session: with none pending and a status other than the first
    // round's, both measurements and resume answer 409. The stage stays as it was last set.
    void end(const char* status) {
        json& v = view();
        v["status"] = status;
        v.erase("pendingInterrupt");
    }
};

// Missing parent folders are created too, and a folder that already exists is left as it is.
AlignmentSessions::AlignmentSessions(QString dataFolder) : folder_(QDir(dataFolder).filePath("sessions")) {
    QDir().mkpath(folder_);
}

// The id is joined to the folder as it stands, so it must come from create or have passed the
// pattern in load.
QString AlignmentSessions::pathOf(const QString& id) const { return QDir(folder_).filePath(id + ".json"); }

// The id comes from the URL and becomes a file name, so the pattern is tested before the disk is
// touched; no slash or dot gets through. A malformed id, an absent file and an unreadable record
// all give nullopt, which the caller cannot tell apart.
std::optional<AlignmentSessions::Session> AlignmentSessions::load(const QString& id) const {
    static const QRegularExpression wellFormed(QStringLiteral("^s-[0-9a-f]{16}$"));
    if (!wellFormed.match(id).hasMatch()) return std::nullopt;
    QFile file(pathOf(id));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    json record = parseJsonOrDiscarded(file.readAll().toStdString());
    if (!record.is_object() || !record.contains("view") || !record["view"].is_object()) return std::nullopt;
    return Session{id, std::move(record)};
}

// QSaveFile writes to a temporary file and replaces the old one on commit, so a failed write
// leaves the previous record in place. A write error also makes commit return false.
bool AlignmentSessions::save(const Session& session) const {
    QSaveFile file(pathOf(session.id));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QByteArray::fromStdString(session.record.dump()));
    return file.commit();
}

// The HTTP server calls this too, to decide whether there is anything to check. The scheme is
// matched with its capital letter and one space; "Bearer" followed by spaces alone gives an empty
// token, which counts as missing.
QString AlignmentSessions::bearerToken(const ServiceRequest& request) {
    const QByteArray bearer = "Bearer ";
    if (!request.authorization.startsWith(bearer)) return QString();
    return QString::fromUtf8(request.authorization.mid(bearer.size()).trimmed());
}

ServiceReply AlignmentSessions::handle(const ServiceRequest& request, TokenVerdict token) {
    // A request that breaks a rule no check foresaw is refused; the stored session stays as it was.
    try {
        // The session being changed is a local of route, so an exception drops its changes before
        // they reach the file. Reading a JSON value under the wrong type is one way to get here.
        return route(request, token);
    } catch (const std::exception&) {
        return refusal(500, "The request could not be handled");
    }
}

// The order of the tests matters: health and version are answered without a token, the size is
// tested before parsing, and the token before the body is looked at. Only then are paths and
// sessions resolved.
ServiceReply AlignmentSessions::route(const ServiceRequest& request, TokenVerdict token) {
    if (request.path == "/health") {
        return request.method == "GET" ? ServiceReply{200, json{{"status", "ok"}}} : refusal(405, "Method not allowed");
    }
    if (request.path == "/v1/app-version") {
        if (request.method != "GET") return refusal(405, "Method not allowed");
        const QString platform = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue("platform").trimmed();
        if (platform.isEmpty() || platform.size() > 32) return refusal(422, "\"platform\" is missing");
        // This machine's own service never asks for an update.
        return {200, json{{"platform", platform.toStdString()},
                          {"minimum_build", nullptr},
                          {"recommended_build", nullptr},
                          {"update_url", nullptr}}};
    }
    if (request.body.size() > kMaxBodyBytes) return refusal(413, "Request too large");
    // An empty bearer text is refused here whatever the verdict says. The next line keeps a check
    // that could not be made (503) apart from a token that was turned down (401).
    if (token == TokenVerdict::missing || bearerToken(request).isEmpty())
        return refusal(401, "Missing token", "TOKEN_AUSENTE", "Token ausente.");
    if (token == TokenVerdict::unchecked) return refusal(503, "The sign-in could not be checked");
    if (token != TokenVerdict::accepted) return refusal(401, "Invalid token", "TOKEN_INVALIDO", "Token inválido.");

    // Other methods keep the empty object. For POST the test below guarantees an object, which the
    // handlers need because value() throws on other types.
    json body = json::object();
    if (request.method == "POST") {
        body = parseJsonOrDiscarded(request.body.toStdString());
        if (!body.is_object()) return refusal(422, "The body is not a JSON object", "CORPO_INVALIDO", "Corpo inválido.");
    }
    if (request.path == "/v1/transducers") {
        if (request.method != "GET") return refusal(405, "Method not allowed");
        return {200, builtInTransducersJson()};
    }
    if (request.path == "/v1/me") {
        if (request.method != "DELETE") return refusal(405, "Method not allowed");
        return erase(request.account);
    }
    if (request.path == kSessions) {
        if (request.method != "POST") return refusal(405, "Method not allowed");
        return create(body, request.account);
    }
    if (!request.path.startsWith(kSessions + "/")) return refusal(404, "Not found");
    // "/v1/sessions/ID/resume" gives two parts, the id and the action. A trailing slash gives an
    // empty second part, which is treated like no action.
    const QList<QByteArray> parts = request.path.mid(kSessions.size() + 1).split('/');
    if (parts.size() > 2) return refusal(404, "Not found");
    // Decoded only after the split, so an encoded slash ends up inside the id and fails the
    // pattern in load.
    std::optional<Session> session = load(QUrl::fromPercentEncoding(parts.front()));
    // Another account's session is not there for this one.
    const std::string owner = session ? textOr(session->record, "owner") : std::string();
    // An unknown session and one of another account get the same answer. A record without an owner
    // is open to whichever account was accepted.
    if (!session || (!owner.empty() && owner != request.account.toStdString()))
        return refusal(404, "Session not found", "SESSAO_INEXISTENTE", "Sessão não encontrada.");
    const QByteArray action = parts.size() == 2 ? parts.back() : QByteArray();
    if (action.isEmpty()) {
        if (request.method != "GET") return refusal(405, "Method not allowed");
        return {200, session->view()};
    }
    if (action == "demo-payload") {
        if (request.method != "GET") return refusal(405, "Method not allowed");
        return demoPayload(*session, QUrlQuery(QString::fromUtf8(request.query)).queryItemValue("purpose"));
    }
    if (action != "measurements" && action != "resume" && action != "outcome") return refusal(404, "Not found");
    if (request.method != "POST") return refusal(405, "Method not allowed");
    // The handlers change the loaded session in place and write nothing to disk themselves.
    ServiceReply reply = action == "measurements" ? measurements(*session, body)
                         : action == "resume"     ? resume(*session, body)
                                                  : outcome(*session, body);
    // A refusal skips the save, so changes made before it are dropped. When the save fails the
    // reply is replaced as well, so the client is not told of a step that was not stored.
    if (reply.status < 300 && !save(*session)) return refusal(500, "The session could not be stored");
    return reply;
}

// The empty account is turned away first because it would equal the empty owner read from records
// that have none, and those sessions would be erased.
ServiceReply AlignmentSessions::erase(const QString& account) {
    if (account.isEmpty()) return refusal(401, "Invalid token", "TOKEN_INVALIDO", "Token inválido.");
    const QStringList files = QDir(folder_).entryList({QStringLiteral("s-*.json")}, QDir::Files);
    for (const QString& file : files) {
        // chopped(5) takes ".json" off the name to get the id. Files that load cannot read are
        // passed over, as are those of other owners.
        const std::optional<Session> session = load(file.chopped(5));
        if (!session || textOr(session->record, "owner") != account.toStdString()) continue;
        // Stops at the first file that cannot be removed. Those already removed stay so, and a
        // repeated request goes on with what is left.
        if (!QFile::remove(pathOf(session->id))) return refusal(500, "A session could not be erased");
    }
    return {204, std::nullopt};
}

// Checks the ways and the target curve before anything is stored, then writes a session that waits
// for its first round with no question pending.
ServiceReply AlignmentSessions::create(const json& body, const QString& account) {
    const json& vias = body.value("vias", json());
    if (!vias.is_array() || vias.empty() || vias.size() > kMaxWays)
        return refusal(422, "\"vias\" must list 1 to 8 ways", "VIAS_INVALIDAS", "Vias inválidas.");
    std::set<std::string> ids;
    json kept = json::array();
    for (const json& way : vias) {
        // "sum" is reserved because a measurement mapping uses it for the whole system. An entry
        // that is not an object gets an empty id and falls under the same refusal, as does a
        // repeated id.
        const std::string id = way.is_object() ? textOr(way, "id") : std::string();
        if (id.empty() || id == "sum" || !ids.insert(id).second)
            return refusal(422, "Every way needs its own id", "VIAS_INVALIDAS", "Vias inválidas.");
        kept.push_back({{"id", id}, {"role", textOr(way, "role")}});
    }
    const json& curve = body.value("targetCurve", json());
    if (!curve.is_object() || !curve.contains("type") || !curve["type"].is_string())
        return refusal(422, "\"targetCurve\" needs a type", "CURVA_INVALIDA", "Curva inválida.");
    // Limits the gain to 12 dB either way: 20 becomes 12 and -15 becomes -12. A missing value or
    // one that is not a number counts as 0.
    const auto gainOf = [&](const char* key) {
        const auto it = curve.find(key);
        return it != curve.end() && it->is_number() ? std::clamp(it->get<double>(), -12.0, 12.0) : 0.0;
    };
    // Only a literal false keeps the gains; an absent key, null or 0 leaves them to be adjusted.
    const bool keepsGains = body.contains("adjustOutputGains") && body["adjustOutputGains"] == false;

    Session session;
    QString id;
    do {
        // Padding to 16 hex digits is what makes the id fit the pattern in load: 255 would give
        // "s-00000000000000ff". A number already in use is drawn again.
        id = QStringLiteral("s-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    } while (QFile::exists(pathOf(id)));
    session.id = id;
    // The same flags go into the stored view and into the answer to this request.
    const json flags = {{"acceptsStage3Alternatives", true},
                        {"acceptsSetBPolarityProbe", true},
                        {"acceptsDelayReadings", true},
                        {"adjustOutputGains", !keepsGains}};
    json view = flags;
    view["sessionId"] = id.toStdString();
    view["status"] = kAwaitingFirstRound;
    view["stage"] = 0;
    view["proposals"] = json::object();
    session.record = {{"view", view},
                      {"vias", kept},
                      {"target", {{"bassDb", gainOf("boostDb")}, {"trebleDb", gainOf("trebleDb")}}},
                      {"keepsGains", keepsGains},
                      {"next", 1}};
    if (!account.isEmpty()) session.record["owner"] = account.toStdString();
    if (!save(session)) return refusal(500, "The session could not be stored");
    json answer = flags;
    answer["sessionId"] = id.toStdString();
    return {201, answer};
}

// Accepts the round the session is waiting for, turns its snapshots into responses, and stores the
// resulting proposals or report with the next question. Everything uploaded is validated before
// the first proposal is written.
ServiceReply AlignmentSessions::measurements(Session& session, const json& body) {
    json& view = session.view();
    std::string expected;
    const json& pending = view.value("pendingInterrupt", json());
    // A pending measurement request names the round. A new session has no question yet, so its
    // status alone stands for set_a; after a retry set_a is asked for by a question like the other
    // rounds. Anything else leaves this empty and ends in 409.
    if (pending.is_object() && pending.value("kind", "") == "measurement_request")
        expected = textOr(pending, "purpose");
    else if (view.value("status", "") == kAwaitingFirstRound && !pending.is_object())
        expected = "set_a";
    if (expected.empty()) return refusal(409, "The session is not waiting for measurements");
    if (textOr(body, "purpose") != expected)
        return refusal(409, "The session is waiting for another round", "PROPOSITO_INVALIDO", "Propósito inválido.");

    const json& exported = body.value("export", json());
    const json& snapshots = exported.is_object() ? exported.value("snapshots", json()) : json();
    const json& mapping = body.value("mapping", json());
    if (!snapshots.is_array() || !mapping.is_array())
        return refusal(422, "\"export\" needs its snapshots and the payload its mapping", "MEDICAO_INVALIDA",
                       "Medição inválida.");
    const std::vector<std::string> declared = session.wayIds();
    // Only a literal true allows unknown labels.
    const bool mismatchAllowed = body.contains("allowLabelMismatch") && body["allowLabelMismatch"] == true;
    std::vector<MeasuredWay> ways;
    std::optional<Response> sum;
    for (const json& entry : mapping) {
        if (!entry.is_object() || !entry.contains("snapshotIndex") || !entry["snapshotIndex"].is_number_integer())
            return refusal(422, "A mapping entry is malformed", "MEDICAO_INVALIDA", "Medição inválida.");
        const auto index = entry["snapshotIndex"].get<long long>();
        if (index < 0 || index >= (long long)snapshots.size())
            return refusal(422, "A mapping entry names no snapshot", "MEDICAO_INVALIDA", "Medição inválida.");
        const std::string viaId = textOr(entry, "viaId");
        const std::optional<Response> response = responseOfSnapshot(snapshots[std::size_t(index)]);
        const auto readings = readingsOfSnapshot(snapshots[std::size_t(index)]);
        // Tested before the label is looked at, so an entry that would be left out still has to be
        // well formed.
        if (!response || !readings) return refusal(422, "A snapshot is malformed", "MEDICAO_INVALIDA", "Medição inválida.");
        // "sum" is the whole system, and a later entry for it replaces an earlier one. With
        // mismatches allowed, an entry naming an unknown way falls through all the branches and is
        // left out.
        if (viaId == "sum") {
            sum = response;
        } else if (std::find(declared.begin(), declared.end(), viaId) != declared.end()) {
            ways.push_back({viaId, *response, *readings});
        } else if (!mismatchAllowed) {
            return refusal(422, "A snapshot names a way the session does not have", "ROTULO_INCOMPATIVEL",
                           "O rótulo da medição não corresponde às vias da sessão.");
        }
    }
    // The verification round needs the whole system; its ways alone (which not every engine measures) only
    // serve the inversion check.
    for (const std::string& id : declared)
        if (expected != "set_c" && std::none_of(ways.begin(), ways.end(), [&](const MeasuredWay& w) { return w.viaId == id; }))
            return refusal(422, "Every way of the session must be measured", "MEDICAO_INCOMPLETA", "Medição incompleta.");
    std::optional<PolarityProbe> probe;
    // A null probe counts as none. In set_a even a well-formed probe is refused, and in the other
    // rounds a malformed one refuses the upload.
    if (body.contains("polarityProbe") && !body["polarityProbe"].is_null()) {
        probe = probeOf(body["polarityProbe"], snapshots, declared);
        if (expected == "set_a" || !probe)
            return refusal(422, "The polarity probe is malformed", "SONDA_INVALIDA", "Sonda de polaridade inválida.");
    }
    // A verification round that proves by inversion measures the whole system as wired and with some ways
    // inverted: the first take is the sum judged.
    if (expected == "set_c" && !sum && probe) sum = probe->reference;
    if (expected == "set_c" && !sum)
        return refusal(422, "The whole system must be measured", "MEDICAO_INCOMPLETA", "Medição incompleta.");

    // This reference stays valid while keys are added to the view and the record, since JSON
    // objects here are node-based maps.
    json& proposals = view["proposals"];
    if (expected == "set_a") {
        const bool keepsGains = session.record.value("keepsGains", false);
        // With the gains kept, the crossovers are worked out from an empty list of gain decisions.
        // The "gain" entry then holds a reading only, and the dialogue starts at stage 2.
        const std::vector<GainDecision> gains =
            keepsGains ? std::vector<GainDecision>{} : proposeGains(ways, session.target());
        if (keepsGains) proposals["gain"] = keptGainsReadingJson(ways, session.target());
        const std::vector<CrossoverPoint> points = proposeCrossovers(ways, session.target(), gains);
        json stored = json::array();
        for (const CrossoverPoint& p : points) stored.push_back({{"low", p.lowViaId}, {"high", p.highViaId}, {"hz", p.hz}});
        // Kept for set_c, which verifies the sum at these points without measuring them out again.
        session.record["crossovers"] = stored;
        const json crossover = crossoverProposalJson(points);
        if (keepsGains) {
            proposals["crossover"] = crossover;
            session.ask(kAwaitingApproval, 2, "approval", {{"proposal", crossover}});
        } else {
            // The measured ways are not stored, so the crossover is worked out now and held
            // outside the view until stage 1 is approved.
            session.record["pendingCrossover"] = crossover;
            const json gain = gainProposalJson(gains);
            proposals["gain"] = gain;
            session.ask(kAwaitingApproval, 1, "approval", {{"proposal", gain}});
        }
    } else if (expected == "set_b") {
        // Without a probe the alignment rests on the ways alone, with an empty list of findings.
        const json alignment =
            alignmentProposalJson(proposeAlignment(ways, probe ? probeFindings(ways, *probe) : std::vector<ProbeFinding>{}));
        proposals["alignment"] = alignment;
        // The two alternatives are the actions that resume understands when this proposal is
        // rejected.
        session.ask(kAwaitingApproval, 3, "approval",
                    {{"proposal", alignment}, {"alternatives", json::array({"remeasure", "skip"})}});
    } else {
        const std::vector<CrossoverPoint> points = crossoverPointsOf(session.record);
        const Verification verification = verifySum(*sum, session.target(), points);
        json report = verificationReportJson(verification);
        // The take with ways inverted, when it sums better, asks for that inversion; else the ways measured
        // alone tell which one would mend the sum.
        std::vector<std::string> inversion;
        // The probe is proven by comparing the deepest dip of the judged sum with a verification
        // of the flipped take.
        if (probe && inversionProven(deepestDipDb(verification), verifySum(probe->flipped, session.target(), points)))
            inversion = probe->flippedViaIds;
        else if (const std::optional<std::string> way = inversionToApply(ways, *sum, session.target(), points))
            inversion = {*way};
        // An inversion is asked for only when the sum has failed. The dip before it is stored
        // beside the view because confirmInversion has to compare the later measurement with it.
        if (!verification.passed && !inversion.empty()) {
            report["inversion_to_apply"] = {{"via_ids", inversion}};
            session.record["dipBeforeInversionDb"] = deepestDipDb(verification);
        }
        proposals["verification"] = report;
        // Asked after the inversion has been added, so the question carries the same report as the
        // proposals; resume reads the one in the question.
        session.ask(kAwaitingVerification, 5, "verification", {{"report", report}});
    }
    return {200, view};
}

ServiceReply AlignmentSessions::resume(Session& session, const json& body) {
    json& view = session.view();
    // A copy, not a reference: ask and end replace or erase the question in the view while its
    // fields are still being used here.
    const json pending = view.value("pendingInterrupt", json());
    if (isTerminal(view.value("status", "")) || !pending.is_object())
        return refusal(409, "The session has no question to answer");
    // Answering "i-1" a second time finds "i-2" pending and is refused, so a repeated answer
    // cannot approve the following stage.
    if (textOr(body, "interruptId") != textOr(pending, "id"))
        return refusal(409, "The answer is for another question", "INTERRUPCAO_INVALIDA", "Interrupção inválida.");
    const std::string decision = textOr(body, "decision");
    if (decision != "approve" && decision != "reject")
        return refusal(422, "\"decision\" must be approve or reject", "DECISAO_INVALIDA", "Decisão inválida.");
    const bool approved = decision == "approve";
    const std::string action = textOr(body, "action");
    const std::string kind = textOr(pending, "kind");
    const int stage = pending.value("stage", 0);
    json& proposals = view["proposals"];

    if (kind == "approval" && stage == 1) {
        if (!approved) {
            session.end(kRejected);
        } else {
            // The proposal worked out in set_a becomes visible only now.
            const json crossover = session.record.value("pendingCrossover", json::object());
            proposals["crossover"] = crossover;
            session.ask(kAwaitingApproval, 2, "approval", {{"proposal", crossover}});
        }
    } else if (kind == "approval" && stage == 2) {
        if (approved)
            session.askForMeasurements(3, "set_b");
        else
            session.end(kRejected);
    } else if (kind == "approval" && stage == 3) {
        // Approving goes on to set_c. Of the rejections, "remeasure" repeats set_b and "skip" goes
        // on to set_c, both dropping the proposed alignment; without either action the session
        // ends as rejected.
        if (approved) {
            session.askForMeasurements(4, "set_c");
        } else if (action == "remeasure") {
            proposals.erase("alignment");
            session.askForMeasurements(3, "set_b");
        } else if (action == "skip") {
            proposals.erase("alignment");
            session.askForMeasurements(4, "set_c");
        } else {
            session.end(kRejected);
        }
    } else if (kind == "verification") {
        const json& report = pending.value("report", json::object());
        const int culprit = report.value("culprit_stage", 0);
        const json& confirmation = body.value("confirmation", json());
        // A confirmation is looked at only with an approval. One that does not match the request
        // gives 422 and leaves the question pending, while a readable one completes the session
        // even when the inversion did not help, with "confirmed" set to false.
        if (approved && !confirmation.is_null()) {
            const std::optional<bool> confirmed = confirmInversion(session, report, confirmation);
            if (!confirmed)
                return refusal(422, "The confirmation does not prove the inversion asked for", "CONFIRMACAO_INVALIDA",
                               "Confirmação inválida.");
            proposals["verification"]["inversion_confirmation"] = {{"confirmed", *confirmed}};
            session.end(kCompleted);
        } else if (approved) {
            session.end(kCompleted);
        } else if (action == "retry" && culprit >= 1 && culprit <= 3) {
            // Drops the results that the repeated round will replace. A culprit of 3 goes back to
            // set_b and keeps gains and crossovers; 1 or 2 drops those as well and starts again at
            // set_a. With no culprit in the report, 0 is read and "retry" ends the session as
            // rejected.
            proposals.erase("verification");
            proposals.erase("alignment");
            if (culprit == 3) {
                session.askForMeasurements(3, "set_b");
            } else {
                proposals.erase("gain");
                proposals.erase("crossover");
                session.askForMeasurements(1, "set_a");
            }
        } else {
            session.end(kRejected);
        }
    } else {
        // A measurement request lands here: it is answered by uploading the round, not by a
        // decision.
        return refusal(409, "The question does not take an answer");
    }
    return {200, view};
}

// Builds a sample round from the declared ways and the proposals stored so far, stamped with the
// current UTC time. The session is const, and the dialogue does not advance.
ServiceReply AlignmentSessions::demoPayload(const Session& session, const QString& purpose) const {
    if (purpose != "set_a" && purpose != "set_b" && purpose != "set_c")
        return refusal(422, "Unknown purpose", "PROPOSITO_INVALIDO", "Propósito inválido.");
    json roles = json::array();
    for (const json& way : session.record.value("vias", json::array())) roles.push_back(way);
    return {200, demoRoundPayload(purpose.toStdString(), roles, session.view().value("proposals", json::object()),
                                  QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString())};
}

std::optional<bool> AlignmentSessions::confirmInversion(const Session& session, const json& report,
                                                       const json& confirmation) {
    const json& asked = report.value("inversion_to_apply", json::object());
    const std::optional<std::vector<std::string>> askedIds = textsOf(asked.value("via_ids", json()));
    const std::optional<std::vector<std::string>> inverted = confirmation.is_object()
                                                                 ? textsOf(confirmation.value("invertedViaIds", json()))
                                                                 : std::nullopt;
    // Lists are compared in order: with ["a","b"] asked for, ["b","a"] does not count. nullopt
    // means the confirmation cannot be judged, unlike false, which means it was judged and the
    // inversion was not proven.
    if (!askedIds || askedIds->empty() || !inverted || *inverted != *askedIds) return std::nullopt;
    const std::optional<Response> sum = responseOfSnapshot(confirmation.value("snapshot", json()));
    if (!sum) return std::nullopt;
    const Verification after = verifySum(*sum, session.target(), crossoverPointsOf(session.record));
    // Judged against the dip stored when the inversion was asked for, at the same crossover points
    // and target.
    return inversionProven(session.record.value("dipBeforeInversionDb", 0.0), after);
}

ServiceReply AlignmentSessions::outcome(Session& session, const json& body) {
    // Stored whole beside the view, replacing an earlier one; status and pending question stay as
    // they are. The 202 is below 300, so route saves it.
    session.record["outcome"] = body;
    return {202, std::nullopt};
}

}  // namespace quorvalen::alignment_service
