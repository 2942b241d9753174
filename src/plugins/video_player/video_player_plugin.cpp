/*
 * Calls preferFfmpegMediaBackend() before it registers the factory, and so before that factory can
 * make a player.
 */
#include "video_player_plugin.h"

#include "platform/plugin_registry.h"
#include "qt_audio_player.h"
#include "qt_video_player.h"

void registerVideoPlayerPlugin(quorvalen::platform::PluginRegistrar& registrar) {
    quorvalen::plugins::preferFfmpegMediaBackend();
    registrar.registry().videoPlayer = std::make_shared<quorvalen::plugins::QtVideoPlayerFactory>();
}
