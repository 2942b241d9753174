#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quorvalen {

// One cut of one way, as a crossover proposal gives it.
struct ViaFilter {
    double hz = 0.0;
    std::optional<QString> kind;
    // From an edge decision or one of the two end cuts.
    bool protection = false;
    // Only the low-edge high-pass carries an alternative.
    std::optional<double> altHz;
    std::optional<QString> altKind;
};

// The high-pass and low-pass of one way.
struct ViaFilters {
    QString viaId;
    std::optional<ViaFilter> highPass;
    std::optional<ViaFilter> lowPass;
};

// The "realizable" entry of a frequency map as a double; none for anything else.
std::optional<double> realizable(const nlohmann::json& value);

// The cuts of every way, in way order. Missing fields give nothing; a "decisions" or "edge_decisions"
// that is present but not a list, or a decision's "chosen" that is present but not an object, throws
// nlohmann::json::type_error (the proposal is malformed and none of it is used).
std::vector<ViaFilters> viaFiltersFromProposal(const nlohmann::json& proposal);

}  // namespace quorvalen
