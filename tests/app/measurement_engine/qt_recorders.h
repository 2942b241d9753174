#pragma once

#include <memory>

#include "platform/audio_recorder.h"
#include "qt_audio_recorder.h"

namespace quorvalen::testing {

// The Qt recorder plug-in as a factory, for the real-loop tests.
class QtRecorders : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder() override {
        return std::make_unique<plugins::QtAudioRecorder>();
    }
};

}  // namespace quorvalen::testing
