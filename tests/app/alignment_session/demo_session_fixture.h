#pragma once

#include "app/alignment_session/measurement_fixture.h"
#include "utils/wav_codec.h"

namespace quorvalen::testing {

// A demo session with the app's own demo engine over the fake audio loop.
class DemoSessionFixture : public MeasurementFixture {
protected:
    void SetUp() override {
        realDemoEngine = true;
        MeasurementFixture::SetUp();
        const std::vector<float> noise(4800, 0.1f);
        audioLoop.state->assets["assets/audio/pink_noise.wav"] =
            *writeTempWav(*buildWavBytes(48000, noise), "noise.wav", folder.path());
    }
    // The service's demo payload of a round: four snapshots of three bands.
    static nlohmann::json payloadOf(const QString& purpose) {
        nlohmann::json snapshots = nlohmann::json::array();
        for (int i = 0; i < 4; ++i)
            snapshots.push_back({{"frequenciesHz", {100.0, 1000.0, 10000.0}},
                                 {"magnitudeDb", {-3.0 - i, 0.0, 2.0}},
                                 {"phaseDeg", {40.0, 0.0, -90.0}},
                                 {"coherence", {0.9, 0.9, 0.9}}});
        return {{"purpose", purpose.toStdString()}, {"export", {{"snapshots", snapshots}}}};
    }
};

}  // namespace quorvalen::testing
