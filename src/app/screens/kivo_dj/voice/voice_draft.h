#pragma once

#include <QString>
#include <optional>

#include "screens/kivo_dj/voice/voice_option.h"

namespace quorvalen {

// The user's phrase: the text as typed, the chosen voice, the last phrase made and the temporary
// jingle identity it is loaded in.
struct VoiceDraft {
    QString text;
    std::optional<VoiceOption> voice;
    std::optional<VoiceAudio> last;
    std::optional<QString> lastSlot;

    // The text is not blank.
    bool hasText() const { return !text.trimmed().isEmpty(); }
    // The last phrase was made of this exact text with this voice.
    bool lastIsCurrent() const { return last && voice && last->text == text && last->voiceId == voice->id; }

    // Replaces the fields given; none leaves a field as it is.
    VoiceDraft copyWith(std::optional<QString> newText = std::nullopt, std::optional<VoiceOption> newVoice = std::nullopt,
                        std::optional<VoiceAudio> newLast = std::nullopt,
                        std::optional<QString> newLastSlot = std::nullopt, bool clearLastSlot = false) const {
        VoiceDraft next = *this;
        if (newText) next.text = *newText;
        if (newVoice) next.voice = newVoice;
        if (newLast) next.last = newLast;
        if (newLastSlot) next.lastSlot = newLastSlot;
        if (clearLastSlot) next.lastSlot.reset();
        return next;
    }
};

}  // namespace quorvalen
