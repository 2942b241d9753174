#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "screens/kivo_dj/voice/voice_failure.h"
#include "screens/kivo_dj/voice/voice_option.h"

class QWidget;

namespace quorvalen {

// The text of a failure in the widget's language; none for cancelled and busy.
std::optional<QString> voiceFailureText(const QWidget* widget, VoiceFailureReason reason);
// "Woman's voice", "Man's voice" (numbered when more than one offered voice has the gender), or the
// voice's own name when its gender is unknown.
QString voiceDisplayName(const QWidget* widget, const VoiceOption& voice, const QList<VoiceOption>& offered);

}  // namespace quorvalen
