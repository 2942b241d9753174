#pragma once

#include <memory>
#include <string>

namespace quorvalen::platform {

class CloudDocuments;
class FileSelector;
class CloudAuth;
class CloudCore;
class BleCentral;
class AudioPlayerFactory;
class Permissions;
class AudioRecorderFactory;
class Share;
class UrlLauncher;
class MethodChannels;
class MidiDevices;
class VideoPlayerFactory;

// What the host's plug-ins provide to the application module. A slot left empty
// means the plug-in is absent on this platform; callers take their neutral value.
struct PluginRegistry {
    std::shared_ptr<CloudDocuments> cloudDocuments;
    std::shared_ptr<FileSelector> fileSelector;
    std::shared_ptr<CloudAuth> cloudAuth;
    std::shared_ptr<CloudCore> cloudCore;
    std::shared_ptr<BleCentral> bleCentral;
    std::shared_ptr<AudioPlayerFactory> audioPlayer;
    std::shared_ptr<Permissions> permissions;
    std::shared_ptr<AudioRecorderFactory> audioRecorder;
    std::shared_ptr<Share> share;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<VideoPlayerFactory> videoPlayer;
    // Only the Linux build registers one: elsewhere the desk has no controller inputs.
    std::shared_ptr<MidiDevices> midiDevices;
    // Named message channels to native handlers ("quorvalen/...", "kivo_dj/...").
    std::shared_ptr<MethodChannels> methodChannels;
};

// Handed to one plug-in's registration function, obtained by its registration key.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual PluginRegistry& registry() = 0;
};

// Gives out the registrar for a plug-in's registration key.
class PluginRegistrarSource {
public:
    virtual ~PluginRegistrarSource() = default;
    virtual PluginRegistrar& registrarForKey(const std::string& key) = 0;
};

}  // namespace quorvalen::platform
