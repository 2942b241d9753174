/*
 * Carries graphic equalizer bands to and from JSON and builds lists of band centre frequencies.
 * Writing and reading use the same two field names, so a band written here reads back unchanged in
 * shape.
 */
#include "screens/sound_profile/models/graphic_eq_band.h"

#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/sound_profile/models/sound_profile_errors.h"

namespace quorvalen {

nlohmann::ordered_json GraphicEqBand::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["frequencyHz"] = frequencyHz;
    map["gainDb"] = gainDb;
    return map;
}

GraphicEqBand GraphicEqBand::fromMap(const nlohmann::json& map) {
    if (!map.is_object()) throw SoundProfileTypeError(QStringLiteral("A band must be an object"));
    // The map is const, so the key is searched with find; operator[] may not be used there on a
    // missing key. A whole number such as 3 also passes and becomes 3.0.
    const auto number = [&map](const char* key) {
        const auto it = map.find(key);
        if (it == map.end() || !it->is_number())
            throw SoundProfileTypeError(QStringLiteral("Band field \"%1\" must be a number").arg(key));
        return it->get<double>();
    };
    return {number("frequencyHz"), number("gainDb")};
}

GraphicEqBandSet GraphicEqBandSet::defaultSet() {
    return GraphicEqBandSet({25, 40, 63, 100, 160, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 16000});
}

GraphicEqBandSet GraphicEqBandSet::ofInputEqualizer(const InputEqualizerLayout& layout) {
    return GraphicEqBandSet(std::vector<double>(layout.bandsHz().begin(), layout.bandsHz().end()));
}

}  // namespace quorvalen
