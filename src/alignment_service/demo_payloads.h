#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quorvalen::alignment_service {

// The measurement payload of a demo round: the synthetic three-way system on the session's first
// three ways, measured as the round measures it, through the stages the session approved so far.
nlohmann::json demoRoundPayload(const std::string& purpose, const nlohmann::json& vias, const nlohmann::json& proposals,
                                const std::string& createdAt);

}  // namespace quorvalen::alignment_service
