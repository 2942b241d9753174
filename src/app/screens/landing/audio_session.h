#pragma once

#include <optional>

namespace quorvalen {

// How the lab asks the platform to run its audio: play-and-record, allowing Bluetooth A2DP,
// measurement mode; the Android fields are carried for that platform's session.
struct AudioSessionConfiguration {
    static constexpr int kMixWithOthers = 1;
    static constexpr int kAllowBluetoothA2dp = 32;
    enum class Category { playAndRecord };
    enum class Mode { measurement };

    Category category = Category::playAndRecord;
    int categoryOptions = kAllowBluetoothA2dp;
    Mode mode = Mode::measurement;
    int androidContentTypeMusic = 2;
    int androidFlags = 0;
    int androidUsage = 1;
    int androidFocusGainType = 3;
    bool androidWillPauseWhenDucked = false;
};

// The platform's audio session. The desktop has no native session: configuring only records the
// configuration and activating succeeds.
class AudioSession {
public:
    virtual ~AudioSession() = default;
    virtual std::optional<AudioSessionConfiguration> configuration() const { return configuration_; }
    virtual void configure(const AudioSessionConfiguration& configuration) { configuration_ = configuration; }
    // False when the platform refused.
    virtual bool setActive(bool active) {
        active_ = active;
        return true;
    }
    bool isActive() const { return active_; }

private:
    std::optional<AudioSessionConfiguration> configuration_;
    bool active_ = false;
};

}  // namespace quorvalen
