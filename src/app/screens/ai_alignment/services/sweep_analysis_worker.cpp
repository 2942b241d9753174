/*
 * Runs the sweep analysis on another thread, passing the request and the reply as plain variant
 * maps. The request carries the sweep's parameters and not its samples, so the worker generates
 * the sweep again before it analyses the recording. The encoders and decoders must agree on their
 * keys, because a missing or unusable entry throws. analyzeSweepAsync() catches such failures,
 * like those of the worker itself, and repeats the analysis directly.
 */
#include "screens/ai_alignment/services/sweep_analysis_worker.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace quorvalen {

namespace {

QVariant listValue(const std::vector<double>& values) {
    return QVariant::fromValue(QList<double>(values.begin(), values.end()));
}

// The reference points into the map, so it is valid while the map lives unchanged. The thrown text
// names the key, which then shows up in the fallback's warning.
const QVariant& required(const QVariantMap& map, const char* key) {
    const auto it = map.constFind(QString::fromLatin1(key));
    if (it == map.constEnd()) throw std::invalid_argument(std::string("missing ") + key);
    return *it;
}

std::vector<double> listOf(const QVariantMap& map, const char* key) {
    const QVariant& value = required(map, key);
    // Checked first because value() would quietly return an empty list for a type it cannot
    // convert.
    if (!value.canConvert<QList<double>>()) throw std::invalid_argument(std::string("not a list: ") + key);
    const QList<double> list = value.value<QList<double>>();
    return {list.begin(), list.end()};
}

double numberOf(const QVariantMap& map, const char* key) {
    // Whatever QVariant can turn into a double is accepted, including the integers stored for
    // sampleRate and bandCount.
    bool ok = false;
    const double value = required(map, key).toDouble(&ok);
    if (!ok) throw std::invalid_argument(std::string("not a number: ") + key);
    return value;
}

bool flagOf(const QVariantMap& map, const char* key) {
    const QVariant& value = required(map, key);
    // Checked by type, because toBool() would also accept numbers and strings.
    if (value.typeId() != QMetaType::Bool) throw std::invalid_argument(std::string("not a flag: ") + key);
    return value.toBool();
}

// A new config field must be added here and in decodeConfig. Left out of both, it would take its
// default in the worker while the direct analysis used the caller's value.
QVariantMap encodeConfig(const SweepAnalysisConfig& c) {
    return {{"preWindowSeconds", c.preWindowSeconds}, {"irWindowSeconds", c.irWindowSeconds},
            {"riseSeconds", c.riseSeconds},           {"fallSeconds", c.fallSeconds},
            {"maxLatencySeconds", c.maxLatencySeconds}, {"noiseGapSeconds", c.noiseGapSeconds},
            {"clipThreshold", c.clipThreshold},       {"minSnrDb", c.minSnrDb},
            {"goodSnrDb", c.goodSnrDb},               {"bandCount", c.bandCount},
            {"minFrequencyHz", c.minFrequencyHz},     {"maxFrequencyHz", c.maxFrequencyHz}};
}

SweepAnalysisConfig decodeConfig(const QVariantMap& m) {
    SweepAnalysisConfig c;
    c.preWindowSeconds = numberOf(m, "preWindowSeconds");
    c.irWindowSeconds = numberOf(m, "irWindowSeconds");
    c.riseSeconds = numberOf(m, "riseSeconds");
    c.fallSeconds = numberOf(m, "fallSeconds");
    c.maxLatencySeconds = numberOf(m, "maxLatencySeconds");
    c.noiseGapSeconds = numberOf(m, "noiseGapSeconds");
    c.clipThreshold = numberOf(m, "clipThreshold");
    c.minSnrDb = numberOf(m, "minSnrDb");
    c.goodSnrDb = numberOf(m, "goodSnrDb");
    // A double holds every 32-bit int exactly, so the count survives the detour.
    c.bandCount = int(numberOf(m, "bandCount"));
    c.minFrequencyHz = numberOf(m, "minFrequencyHz");
    c.maxFrequencyHz = numberOf(m, "maxFrequencyHz");
    return c;
}

}  // namespace

QVariantMap encodeSweepRequest(const std::vector<double>& recorded, const SweepSignal& sweep,
                               const SweepAnalysisConfig& config) {
    // Each parameter that shapes the sweep has to be sent, since the worker's sweep is built from
    // these values alone.
    return {{"recorded", listValue(recorded)},
            {"sampleRate", sweep.sampleRate},
            {"durationSeconds", sweep.durationSeconds},
            {"tailSeconds", sweep.tailSeconds},
            {"startHz", sweep.startHz},
            {"endHz", sweep.endHz},
            {"amplitude", sweep.amplitude},
            {"fadeInSeconds", sweep.fadeInSeconds},
            {"fadeOutSeconds", sweep.fadeOutSeconds},
            {"config", encodeConfig(config)}};
}

