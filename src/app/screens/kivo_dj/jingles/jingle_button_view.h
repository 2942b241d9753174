#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "screens/kivo_dj/jingles/jingle_record.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// What one jingle button shows.
struct JingleButtonView {
    JingleButton button;
    QString name;  // built-ins carry their built-in name, which the screens translate
    LineIconKind icon;
    QColor colour;
    bool playing = false;
    std::optional<double> durationSeconds;

    friend bool operator==(const JingleButtonView&, const JingleButtonView&) = default;
};

// Megaphone, loudspeaker with waves, telephone handset.
LineIconKind jingleButtonIcon(JingleButton button);
// Deck A's colour, deck B's colour, amber.
QColor jingleButtonColour(JingleButton button);

}  // namespace quorvalen
