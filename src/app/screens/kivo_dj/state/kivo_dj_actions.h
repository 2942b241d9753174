#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/models/deck_id.h"

namespace quorvalen {

// Carries the desk screen's play toggle and jingle pad trigger down to the widgets built inside it.
class KivoDjActions : public QWidget {
    Q_OBJECT
public:
    using TogglePlay = std::function<void(DeckId)>;
    // Pad 0, 1 or 2: siren, horn, call.
    using TriggerJingle = std::function<void(int)>;

    KivoDjActions(TogglePlay togglePlay, TriggerJingle triggerJingle, QWidget* child, QWidget* parent = nullptr);

    const TogglePlay& togglePlay() const { return togglePlay_; }
    const TriggerJingle& triggerJingle() const { return triggerJingle_; }

    // The nearest scope among the widget's parents; its absence is a programming error (throws).
    static KivoDjActions& of(const QWidget* widget);

private:
    TogglePlay togglePlay_;
    TriggerJingle triggerJingle_;
};

}  // namespace quorvalen
