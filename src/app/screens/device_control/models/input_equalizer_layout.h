#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quorvalen {

// Layout of a processor's input equalizer: band centre frequencies and the gain range in tenths of a dB.
class InputEqualizerLayout {
public:
    InputEqualizerLayout(std::vector<int> bandsHz, std::vector<std::vector<int>> alternateLayouts, int minTenths,
                       int maxTenths);

    // The one layout of the models that have an input equalizer (28 bands, alternates of 31 and 25).
    static const InputEqualizerLayout& standard();

    const std::vector<int>& bandsHz() const { return bandsHz_; }
    const std::vector<std::vector<int>>& alternateLayouts() const { return alternateLayouts_; }
    int minTenths() const { return minTenths_; }
    int maxTenths() const { return maxTenths_; }

    int bandCount() const { return static_cast<int>(bandsHz_.size()); }
    int maxBandCount() const;
    // This layout when the count is its own, else the first alternate of that length; none otherwise.
    std::optional<InputEqualizerLayout> forBandCount(int count) const;
    // The band counts a reading may hold, this layout's first.
    std::vector<int> acceptedBandCounts() const;

    // "F" and the band index; RangeError "band" outside 0 .. maxBandCount - 1.
    QString addressOf(int band) const;
    // RangeError "gainTenths" outside minTenths .. maxTenths.
    void checkGain(int tenths) const;
    bool takes(int tenths) const { return tenths >= minTenths_ && tenths <= maxTenths_; }
    // dB times 10, rounded half away from zero, then checked.
    int tenthsOf(double db) const;

    bool operator==(const InputEqualizerLayout& other) const = default;

private:
    std::vector<int> bandsHz_;
    std::vector<std::vector<int>> alternateLayouts_;
    int minTenths_;
    int maxTenths_;
};

}  // namespace quorvalen