QVariantMap encodeSweepReply(const std::optional<SweepAnalysis>& a) {
    // Having no analysis is a valid outcome and is sent as a reply of its own, so it does not
    // trigger the fallback.
    if (!a) return {{"ok", false}};
    // repeatRulerDb is not sent, because analyzeSweep() never sets it.
    return {{"ok", true},
            {"frequenciesHz", listValue(a->frequenciesHz)},
            {"magnitudeDb", listValue(a->magnitudeDb)},
            {"confidence", listValue(a->confidence)},
            {"snrDb", listValue(a->snrDb)},
            {"confidenceMean", a->confidenceMean},
            {"clipped", a->clipped},
            {"clippedSamples", a->clippedSamples},
            {"peakDbfs", a->peakDbfs},
            {"rmsDbfs", a->rmsDbfs},
            {"latencySeconds", a->latencySeconds},
            {"noiseEstimated", a->noiseEstimated}};
}

std::optional<SweepAnalysis> decodeSweepReply(const QVariantMap& reply) {
    // A reply without "ok" throws and leads to the fallback, whereas a false one means that the
    // recording could not be analysed.
    const QVariant ok = required(reply, "ok");
    if (ok.typeId() != QMetaType::Bool || !ok.toBool()) return std::nullopt;
    SweepAnalysis a;
    a.frequenciesHz = listOf(reply, "frequenciesHz");
    a.magnitudeDb = listOf(reply, "magnitudeDb");
    a.confidence = listOf(reply, "confidence");
    a.snrDb = listOf(reply, "snrDb");
    a.confidenceMean = numberOf(reply, "confidenceMean");
    a.clipped = flagOf(reply, "clipped");
    a.clippedSamples = int(numberOf(reply, "clippedSamples"));
    a.peakDbfs = numberOf(reply, "peakDbfs");
    a.rmsDbfs = numberOf(reply, "rmsDbfs");
    a.latencySeconds = numberOf(reply, "latencySeconds");
    a.noiseEstimated = flagOf(reply, "noiseEstimated");
    return a;
}

// Works from the request alone and shares no state with the caller, which lets it run on another
// thread. Exceptions travel back through the future.
QVariantMap analyzeSweepEntry(const QVariantMap& request) {
    SweepParameters p;
    p.sampleRate = int(numberOf(request, "sampleRate"));
    p.durationSeconds = numberOf(request, "durationSeconds");
    p.tailSeconds = numberOf(request, "tailSeconds");
    p.startHz = numberOf(request, "startHz");
    p.endHz = numberOf(request, "endHz");
    p.amplitude = numberOf(request, "amplitude");
    p.fadeInSeconds = numberOf(request, "fadeInSeconds");
    p.fadeOutSeconds = numberOf(request, "fadeOutSeconds");
    const QVariant config = required(request, "config");
    if (config.typeId() != QMetaType::QVariantMap) throw std::invalid_argument("config is not a map");
    return encodeSweepReply(analyzeSweep(decodeConfig(config.toMap()), listOf(request, "recorded"), generateSweep(p)));
}

SweepWorkerStarter defaultSweepWorkerStarter() {
    // QtConcurrent::run uses the global thread pool. The request is moved in, so the recording is
    // not copied again.
    return [](QVariantMap request) { return QtConcurrent::run(analyzeSweepEntry, std::move(request)); };
}

// The arguments are taken by value because they must outlive the suspension: the fallback at the
// end needs them after the worker has failed.
QCoro::Task<std::optional<SweepAnalysis>> analyzeSweepAsync(std::vector<double> recorded, SweepSignal sweep,
                                                            SweepAnalysisConfig config, SweepWorkerStarter starter) {
    // Also covers a starter that throws before any job exists, and a reply that cannot be decoded.
    try {
        QFuture<QVariantMap> job = starter(encodeSweepRequest(recorded, sweep, config));
        co_await QFuture<void>(job);  // rethrows what the worker threw
        // A cancelled job can finish without a result, and result() must not be called then.
        // Throwing sends this case to the fallback.
        if (job.resultCount() == 0) throw std::runtime_error("the worker gave no reply");
        co_return decodeSweepReply(job.result());
    } catch (const std::exception& error) {
        qWarning().noquote() << "sweep_analysis: worker failed, analysing here: " + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << "sweep_analysis: worker failed, analysing here";
    }
    // Runs without suspending, so the thread that resumed this coroutine is busy until the
    // analysis is done. An exception thrown here reaches the caller.
    co_return analyzeSweep(config, recorded, sweep);
}

}  // namespace quorvalen
