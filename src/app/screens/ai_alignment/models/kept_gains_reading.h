#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

// One way of a kept-gains report: how far it lies below the loudest way.
struct KeptGainVia {
    QString viaId;
    double belowLoudestDb = 0.0;
    QStringList anomalies;

    // Needs a text "via_id" and numbers "level_db" and "below_loudest_db".
    static std::optional<KeptGainVia> tryParse(const nlohmann::json& value);
};

// The gain stage's report in a session that keeps the output gains.
struct KeptGainsReading {
    QList<KeptGainVia> vias;

    // A "gains_kept" report whose every way reads; otherwise nothing.
    static std::optional<KeptGainsReading> tryParse(const nlohmann::json& value);
};

enum class PairTimeSignal { aligned, offOnPurpose, measurementFailed };

// "PairTimeSignal." + the value's name.
QString textOf(PairTimeSignal signal);

// What the verification report says about a pair of neighbouring ways.
struct PairSignal {
    QString lowViaId;
    QString highViaId;
    PairTimeSignal time = PairTimeSignal::aligned;
    bool polarityInconclusive = false;

    bool operator==(const PairSignal&) const = default;
};

// The well-formed pairs of a verification report, in order.
QList<PairSignal> readPairSignals(const nlohmann::json& report);
std::optional<PairSignal> readPair(const nlohmann::json& entry);
std::optional<PairTimeSignal> readTime(const nlohmann::json& entry);
// True only when "competing_arrival" is an object whose "warned" is true.
bool readEchoWarned(const nlohmann::json& report);

}  // namespace quorvalen
