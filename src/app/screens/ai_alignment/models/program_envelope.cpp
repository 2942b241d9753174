/*
 * Turns a file of block levels in dBFS into linear energies and averages them over a time range.
 * The conversion happens once on reading, because decibel values cannot be averaged directly as
 * energy.
 */
#include "screens/ai_alignment/models/program_envelope.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/json/bounded_json.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen {

ProgramEnvelope::ProgramEnvelope(double blockSeconds, std::vector<double> energies)
    : blockSeconds_(blockSeconds), energies_(std::move(energies)) {}

ProgramEnvelope ProgramEnvelope::fromJson(const QByteArray& text) {
    nlohmann::json json;
    try {
        json = parseJson(std::string_view(text.constData(), std::size_t(text.size())));
    } catch (const std::exception& e) {
        throw ModelFormatError(std::string("envelope is not JSON: ") + e.what());
    }
    if (!json.is_object()) throw ModelFormatError("envelope is not an object");
    const auto block = json.find("blockSeconds");
    const auto levels = json.find("rmsDbfs");
    // Written as a negated "greater than" so that NaN fails too; energyBetween divides by this
    // length.
    if (block == json.end() || !block->is_number() || !(block->get<double>() > 0.0) ||
        !std::isfinite(block->get<double>()))
        throw ModelFormatError("envelope without a usable \"blockSeconds\"");
    if (levels == json.end() || !levels->is_array()) throw ModelFormatError("envelope without \"rmsDbfs\"");
    std::vector<double> energies;
    energies.reserve(levels->size());
    for (const auto& level : *levels) {
        if (!level.is_number()) throw ModelFormatError("envelope level is not a number");
        // Division by 10, not 20, gives the mean square instead of the amplitude: -20 dBFS becomes
        // 0.01.
        energies.push_back(std::pow(10.0, level.get<double>() / 10.0));
    }
    return ProgramEnvelope(block->get<double>(), std::move(energies));
}

// With blocks of 0.5 s, the range 0.75 to 1.5 s touches blocks 1 and 2 for 0.25 s and 0.5 s.
// Energies of 0.04 and 0.01 there give (0.01 + 0.005) / 0.75 = 0.02.
double ProgramEnvelope::energyBetween(double from, double to) const {
    if (energies_.empty() || !(to > from)) return 0.0;
    const long long first = std::max(0LL, (long long)std::floor(from / blockSeconds_));
    // The end is exclusive: a range ending exactly on a block border does not take in the next
    // block.
    const long long last = std::min((long long)energies_.size() - 1, (long long)std::ceil(to / blockSeconds_) - 1);
    double weighted = 0.0, length = 0.0;
    for (long long i = first; i <= last; ++i) {
        const double overlap = std::min(to, double(i + 1) * blockSeconds_) - std::max(from, double(i) * blockSeconds_);
        if (overlap <= 0.0) continue;
        weighted += energies_[std::size_t(i)] * overlap;
        length += overlap;
    }
    // The divisor is the covered time, not to - from, so a range reaching past the file is not
    // diluted with silence.
    return length > 0.0 ? weighted / length : 0.0;
}

}  // namespace quorvalen
