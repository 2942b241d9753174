#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace quorvalen {

enum class VoiceGender { male, female, unknown };
// The voice belongs to the device's text-to-speech.
enum class VoiceOrigin { device };

QString voiceOriginName(VoiceOrigin origin);

// One voice as the native side lists it.
struct RawVoice {
    QString id;
    std::optional<QString> engine;
    QString name;
    QString locale;
    VoiceGender gender = VoiceGender::unknown;
    int quality = 0;
    bool needsNetwork = false;
    bool installed = false;
    bool personal = false;

    // Throws VoiceReplyTypeError for a missing required entry or an entry of another kind.
    static RawVoice fromMap(const QVariant& map);
};

// A voice the user can choose.
struct VoiceOption {
    QString id;
    std::optional<QString> engine;
    QString name;
    VoiceGender gender = VoiceGender::unknown;
    int quality = 0;
    VoiceOrigin origin = VoiceOrigin::device;
    bool needsNetwork = false;

    friend bool operator==(const VoiceOption&, const VoiceOption&) = default;
    // "VoiceOption(<id>, <name>, <origin>)"
    QString toString() const;
};

size_t qHash(const VoiceOption& option, size_t seed = 0);

// Whether a reply entry is a number of any width.
bool isReplyNumber(const QVariant& value);

// One synthesized phrase: the WAV file as the native side reports it, the phrase and the voice's id.
struct VoiceAudio {
    QString path;
    QString text;
    QString voiceId;
    friend bool operator==(const VoiceAudio&, const VoiceAudio&) = default;
};

}  // namespace quorvalen
