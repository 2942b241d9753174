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
    static nlohmann::json payloadOf(const QString& purpose) { return AlignmentServiceScript::demoPayload(purpose); }
};

}  // namespace quorvalen::testing
