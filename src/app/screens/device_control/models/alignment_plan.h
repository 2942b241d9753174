#pragma once

#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/models/slope.h"

namespace quorvalen {

// One adjustment made while turning a proposal into processor values.
struct PlanWarning {
    QString text;
    bool operator==(const PlanWarning& other) const = default;
};

enum class CutSide { hpf, lpf };

// A proposed cut whose filter kind this version cannot read.
struct UnrecognizedCut {
    QString viaId;
    CutSide side = CutSide::hpf;
    QString kind;
    bool operator==(const UnrecognizedCut& other) const = default;
};

// The processor slope for a proposed filter kind.
struct SlopeMatch {
    std::optional<Slope> slope;
    bool approximated = false;
    std::optional<QString> note;
    std::optional<QString> unrecognizedKind;
};

SlopeMatch slopeForFilterKind(const std::optional<QString>& kind, const ProcessorProfile& profile);

// What the processor should hold for one way.
struct ViaTarget {
    QString viaId;
    std::optional<double> gainDb;
    std::optional<double> hpfHz;
    std::optional<Slope> hpfSlope;
    std::optional<double> lpfHz;
    std::optional<Slope> lpfSlope;
    std::optional<QString> hpfUnrecognizedKind;
    std::optional<QString> lpfUnrecognizedKind;
    std::optional<double> delayMs;
    bool polarityInverted = false;
    std::vector<PlanWarning> warnings;
    std::vector<int> channels;

    bool operator==(const ViaTarget& other) const = default;

    nlohmann::ordered_json toJson() const;
    // Throws nlohmann::json::type_error for a value of the wrong kind.
    static ViaTarget fromJson(const nlohmann::json& json);
};

using ChannelsByVia = std::map<QString, std::vector<int>>;

// The named parts of AlignmentPlan::fromProposals; null JSON for a proposal that is not there.
struct AlignmentPlanSources {
    nlohmann::json gain = nullptr;
    nlohmann::json alignment = nullptr;
    std::optional<ChannelsByVia> channelsByVia = std::nullopt;
    bool gainsKept = false;
    std::optional<QString> savedAtIso = std::nullopt;
    std::optional<QString> sessionId = std::nullopt;
};

// The per-way processor targets built from the alignment service's proposals.
class AlignmentPlan {
public:
    // The deepest delay the processors hold: 835 samples at 48 kHz.
    static constexpr double kMaxDelayMs = 835.0 / 48.0;

    using Sources = AlignmentPlanSources;

    AlignmentPlan() = default;
    AlignmentPlan(std::vector<ViaTarget> vias, std::optional<QString> referenceViaId, std::optional<QString> savedAt,
                  std::optional<QString> sessionId, bool gainsKept);

    // Null or missing parts are skipped. Throws nlohmann::json::type_error when a gain "decisions", an
    // alignment "vias" or a gain decision's "chosen" is present with the wrong kind, and for a malformed
    // crossover proposal.
    static AlignmentPlan fromProposals(const nlohmann::json& crossover, const ProcessorProfile& profile,
                                       const Sources& sources = {});

    const std::vector<ViaTarget>& vias() const { return vias_; }
    const std::optional<QString>& referenceViaId() const { return referenceViaId_; }
    const std::optional<QString>& savedAt() const { return savedAt_; }
    const std::optional<QString>& sessionId() const { return sessionId_; }
    bool gainsKept() const { return gainsKept_; }

    bool isEmpty() const { return vias_.empty(); }
    std::vector<PlanWarning> warnings() const;
    std::vector<UnrecognizedCut> unrecognizedCuts() const;
    QString unrecognizedCutsNote(const std::function<QString(const QString&)>& viaLabel) const;

    bool operator==(const AlignmentPlan& other) const = default;

    // The "dc_plan" form.
    nlohmann::ordered_json toJson() const;
    // None when a value has the wrong kind.
    static std::optional<AlignmentPlan> fromJson(const nlohmann::json& json);

private:
    std::vector<ViaTarget> vias_;
    std::optional<QString> referenceViaId_;
    std::optional<QString> savedAt_;
    std::optional<QString> sessionId_;
    bool gainsKept_ = false;
};

}  // namespace quorvalen
