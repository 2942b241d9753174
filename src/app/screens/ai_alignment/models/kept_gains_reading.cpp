/*
 * Reads the service's gain and verification reports into typed values. The gain report is all or
 * nothing: one way that does not parse rejects the whole reading. The pair list is tolerant: a
 * pair lacking an id or a recognised time path is dropped and the others are kept. Readers check
 * the JSON type before converting, so a wrongly typed field counts as absent.
 */
#include "screens/ai_alignment/models/kept_gains_reading.h"

#include "core/json/json_fields.h"

namespace quorvalen {

namespace {

std::optional<QString> textField(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = jsonField(object, key);
    if (!value.is_string()) return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

}  // namespace

std::optional<KeptGainVia> KeptGainVia::tryParse(const nlohmann::json& value) {
    const std::optional<QString> id = textField(value, "via_id");
    const nlohmann::json& below = jsonField(value, "below_loudest_db");
    // The level must be a number for the way to count as well formed, although only the distance
    // below the loudest is kept.
    if (!id || !jsonField(value, "level_db").is_number() || !below.is_number()) return std::nullopt;
    KeptGainVia via{*id, below.get<double>(), {}};
    const nlohmann::json& anomalies = jsonField(value, "anomalies");
    // Anomalies are optional: without a list the way still parses, and entries that are not text
    // are skipped.
    if (anomalies.is_array())
        for (const nlohmann::json& anomaly : anomalies)
            if (anomaly.is_string()) via.anomalies << QString::fromStdString(anomaly.get<std::string>());
    return via;
}

std::optional<KeptGainsReading> KeptGainsReading::tryParse(const nlohmann::json& value) {
    const nlohmann::json& list = jsonField(value, "vias");
    // An absent kind compares unequal to the text, so it is rejected like a wrong one. An empty
    // list of ways is accepted and gives an empty reading.
    if (textField(value, "kind") != "gains_kept" || !list.is_array()) return std::nullopt;
    KeptGainsReading reading;
    for (const nlohmann::json& entry : list) {
        std::optional<KeptGainVia> via = KeptGainVia::tryParse(entry);
        if (!via) return std::nullopt;
        reading.vias << *via;
    }
    return reading;
}

QString textOf(PairTimeSignal signal) {
    switch (signal) {
    case PairTimeSignal::aligned: return "PairTimeSignal.aligned";
    case PairTimeSignal::offOnPurpose: return "PairTimeSignal.offOnPurpose";
    case PairTimeSignal::measurementFailed: return "PairTimeSignal.measurementFailed";
    }
    return {};
}

// Three of the path values mean the pair was aligned; "sem_delay" is split further by its reason
// code. A missing or unknown path gives nothing, which makes readPair drop the pair.
std::optional<PairTimeSignal> readTime(const nlohmann::json& entry) {
    const QString path = textField(entry, "path").value_or("");
    if (path == "fase" || path == "primeira_chegada" || path == "botao") return PairTimeSignal::aligned;
    if (path != "sem_delay") return std::nullopt;
    // A missing reason code also lands on measurementFailed, since only the exact code marks the
    // delay as left off on purpose.
    return textField(entry, "reason_code") == "SOOU_MELHOR_SEM" ? PairTimeSignal::offOnPurpose
                                                                : PairTimeSignal::measurementFailed;
}

std::optional<PairSignal> readPair(const nlohmann::json& entry) {
    const std::optional<QString> low = textField(entry, "low_via_id");
    const std::optional<QString> high = textField(entry, "high_via_id");
    const std::optional<PairTimeSignal> time = readTime(entry);
    if (!low || !high || !time) return std::nullopt;
    // Only the exact text sets the flag, so a pair without a polarity field is not reported as
    // inconclusive.
    return PairSignal{*low, *high, *time, textField(entry, "polarity") == "inconclusiva"};
}

QList<PairSignal> readPairSignals(const nlohmann::json& report) {
    QList<PairSignal> pairs;
    const nlohmann::json& list = jsonField(report, "pairs");
    if (!list.is_array()) return pairs;
    for (const nlohmann::json& entry : list)
        if (entry.is_object())
            if (const std::optional<PairSignal> pair = readPair(entry)) pairs << *pair;
    return pairs;
}

bool readEchoWarned(const nlohmann::json& report) {
    const nlohmann::json& warned = jsonField(jsonField(report, "competing_arrival"), "warned");
    // The type check comes first because get<bool> throws on other types; a 1 or the text "true"
    // does not count as a warning.
    return warned.is_boolean() && warned.get<bool>();
}

}  // namespace quorvalen
