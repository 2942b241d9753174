#pragma once

#include <QString>

#include "services/audio_route_service.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class AppLocalizations;

LineIconKind kivoOutputKindIcon(OutputKind kind);
QString kivoOutputKindName(const AppLocalizations& texts, OutputKind kind);
// The kind's name, and ": " and the device name for a named output that is neither the phone's
// speaker nor a cable.
QString kivoOutputLabel(const AppLocalizations& texts, const ActiveAudioOutput& output);

// The table of the widget's root, else the active one.
const AppLocalizations& kivoTextsOf(const QWidget* widget);

}  // namespace quorvalen
