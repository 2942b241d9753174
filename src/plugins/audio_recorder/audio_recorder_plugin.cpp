/*
 * Puts a shared factory in the registry's audio recorder slot, and each createRecorder call on it
 * builds a separate recorder that the caller owns.
 */
#include "audio_recorder_plugin.h"

#include "platform/plugin_registry.h"
#include "qt_audio_recorder.h"

namespace {
class QtAudioRecorderFactory : public quorvalen::platform::AudioRecorderFactory {
public:
    std::unique_ptr<quorvalen::platform::AudioRecorder> createRecorder() override {
        return std::make_unique<quorvalen::plugins::QtAudioRecorder>();
    }
};
}  // namespace

void registerAudioRecorderPlugin(quorvalen::platform::PluginRegistrar& registrar) {
    registrar.registry().audioRecorder = std::make_shared<QtAudioRecorderFactory>();
}
