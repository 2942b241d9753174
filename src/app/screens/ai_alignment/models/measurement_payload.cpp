/*
 * Assembles the JSON body of a measurement submission. Captures become snapshots in one list: the
 * ways first, then the two polarity probe takes, then the sum. Other parts of the body refer to
 * snapshots by position, so the order of appending decides every index. The last two functions
 * gather the way captures and probe takes from the flow state.
 */
#include "screens/ai_alignment/models/measurement_payload.h"

#include <QDateTime>

#include "screens/ai_alignment/models/model_json.h"

namespace quorvalen {

namespace {

using Json = nlohmann::ordered_json;

Json numbers(const QList<double>& values) {
    Json list = Json::array();
    for (double value : values) list.push_back(value);
    return list;
}

const QString kSummedState = QStringLiteral("summed");

}  // namespace

QString measurementStateFor(const QString& purpose) {
    return purpose == QLatin1String("set_a") ? QStringLiteral("raw_isolated") : QStringLiteral("xover_isolated");
}

QString payloadTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Rounds towards minus infinity so that the leftover microseconds stay within 0..999 before
    // 1970 as well: -1 µs becomes -1 ms plus 999 µs, where plain division would give 0 ms and -1
    // µs.
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const int extraMicros = static_cast<int>(micros - millis * 1000);
    QString text = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The extra digits appear only when needed: a fraction of 123456 µs ends in ".123456Z", one of
    // 123000 µs in ".123Z". Zero padding keeps 5 µs as "005".
    if (extraMicros != 0) text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

Json buildSnapshotPayload(const ViaCapture& capture, const QString& name, const std::optional<QString>& role,
                          const QString& state) {
    Json json = Json::object();
    json["name"] = name.toStdString();
    json["role"] = role ? Json(role->toStdString()) : Json(nullptr);
    json["measurementState"] = state.toStdString();
    json["frequenciesHz"] = numbers(capture.frequenciesHz);
    json["magnitudeDb"] = numbers(capture.magnitudeDb);
    json["phaseDeg"] = numbers(capture.phaseDeg);
    json["coherence"] = numbers(capture.coherence);
    // Here an absent value leaves its key out, while the role and the applied delay keep their key
    // and hold null.
    if (capture.repeatDeviationDb) json["repeatDeviationDb"] = *capture.repeatDeviationDb;
    if (capture.sweepReport) {
        // The fields are held in a local because items() only refers to the object; looping over a
        // temporary would leave it dangling. They are merged flat into the snapshot, replacing a
        // key of the same name set above.
        const Json fields = capture.sweepReport->toSnapshotFields();
        for (const auto& [key, value] : fields.items()) json[key] = value;
    }
    if (capture.accumulated) {
        json["transferEstimator"] = "h1_accumulated";
        json["averageCount"] = capture.accumulated->frameCount;
        json["accumulatedCoherence"] = numbers(capture.accumulated->coherence);
    }
    json["estimatedDelaySeconds"] = nullptr;
    if (capture.delayReadingsSeconds) {
        Json readings = Json::array();
        // An unknown reading keeps its place as null, so positions in the list still match the
        // order of the readings.
        for (const std::optional<double>& reading : *capture.delayReadingsSeconds) readings.push_back(model_json::numberOrNull(reading));
        json["delayReadingsSeconds"] = std::move(readings);
    }
    json["appliedDelaySeconds"] = model_json::numberOrNull(capture.appliedDelaySeconds);
    json["levelSetup"] = capture.levelSetup.toJson();
    return json;
}

Json buildSubmissionPayload(const MeasurementSubmission& submission) {
    Json snapshots = Json::array();
    Json mapping = Json::array();
    // Maps the snapshot appended last, so it must be called straight after the push: for the third
    // way the size is 3 and the index 2.
    const auto map = [&mapping, &snapshots](const QString& viaId, const QString& state) {
        mapping.push_back(Json{{"snapshotIndex", snapshots.size() - 1}, {"viaId", viaId.toStdString()},
                               {"state", state.toStdString()}});
    };
    const QString wayState = measurementStateFor(submission.purpose);
    for (const ViaCapture& capture : submission.wayCaptures) {
        snapshots.push_back(buildSnapshotPayload(capture, capture.id + QLatin1Char(' ') + wayState, capture.role, wayState));
        map(capture.id, wayState);
    }
    std::optional<Json> probe;
    if (submission.probe) {
        // Must be read before the two pushes, while the size still equals the coming position.
        // After two ways the reference is 2 and the flipped take 3. Neither goes into the mapping;
        // they are found through "polarityProbe".
        const auto referenceIndex = snapshots.size();
        snapshots.push_back(buildSnapshotPayload(submission.probe->reference, QString::fromUtf8("sistema referência"),
                                                 std::nullopt, kSummedState));
        snapshots.push_back(buildSnapshotPayload(submission.probe->flipped, QStringLiteral("sistema invertido"),
                                                 std::nullopt, kSummedState));
        Json flipped = Json::array();
        for (const QString& id : submission.probe->flippedViaIds) flipped.push_back(id.toStdString());
        probe = Json{{"referenceSnapshotIndex", referenceIndex},
                     {"flippedSnapshotIndex", referenceIndex + 1},
                     {"flippedViaIds", std::move(flipped)}};
    }
    if (submission.summed) {
        snapshots.push_back(buildSnapshotPayload(*submission.summed, QStringLiteral("soma"), std::nullopt, kSummedState));
        // The index again comes from the list size, so the sum lands at 4 after two ways and a
        // probe, and at 2 without the probe.
        map(QStringLiteral("sum"), kSummedState);
    }

    Json exported = Json::object();
    exported["formatVersion"] = 2;
    exported["createdAt"] = payloadTimestamp(submission.createdAt).toStdString();
    exported["sampleRate"] = submission.sampleRate;
    exported["engine"] = kPayloadEngine;
    exported["referenceSource"] = submission.referenceSource.toStdString();
    // The microphone key is left out altogether when the microphone is unknown or has no fields to
    // write.
    if (submission.microphone && submission.microphone->isKnown()) {
        Json microphone = submission.microphone->toJson();
        if (!microphone.empty()) exported["microphone"] = std::move(microphone);
    }
    // The count has to be taken before the next line moves the list away.
    exported["snapshotCount"] = snapshots.size();
    exported["snapshots"] = std::move(snapshots);

    Json payload = Json::object();
    payload["purpose"] = submission.purpose.toStdString();
    payload["export"] = std::move(exported);
    payload["mapping"] = std::move(mapping);
    if (probe) payload["polarityProbe"] = std::move(*probe);
    payload["allowLabelMismatch"] = submission.allowLabelMismatch;
    return payload;
}

// Follows the configured order of the ways, not the key order of the capture map. Ways without a
// capture are skipped, so the result can be shorter than the way list.
QList<ViaCapture> wayCapturesInOrder(const AiAlignmentFlowState& state) {
    QList<ViaCapture> captures;
    for (const AiViaConfig& via : state.vias) {
        const auto found = state.captures.constFind(via.id);
        if (found != state.captures.constEnd()) captures.append(*found);
    }
    return captures;
}

std::optional<PolarityProbeCaptures> probeForSubmission(const AiAlignmentFlowState& state) {
    if (!state.hasProbeTakes()) return std::nullopt;
    const auto reference = state.probeCaptures.constFind(ProbeTake::reference);
    const auto flipped = state.probeCaptures.constFind(ProbeTake::flipped);
    // The probe compares two takes, so one alone is not submitted.
    if (reference == state.probeCaptures.constEnd() || flipped == state.probeCaptures.constEnd()) return std::nullopt;
    return PolarityProbeCaptures{*reference, *flipped, state.probeFlippedViaIds()};
}

}  // namespace quorvalen
