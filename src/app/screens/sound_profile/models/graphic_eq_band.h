#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace quorvalen {

class InputEqualizerLayout;

struct GraphicEqBand {
    double frequencyHz = 0;
    double gainDb = 0;

    nlohmann::ordered_json toMap() const;
    std::string toJson() const { return toMap().dump(); }
    // Throws SoundProfileTypeError when the value is not an object of two numbers.
    static GraphicEqBand fromMap(const nlohmann::json& map);
    bool operator==(const GraphicEqBand&) const = default;
};

// Band centre frequencies in Hz, in drawing order.
class GraphicEqBandSet {
public:
    explicit GraphicEqBandSet(std::vector<double> frequenciesHz) : frequenciesHz_(std::move(frequenciesHz)) {}
    // 25 Hz to 16 kHz in 15 bands.
    static GraphicEqBandSet defaultSet();
    static GraphicEqBandSet ofInputEqualizer(const InputEqualizerLayout& layout);
    const std::vector<double>& frequenciesHz() const { return frequenciesHz_; }
    int size() const { return int(frequenciesHz_.size()); }

private:
    std::vector<double> frequenciesHz_;
};

}  // namespace quorvalen
