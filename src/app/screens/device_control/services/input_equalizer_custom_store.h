#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvalen {

class PreferenceStore;

// The user's custom input-equalizer curve, one per band count, under "input_eq_custom_<count>"
// as a list of decimal texts in tenths of a dB.
class InputEqualizerCustomStore {
public:
    explicit InputEqualizerCustomStore(PreferenceStore& preferences) : preferences_(preferences) {}

    static std::string keyFor(int bandCount);
    // None unless the key holds exactly bandCount whole numbers.
    std::optional<std::vector<int>> load(int bandCount) const;
    // Writes under the key of gains.size(); false when the store could not write.
    bool save(const std::vector<int>& gains);

private:
    PreferenceStore& preferences_;
};

}  // namespace quorvalen
