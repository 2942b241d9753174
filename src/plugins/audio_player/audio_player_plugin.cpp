/*
 * Picks the media back-end, then puts a new player factory in the registry's audio slot.
 */
#include "audio_player_plugin.h"

#include "platform/plugin_registry.h"
#include "qt_audio_player.h"

void registerAudioPlayerPlugin(quorvalen::platform::PluginRegistrar& registrar) {
    quorvalen::plugins::preferFfmpegMediaBackend();
    registrar.registry().audioPlayer = std::make_shared<quorvalen::plugins::QtAudioPlayerFactory>();
}
