#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "screens/ai_alignment/services/sweep_analysis.h"

namespace quorvalen {

// The background worker's messages: plain maps, copied both ways.
QVariantMap encodeSweepRequest(const std::vector<double>& recorded, const SweepSignal& sweep,
                               const SweepAnalysisConfig& config);
QVariantMap encodeSweepReply(const std::optional<SweepAnalysis>& analysis);
// None for "ok" false; throws std::invalid_argument when the reply is not a reply.
std::optional<SweepAnalysis> decodeSweepReply(const QVariantMap& reply);

// The worker's entry: rebuilds the sweep from its parameters, analyses, encodes the result.
QVariantMap analyzeSweepEntry(const QVariantMap& request);

// Starts one worker on a request. The default runs analyzeSweepEntry through QtConcurrent::run.
using SweepWorkerStarter = std::function<QFuture<QVariantMap>(QVariantMap request)>;
SweepWorkerStarter defaultSweepWorkerStarter();

// analyzeSweep on a short-lived worker; when the worker cannot start, throws or its reply does not
// decode, the same analysis runs on the calling thread.
QCoro::Task<std::optional<SweepAnalysis>> analyzeSweepAsync(std::vector<double> recorded, SweepSignal sweep,
                                                            SweepAnalysisConfig config = {},
                                                            SweepWorkerStarter starter = defaultSweepWorkerStarter());

}  // namespace quorvalen
